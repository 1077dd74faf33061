#include "documents/viewers/WebFileViewer.h"

#include "common/core/ProgramFolder.h"
#include "common/core/TextCodec.h"
#include "documents/OfficeCopies.h"
#include "storage/DataSet.h"
#include "viewers/web/WebBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rudu::documents {

QWidget* WebFileViewer::widget()
{
    return m_s.browser;
}

void WebFileViewer::showDocument(int documentId)
{
    // The database keeps the page's own bytes; the browser gets them decoded in
    // the system's one way (byte-order mark, UTF-8, the page's charset, GB18030).
    QDir().mkpath(ProgramPath(QStringLiteral("MyDocuments")));
    const QByteArray stored = OfficeCopies::storedFile(documentId);
    const QString path = m_s.copyPath();
    QFile copy(path);
    if (copy.open(QIODevice::WriteOnly))
        copy.write(textcodec::readableCopy(stored,
                                           QLatin1Char('.') + QFileInfo(copy.fileName()).suffix()));
    copy.close();
    m_s.browserLayout();
    m_s.browser->navigate(path);
}

bool WebFileViewer::leaveDocument()
{
    if (!m_s.record->field(QStringLiteral("FILENAME")).asString().trimmed().isEmpty())
        QFile::remove(m_s.copyPath());
    return true;
}

void WebFileViewer::layOutEditor(bool)
{
    m_s.emptyViewerPanel();
}

} // namespace rudu::documents
