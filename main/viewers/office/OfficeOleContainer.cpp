/*
 * Shows an office document as a PDF preview and hands the file to the office program on request.
 * createLinkToFile records the file and its content key. run() looks the key up in PreviewCache;
 * on a miss it checks the content, writes a readable copy into a temporary folder, has
 * OfficeConverter turn it into PDF while window messages keep running, stores the result and loads
 * it into the view. A generation counter raised by close(), together with a QPointer to this, lets
 * run() notice a close, relink or deletion that happened meanwhile. state() combines the link, the
 * shown preview and whether the office program still has the file open.
 */
#include "viewers/office/OfficeOleContainer.h"

#include "viewers/office/PreviewCache.h"
#include "common/core/RuduError.h"
#include "common/core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace rudu {

namespace {
// The copy the office program converts: text in the encoding it was stored
// in is handed over decoded (the office program would read it in the
// locale's encoding), everything else byte for byte.
bool writeReadableCopy(const QString& from, const QString& to, const QString& type)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The type is passed with a leading dot, so "txt" is handed over as ".txt".
    const QByteArray bytes = textcodec::readableCopy(in.readAll(), QLatin1Char('.') + type);
    QFile out(to);
    // A failed open, a short write or a failed flush all return false, which the caller reports as
    // failing to make the temporary file.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
}
} // namespace

OleContainer* createOleContainer(QWidget* parent)
{
    return new OfficeOleContainer(parent);
}

OfficeOleContainer::OfficeOleContainer(QWidget* parent) : OleContainer(parent)
{
    // Window, base, dark and mid are all set to white, so the status page and the space around the
    // preview's pages show white.
    QPalette white = palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Dark, QPalette::Mid})
        white.setColor(role, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_document = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("OlePreview"));
    m_view->setAccessibleName(QStringLiteral("文档预览"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setPalette(white);
    m_view->setDocument(m_document);
    // The filter sits on the viewport so that eventFilter takes wheel events before QPdfView
    // scrolls by them itself.
    m_view->viewport()->installEventFilter(this);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("OlePreviewStatus"));
    m_status->setAlignment(Qt::AlignCenter);

    // The stack switches between the status label and the view; the label stays current until a
    // preview has loaded.
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_status);
    m_pages->addWidget(m_view);
    m_pages->setCurrentWidget(m_status);
}

OfficeOleContainer::~OfficeOleContainer()
{
    destroyObject();
}

void OfficeOleContainer::createLinkToFile(const QString& path)
{
    // The previous link and its preview are dropped before the new path is checked.
    destroyObject();
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("找不到文件:") + QDir::toNativeSeparators(path));
    // The key is computed before m_file is set, so when keyFor throws on an unreadable file the
    // container stays unlinked.
    const QString key = PreviewCache::keyFor(path);
    m_file = info.absoluteFilePath();
    // modified() compares the file's current key against this one.
    m_writtenKey = key;
}

void OfficeOleContainer::doVerb(int verb)
{
    if (m_file.isEmpty())
        throw Error(QStringLiteral("没有可以打开的文档"));
    switch (verb) {
    case VerbHide:
        return; // the preview needs no window of the office program
    case VerbPrimary:
    case VerbOpen:
    case VerbShow:
    case VerbOpenWindow:
        // m_officePid is 0 when the desktop's program opened the file; officeHasFileOpen then
        // relies on the lock file alone.
        m_officePid = openInOfficeProgram(m_file);
        m_handedOver = true;
        return;
    default:
        throw Error(QStringLiteral("文档不支持此操作"));
    }
}

void OfficeOleContainer::run()
{
    if (m_file.isEmpty())
        throw Error(QStringLiteral("没有可以显示的文档"));
    // close() clears m_previewShown, so the next run() builds the preview again.
    if (m_previewShown)
        return;

    // Closing, destroying or relinking while the preview is made (window
    // messages run meanwhile) leaves this call without effect.
    const quint64 generation = m_generation;
    // self becomes null if the container is deleted while convert() runs window messages.
    QPointer<OfficeOleContainer> self(this);

    const QString key = PreviewCache::keyFor(m_file);
    // A cache hit skips the content check and the conversion, and work stays null.
    QString pdf = PreviewCache::lookup(key);
    std::unique_ptr<QTemporaryDir> work;
    if (pdf.isEmpty()) {
        // Empty or binary content throws here, before any temporary folder exists.
        OfficeConverter::checkDocumentContent(m_file);
        work =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rudu-ole-XXXXXX"));
        const QString type = QFileInfo(m_file).suffix().toLower();
        // The office program works on a copy with a plain name, so that it
        // leaves no lock file beside the user's copy.
        const QString source = work->filePath(type.isEmpty() ? QStringLiteral("source")
                                                             : QStringLiteral("source.") + type);
        // On this throw, work removes the temporary folder as it goes out of scope.
        if (!work->isValid() || !writeReadableCopy(m_file, source, type))
            throw Error(QStringLiteral("无法建立临时文件"));

        OfficeConverter converter;
        // m_converter points at this local object so close() can cancel it; every path out of the
        // conversion clears it while this still exists.
        m_converter = &converter;
        showStatus(QStringLiteral("正在生成文档预览..."));
        QString converted;
        try {
            converted = converter.convert(source, QStringLiteral("pdf"),
                                          work->filePath(QStringLiteral("preview")), m_timeLimitMs);
        } catch (...) {
            // Members are touched only if this still exists; the converter's error is rethrown
            // unchanged.
            if (self) {
                m_converter = nullptr;
                showStatus(QString());
            }
            throw;
        }
        // After deletion nothing else may be touched; the work folder is removed when work goes
        // out of scope.
        if (!self)
            return;
        m_converter = nullptr;
        showStatus(QString());
        // Empty text means cancel() ended the conversion; a changed generation means a close or
        // relink; either way nothing is shown.
        if (converted.isEmpty() || generation != m_generation)
            return;
        // When the copy into the cache succeeds, the work folder is no longer needed. When it
        // fails, the PDF is loaded from the work folder, which m_uncached keeps until close().
        pdf = PreviewCache::store(key, converted);
        if (pdf.isEmpty())
            pdf = converted; // shown from the work folder, kept while it shows
        else
            work.reset();
    }
    if (generation != m_generation)
        return;

    // On failure m_previewShown stays false, and the work folder is removed as the throw leaves
    // run().
    if (m_document->load(pdf) != QPdfDocument::Error::None || m_document->pageCount() < 1) {
        m_document->close();
        throw Error(QStringLiteral("无法显示此文档的预览"));
    }
    // Null after a cache hit or a successful store; otherwise it holds the folder the shown PDF
    // lives in.
    m_uncached = std::move(work);
    m_previewShown = true;
    m_pages->setCurrentWidget(m_view);
    scrollToTopLeft();
}

OleContainer::State OfficeOleContainer::state() const
{
    if (m_file.isEmpty())
        return State::Empty;
    // Open only after doVerb handed the file over and the office program still has it; else
    // Running once a preview shows.
    if (m_handedOver && officeHasFileOpen())
        return State::Open;
    return m_previewShown ? State::Running : State::Loaded;
}

bool OfficeOleContainer::officeHasFileOpen() const
{
    if (isProcessRunning(m_officePid))
        return true;
    // LibreOffice marks a document it has open with a lock file beside it.
    const QFileInfo file(m_file);
    // For "a.docx" the lock file looked for is ".~lock.a.docx#" in the same folder.
    return file.dir().exists(QStringLiteral(".~lock.") + file.fileName() + QLatin1Char('#'));
}

void OfficeOleContainer::close()
{
    // A run() waiting in convert() sees the changed generation and returns without showing
    // anything.
    ++m_generation;
    // cancel() makes convert() return empty text, so run() returns quietly.
    if (m_converter)
        m_converter->cancel();
    m_converter = nullptr;
    // The office program keeps running: it is the user's now.
    m_handedOver = false;
    m_officePid = 0;
    m_previewShown = false;
    m_document->close();
    // Deletes a work folder kept for a preview that could not be cached.
    m_uncached.reset();
    showStatus(QString());
}

void OfficeOleContainer::destroyObject()
{
    close();
    m_file.clear();
    m_writtenKey.clear();
}

bool OfficeOleContainer::modified() const
{
    // A missing file counts as unmodified.
    if (m_file.isEmpty() || !QFileInfo::exists(m_file))
        return false;
    try {
        // Hashes the whole file on each call; a read error is taken as unmodified.
        return PreviewCache::keyFor(m_file) != m_writtenKey;
    } catch (const Error&) {
        return false; // being written by the office program right now
    }
}

void OfficeOleContainer::setUnmodified()
{
    if (!m_file.isEmpty())
        m_writtenKey = PreviewCache::keyFor(m_file);
}

int OfficeOleContainer::previewPageCount() const
{
    return m_previewShown ? m_document->pageCount() : 0;
}

void OfficeOleContainer::scrollToTopLeft()
{
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
}

bool OfficeOleContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        // Whole notches (120 units each) move the preview a fixed step.
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Deltas add up across events: two events of 60 make one notch, and a delta of 240 makes
        // two notches, moving the view up 50 pixels.
        m_wheelRemainder += wheel->angleDelta().y();
        const int notches = m_wheelRemainder / 120;
        // The remainder keeps its sign: -130 gives -1 notch and leaves -10, since integer division
        // truncates toward zero.
        m_wheelRemainder -= notches * 120;
        QScrollBar* bar = m_view->verticalScrollBar();
        // Clamped at 0 here; returning true keeps QPdfView from scrolling by its own step as well.
        bar->setValue(std::max(0, bar->value() - notches * kWheelStep));
        return true;
    }
    return OleContainer::eventFilter(watched, event);
}

void OfficeOleContainer::showStatus(const QString& text)
{
    m_status->setText(text);
    // Empty text leaves a loaded preview in view; before that, the blank label stays current.
    if (!text.isEmpty() || !m_previewShown)
        m_pages->setCurrentWidget(m_status);
}

} // namespace rudu
