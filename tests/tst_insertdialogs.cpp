/*
 * Tests the editor's insertion dialogs and helper windows: the markup the picture and movie
 * dialogs produce, copying chosen local files into the program's Images folder, the refusals that
 * keep a dialog open, the page-source window, the embed-code dialog, and the preview browser
 * window with its templates. initTestCase creates a temporary program folder and pins the Images
 * clock to kClock, so every generated file name can be predicted. init removes Images and resets
 * the scripted file and font dialogs before each test. Tests on the real page share one WebBrowser
 * made on first use by browser() and kept until cleanupTestCase.
 */
#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/FontDialogs.h"
#include "common/core/ProgramFolder.h"
#include "common/widgets/MessageBox.h"
#include "common/widgets/WindowChrome.h"
#include "TestSupport.h"
#include "editing/ImagesFolder.h"
#include "editing/InsertFlashDialog.h"
#include "editing/InsertImageDialog.h"
#include "editing/EmbedCodeDialog.h"
#include "editing/WebPageWindow.h"
#include "editing/PageSourceWindow.h"
#include "viewers/web/WebBrowser.h"

#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>
#include <QtWidgets>

using namespace rudu;
using namespace rudu::window;

namespace {
// Every generated name starts with this instant as the stamp 20101203142501123, as generatedName
// and localFilesThroughDialogs spell out.
const QDateTime kClock(QDate(2010, 12, 3), QTime(14, 25, 1, 123));

// The Flash object for a 320 x 240 transparent movie at Images/m.swf.
const QString kTransparentObject = QStringLiteral(
    "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
    "codebase=\"http://download.macromedia.com/pub/shockwave/cabs/flash/"
    "swflash.cab#version=7,0,19,0\" "
    "width=\"320\" height=\"240\" ID=\"sf\" VIEWASTEXT>');\r"
    "document.write('  <param name=\"movie\" value=\"Images/m.swf\">');\r"
    "document.write('  <param name=\"quality\" value=\"high\">');\r"
    "document.write('  <param name=\"wmode\" value=\"transparent\">');\r"
    "document.write('  <embed src=\"Images/m.swf\" quality=\"high\" name=\"sf\" "
    "pluginspage=\"http://www.macromedia.com/go/getflashplayer\" "
    "type=\"application/x-shockwave-flash\" width=\"320\" height=\"240\"></embed>');</object>");

using rudu::test::writeFile;
using rudu::test::readFile;

// Sorted by name so two listings compare equal when the folder's contents are unchanged.
QStringList imagesFiles()
{
    return QDir(imagesFolder()).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestInsertDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    QTemporaryDir m_outside; // files chosen from elsewhere
    // Made on first use by browser(), shared by all page tests and dropped in cleanupTestCase.
    std::unique_ptr<WebBrowser> m_browser;

    WebBrowser& browser()
    {
        // Loads index.htm from the program folder once and turns design mode on so inserts land in
        // editable text; a load over 30 s ends the whole run through qFatal rather than failing
        // one test.
        if (!m_browser) {
            m_browser.reset(createWebBrowser());
            m_browser->resize(800, 600);
            m_browser->show();
            m_browser->navigate(ProgramPath(QStringLiteral("index.htm")));
            if (!m_browser->waitForReady(30000))
                qFatal("the display page did not load");
            m_browser->setDesignMode(QStringLiteral("On"));
        }
        return *m_browser;
    }

    // A local file whose full path has `length` characters.
    QString outsideFile(int length, const QString& suffix, const QByteArray& bytes)
    {
        const QString base = m_outside.path() + QLatin1Char('/');
        // The name is padded with p so the full path has exactly the asked length, which feeds the
        // generated name. Example: length = folder size + 8 with suffix .PNG gives fill 8 - 1 - 4
        // = 3, so ppp.PNG.
        const int fill = length - int(base.size() + suffix.size());
        if (fill < 1)
            qFatal("temporary folder path too long");
        const QString path = base + QString(fill, QLatin1Char('p')) + suffix;
        writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // No database: these tests need only the program folder and its Images.
        m_folder =
            std::make_unique<test::TempProgramFolder>(test::TempProgramFolder::WithoutDatabase);
        setImagesClockForTesting([] { return kClock; });
    }

    void cleanupTestCase()
    {
        // The browser goes first, while the folder holding its page still exists, then the clock
        // is unpinned, then the folder is removed.
        m_browser.reset();
        setImagesClockForTesting({});
        m_folder.reset();
    }

    void init()
    {
        // Both the folder and a plain file named Images are removed, since the copy-failure rows
        // create such a file; each test starts with no Images, as copyRule checks.
        QDir(imagesFolder()).removeRecursively();
        QFile::remove(ProgramFolder() + QStringLiteral("Images"));
        // Resets the scripted file and font dialogs so nothing set by an earlier test carries
        // over.
        FileDialogs::resetForTesting();
        FontDialogs::resetForTesting();
    }

    // --- Markup ---------------------------------------------------------------

    void pictureMarkup_data()
    {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        // Empty or blank alt gives alt=""; other alt text is written unquoted exactly as typed,
        // blanks included; 未设置 leaves out align; the address is trimmed but keeps its case.
        QTest::newRow("empty alt") << ""
                                   << "基线"
                                   << "http://x.cn/a.gif"
                                   << "<IMG border=2 hspace=3 alt=\"\" vspace=4 align=baseline "
                                      "src=\"http://x.cn/a.gif\">";
        QTest::newRow("blank alt") << "   "
                                   << "右齐"
                                   << "http://x.cn/a.gif"
                                   << "<IMG border=2 hspace=3 alt=\"\" vspace=4 align=right "
                                      "src=\"http://x.cn/a.gif\">";
        QTest::newRow("alt with blanks unquoted")
            << " 我的 照片 "
            << "Absmiddle"
            << "http://x.cn/a.gif"
            << "<IMG border=2 hspace=3 alt= 我的 照片  vspace=4 align=absMiddle "
               "src=\"http://x.cn/a.gif\">";
        QTest::newRow("未设置 leaves out align")
            << "图"
            << "未设置"
            << "http://x.cn/a.gif"
            << "<IMG border=2 hspace=3 alt=图 vspace=4 src=\"http://x.cn/a.gif\">";
        QTest::newRow("network address trimmed, as typed")
            << "图"
            << "上方"
            << "  HTTP://X.cn/p?a=1&b=%20  "
            << "<IMG border=2 hspace=3 alt=图 vspace=4 align=top src=\"HTTP://X.cn/p?a=1&b=%20\">";
    }

    void pictureMarkup()
    {
        QFETCH(QString, alt);
        QFETCH(QString, align);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        TForm_InsertImage dialog(nullptr);
        QCOMPARE(test::control<QComboBox>(&dialog, "RzComboBox_DuiQi")->currentText(),
                 QStringLiteral("基线"));
        test::control<QRadioButton>(&dialog, "RadioButton_wanglu")->click();
        QCOMPARE(test::control<QLineEdit>(&dialog, "cxTextEdit_Url")->text(),
                 QStringLiteral("http://"));
        QVERIFY(!test::control<QPushButton>(&dialog, "RzBitBtn_LiuLan")->isEnabled());
        test::control<QLineEdit>(&dialog, "cxTextEdit_Url")->setText(address);
        test::control<QLineEdit>(&dialog, "cxTextEdit_tihuanwenben")->setText(alt);
        test::control<QComboBox>(&dialog, "RzComboBox_DuiQi")->setCurrentText(align);
        test::control<QSpinBox>(&dialog, "cxSpinEdit_bujukuandu")->setValue(2);
        test::control<QSpinBox>(&dialog, "cxSpinEdit_jiangeshuiping")->setValue(3);
        test::control<QSpinBox>(&dialog, "cxSpinEdit_jiangechuizhi")->setValue(4);
        // The three spin boxes get 2, 3 and 4, so the markup shows which box feeds border, hspace
        // and vspace.
        test::control<QPushButton>(&dialog, "RzBitBtn_QueDing")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.insertedMarkup(), expected);
    }

    void flashMarkup_data()
    {
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QString>("expected");
        // With no background the object stands alone; a background wraps it in a full-width table
        // cell whose height is the movie's 240. Opaque changes only wmode, from transparent to
        // window.
        QTest::newRow("no background, transparent: no table") << "Images/m.swf"
                                                              << "" << true << kTransparentObject;
        QTest::newRow("network background in the cell")
            << "Images/m.swf"
            << "http://x.cn/bg.jpg" << true
            << "<table border=\"0\" cellPadding=\"0\" cellSpacing=\"0\" width=\"100%\">\r<tr>"
               "<td height=\"240\" background=\"http://x.cn/bg.jpg\">" +
                   kTransparentObject + "</td></tr></table>";
        QString window = kTransparentObject;
        window.replace(QStringLiteral("\"transparent\""), QStringLiteral("\"window\""));
        QTest::newRow("opaque: wmode window") << "Images/m.swf"
                                              << "" << false << window;
        // A place holder inside a value is not filled again.
        QString odd = kTransparentObject;
        odd.replace(QStringLiteral("Images/m.swf"), QStringLiteral("http://x.cn/%S.swf"));
        QTest::newRow("%S in the address") << "http://x.cn/%S.swf"
                                           << "" << true << odd;
    }

    void flashMarkup()
    {
        QFETCH(QString, movie);
        QFETCH(QString, background);
        QFETCH(bool, transparent);
        QFETCH(QString, expected);
        // flashMarkup is a free function, so the markup is checked here without a dialog.
        QCOMPARE(rudu::window::flashMarkup(320, 240, movie, background, transparent), expected);
    }

    // The dialog's own path: network movie and background typed with blanks.
    void flashDialogNetwork()
    {
        TForm_InsertFlash dialog(nullptr);
        // The dialog starts at 200 by 200; localFilesThroughDialogs relies on these defaults.
        QCOMPARE(test::control<QSpinBox>(&dialog, "cxSpinEdit_width")->value(), 200);
        QCOMPARE(test::control<QSpinBox>(&dialog, "cxSpinEdit_highi")->value(), 200);
        // Choosing the network source disables the browse button, as in the picture dialog.
        test::control<QRadioButton>(&dialog, "RadioButton_wangluFL")->click();
        QVERIFY(!test::control<QPushButton>(&dialog, "RzBitBtn_LiuLanFL")->isEnabled());
        test::control<QLineEdit>(&dialog, "cxTextEdit_UrlFL")
            ->setText(QStringLiteral(" http://x.cn/m.swf "));
        test::control<QRadioButton>(&dialog, "RadioButton_wanglu")->click();
        test::control<QLineEdit>(&dialog, "cxTextEdit_Url")
            ->setText(QStringLiteral(" http://x.cn/bg.jpg "));
        test::control<QSpinBox>(&dialog, "cxSpinEdit_width")->setValue(320);
        test::control<QSpinBox>(&dialog, "cxSpinEdit_highi")->setValue(240);
        test::control<QPushButton>(&dialog, "RzBitBtn_QueDing")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The typed blanks are trimmed, and the markup equals flashMarkup with transparent false,
        // as nothing in this dialog run asks for transparency.
        QCOMPARE(dialog.insertedMarkup(),
                 rudu::window::flashMarkup(320, 240, QStringLiteral("http://x.cn/m.swf"),
                                           QStringLiteral("http://x.cn/bg.jpg"), false));
    }

    // --- Copy into Images -------------------------------------------------------

    void generatedName_data()
    {
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("expected");
        // Name = clock stamp + length of the full path + extension: C:\pic\a.JPG has 12
        // characters, so 20101203142501123 + 12 + .JPG, with the extension lower-cased when lower
        // is true.
        QTest::newRow("Flash background") << true << "2010120314250112312.jpg";
        QTest::newRow("picture") << false << "2010120314250112312.JPG";
    }

    void generatedName()
    {
        QFETCH(bool, lower);
        QFETCH(QString, expected);
        QCOMPARE(generatedImageName(QStringLiteral("C:\\pic\\a.JPG"), kClock, lower), expected);
        // A path of the same length on this platform gives the same name.
        QFile local;
        // Looks for a free /tmp/NNN.JPG, 5 + 3 + 4 = 12 characters like the path above, so
        // copyIntoImages must give the same name; NewOnly skips names already taken.
        for (int i = 0; i < 1000 && !local.isOpen(); ++i) {
            local.setFileName(QStringLiteral("/tmp/%1.JPG").arg(i, 3, 10, QLatin1Char('0')));
            local.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        QVERIFY(local.isOpen());
        local.close();
        QCOMPARE(local.fileName().size(), 12);
        const ImagesCopy copy = copyIntoImages(local.fileName(), lower);
        // Removed before the checks so a failing check does not leave it behind in /tmp.
        local.remove();
        QVERIFY(copy.ok);
        QCOMPARE(copy.fileName, expected);
    }

    void copyRule()
    {
        // Copied under the generated name into a new Images; an older file of that name is
        // replaced.
        const QString picture =
            outsideFile(int(m_outside.path().size()) + 8, QStringLiteral(".PNG"), "new");
        const QString name = generatedImageName(picture, kClock, false);
        QVERIFY(name.endsWith(QStringLiteral(".PNG")));
        QVERIFY(!QDir(imagesFolder()).exists());
        // Images is made here only to plant an older, longer file under the coming name; the copy
        // must overwrite it whole.
        QDir().mkpath(imagesFolder());
        writeFile(imagesFolder() + name, "older and longer");
        ImagesCopy copy = copyIntoImages(picture, false);
        QVERIFY2(copy.ok, qPrintable(copy.error));
        QCOMPARE(copy.address(), QStringLiteral("Images/") + name);
        QCOMPARE(readFile(imagesFolder() + name), QByteArray("new"));
        // The source file is left as it was: the picture is copied, not moved.
        QCOMPARE(readFile(picture), QByteArray("new"));

        // A file inside Images keeps its name and nothing is copied.
        writeFile(imagesFolder() + QStringLiteral("Mine.Gif"), "gif");
        const QStringList before = imagesFiles();
        // lower is true here, yet Mine.Gif keeps its case, since a file already in Images is used
        // where it is.
        copy = copyIntoImages(imagesFolder() + QStringLiteral("Mine.Gif"), true);
        QVERIFY(copy.ok);
        QCOMPARE(copy.address(), QStringLiteral("Images/Mine.Gif"));
        QCOMPARE(imagesFiles(), before);

        // A sub-folder of Images is not Images itself.
        writeFile(imagesFolder() + QStringLiteral("sub/b.gif"), "b");
        // Only files lying directly in Images count as inside it.
        QVERIFY(!isInImagesFolder(imagesFolder() + QStringLiteral("sub/b.gif")));
        QVERIFY(isInImagesFolder(imagesFolder() + QStringLiteral("b.gif")));
    }

    // Local files through the dialogs: the picture keeps the case of its
    // extension, the movie and its background are lower-cased.
    void localFilesThroughDialogs()
    {
        // Lengths 9 and 10 past the folder give the picture and the movie different path lengths,
        // and so different generated names under the pinned clock.
        const QString picture =
            outsideFile(int(m_outside.path().size()) + 9, QStringLiteral("a.JPG"), "p");
        const QString movie =
            outsideFile(int(m_outside.path().size()) + 10, QStringLiteral("m.SWF"), "m");
        const QString stamp = QStringLiteral("20101203142501123");

        TForm_InsertImage image(nullptr);
        // The browse button asks FileDialogs exactly once, starting in Images, and receives this
        // scripted path.
        FileDialogs::setNextFileName(picture);
        test::control<QPushButton>(&image, "RzBitBtn_LiuLan")->click();
        const QList<FileDialogs::DialogCall> calls = FileDialogs::takeCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().dir, imagesFolder());
        test::control<QComboBox>(&image, "RzComboBox_DuiQi")
            ->setCurrentText(QStringLiteral("未设置"));
        test::control<QPushButton>(&image, "RzBitBtn_QueDing")->click();
        const QString pictureName =
            stamp + QString::number(picture.size()) + QStringLiteral(".JPG");
        QCOMPARE(image.insertedMarkup(),
                 QStringLiteral("<IMG border=0 hspace=0 alt=\"\" vspace=0 src=\"Images/%1\">")
                     .arg(pictureName));
        QVERIFY(QFile::exists(imagesFolder() + pictureName));

        TForm_InsertFlash flash(nullptr);
        // The paths go straight into the fields, so the OK click alone copies both files; the
        // picture copied again as a background gets a .jpg name beside the .JPG one above.
        test::control<QLineEdit>(&flash, "cxTextEdit_UrlFL")->setText(movie);
        test::control<QLineEdit>(&flash, "cxTextEdit_Url")->setText(picture);
        test::control<QPushButton>(&flash, "RzBitBtn_QueDing")->click();
        // The movie and its background get lower-cased extensions, .swf and .jpg.
        const QString movieName = stamp + QString::number(movie.size()) + QStringLiteral(".swf");
        const QString backName = stamp + QString::number(picture.size()) + QStringLiteral(".jpg");
        QCOMPARE(flash.insertedMarkup(),
                 rudu::window::flashMarkup(200, 200, QStringLiteral("Images/") + movieName,
                                           QStringLiteral("Images/") + backName, false));
        QVERIFY(QFile::exists(imagesFolder() + movieName));
        QVERIFY(QFile::exists(imagesFolder() + backName));
    }

    // --- Refusals ------------------------------------------------------------------

    void refusalsKeepTheDialogOpen_data()
    {
        QTest::addColumn<bool>("isFlash");
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("message");
        // An empty message means the dialog refuses without any message, as for blank fields;
        // otherwise exactly one message must begin with the given text.
        QTest::newRow("picture missing") << false << ""
                                         << "/nowhere/a.jpg"
                                         << "没有找到该图片，请重新选择图片！";
        QTest::newRow("picture blank") << false << ""
                                       << "   "
                                       << "";
        QTest::newRow("movie missing") << true << "/nowhere/m.swf"
                                       << ""
                                       << "没有找到该Flash文件，请重新选择！";
        QTest::newRow("background missing") << true << "*"
                                            << "/nowhere/bg.jpg"
                                            << "没有找到该图片文件，请重新选择！";
        QTest::newRow("movie blank") << true << " "
                                     << ""
                                     << "";
        // Images cannot be made (a file has its name): the copy fails.
        QTest::newRow("picture copy fails") << false << ""
                                            << "*"
                                            << "复制文件失败：";
        QTest::newRow("movie copy fails") << true << "*"
                                          << ""
                                          << "复制文件失败：";
    }

    void refusalsKeepTheDialogOpen()
    {
        QFETCH(bool, isFlash);
        QFETCH(QString, movie);
        QFETCH(QString, picture);
        QFETCH(QString, message);
        const QString existing =
            outsideFile(int(m_outside.path().size()) + 7, QStringLiteral(".swf"), "m");
        // A * in a row is replaced by a real file made under m_outside, pp.swf, so the refusal
        // comes from the other field or from the copy.
        if (movie == QLatin1String("*"))
            movie = existing;
        if (picture == QLatin1String("*"))
            picture = existing;
        // For the copy rows a plain file takes the name Images before OK is clicked.
        if (message.startsWith(QStringLiteral("复制")))
            writeFile(ProgramFolder() + QStringLiteral("Images"), "not a folder");

        ScriptedMessBox box;
        std::unique_ptr<QDialog> dialog;
        QPushButton* ok = nullptr;
        if (isFlash) {
            // Built on the heap and held by the unique_ptr so both dialog kinds share the checks
            // below.
            auto* f = new TForm_InsertFlash(nullptr);
            test::control<QLineEdit>(&*f, "cxTextEdit_UrlFL")->setText(movie);
            test::control<QLineEdit>(&*f, "cxTextEdit_Url")->setText(picture);
            ok = test::control<QPushButton>(&*f, "RzBitBtn_QueDing");
            dialog.reset(f);
        } else {
            auto* i = new TForm_InsertImage(nullptr);
            test::control<QLineEdit>(&*i, "cxTextEdit_Url")->setText(picture);
            ok = test::control<QPushButton>(&*i, "RzBitBtn_QueDing");
            dialog.reset(i);
        }
        // Shown first, so still being visible after OK shows the refusal kept it open.
        dialog->show();
        ok->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        if (message.isEmpty()) {
            QVERIFY(box.calls().isEmpty());
        } else {
            QCOMPARE(box.calls().size(), 1);
            // Each refusal with a message is one warning with a single OK button under the 系统提示
            // caption.
            QCOMPARE(box.calls().first().icon, int(MB_ICONWARNING));
            QCOMPARE(box.calls().first().buttons, int(MB_OK));
            QCOMPARE(box.calls().first().caption, QStringLiteral("系统提示"));
            QVERIFY2(box.calls().first().text.startsWith(message),
                     qPrintable(box.calls().first().text));
        }
        QFile::remove(ProgramFolder() + QStringLiteral("Images"));
    }

    // --- On the real page ---------------------------------------------------------

    // A local picture lands at the caret and shows from Images.
    void pasteIntoThePage()
    {
        // A 7 by 5 picture, so a naturalWidth of 7 later shows the page loaded the copy from
        // Images.
        QImage png(7, 5, QImage::Format_RGB32);
        png.fill(Qt::red);
        const QString picture = m_outside.filePath(QStringLiteral("red.png"));
        QVERIFY(png.save(picture));

        browser().setBodyInnerHtml(QStringLiteral("<p>ab</p>"));
        // Puts a collapsed caret after the a of ab, so the insert must land between the two
        // letters.
        QVERIFY(browser()
                    .runScript(QStringLiteral(
                        "(function(){var t=document.body.firstChild.firstChild;var "
                        "r=document.createRange();"
                        "r.setStart(t,1);r.collapse(true);var s=getSelection();s.removeAllRanges();"
                        "s.addRange(r);return true;})()"))
                    .toBool());
        // Given the browser as parent, the dialog inserts into the page on OK, not only into its
        // markup.
        TForm_InsertImage dialog(&browser());
        test::control<QLineEdit>(&dialog, "cxTextEdit_Url")->setText(picture);
        test::control<QLineEdit>(&dialog, "cxTextEdit_tihuanwenben")->setText(QStringLiteral("红"));
        test::control<QPushButton>(&dialog, "RzBitBtn_QueDing")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString name = generatedImageName(picture, kClock, false);
        // The page returns its own form of the markup, with attributes quoted and lower-cased.
        QCOMPARE(browser().bodyInnerHtml(),
                 QStringLiteral("<p>a<img border=\"0\" hspace=\"0\" alt=\"红\" vspace=\"0\" "
                                "align=\"baseline\" src=\"Images/%1\">b</p>")
                     .arg(name));
        // QTRY because the picture finishes loading some time after the insert.
        QTRY_COMPARE(browser().runScript(QStringLiteral("document.images[0].naturalWidth")).toInt(),
                     7);
    }

    void sourceWindowWritesBackOnClose()
    {
        browser().setBodyInnerHtml(QStringLiteral("<p>原文</p>"));
        // The window takes the page body as its text and titles itself with the given name plus
        // --源文件.
        TForm_ZhengWenYuanWenJian source(&browser(), QStringLiteral("我的文档"));
        QCOMPARE(source.windowTitle(), QStringLiteral("我的文档--源文件"));
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->toPlainText(),
                 QStringLiteral("<p>原文</p>"));
        // Word wrap starts on, with wrapping at the widget's width.
        QVERIFY(test::control<QAction>(&source, "N_ZiDongHuanHang")->isChecked());
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->lineWrapMode(),
                 QPlainTextEdit::WidgetWidth);
        source.show();
        test::control<QPlainTextEdit>(&source, "RzMemo1")
            ->setPlainText(QStringLiteral("<h1>新</h1><p>改过</p>"));
        // N_TuiChu hides the window and writes the edited text back into the page body.
        test::control<QAction>(&source, "N_TuiChu")->trigger();
        QVERIFY(!source.isVisible());
        QCOMPARE(browser().bodyInnerHtml(), QStringLiteral("<h1>新</h1><p>改过</p>"));

        // Closing by the window's frame writes back as well.
        source.show();
        test::control<QPlainTextEdit>(&source, "RzMemo1")
            ->setPlainText(QStringLiteral("<p>再改</p>"));
        QVERIFY(source.close());
        QCOMPARE(browser().bodyInnerHtml(), QStringLiteral("<p>再改</p>"));
    }

    void sourceWindowMenus()
    {
        TForm_ZhengWenYuanWenJian source(nullptr, QStringLiteral("t"));
        test::control<QPlainTextEdit>(&source, "RzMemo1")
            ->setPlainText(QStringLiteral("Abc abc ABC"));

        // Save as: the text extension is added when none is given.
        const QString target = m_outside.filePath(QStringLiteral("saved"));
        // The scripted name has no extension, so the file must be written as saved.txt.
        FileDialogs::setNextFileName(target);
        test::control<QAction>(&source, "N_LingCunWei")->trigger();
        QCOMPARE(FileDialogs::takeCalls().first().filter,
                 QStringLiteral("文本文件 (*.txt);;web文件 (*.htm *.html)"));
        QCOMPARE(readFile(target + QStringLiteral(".txt")), QByteArray("Abc abc ABC"));

        // Replace all honours the case choice; F3 repeats the last search.
        QCOMPARE(source.replaceAll(QStringLiteral("abc"), QStringLiteral("x"), true), 1);
        // Of the three spellings only the exact lower-case abc was replaced.
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->toPlainText(),
                 QStringLiteral("Abc x ABC"));
        test::control<QPlainTextEdit>(&source, "RzMemo1")->moveCursor(QTextCursor::Start);
        // Trace on Abc x ABC: a case-blind search from the start selects Abc, F3 repeats it and
        // selects ABC, and a third search finds nothing, returns false and shows one message.
        QVERIFY(source.findNext(QStringLiteral("abc"), false));
        test::control<QAction>(&source, "SearchFindNext1")->trigger();
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->textCursor().selectedText(),
                 QStringLiteral("ABC"));
        ScriptedMessBox box;
        QVERIFY(!source.findNext(QStringLiteral("abc"), false));
        QCOMPARE(box.calls().size(), 1);

        // Word wrap off gives both scroll bars; the font comes from the font dialog.
        test::control<QAction>(&source, "N_ZiDongHuanHang")->trigger();
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->lineWrapMode(),
                 QPlainTextEdit::NoWrap);
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->horizontalScrollBarPolicy(),
                 Qt::ScrollBarAlwaysOn);
        QFont font(QStringLiteral("Monospace"), 17);
        // The scripted font is what the font dialog returns, and the memo takes its 17 point size.
        FontDialogs::setNextFont(font);
        test::control<QAction>(&source, "N_ZiTi")->trigger();
        QCOMPARE(test::control<QPlainTextEdit>(&source, "RzMemo1")->font().pointSize(), 17);
    }

    void embedCodeDialog()
    {
        // instance() gives the same dialog on every call.
        TForm_QUDM* qudm = TForm_QUDM::instance();
        QCOMPARE(TForm_QUDM::instance(), qudm);
        // btn3 fills in the example code, which holds a form.
        test::control<QPushButton>(&*qudm, "btn3")->click();
        QCOMPARE(qudm->code(), embedCodeExample());
        QVERIFY(qudm->code().contains(QStringLiteral("<form")));
        // Showing the dialog clears the code, so each use starts empty; OK keeps what was typed
        // and accepts, Cancel rejects.
        qudm->show();
        QCOMPARE(qudm->code(), QString());
        test::control<QPlainTextEdit>(&*qudm, "mmo1")
            ->setPlainText(QStringLiteral("<embed src=\"v.swf\">"));
        test::control<QPushButton>(&*qudm, "btn_QueDing")->click();
        QCOMPARE(qudm->result(), int(QDialog::Accepted));
        QCOMPARE(qudm->code(), QStringLiteral("<embed src=\"v.swf\">"));
        qudm->show();
        QCOMPARE(qudm->code(), QString());
        test::control<QPushButton>(&*qudm, "btn_QuXiao")->click();
        QCOMPARE(qudm->result(), int(QDialog::Rejected));
    }

    // --- Web page window and templates ---------------------------------------------

    void webPageWindowSize_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("expected");
        // From the rows: a screen of 1024x768 or more gets 1024x720, and one short of that in
        // width or height gets 800x600.
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QSize(1024, 720);
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(1024, 720);
        QTest::newRow("1024x600") << QSize(1024, 600) << QSize(800, 600);
        QTest::newRow("1000x800") << QSize(1000, 800) << QSize(800, 600);
    }

    void webPageWindowSize()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, expected);
        QCOMPARE(TForm_WebBrowser::windowSizeFor(screen), expected);
    }

    void templates_data()
    {
        QTest::addColumn<QString>("name");
        // The four template folders kept under dist/Template in the source tree.
        for (const char* name : {"梦幻绿色", "落日余晖", "美丽草原", "晴朗天空"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    // Each template has its page, preview and every picture its page names;
    // the preview window shows the page with all its pictures.
    void templates()
    {
        QFETCH(QString, name);
        const QString folder =
            test::sourceDir() + QStringLiteral("/dist/Template/") + name + QLatin1Char('/');
        QCOMPARE(QImage(folder + QStringLiteral("Thumbnail.jpg")).size(), QSize(180, 118));
        const QString page = QString::fromUtf8(readFile(folder + QStringLiteral("index.htm")));
        QVERIFY(page.contains(QStringLiteral("<title>") + name + QStringLiteral("</title>")));
        // Counts every quoted images/ reference in the page, one per match through the loop's
        // increment, and each must load as a picture.
        const QRegularExpression reference(QStringLiteral("\"(images/[^\"]+)\""));
        int pictures = 0;
        for (auto it = reference.globalMatch(page); it.hasNext(); ++pictures) {
            const QString file = folder + it.next().captured(1);
            QVERIFY2(!QImage(file).isNull(), qPrintable(file));
        }
        QVERIFY(pictures >= 2);

        TForm_WebBrowser window;
        window.setCaption(name + QStringLiteral("--预览"));
        QCOMPARE(test::control<QLabel>(&window, "RzLabe_BTLCaption")->text(),
                 name + QStringLiteral("--预览"));
        QCOMPARE(window.minimumSize(), QSize(600, 400));
        QCOMPARE(window.browser()->objectName(), QStringLiteral("WebBrowser1"));
        QCOMPARE(window.browser()->parentWidget(),
                 test::control<QFrame>(&window, "RzPanel_Browser"));
        window.show();
        window.browser()->navigate(folder + QStringLiteral("index.htm"));
        QVERIFY(window.browser()->waitForReady(30000));
        QCOMPARE(window.browser()->runScript(QStringLiteral("document.title")).toString(), name);
        // Every picture of the page, backgrounds included, loads.
        QCOMPARE(window.browser()
                     ->runScript(QStringLiteral(
                         "(window.pics=Array.from(document.querySelectorAll('[background]')).map("
                         "function(e){"
                         "var i=new Image();i.src=e.getAttribute('background');return i;})"
                         ".concat(Array.from(document.images))).length"))
                     .toInt(),
                 pictures);
        // The script above stored the pictures in window.pics; this polls until each has finished
        // loading with a real width.
        QTRY_VERIFY(window.browser()
                        ->runScript(QStringLiteral(
                            "window.pics.every(function(i){return i.complete&&i.naturalWidth>0})"))
                        .toBool());
        // The page's first table must be laid out wider than 500 px inside the window.
        const QString geometry = QStringLiteral(
            "(function(){var r=document.querySelector('table').getBoundingClientRect();return "
            "r.width;})()");
        QVERIFY(window.browser()->runScript(geometry).toDouble() > 500);
        // The panel reaches the window's bottom edge.
        const QRect panel(
            test::control<QFrame>(&window, "RzPanel_Browser")->mapTo(&window, QPoint(0, 0)),
            test::control<QFrame>(&window, "RzPanel_Browser")->size());
        QVERIFY(window.height() - panel.bottom() <= 2);
    }

    void webPageWindowHasTheProgramsChrome()
    {
        TForm_WebBrowser window;
        window.setCaption(QStringLiteral("晴朗天空--预览"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window draws its own frame: no system frame, and a 25 px title bar one pixel below
        // the top.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        auto* bar = test::control<QWidget>(&window, "RzPanel_WindowsBiaoTiLan");
        QCOMPARE(bar->height(), 25);
        QCOMPARE(bar->mapTo(&window, QPoint(0, 0)).y(), 1);
        QCOMPARE(test::control<QLabel>(&window, "RzLabe_BTLCaption")->text(), QStringLiteral("晴朗天空--预览"));
        for (const char* name : {"Image_BTLMin", "Image_BTLmax", "Image_BTLclose"})
            QVERIFY2(test::control<QAbstractButton>(&window, name)->isVisible(), name);
        // This window has no Image_huanfu button.
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("Image_huanfu")));
        // The browser panel lies right below the title bar.
        QCOMPARE(test::control<QFrame>(&window, "RzPanel_Browser")->mapTo(&window, QPoint(0, 0)).y(),
                 bar->mapTo(&window, QPoint(0, bar->height())).y());
        window.resize(700, 500);
        QTRY_COMPARE(window.size(), QSize(700, 500));
        // The mask covers the whole window but leaves out the top-left pixel, cutting the corner.
        QCOMPARE(window.mask().boundingRect(), QRect(0, 0, 700, 500));
        QVERIFY(!window.mask().contains(QPoint(0, 0)));
        // Double click on the title bar maximises, the close button closes.
        const QPoint caption = test::control<QLabel>(&window, "RzLabe_BTLCaption")->mapTo(&window, QPoint(2, 2));
        // The double click goes to the window handle at a point inside the caption label.
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, caption);
        QTRY_VERIFY(window.isMaximized());
        test::control<QAbstractButton>(&window, "Image_BTLclose")->click();
        QTRY_VERIFY(!window.isVisible());
    }

    void everyControlHasAnAccessibleName()
    {
        TForm_InsertImage image(nullptr);
        TForm_InsertFlash flash(nullptr);
        TForm_ZhengWenYuanWenJian source(nullptr, QStringLiteral("t"));
        // Triggering the replace action creates the find dialog, so its controls exist when the
        // forms are checked.
        test::control<QAction>(&source, "SearchReplace1")->trigger(); // its find dialog
        TForm_WebBrowser window;
        const QList<QWidget*> forms = {&image, &flash, TForm_QUDM::instance(), &source, &window};
        // The list is computed a second time only to name the unnamed controls in the failure
        // message.
        for (QWidget* form : forms)
            QVERIFY2(controlsWithoutAccessibleName(form).isEmpty(),
                     qPrintable(form->objectName() + QStringLiteral(": ") +
                                controlsWithoutAccessibleName(form).join(QStringLiteral(", "))));
    }
};

int main(int argc, char** argv)
{
    // QTEST_MAIN is not used, so prepareWebEngine runs before the QApplication is built.
    prepareWebEngine();
    QApplication app(argc, argv);
    TestInsertDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_insertdialogs.moc"
