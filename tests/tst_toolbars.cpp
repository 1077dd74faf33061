/*
 * Drives the HTML toolbar against a live WebEngineBrowser in design mode and the rich-text toolbar
 * against QTextEdit, clicking controls found by object name and checking the page markup, host
 * calls, dialogs and message boxes that result. initTestCase builds one shared window holding the
 * HTML toolbar and browser, loads index.htm from a temporary program folder, pins the images clock
 * and the link answer, and creates a 12-character picture path. init clears the queued dialog
 * answers, the recorded host calls, the body background and the Images folder before each test, so
 * the tests do not depend on their order. Dialogs and message boxes are answered in advance
 * through ColorDialogs, FileDialogs, ScriptedMessBox and test::onNextModal, and cleanupTestCase
 * removes these answerers and the files again.
 */
#include "common/widgets/Accessibility.h"
#include "common/widgets/ColorDialogs.h"
#include "common/widgets/FileDialogs.h"
#include "editing/ImagesFolder.h"
#include "common/core/ProgramFolder.h"
#include "formats/rtf/RtfDocument.h"
#include "TestSupport.h"
#include "editing/toolbars/BrowserKeyForwarder.h"
#include "editing/toolbars/HtmlToolbar.h"
#include "editing/toolbars/RichTextToolbar.h"
#include "editing/FindReplaceDialog.h"
#include "editing/InsertFlashDialog.h"
#include "editing/InsertImageDialog.h"
#include "common/widgets/MessageBox.h"
#include "editing/EmbedCodeDialog.h"
#include "editing/PageSourceWindow.h"
#include "viewers/web/FindBar.h"
#include "viewers/web/LinkAddressDialog.h"
#include "viewers/web/WebEngineBrowser.h"

#include <memory>
#include <optional>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>
#include <QtWidgets>
#include "editing/toolbars/ColorBox.h"
#include <QVBoxLayout>

using namespace rudu;
using namespace rudu::window;

namespace {
// Fixed time handed to setImagesClockForTesting, so a copied picture gets a predictable generated
// name in pagePicture.
const QDateTime kClock(QDate(2010, 12, 3), QTime(14, 25, 1, 123));

// Records what the toolbar stores in the document row.
class Host : public HtmlToolbarHost
{
public:
    // The source view builds its caption from this title, as the "source view" row of dialogs
    // checks.
    QString documentTitle() override { return QStringLiteral("我的文档"); }
    // Each call is appended rather than kept as a last value, so a test can check how often the
    // toolbar stored a value and whether it stored nullopt to clear it.
    void setBackgroundColour(std::optional<WinColor> colour) override { colours.append(colour); }
    void setBackgroundPicture(std::optional<QString> address) override { pictures.append(address); }
    QList<std::optional<WinColor>> colours;
    QList<std::optional<QString>> pictures;
};

// Selects characters [start, end) of the first text of the body.
QString selectScript(int start, int end)
{
    // The walker's filter 4 is the DOM's text-node filter, so nextNode gives the first text node
    // of the body. With start equal to end the range is a collapsed caret. The function returns
    // true so that the caller can assert that the script ran.
    return QStringLiteral("(function(){var w=document.createTreeWalker(document.body,4);"
                          "var t=w.nextNode();var r=document.createRange();r.setStart(t,%1);"
                          "r.setEnd(t,%2);var s=getSelection();s.removeAllRanges();s.addRange(r);"
                          "return true;})()")
        .arg(start)
        .arg(end);
}

// What a user's choice of an entry does: the entry becomes current and the
// box reports it as activated.
void choose(QComboBox* box, const QString& text)
{
    // setCurrentIndex never emits activated and does nothing when the index is already current, so
    // the signal is emitted here by hand, as a user's choice would emit it.
    const int index = box->findText(text);
    // A failure here returns from this helper only; the test is already marked failed.
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

bool focusIn(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    // The browser's keyboard focus can sit in a child widget of it, so any descendant of the
    // widget also counts.
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestToolbars : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Owns the toolbar and browser through its layout, so resetting it deletes both, and m_browser
    // and m_toolbar are not valid after cleanupTestCase.
    std::unique_ptr<QWidget> m_window;
    WebEngineBrowser* m_browser = nullptr;
    HtmlToolbar* m_toolbar = nullptr;
    // Shared by every test and emptied in init; narrowWindowWrapsTheToolbar gives it to a second
    // toolbar as well.
    Host m_host;
    QString m_shortPath; // a picture whose full path has 12 characters, as C:\pic\a.JPG

    // Valid only between initTestCase and cleanupTestCase.
    WebEngineBrowser& browser() { return *m_browser; }

    // Replaces the body and selects all of it, so the next command applies to the whole text of
    // the row's body.
    void pour(const QString& body)
    {
        browser().setBodyInnerHtml(body);
        QVERIFY(browser().execCommand(QStringLiteral("SelectAll"), false, QVariant()));
    }

    QVariant bodyAttribute(const QString& name)
    {
        // getAttribute gives null for a missing attribute, so the QVariant is null then; the tests
        // use isNull to detect that an attribute was removed.
        return browser().runScript(QStringLiteral("document.body.getAttribute('%1')").arg(name));
    }

    void focusPage()
    {
        // The window must be active before the browser can take the keyboard, and focus arrives
        // asynchronously, hence the waits.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        browser().setFocus();
        QTRY_VERIFY(focusIn(m_browser));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs against a temporary program folder, without a database.
        m_folder =
            std::make_unique<test::TempProgramFolder>(test::TempProgramFolder::WithoutDatabase);
        setImagesClockForTesting([] { return kClock; });
        // The link dialog is answered with a fixed address, so the link row needs no user and its
        // expected href is known.
        LinkAddressDialog::setAnswererForTesting([](const QString&) {
            return std::optional<QString>(QStringLiteral("http://rudu.example/"));
        });

        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        // The browser is used through WebEngineBrowser for its test methods, such as runScript and
        // bodyInnerHtml.
        m_browser = static_cast<WebEngineBrowser*>(createWebBrowser());
        m_toolbar = new HtmlToolbar(m_browser, &m_host);
        layout->addWidget(m_toolbar);
        layout->addWidget(m_browser, 1);
        m_window->resize(1100, 600);
        m_window->show();
        browser().navigate(ProgramPath(QStringLiteral("index.htm")));
        // Design mode is switched on only after the page has loaded, which makes the body editable
        // for every test.
        QVERIFY(browser().waitForReady(30000));
        browser().setDesignMode(QStringLiteral("On"));

        // Names are three base-36 digits padded with zeros, so 36^3 = 46656 names can be tried.
        // "/tmp/" (5) + 3 digits + ".JPG" (4) gives 12 characters. NewOnly fails on an existing
        // file, so no existing file is overwritten, and the first name created and written ends
        // the loop.
        for (int i = 0; i < 46656 && m_shortPath.isEmpty(); ++i) {
            const QString path = QStringLiteral("/tmp/%1.JPG").arg(i, 3, 36, QLatin1Char('0'));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write("jpeg bytes") > 0)
                m_shortPath = path;
        }
        // If every name was taken, m_shortPath stays empty and this fails.
        QCOMPARE(m_shortPath.size(), 12);
    }

    void cleanupTestCase()
    {
        QFile::remove(m_shortPath);
        // The window, and with it the toolbar and browser, goes before the answerers are cleared
        // and before the temporary folder is removed.
        m_window.reset();
        LinkAddressDialog::setAnswererForTesting({});
        setImagesClockForTesting({});
        m_folder.reset();
    }

    void init()
    {
        // Unused answers from an earlier test must not answer this test's dialogs, and the Images
        // folder is removed so pagePicture starts its file list from nothing.
        ColorDialogs::resetForTesting();
        FileDialogs::resetForTesting();
        m_host.colours.clear();
        m_host.pictures.clear();
        browser().clearBodyBackgroundColor();
        browser().clearBodyBackground();
        QDir(imagesFolder()).removeRecursively();
    }

    // --- HTML toolbar ------------------------------------------------------------

    void commands_data()
    {
        QTest::addColumn<QStringList>("steps");   // a button's name, or "box=entry"
        QTest::addColumn<qint64>("dialogColour"); // the colour dialog's answer; -1 cancels
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // a fragment of the body
        const QString abc = QStringLiteral("<p>abc</p>");
        // Each row is one named test case. steps are split on commas, so "SpeedButton2,btn13"
        // means bold and then undo. The default colour of -2 queues no dialog answer at all.
        const auto row = [&](const char* name, const QString& steps, const QString& expected,
                             const QString& body = QStringLiteral("<p>abc</p>"),
                             qint64 colour = -2) {
            QTest::newRow(name) << steps.split(QLatin1Char(',')) << colour << body << expected;
        };
        row("bold", "SpeedButton2", "<p><b>abc</b></p>");
        row("italic", "SpeedButton3", "<p><i>abc</i></p>");
        row("underline", "SpeedButton4", "<p><u>abc</u></p>");
        // The body starts centred, so a left alignment is a visible change.
        row("justify left", "SpeedButton5", "<p style=\"text-align: left;\">abc</p>",
            "<p style=\"text-align: center;\">abc</p>");
        row("centre", "SpeedButton6", "<p style=\"text-align: center;\">abc</p>");
        row("justify right", "SpeedButton7", "<p style=\"text-align: right;\">abc</p>");
        // Bold and then undo gives back the plain body.
        row("undo", "SpeedButton2,btn13", "<p>abc</p>");
        row("redo", "SpeedButton2,btn13,btn16", "<p><b>abc</b></p>");
        row("numbered list", "btn11", "<ol><li>abc</li></ol>");
        row("bullets", "btn12", "<ul><li>abc</li></ul>");
        row("indent", "btn15",
            "<blockquote style=\"margin: 0 0 0 40px; border: none; "
            "padding: 0px;\"><p>abc</p></blockquote>");
        // The body starts indented, so the outdent has something to remove.
        row("outdent", "btn19", "<p>abc</p>",
            "<blockquote style=\"margin: 0 0 0 40px; border: none; padding: 0px;\">"
            "<p>abc</p></blockquote>");
        row("fieldset", "btn14", "<fieldset>abc</fieldset>");
        row("marquee", "btn18", "<p><marquee>abc</marquee></p>");
        row("horizontal rule", "btn10", "<hr>");
        row("link", "btn8", "<p><a href=\"http://rudu.example/\">abc</a></p>");
        // The body starts as a link, so unlink has something to remove.
        row("unlink", "btn9", "<p>abc</p>", "<p><a href=\"http://rudu.example/\">abc</a></p>");
        row("font size", "ComboBox2=5", "<p><font size=\"5\">abc</font></p>");
        // Colours are Windows colour values: red is 255.
        row("fore colour", "ColorBox2=红色", "<p><font color=\"#ff0000\">abc</font></p>");
        // Windows colour values keep red in the low byte: 0x204080 is red 0x80, green 0x40 and
        // blue 0x20, hence #804020.
        row("fore colour of one's own", "ColorBox2=自定义",
            "<p><font color=\"#804020\">abc</font></p>", abc, 0x204080);
        // Cancelling the dialog leaves the body as it was, so expected equals the body.
        row("fore colour dialog cancelled", "ColorBox2=自定义", abc, abc, -1);
        // The same dialog answer 0x204080 gives rgb(128, 64, 32) for the background.
        row("back colour", "SpeedButton_BeiJingColor",
            "<p><span style=\"background-color: rgb(128, 64, 32);\">abc</span></p>", abc, 0x204080);
        row("back colour cancelled", "SpeedButton_BeiJingColor", abc, abc, -1);
        // The entry the box already shows: choosing it again must still send it.
        const QString family = QFontComboBox().currentText();
        row("font name", "dxfFontNameComboBox2=" + family,
            "<p><font face=\"" + family + "\">abc</font></p>");
    }

    // Each control on the whole text of an editable page.
    void commands()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, dialogColour);
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Any value below -1 queues nothing; -1 queues a cancel, and 0 or more queues that colour.
        if (dialogColour == -1)
            ColorDialogs::cancelNext();
        else if (dialogColour >= 0)
            ColorDialogs::setNextColor(dialogColour);
        // The page must hold focus first, so the check after each box choice can see focus return
        // to it.
        focusPage();
        pour(body);
        for (const QString& step : steps) {
            // The text before '=' is the object name. A combo box of that name is tried first, and
            // a button is used otherwise.
            const QString name = step.section(QLatin1Char('='), 0, 0);
            if (auto* box = m_toolbar->findChild<QComboBox*>(name)) {
                // Focus moves to the box as a mouse choice would, so the later check proves that
                // the toolbar hands focus back.
                box->setFocus();
                choose(box, step.section(QLatin1Char('='), 1));
                // The page takes the keyboard again after a choice.
                if (dialogColour != -1)
                    QVERIFY(focusIn(m_browser));
            } else {
                auto* button = m_toolbar->findChild<QAbstractButton*>(name);
                QVERIFY2(button, qPrintable(name));
                const QString before = browser().bodyInnerHtml();
                button->click();
                // The history commands reach the page on their own way: each
                // one has to show before the next step.
                const QString command = m_toolbar->commandOf(button);
                if (command == QLatin1String("Undo") || command == QLatin1String("Redo"))
                    QTRY_VERIFY(browser().bodyInnerHtml() != before);
            }
        }
        // contains rather than equality, because the page may keep markup around the fragment.
        const QString result = browser().bodyInnerHtml();
        QVERIFY2(result.contains(expected), qPrintable(result));
        // Every queued answer must have been used, so the colour rows really opened the dialog.
        QVERIFY(!ColorDialogs::hasQueuedAnswers());
    }

    void pageColour_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void pageColour()
    {
        QFETCH(bool, chosen);
        pour(QStringLiteral("<p>abc</p>"));
        // 255 is pure red in Windows order, hence #ff0000 below.
        chosen ? ColorDialogs::setNextColor(255) : ColorDialogs::cancelNext();
        test::control<QToolButton>(&*m_toolbar, "SpeedButton_BriJInhColor")->click();
        if (chosen) {
            // Exactly one colour is stored in the host, the one from the dialog.
            QCOMPARE(m_host.colours, (QList<std::optional<WinColor>>{WinColor(255)}));
            QCOMPARE(bodyAttribute(QStringLiteral("bgcolor")).toString(),
                     QStringLiteral("#ff0000"));
        } else {
            QVERIFY(m_host.colours.isEmpty());
            // A cancelled dialog neither tells the host nor adds the attribute.
            QVERIFY(bodyAttribute(QStringLiteral("bgcolor")).isNull());
        }
    }

    void pagePicture_data()
    {
        QTest::addColumn<QString>("choice"); // "short", "inside" or "" (cancelled)
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("imagesFiles");
        // 12 characters of path, as C:\pic\a.JPG; the extension in lower case.
        QTest::newRow("copied under its generated name")
            << "short"
            << "Images/2010120314250112312.jpg"
            << QStringList{"2010120314250112312.jpg", "own.PNG"};
        // A picture already inside Images is used under its own name without copying, so the
        // folder holds only own.PNG.
        QTest::newRow("inside Images keeps its name") << "inside"
                                                      << "Images/own.PNG" << QStringList{"own.PNG"};
        // An empty file name makes the file dialog cancel.
        QTest::newRow("cancelled") << ""
                                   << "" << QStringList{"own.PNG"};
    }

    void pagePicture()
    {
        QFETCH(QString, choice);
        QFETCH(QString, address);
        QFETCH(QStringList, imagesFiles);
        // init removed the Images folder, so it is created again before own.PNG is written.
        QVERIFY(QDir().mkpath(imagesFolder()));
        QFile own(imagesFolder() + QStringLiteral("own.PNG"));
        QVERIFY(own.open(QIODevice::WriteOnly) && own.write("png") == 3);
        own.close();
        // The picture chosen is the 12-character path, the file already in Images, or nothing for
        // a cancel.
        const QString file = choice == QLatin1String("short")    ? m_shortPath
                             : choice == QLatin1String("inside") ? own.fileName()
                                                                 : QString();
        FileDialogs::setNextFileName(file);

        test::control<QToolButton>(&*m_toolbar, "SpeedButton_BeiJingTuPian")->click();

        // The dialog is opened exactly once and starts in the Images folder.
        const QList<FileDialogs::DialogCall> calls = FileDialogs::takeCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].dir, imagesFolder());
        // Sorted by name, the generated name begins with a digit and comes before own.PNG. It is
        // the pinned clock's digits followed by 12, matching the 12-character path, with the
        // extension in lower case.
        QCOMPARE(QDir(imagesFolder()).entryList(QDir::Files, QDir::Name), imagesFiles);
        if (address.isEmpty()) {
            QVERIFY(m_host.pictures.isEmpty());
            QVERIFY(bodyAttribute(QStringLiteral("background")).isNull());
            return;
        }
        QCOMPARE(m_host.pictures, (QList<std::optional<QString>>{address}));
        QCOMPARE(bodyAttribute(QStringLiteral("background")).toString(), address);
        // The copy must hold the same bytes as the picture chosen.
        QCOMPARE(readFile(ProgramFolder() + address), readFile(file));
    }

    void removeBackground_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("yes");
        // Makes four rows: colour and picture, each answered yes and no.
        for (const bool yes : {true, false}) {
            const char* answer = yes ? " yes" : " no";
            QTest::newRow(qPrintable(QStringLiteral("colour") + answer))
                << "SpeedButton_DeleteBeiJingColor"
                << "确认要删除文档背景颜色吗？"
                << "bgcolor" << yes;
            QTest::newRow(qPrintable(QStringLiteral("picture") + answer))
                << "SpeedButton_DeleteBeiJingTuPian"
                << "确认要删除文档背景图片吗？"
                << "background" << yes;
        }
    }

    // Yes takes the attribute off the page (its own background shows again)
    // and clears the stored value; No changes nothing.
    void removeBackground()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, attribute);
        QFETCH(bool, yes);
        // Both attributes are set, so the test can check that only the targeted one goes.
        browser().setBodyBackgroundColor(255);
        browser().setBodyBackground(QStringLiteral("Images/a.jpg"));
        const QVariantMap before{{QStringLiteral("bgcolor"), QStringLiteral("#ff0000")},
                                 {QStringLiteral("background"), QStringLiteral("Images/a.jpg")}};
        ScriptedMessBox box;
        // The message box is answered in advance with IDSHI or IDFOU.
        box.queue(yes ? IDSHI : IDFOU);

        m_toolbar->findChild<QAbstractButton*>(button)->click();

        QCOMPARE(box.calls().size(), 1);
        // The question uses the question icon and yes and no buttons.
        QCOMPARE(box.calls()[0].icon, int(MB_ICONQUESTION));
        QCOMPARE(box.calls()[0].text, question);
        QCOMPARE(box.calls()[0].caption, QStringLiteral("系统提示"));
        QCOMPARE(box.calls()[0].buttons, int(MB_YESNO));
        const bool colour = attribute == QLatin1String("bgcolor");
        // int of a bool gives 0 or 1, so a yes on the colour button means one colour call and no
        // picture call.
        QCOMPARE(m_host.colours.size(), int(yes && colour));
        QCOMPARE(m_host.pictures.size(), int(yes && !colour));
        if (yes)
            QVERIFY(colour ? !m_host.colours[0] : !m_host.pictures[0]);
        // After a yes only the targeted attribute is gone; every other attribute, and all of them
        // after a no, keep their values from before.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QVariant now = bodyAttribute(it.key());
            if (yes && it.key() == attribute)
                QVERIFY2(now.isNull(), qPrintable(now.toString()));
            else
                QCOMPARE(now, it.value());
        }
    }

    void embedCode_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        // The code is appended after the last paragraph even though the caret sits inside "abc".
        QTest::newRow("OK appends at the end") << true << "<p>abc</p><p>def</p><b>x</b>";
        QTest::newRow("cancel") << false << "<p>abc</p><p>def</p>";
    }

    void embedCode()
    {
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        pour(QStringLiteral("<p>abc</p><p>def</p>"));
        // Puts a collapsed caret after "a".
        QVERIFY(browser().runScript(selectScript(1, 1)).toBool()); // the caret in "abc"
        // The handler runs when the dialog opens modally, fills mmo1 and then clicks OK or cancel.
        test::onNextModal<TForm_QUDM>([ok](TForm_QUDM* dialog) {
            test::control<QPlainTextEdit>(&*dialog, "mmo1")->setPlainText(QStringLiteral("<b>x</b>"));
            (ok ? test::control<QPushButton>(&*dialog, "btn_QueDing") : test::control<QPushButton>(&*dialog, "btn_QuXiao"))->click();
        });
        test::control<QToolButton>(&*m_toolbar, "btn17")->click();
        QCOMPARE(browser().bodyInnerHtml(), expected);
    }

    void dialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("caption");
        QTest::newRow("insert picture") << "SpeedButton11"
                                        << "rudu::window::TForm_InsertImage"
                                        << "";
        QTest::newRow("insert Flash") << "SpeedButton_InsetFlash"
                                      << "rudu::window::TForm_InsertFlash"
                                      << "";
        QTest::newRow("source view") << "SpeedButton_YuanWenJian"
                                     << "rudu::window::TForm_ZhengWenYuanWenJian"
                                     << "我的文档--源文件";
    }

    // The dialog buttons open their dialog modally over the window.
    void dialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialogClass);
        QFETCH(QString, caption);
        pour(QStringLiteral("<p>abc</p>"));
        QString shown;
        QString title;
        // The dialog is rejected at once, so no row may change the body. The class name from
        // metaObject includes the namespace.
        test::onNextModal<QDialog>([&](QDialog* dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            title = dialog->windowTitle();
            dialog->reject();
        });
        m_toolbar->findChild<QAbstractButton*>(button)->click();
        QCOMPARE(shown, dialogClass);
        // Rows with an empty caption skip the title check.
        if (!caption.isEmpty())
            QCOMPARE(title, caption);
        QCOMPARE(browser().bodyInnerHtml(), QStringLiteral("<p>abc</p>"));
    }

    void sourceViewOfAnUnreadablePageIsReported()
    {
        // Removing the body leaves the page without one, so its source cannot be read.
        QVERIFY(browser()
                    .runScript(
                        QStringLiteral("document.documentElement.removeChild(document.body)!=null"))
                    .toBool());
        ScriptedMessBox box;
        test::control<QToolButton>(&*m_toolbar, "SpeedButton_YuanWenJian")->click();
        // The body is put back before the checks, so a failure here still leaves later tests a
        // body to edit.
        QVERIFY(
            browser()
                .runScript(QStringLiteral(
                    "document.documentElement.appendChild(document.createElement('body'))!=null"))
                .toBool());
        QCOMPARE(box.calls().size(), 1);
        QCOMPARE(box.calls()[0].icon, int(MB_ICONERROR));
        // The message begins with a fixed text followed by the error detail.
        QVERIFY2(box.calls()[0].text.startsWith(QStringLiteral("读取源文件失败！错误信息:")),
                 qPrintable(box.calls()[0].text));
        // Design mode is switched on again, so later tests can still edit the page.
        browser().setDesignMode(QStringLiteral("On"));
    }

    void boxesFollowTheCaret()
    {
        browser().setBodyInnerHtml(QStringLiteral(
            "<p id='a'><font face='Courier New' size='5' color='#ff0000'>red big</font></p>"
            "<p id='b'><font face='Arial' size='2' color='#0000ff'>blue small</font></p>"));
        focusPage();
        struct Caret
        {
            const char* paragraph;
            QString size;
            WinColor colour;
        };
        // 255 is red and 16711680 (0xFF0000) is blue in Windows order, matching the two font
        // colours.
        for (const Caret& c : {Caret{"a", QStringLiteral("5"), WinColor(255)}, Caret{"b", QStringLiteral("2"), WinColor(16711680)}}) {
            // Places a collapsed caret two characters into each font's text.
            browser().runScript(QStringLiteral("(function(){var t=document.getElementById('%1').firstChild.firstChild;"
                                               "var r=document.createRange();r.setStart(t,2);r.collapse(true);"
                                               "var s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()")
                                    .arg(QLatin1String(c.paragraph)));
            // The boxes follow the caret asynchronously, hence QTRY.
            QTRY_COMPARE(m_toolbar->findChild<QComboBox*>("ComboBox2")->currentText(), c.size);
            QTRY_COMPARE(m_toolbar->findChild<ColorBox*>("ColorBox2")->selectedColour(), c.colour);
        }
        // The caret ends in paragraph b, so the font box shows its Arial face.
        QCOMPARE(m_toolbar->findChild<QFontComboBox*>("dxfFontNameComboBox2")->currentFont().family(),
                 QFont(QStringLiteral("Arial")).family());
    }

    void findOpensTheFindBar()
    {
        // Closed first, so the bar being visible afterwards comes from the click alone.
        browser().findBar()->closeBar();
        test::control<QToolButton>(&*m_toolbar, "btn20")->click();
        QVERIFY(browser().findBar()->isVisible());
        browser().findBar()->closeBar();
    }

    // --- Editing keys ---------------------------------------------------------------

    void editingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected"); // after the key and then "x" at the caret
        // The caret sits after "a" and "x" is typed after the key: Delete removes "b", Backspace
        // removes "a", and the arrows move the caret by one.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << "<p>axc</p>";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "<p>xbc</p>";
        QTest::newRow("Left") << int(Qt::Key_Left) << "<p>xabc</p>";
        QTest::newRow("Right") << int(Qt::Key_Right) << "<p>abxc</p>";
        QTest::newRow("Enter") << int(Qt::Key_Return) << "<p>a</p><p>xbc</p>";
        QTest::newRow("Tab") << int(Qt::Key_Tab)
                             << "<p>a<span style=\"white-space:pre\">\t</span>xbc</p>";
    }

    // A window shortcut on an editing key takes it from the page unless the
    // forwarder keeps it there.
    void editingKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, expected);
        // A window shortcut on the same key competes with the page for it.
        QAction shortcut(m_window.get());
        shortcut.setShortcut(QKeySequence(key));
        m_window->addAction(&shortcut);
        QSignalSpy fired(&shortcut, &QAction::triggered);
        const auto press = [&] {
            focusPage();
            pour(QStringLiteral("<p>abc</p>"));
            QVERIFY(browser().runScript(selectScript(1, 1)).toBool());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        };

        // Without the forwarder the shortcut takes the key, so it fires once and the page stays
        // unchanged.
        press();
        QCOMPARE(fired.count(), 1);
        QCOMPARE(browser().bodyInnerHtml(), QStringLiteral("<p>abc</p>"));

        {
            // The forwarder lives only for this block.
            BrowserKeyForwarder forwarder(m_browser);
            press();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            QTRY_COMPARE(browser().bodyInnerHtml(), expected);
            // The count stays at 1, so the shortcut never saw the key while the page had it.
            QCOMPARE(fired.count(), 1);
            QVERIFY(focusIn(m_browser));

            // Other keys, and the editing keys elsewhere in the window, still
            // reach the window's shortcuts.
            QAction other(m_window.get());
            other.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
            m_window->addAction(&other);
            QSignalSpy otherFired(&other, &QAction::triggered);
            // Ctrl+S is no editing key, so its shortcut still fires even with focus in the page.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(otherFired.count(), 1);
            test::control<QToolButton>(&*m_toolbar, "SpeedButton2")->setFocus();
            // The same editing key pressed on a toolbar button still reaches the shortcut, so the
            // count rises to 2.
            QTest::keyClick(test::control<QToolButton>(&*m_toolbar, "SpeedButton2"), Qt::Key(key));
            QCOMPARE(fired.count(), 2);
        }
        m_window->removeAction(&shortcut);
    }

    // --- Rich-text toolbar -----------------------------------------------------------

    // The formats reach the selection only, and the RTF writer keeps them.
    void richTextFormatsSurviveRtf()
    {
        // A bare edit with no window is enough here, since only buttons and boxes are used.
        QTextEdit edit;
        RichTextToolbar toolbar(&edit);
        edit.setPlainText(QStringLiteral("abc def"));
        QTextCursor cursor(edit.document());
        cursor.setPosition(0);
        // Selects "abc", positions 0 to 3.
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        const QString family = QStringLiteral("DejaVu Serif");

        test::control<QToolButton>(&toolbar, "SpeedButtonguangboB")->click();
        test::control<QToolButton>(&toolbar, "SpeedButtonguangboI")->click();
        test::control<QToolButton>(&toolbar, "SpeedButtonguangboI")->click(); // toggled off again
        test::control<QToolButton>(&toolbar, "SpeedButtonguangboU")->click();
        choose(test::control<QComboBox>(&toolbar, "ComboBox1"), QStringLiteral("20"));
        // The colour entry chosen is checked as Qt::red below.
        choose(test::control<rudu::window::ColorBox>(&toolbar, "ColorBox1"), QStringLiteral("红色"));
        choose(test::control<QFontComboBox>(&toolbar, "dxfFontNameComboBox1"), family);
        test::control<QToolButton>(&toolbar, "SpeedButtonguangbojuzhong")->click();

        QTextDocument read;
        // Writes RTF, reads it into a new document, and then checks the original and the copy with
        // the same tests.
        QVERIFY(readRtf(writeRtf(*edit.document()), &read));
        for (QTextDocument* doc : {edit.document(), &read}) {
            const QTextBlock block = doc->firstBlock();
            QCOMPARE(block.text(), QStringLiteral("abc def"));
            QCOMPARE(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask),
                     int(Qt::AlignHCenter));
            QTextCursor at(doc);
            // charFormat gives the format of the character before the position, so position 2
            // reads "b" and position 6 reads "e".
            at.setPosition(2); // the format of "b"
            const QTextCharFormat selected = at.charFormat();
            QVERIFY(selected.fontWeight() >= QFont::Bold);
            QVERIFY(!selected.fontItalic());
            QVERIFY(selected.fontUnderline());
            QCOMPARE(selected.fontPointSize(), 20.0);
            QCOMPARE(selected.foreground().color(), QColor(Qt::red));
            QCOMPARE(selected.fontFamilies().toStringList().value(0), family);
            at.setPosition(6); // "e", outside the selection
            const QTextCharFormat rest = at.charFormat();
            // Checked against DemiBold rather than for equality, so any weight short of bold
            // passes.
            QVERIFY(rest.fontWeight() < QFont::DemiBold);
            QVERIFY(!rest.fontUnderline());
            QVERIFY(rest.foreground().color() != QColor(Qt::red));
        }
    }

    void richTextShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("property");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << "bold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << "italic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << "underline";
    }

    // Each shortcut toggles its format on the selection of the focused edit.
    void richTextShortcuts()
    {
        QFETCH(int, key);
        QFETCH(QString, property);
        // A shown, active window is needed for the keyboard shortcuts to reach the edit.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QTextEdit;
        auto* toolbar = new RichTextToolbar(edit);
        layout->addWidget(toolbar);
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setPlainText(QStringLiteral("abc"));
        edit->selectAll();
        edit->setFocus();
        const auto on = [&] {
            QTextCursor at(edit->document());
            at.setPosition(2);
            const QTextCharFormat f = at.charFormat();
            return property == QLatin1String("bold")     ? f.fontWeight() >= QFont::Bold
                   : property == QLatin1String("italic") ? f.fontItalic()
                                                         : f.fontUnderline();
        };
        QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(on());
        QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(!on());
        // A document that is only shown is left alone.
        edit->setReadOnly(true);
        QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(!on());
    }

    void richTextFind()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QTextEdit;
        auto* toolbar = new RichTextToolbar(edit);
        layout->addWidget(toolbar);
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setPlainText(QStringLiteral("abc def ABC"));
        edit->setFocus();
        // Ctrl+F opens the toolbar's find dialog.
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        FindReplaceDialog* find = toolbar->findDialog();
        QVERIFY(find && find->isVisible());
        find->findText->setText(QStringLiteral("abc"));

        ScriptedMessBox box;
        find->findNextButton->click();
        QCOMPARE(edit->textCursor().selectionStart(), 0);
        find->findNextButton->click(); // matches "ABC" without match case
        // 8 is the length of "abc def ", where "ABC" starts.
        QCOMPARE(edit->textCursor().selectionStart(), 8);
        // A third search finds nothing, which shows one message box.
        find->findNextButton->click();
        QCOMPARE(box.texts(), QStringList{QStringLiteral("找不到“abc”。")});
        // With match case on and the search started from the top, "abc" at 0 is skipped and "ABC"
        // is found at 8.
        find->caseSensitive->setChecked(true);
        edit->moveCursor(QTextCursor::Start);
        find->findText->setText(QStringLiteral("ABC"));
        find->findNextButton->click();
        QCOMPARE(edit->textCursor().selectionStart(), 8);
        QVERIFY(controlsWithoutAccessibleName(find).isEmpty());
    }

    // --- Both ------------------------------------------------------------------------------

    // A window narrower than the row of controls shows them on more lines
    // instead of growing.
    void narrowWindowWrapsTheToolbar()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Built without a browser; only the layout is tested.
        auto* toolbar = new HtmlToolbar(nullptr, &m_host);
        layout->addWidget(toolbar);
        layout->addStretch();
        // Its minimum width is below 300, so a 500-wide window can hold it without growing.
        QVERIFY(toolbar->minimumSizeHint().width() < 300);
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window stayed 500 wide instead of growing to fit the row.
        QCOMPARE(window.width(), 500);
        // Every direct child must end inside the toolbar's width and above its bottom.
        const auto controls = toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        int bottom = 0;
        for (QWidget* control : controls) {
            QVERIFY2(control->geometry().right() < toolbar->width(),
                     qPrintable(control->objectName()));
            bottom = qMax(bottom, control->geometry().bottom());
        }
        QVERIFY(bottom < toolbar->height());
        // Taller than two button heights, so the controls take more than one line.
        QVERIFY(toolbar->height() > 2 * test::control<QToolButton>(&*toolbar, "SpeedButton2")->height());
    }

    void accessibleNames()
    {
        QTextEdit edit;
        RichTextToolbar rich(&edit);
        // The same checks run on both toolbars.
        for (QWidget* toolbar : {static_cast<QWidget*>(m_toolbar), static_cast<QWidget*>(&rich)}) {
            QVERIFY2(controlsWithoutAccessibleName(toolbar).isEmpty(),
                     qPrintable(controlsWithoutAccessibleName(toolbar).join(QStringLiteral(", "))));
            // Picture buttons are named by their hints.
            for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
                // The source-view button has a fixed accessible name; every other picture button
                // is named by its tooltip.
                const QString name = button == test::control<QToolButton>(&*m_toolbar, "SpeedButton_YuanWenJian")
                                         ? QStringLiteral("源文件")
                                         : button->toolTip();
                QCOMPARE(button->accessibleName(), name);
            }
        }
        const QList<QPair<QWidget*, QString>> boxes = {
            {test::control<QFontComboBox>(&*m_toolbar, "dxfFontNameComboBox2"), "字体"},
            {test::control<rudu::window::ColorBox>(&*m_toolbar, "ColorBox2"), "文字颜色"},
            {test::control<QComboBox>(&*m_toolbar, "ComboBox2"), "字号"},
            {test::control<QFontComboBox>(&rich, "dxfFontNameComboBox1"), "字体"},
            {test::control<rudu::window::ColorBox>(&rich, "ColorBox1"), "文字颜色"},
            {test::control<QComboBox>(&rich, "ComboBox1"), "字号"},
        };
        for (const auto& [box, name] : boxes)
            QCOMPARE(box->accessibleName(), name);
        // The first entry of each colour box is the one that opens the colour dialog, as the
        // colour rows of commands use it.
        QCOMPARE(test::control<rudu::window::ColorBox>(&*m_toolbar, "ColorBox2")->itemText(0), QStringLiteral("自定义"));
        QCOMPARE(test::control<rudu::window::ColorBox>(&rich, "ColorBox1")->itemText(0), QStringLiteral("自定义"));
    }
};

int main(int argc, char** argv)
{
    // Runs before QApplication is created, since WebEngine setup has to come first; the test
    // therefore has its own main instead of QTEST_MAIN.
    prepareWebEngine();
    QApplication app(argc, argv);
    TestToolbars test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolbars.moc"
