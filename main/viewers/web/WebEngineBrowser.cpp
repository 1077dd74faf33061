#include "viewers/web/WebEngineBrowser.h"

#include "viewers/web/FindBar.h"
#include "viewers/web/LinkAddressDialog.h"
#include "common/core/RuduError.h"

#include <memory>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

static void registerWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace rudu {

void prepareWebEngine()
{
#ifdef Q_OS_UNIX
    // Chromium refuses to start its sandbox for the root user; the program
    // then runs the engine without it rather than not at all.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebBrowser* createWebBrowser(QWidget* parent)
{
    // The window shows before the engine's first start.
    return new WebEngineBrowser(parent, WebEngineBrowser::EngineStart::WhenShown);
}

namespace {

// How long stop() waits for the engine to confirm that loading ended.
constexpr int kStopWaitMs = 2000;

// The text a page script threw when the document has no body yet.
const QString kNoBody = QStringLiteral("NoBody");

QString colourValue(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexRgb);
    bool isNumber = false;
    const qint64 number = value.toString().trimmed().toLongLong(&isNumber);
    if (isNumber)
        return htmlColorFromWin(number);
    return value.toString().trimmed();
}

QJsonValue jsonValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return value.toString();
    }
}

// The engine plays no Flash: a Flash movie (the object markup of the insert
// dialog, or an embed of its own) shows a placeholder picture in its place
// instead of the object's fallback text. Only the look changes: the page's
// markup, which is what is stored, stays as it is.
QWebEngineScript flashPlaceholderScript()
{
    static const bool registered = (registerWebResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/rudu/web/flash-placeholder.svg"));
    const QByteArray picture = file.open(QIODevice::ReadOnly) ? file.readAll().toBase64() : QByteArray();
    const QString background =
        QStringLiteral("url(data:image/svg+xml;base64,") + QString::fromLatin1(picture) + QLatin1Char(')');
    const QString css =
        QStringLiteral("object[classid$='444553540000' i], embed[type='application/x-shockwave-flash' i],"
                       " embed[src$='.swf' i] { display: inline-block; font-size: 0; line-height: 0;"
                       " color: transparent; min-width: 160px; min-height: 64px; vertical-align: middle;"
                       " background: #f2f2f2 %1 center no-repeat; }"
                       " object[classid$='444553540000' i] > * { display: none; }")
            .arg(background);
    QWebEngineScript script;
    script.setName(QStringLiteral("rudu-flash-placeholder"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral("(function(){var s=document.createElement('style');s.id='rudu-flash-placeholder';"
                       "s.textContent=%1;(document.head||document.documentElement).appendChild(s);})();")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1)));
    return script;
}

} // namespace


// Every body call starts from the page body, which a page still loading may not have.
#define RUDU_BODY "var b=document.body;if(!b)throw 'NoBody';"

// Stands in the page's place until the engine is ready: the page's plain
// background and a line of text. What is typed into it is kept for the page.
class PagePlaceholder : public QWidget
{
public:
    explicit PagePlaceholder(WebEngineBrowser* browser) : QWidget(browser), m_browser(browser)
    {
        setObjectName(QStringLiteral("PagePlaceholder"));
        setAccessibleName(QStringLiteral("网页"));
        setAccessibleDescription(QStringLiteral("正在准备页面"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("正在准备页面…"));
        // On screen: the engine starts next (also for a browser put into a
        // window that was already shown).
        m_browser->scheduleStart();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_browser->keepTyped(event))
            QWidget::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        if (!m_browser->keepTyped(event))
            QWidget::inputMethodEvent(event);
    }

private:
    WebEngineBrowser* m_browser;
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent, EngineStart start) : WebBrowser(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (start == EngineStart::Now) {
        createView();
        m_engine = Engine::Ready;
        return;
    }
    m_placeholder = new PagePlaceholder(this);
    layout->addWidget(m_placeholder, 1);
    setFocusProxy(m_placeholder);
    // The first exposure of the browser's window starts the engine.
    qApp->installEventFilter(this);
}

WebEngineBrowser::~WebEngineBrowser()
{
    if (m_engine == Engine::NotStarted)
        qApp->removeEventFilter(this);
    // A wait still running in a nested loop ends at once.
    Q_EMIT loadingEnded();
}

void WebEngineBrowser::createView()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebEngineView"));
    m_view->setAccessibleName(QStringLiteral("网页"));
    QWebEngineSettings* settings = m_view->page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    m_findBar = new FindBar(m_view->page(), this);
    layout->insertWidget(0, m_findBar);
    layout->addWidget(m_view, 1);
    if (m_placeholder)
        m_view->hide(); // the placeholder stays until the page is ready
    else
        setFocusProxy(m_view);

    QWebEnginePage* page = m_view->page();
    page->scripts().insert(flashPlaceholderScript());
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { Q_EMIT progressChange(progress, 100); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        m_loading = false;
        m_hasDocument = true;
        Q_EMIT loadingEnded();
        Q_EMIT documentComplete(m_view->url());
        if (m_engine == Engine::Loading)
            applyNext();
    });
}

bool WebEngineBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_engine == Engine::NotStarted) {
        const QWidget* top = window();
        const QWindow* handle = top ? top->windowHandle() : nullptr;
        if (handle && watched == handle && handle->isExposed())
            scheduleStart(); // after the exposure has painted the window
    }
    return WebBrowser::eventFilter(watched, event);
}

void WebEngineBrowser::scheduleStart()
{
    if (m_engine != Engine::NotStarted || m_startScheduled)
        return;
    m_startScheduled = true;
    qApp->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { startEngine(); });
}

void WebEngineBrowser::startEngine()
{
    if (m_engine != Engine::NotStarted)
        return;
    qApp->removeEventFilter(this);
    createView();
    m_engine = Engine::Loading;
    loadKept();
}

void WebEngineBrowser::loadKept()
{
    m_engine = Engine::Loading;
    m_loadedNavigation = m_kept.navigation;
    m_applied = 0;
    ++m_step;
    if (m_kept.navigated) {
        m_loading = true;
        m_view->load(m_kept.url);
    } else {
        applyNext();
    }
}

void WebEngineBrowser::applyNext()
{
    // A navigation made meanwhile replaces the page, and what was kept with it.
    if (m_kept.navigation != m_loadedNavigation) {
        loadKept();
        return;
    }
    m_engine = Engine::Applying;
    const int step = ++m_step;
    QPointer<WebEngineBrowser> self(this);
    const auto next = [self, step](const QVariant&) {
        if (self && self->m_step == step && self->m_engine == Engine::Applying)
            self->applyNext();
    };
    // A page that does not answer does not hold up the start: the next step
    // follows after the script time limit.
    const auto limit = [this, step] {
        QTimer::singleShot(scriptTimeLimit(), this, [this, step] {
            if (m_step == step && m_engine == Engine::Applying)
                applyNext();
        });
    };
    if (m_applied < m_kept.calls.size()) {
        const PageCall& pageCall = m_kept.calls.at(m_applied++);
        m_view->page()->runJavaScript(scriptFor(pageCall), QWebEngineScript::ApplicationWorld, next);
        limit();
        return;
    }
    becomeReady();
}

void WebEngineBrowser::becomeReady()
{
    m_engine = Engine::Ready;
    ++m_step;
    const bool hadFocus = m_placeholder && m_placeholder->hasFocus();
    m_view->show();
    setFocusProxy(m_view);
    if (hadFocus)
        m_view->setFocus();
    m_kept = Kept();
    delete m_placeholder;
    m_placeholder = nullptr;
    Q_EMIT engineReady();
}

bool WebEngineBrowser::keepTyped(const QEvent* event)
{
    // Typing changes only an editable page; it goes on where the page's caret
    // is, at the end of the body when the page has no caret in it.
    if (m_engine == Engine::Ready || !m_kept.navigated || !m_kept.designMode)
        return false;
    QString command;
    QString text;
    if (event->type() == QEvent::InputMethod) {
        command = QStringLiteral("insertText");
        text = static_cast<const QInputMethodEvent*>(event)->commitString();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (held != Qt::NoModifier)
            return false; // shortcuts are the window's
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = QStringLiteral("insertParagraph");
            break;
        case Qt::Key_Backspace:
            command = QStringLiteral("delete");
            break;
        case Qt::Key_Delete:
            command = QStringLiteral("forwardDelete");
            break;
        default:
            text = key->text();
            if (text.isEmpty() || !text.at(0).isPrint())
                return false;
            command = QStringLiteral("insertText");
        }
    } else {
        return false;
    }
    if (command == QLatin1String("insertText") && text.isEmpty())
        return true;
    m_kept.calls.push_back(
        {QStringLiteral(
             RUDU_BODY "var s=getSelection();"
                       "if(!s.rangeCount||!b.contains(s.getRangeAt(0).commonAncestorContainer)){"
                       "var r=document.createRange();r.selectNodeContents(b);r.collapse(false);"
                       "s.removeAllRanges();s.addRange(r);}"
                       "return document.execCommand(args[0],false,args[1]);"),
         {command, text}});
    m_kept.body.reset(); // only the page knows the body now
    return true;
}

bool WebEngineBrowser::waitForEngine(int timeLimitMs)
{
    startEngine();
    if (m_engine == Engine::Ready)
        return true;
    QPointer<WebEngineBrowser> self(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebEngineBrowser::engineReady, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    limit.start(timeLimitMs < 0 ? waitTimeLimit() : timeLimitMs);
    loop.exec();
    return self && self->m_engine == Engine::Ready;
}

void WebEngineBrowser::needEngine()
{
    QPointer<WebEngineBrowser> self(this);
    if (!waitForEngine()) {
        if (!self)
            throw Error(QStringLiteral("网页已关闭"));
        throw Error(QStringLiteral("网页在 %1 秒内没有准备好").arg(waitTimeLimit() / 1000.0));
    }
}

void WebEngineBrowser::change(const PageCall& pageCall)
{
    if (m_engine == Engine::Ready) {
        call(pageCall);
        return;
    }
    // As the page would, before it has loaded anything.
    if (!m_kept.navigated)
        throw Error(QStringLiteral("网页尚未载入"));
    m_kept.calls.push_back(pageCall);
}

QUrl WebEngineBrowser::addressFor(const QString& fileOrAddress)
{
    const QString text = fileOrAddress.trimmed();
    if (text.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    const QString path = QDir::fromNativeSeparators(text);
    if (QDir::isAbsolutePath(path) &&
        (path.startsWith(QLatin1Char('/')) || QFileInfo::exists(path)))
        return QUrl::fromLocalFile(path);
    const QUrl url(text);
    // "C:/..." parses as a one-letter scheme; only real schemes are addresses.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromUserInput(text);
}

void WebEngineBrowser::navigate(const QString& fileOrAddress)
{
    if (m_engine != Engine::Ready) {
        // The new page replaces the kept one with everything done to it.
        m_kept.navigated = true;
        m_kept.url = addressFor(fileOrAddress);
        ++m_kept.navigation;
        m_kept.calls.clear();
        m_kept.body.reset();
        m_kept.designMode = false;
        return;
    }
    // A load still running ends first, so that its end is never taken for
    // the end of this one.
    if (m_loading)
        stop();
    m_loading = true;
    m_view->load(addressFor(fileOrAddress));
}

int WebEngineBrowser::readyState() const
{
    // Until the engine is ready a kept navigation counts as done: every call
    // after it is kept for the loaded page.
    if (m_engine != Engine::Ready)
        return m_kept.navigated ? Complete : Uninitialized;
    if (m_loading)
        return Loading;
    return m_hasDocument ? Complete : Uninitialized;
}

bool WebEngineBrowser::waitForReady(int timeLimitMs)
{
    if (readyState() == Complete)
        return true;
    if (!m_loading)
        return false;
    QPointer<WebEngineBrowser> self(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebEngineBrowser::loadingEnded, &loop, &QEventLoop::quit);
    limit.start(timeLimitMs < 0 ? waitTimeLimit() : timeLimitMs);
    loop.exec();
    return self && self->readyState() == Complete;
}

void WebEngineBrowser::stop()
{
    // A kept navigation is as good as done: nothing to stop.
    if (m_engine != Engine::Ready)
        return;
    m_view->triggerPageAction(QWebEnginePage::Stop);
    if (!m_loading)
        return;
    // The engine confirms the stop with the end of the load; wait for it
    // briefly so that nothing of the stopped load arrives later.
    QPointer<WebEngineBrowser> self(this);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebEngineBrowser::loadingEnded, &loop, &QEventLoop::quit);
    limit.start(kStopWaitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (self)
        m_loading = false;
}

QUrl WebEngineBrowser::url() const
{
    if (m_engine != Engine::Ready)
        return m_kept.navigated ? m_kept.url : QUrl();
    return m_view->url();
}

void WebEngineBrowser::requestCaretFormat()
{
    if (m_engine != Engine::Ready || m_caretAsked || m_loading || !m_hasDocument)
        return;
    m_caretAsked = true;
    QPointer<WebEngineBrowser> self(this);
    m_view->page()->runJavaScript(
        QStringLiteral("(function(){if(document.designMode!='on'||!document.body)return null;"
                       "var c=document.queryCommandValue('foreColor')||'';"
                       "var m=/(\\d+)\\D+(\\d+)\\D+(\\d+)/.exec(c);"
                       "if(m)c='#'+[m[1],m[2],m[3]].map(function(v){return ('0'+(+v).toString(16)).slice(-2);}).join('');"
                       "return [document.queryCommandValue('fontName')||'',String(document.queryCommandValue('fontSize')||''),c];})()"),
        QWebEngineScript::ApplicationWorld, [self](const QVariant& value) {
            if (!self)
                return;
            self->m_caretAsked = false;
            const QVariantList parts = value.toList();
            if (parts.size() != 3)
                return;
            QString font = parts.at(0).toString().section(QLatin1Char(','), 0, 0).trimmed();
            if (font.size() >= 2 && (font.startsWith(QLatin1Char('"')) || font.startsWith(QLatin1Char('\''))))
                font = font.mid(1, font.size() - 2);
            Q_EMIT self->caretFormat(font, parts.at(1).toString(), parts.at(2).toString());
        });
}

QVariant WebEngineBrowser::evaluate(const QString& script)
{
    needEngine();
    struct Reply
    {
        bool done = false;
        QVariant value;
    };
    auto reply = std::make_shared<Reply>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                  [reply, waiting](const QVariant& value) {
                                      reply->done = true;
                                      reply->value = value;
                                      if (waiting)
                                          waiting->quit();
                                  });
    if (!reply->done) {
        QPointer<WebEngineBrowser> self(this);
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        limit.start(scriptTimeLimit());
        loop.exec();
        if (!self)
            throw Error(QStringLiteral("网页已关闭"));
    }
    if (!reply->done)
        throw Error(QStringLiteral("网页在 %1 秒内没有响应").arg(scriptTimeLimit() / 1000.0));
    return reply->value;
}

QString WebEngineBrowser::scriptFor(const PageCall& pageCall)
{
    return QStringLiteral("(function(args){try{return {ok:true,value:(function(){") + pageCall.body +
           QStringLiteral("})()};}catch(e){return {ok:false,error:String(e&&e.message||e)};}})(") +
           QString::fromUtf8(QJsonDocument(pageCall.args).toJson(QJsonDocument::Compact)) +
           QStringLiteral(")");
}

QVariant WebEngineBrowser::call(const PageCall& pageCall)
{
    const QVariantMap reply = evaluate(scriptFor(pageCall)).toMap();
    if (reply.isEmpty())
        throw Error(QStringLiteral("网页尚未载入"));
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        const QString error = reply.value(QStringLiteral("error")).toString();
        if (error == kNoBody)
            throw Error(QStringLiteral("网页尚未载入完成"));
        throw Error(QStringLiteral("网页脚本出错:") + error);
    }
    return reply.value(QStringLiteral("value"));
}


QString WebEngineBrowser::bodyInnerHtml()
{
    // Until the engine is ready the body is the one set last, exactly.
    if (m_engine != Engine::Ready && m_kept.navigated && m_kept.body)
        return *m_kept.body;
    return call({QStringLiteral(RUDU_BODY "return b.innerHTML;"), {}}).toString();
}

void WebEngineBrowser::setBodyInnerHtml(const QString& html)
{
    change({QStringLiteral(RUDU_BODY "b.innerHTML=args[0];return true;"), {html}});
    if (m_engine != Engine::Ready)
        m_kept.body = html;
}

QString WebEngineBrowser::bodyInnerText()
{
    // The page's own text layout: only the engine tells it.
    return call({QStringLiteral(RUDU_BODY "return b.innerText;"), {}}).toString();
}

void WebEngineBrowser::setDesignMode(const QString& mode)
{
    const QString value = mode.trimmed().toLower();
    change({QStringLiteral("document.designMode=args[0];return document.designMode;"), {value}});
    if (m_engine != Engine::Ready && (value == QLatin1String("on") || value == QLatin1String("off")))
        m_kept.designMode = value == QLatin1String("on");
}

bool WebEngineBrowser::designMode()
{
    if (m_engine != Engine::Ready && m_kept.navigated)
        return m_kept.designMode;
    return call({QStringLiteral("return document.designMode=='on';"), {}}).toBool();
}

bool WebEngineBrowser::execCommand(const QString& command, bool showUi, const QVariant& value)
{
    // A command acts on the selection of the live page.
    needEngine();
    const QString name = command.trimmed();
    const QString key = name.toLower();

    // The clipboard and the undo history belong to the engine itself: the
    // page's own actions do them (a script may not touch the clipboard).
    static const QHash<QString, QWebEnginePage::WebAction> pageActions{
        {QStringLiteral("cut"), QWebEnginePage::Cut},
        {QStringLiteral("copy"), QWebEnginePage::Copy},
        {QStringLiteral("paste"), QWebEnginePage::Paste},
        {QStringLiteral("undo"), QWebEnginePage::Undo},
        {QStringLiteral("redo"), QWebEnginePage::Redo},
    };
    if (const auto action = pageActions.constFind(key); action != pageActions.constEnd()) {
        m_view->triggerPageAction(*action);
        return true;
    }

    if (key == QLatin1String("insertfieldset") || key == QLatin1String("insertmarquee")) {
        const QString tag = key.mid(6);
        const QString id =
            value.metaType().id() == QMetaType::QString ? value.toString() : QString();
        return wrapSelection(tag, id);
    }

    QJsonValue argument = jsonValue(value);
    if (key == QLatin1String("forecolor") || key == QLatin1String("backcolor") ||
        key == QLatin1String("hilitecolor")) {
        argument = colourValue(value);
    } else if (key == QLatin1String("fontsize") || key == QLatin1String("fontname")) {
        argument = value.toString().trimmed();
    } else if (key == QLatin1String("createlink")) {
        QString address = value.toString().trimmed();
        if (showUi) {
            const auto answer = LinkAddressDialog::ask(
                this, address.isEmpty() ? QStringLiteral("http://") : address);
            if (!answer)
                return false;
            address = *answer;
        }
        if (address.isEmpty())
            return false;
        argument = address;
    }
    return call({QStringLiteral(RUDU_BODY "return document.execCommand(args[0],false,args[1]);"),
                 {name, argument}})
        .toBool();
}

bool WebEngineBrowser::wrapSelection(const QString& tag, const QString& id)
{
    // The new element takes the place of the selection and keeps the selected
    // content inside; an empty one gets a line break to hold the caret. A box
    // (fieldset) cannot stand inside a paragraph once the page is read again,
    // so the paragraph is split around it and empty halves go.
    static const QString script = QStringLiteral(
        RUDU_BODY
        "var s=window.getSelection();if(!s.rangeCount)return false;"
        "var r=s.getRangeAt(0),n=r.commonAncestorContainer;"
        "var e=n.nodeType==1?n:n.parentElement;"
        "if(!b.contains(n)||!(document.designMode=='on'||(e&&e.isContentEditable)))"
        "return false;"
        "var el=document.createElement(args[0]);if(args[1])el.id=args[1];"
        "var f=r.extractContents(),empty=!f.childNodes.length;"
        "el.appendChild(empty?document.createElement('br'):f);"
        "var p=null;"
        "if(args[0]=='fieldset')for(var a=r.startContainer;a&&a!=b;a=a.parentNode){"
        "if(a.nodeType!=1)continue;if(a.localName=='p'){p=a;break;}"
        "if(/^(td|th|caption|table|marquee|object|applet|button|template)$/"
        ".test(a.localName))break;}"
        "if(p){var t=document.createRange();t.setStart(r.startContainer,r.startOffset);"
        "t.setEnd(p,p.childNodes.length);var q=p.cloneNode(false);q.removeAttribute('id');"
        "q.appendChild(t.extractContents());p.after(el);el.after(q);"
        "var blank=function(x){return !x.textContent.length&&!x.querySelector("
        "'img,br,hr,embed,object,iframe,input,table,video,audio');};"
        "if(blank(q))q.remove();if(blank(p))p.remove();}"
        "else r.insertNode(el);"
        "var c=document.createRange();c.selectNodeContents(el);c.collapse(empty);"
        "s.removeAllRanges();s.addRange(c);return true;");
    return call({script, {tag, id}}).toBool();
}

void WebEngineBrowser::pasteHtml(const QString& markup)
{
    static const QString script = QStringLiteral(
        RUDU_BODY "var s=window.getSelection();var r=s.rangeCount?s.getRangeAt(0):null;"
                  "if(!r||!b.contains(r.commonAncestorContainer)){"
                  "b.insertAdjacentHTML('beforeend',args[0]);return true;}"
                  "var f=r.createContextualFragment(args[0]);var last=f.lastChild;"
                  "r.deleteContents();r.insertNode(f);"
                  "if(last){var c=document.createRange();c.setStartAfter(last);c.collapse(true);"
                  "s.removeAllRanges();s.addRange(c);}return true;");
    change({script, {markup}});
    m_kept.body.reset();
}

void WebEngineBrowser::insertAdjacentHtml(const QString& where, const QString& markup)
{
    change({QStringLiteral(RUDU_BODY "b.insertAdjacentHTML(args[0],args[1]);return true;"),
            {where.trimmed().toLower(), markup}});
    m_kept.body.reset();
}

void WebEngineBrowser::setBodyBackgroundColor(WinColor color)
{
    // A Windows colour value names blue in its high byte: the page gets the
    // colour written out, never the bare number (which it would read as red
    // in the high byte).
    change({QStringLiteral(RUDU_BODY "b.bgColor=args[0];return true;"), {htmlColorFromWin(color)}});
}

void WebEngineBrowser::clearBodyBackgroundColor()
{
    change({QStringLiteral(RUDU_BODY "b.removeAttribute('bgcolor');return true;"), {}});
}

void WebEngineBrowser::setBodyBackground(const QString& address)
{
    // A relative address resolves against the loaded page's folder.
    change({QStringLiteral(RUDU_BODY "b.background=args[0];return true;"), {address}});
}

void WebEngineBrowser::clearBodyBackground()
{
    change({QStringLiteral(RUDU_BODY "b.removeAttribute('background');return true;"), {}});
}

void WebEngineBrowser::scrollTo(int x, int y)
{
    change({QStringLiteral("window.scrollTo(args[0],args[1]);return true;"), {x, y}});
}

void WebEngineBrowser::showFind()
{
    needEngine();
    m_findBar->openBar();
}

void WebEngineBrowser::highlightText(const QString& text)
{
    needEngine();
    m_view->page()->findText(text);
}

QVariant WebEngineBrowser::runScript(const QString& expression)
{
    return call({QStringLiteral("return (") + expression + QStringLiteral("\n);"), {}});
}

#undef RUDU_BODY

} // namespace rudu
