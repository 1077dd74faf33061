#include "storage/Command.h"
#include "window/DocumentList.h"
#include "common/ColorDialogs.h"
#include "common/FileDialogs.h"
#include "MainWindowFixture.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "window/Unitshanxian.h"
#include "window/ole/OleContainer.h"
#include "window/editing/toolbars/HtmlToolbar.h"
#include "window/web/WebBrowser.h"
#include "window/widgets/NavBar.h"

#include <QImage>
#include <QMenu>
#include <QSqlQuery>
#include <QtTest>
#include <QtWidgets>

using rudu::test::scalar;
using namespace rudu;
using namespace rudu::window;

class TestDocuments : public QObject, protected test::MainWindowFixture
{
    Q_OBJECT

    NavBar* nav() { return test::control<rudu::window::NavBar>(m_win.get(), "dxNavBar_ZongFenLei"); }
    storage::DataSet& docs() { return m_win->ADODataSet1; }

    void addDocument(int id, const QString& kind, const QString& title, int group = 1, int paixu = -1)
    {
        exec("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING) values (:I, :T, :G, :P, '...', :K)",
             {{"I", id}, {"T", title}, {"G", group}, {"P", paixu < 0 ? id : paixu}, {"K", kind}});
    }
    void openWindow() { startWindow(); }
    void showDocument(int id)
    {
        QVERIFY(docs().locate("ID", id));
    }
    QString body() { return m_win->dhtmlsf1->bodyInnerHtml(); }
    QStringList texts() { return m_box->texts(); }

private Q_SLOTS:
    void init()
    {
        setUpCollection();
        FileDialogs::resetForTesting();
    }
    void cleanup() { tearDownCollection(); }

    void eachKindShowsInItsViewer()
    {
        addDocument(1, "HtmlN", "page");
        exec("update \"QMSX_xiaohua\" set HTML='<p>正文</p>', BEIJINGCOLOR=255, BEIJINGTUPIAN='Images/gone.jpg' where ID=1");
        addDocument(2, "TextN", "note");
        exec("update \"QMSX_xiaohua\" set NEIRONG=:R where ID=2",
             {{"R", QStringLiteral("{\\rtf1\\ansi {\\b \\u31895?\\u20307?} text\\par}")}});
        QFile other(m_folder->file("other.htm"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<html><body>an address</body></html>");
        other.close();
        addDocument(3, "Url", "address");
        exec("update \"QMSX_xiaohua\" set FILENAME=:F where ID=3", {{"F", QUrl::fromLocalFile(other.fileName()).toString()}});
        addDocument(4, "WEBDR", "imported");
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\web.htm', OLEFILENEIRONG=:B where ID=4",
             {{"B", QByteArray("<html><body>导入网页</body></html>")}});
        addDocument(5, "WJSCJ", "favorites");
        openWindow();
        QVERIFY(m_box->calls().isEmpty());

        // HTML: the body poured into the page with its background colour; a
        // missing background picture is left out without a word.
        showDocument(1);
        QVERIFY(m_win->dhtmlsf1->isVisible());
        QVERIFY(!test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->isVisible());
        QCOMPARE(body(), QStringLiteral("<p>正文</p>"));
        QCOMPARE(m_win->dhtmlsf1->runScript("document.body.getAttribute('bgcolor')").toString(), QStringLiteral("#ff0000"));
        QVERIFY(m_win->dhtmlsf1->runScript("document.body.getAttribute('background')").isNull());

        showDocument(2);
        QVERIFY(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->isVisible());
        QVERIFY(!test::control<QWidget>(m_win.get(), "rzpnlWEN")->isVisible());
        QCOMPARE(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->toPlainText(), QStringLiteral("粗体 text"));
        QTextCursor c(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->document());
        c.setPosition(1);
        QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);

        showDocument(3);
        QVERIFY(m_win->dhtmlsf1->isVisible());
        QVERIFY(m_win->dhtmlsf1->waitForReady(10000));
        QCOMPARE(m_win->dhtmlsf1->url().toLocalFile(), other.fileName());

        // Back to HTML: the display page comes back with the body.
        showDocument(1);
        QCOMPARE(body(), QStringLiteral("<p>正文</p>"));

        // An imported web file is written out and shown; leaving it removes the copy.
        showDocument(4);
        QVERIFY(QFileInfo::exists(m_folder->file("MyDocuments/web.htm")));
        QVERIFY(m_win->dhtmlsf1->waitForReady(10000));
        QCOMPARE(m_win->dhtmlsf1->bodyInnerText().trimmed(), QStringLiteral("导入网页"));
        showDocument(5);
        QVERIFY(!QFileInfo::exists(m_folder->file("MyDocuments/web.htm")));
        QVERIFY(test::control<QWidget>(m_win.get(), "rzpnlWEN")->isVisible());
        QVERIFY(!m_win->dhtmlsf1->isVisible());
        QVERIFY(m_box->calls().isEmpty());
    }

    void editPostAndCancel()
    {
        addDocument(1, "HtmlN", "page");
        exec("update \"QMSX_xiaohua\" set HTML='<p>old</p>' where ID=1");
        openWindow();
        showDocument(1);

        QVERIFY(docs().edit());
        QVERIFY(TFormshanxian::EditingDocument);
        QVERIFY(m_win->dhtmlsf1->designMode());
        QVERIFY(test::control<QLineEdit>(m_win.get(), "dbedttimu")->isVisible());
        QVERIFY(!test::control<QLineEdit>(m_win.get(), "dbedttimu")->isReadOnly());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_erjifenlei")->isVisible());
        m_win->dhtmlsf1->setBodyInnerHtml("<p>new</p>");
        test::control<QLineEdit>(m_win.get(), "dbedttimu")->setText("renamed");
        emit test::control<QLineEdit>(m_win.get(), "dbedttimu")->textEdited("renamed");
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Post")->click();
        QCOMPARE(docs().state(), storage::DataSetState::Browse);
        QVERIFY(!TFormshanxian::EditingDocument);
        QVERIFY(!m_win->dhtmlsf1->designMode());
        QVERIFY(!test::control<QLineEdit>(m_win.get(), "dbedttimu")->isVisible());
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzDBLabel_TiMu")->text(), QStringLiteral("renamed"));
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p>new</p>"));
        QCOMPARE(scalar(conn(), "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("renamed"));
        QVERIFY(scalar(conn(), "select XIUGAISHIJIAN from \"QMSX_xiaohua\" where ID=1").toDateTime().secsTo(
                    QDateTime::currentDateTime()) < 60);
        QCOMPARE(scalar(conn(), "select NEIRONG from \"QMSX_xiaohua\" where ID=1").toString().trimmed(), QStringLiteral("new"));

        // Cancel puts the stored body back.
        QVERIFY(docs().edit());
        m_win->dhtmlsf1->setBodyInnerHtml("<p>dropped</p>");
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Cancel")->click();
        QCOMPARE(body(), QStringLiteral("<p>new</p>"));
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p>new</p>"));
        QVERIFY(!TFormshanxian::EditingDocument);
    }

    void toolbarWorksOnTheDocumentBeingEdited()
    {
        addDocument(1, "HtmlN", "page");
        exec("update \"QMSX_xiaohua\" set HTML='<p>abc</p>' where ID=1");
        openWindow();
        showDocument(1);
        QVERIFY(!test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        QVERIFY(docs().edit());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        m_win->dhtmlsf1->runScript("(function(){var r=document.createRange();"
                                   "r.selectNodeContents(document.body.firstChild);"
                                   "var s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
        test::control<QToolButton>(m_win->htmlToolbar, "SpeedButton2")->click(); // bold
        ColorDialogs::setNextColor(255);
        test::control<QToolButton>(m_win->htmlToolbar, "SpeedButton_BriJInhColor")->click(); // page colour
        QVERIFY(docs().post());
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p><b>abc</b></p>"));
        QCOMPARE(scalar(conn(), "select BEIJINGCOLOR from \"QMSX_xiaohua\" where ID=1").toInt(), 255);
        QVERIFY(!test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
    }

    void newDocumentUnderAllDocuments()
    {
        addDocument(7, "HtmlN", "seven", 1);
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'B', 2)");
        openWindow();
        nav()->setActiveIndex(nav()->indexOfTag(99999));
        QVERIFY(docs().append());
        QCOMPARE(docs().field("ID").asInteger(), 8);
        QCOMPARE(docs().field("PAIXU").asInteger(), 8);
        QCOMPARE(docs().field("FEILEI").asInteger(), 1);
        QCOMPARE(docs().field("TIMU").asString(), QStringLiteral("新建文档"));
        QCOMPARE(docs().field("WENJIANLEIXING").asString(), QStringLiteral("HtmlN"));
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        QVERIFY(docs().post());
        QCOMPARE(scalar(conn(), "select FEILEI || '/' || FENLEI1 || '/' || PAIXU from \"QMSX_xiaohua\" where ID=8").toString(),
                 QStringLiteral("1/.../8"));
        QVERIFY(!scalar(conn(), "select CHUANGJIANSHIJIAN from \"QMSX_xiaohua\" where ID=8").isNull());
    }

    void officeDocuments()
    {
        addDocument(1, "DOC", "old");
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\old.doc', OLEFILENEIRONG=:B where ID=1",
             {{"B", QByteArray(3000, '\x01')}});
        addDocument(2, "HtmlN", "next");
        exec("update \"QMSX_xiaohua\" set HTML='<p>next</p>' where ID=2");
        openWindow();
        m_box->clear();
        showDocument(1);
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().first().startsWith(QStringLiteral("创建OLE失败！错误信息:\r")));
        QCOMPARE(m_box->calls().first().icon, 48);
        QVERIFY(m_win->OleContainer_ZW->isVisible());

        // The title names the stored file when the document is posted.
        m_box->clear();
        QVERIFY(docs().edit());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_UrlToolS")->isVisible());
        QCOMPARE(test::control<QLabel>(m_win.get(), "Label_UrlToolS")->text(), QStringLiteral("文件"));
        docs().setValue("TIMU", QStringLiteral("报告"));
        QVERIFY(docs().post());
        QCOMPARE(scalar(conn(), "select FILENAME from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("MyDocuments\\报告.doc"));

        // The next document still displays.
        showDocument(2);
        QCOMPARE(body(), QStringLiteral("<p>next</p>"));
        QVERIFY(!m_win->OleContainer_ZW->isVisible());
    }

    void dragReorder_data()
    {
        QTest::addColumn<QList<int>>("dragged"); // PAIXU of the dragged rows
        QTest::addColumn<int>("target");         // PAIXU of the row they are dropped on
        QTest::addColumn<QList<int>>("orderAfter"); // PAIXU of the documents 1..8 afterwards
        QTest::newRow("up") << QList<int>{7, 8} << 3 << QList<int>{1, 2, 5, 6, 7, 8, 3, 4};
        QTest::newRow("down") << QList<int>{3, 4} << 8 << QList<int>{1, 2, 7, 8, 3, 4, 5, 6};
    }
    void dragReorder()
    {
        QFETCH(QList<int>, dragged);
        QFETCH(int, target);
        QFETCH(QList<int>, orderAfter);
        for (int i = 1; i <= 8; ++i)
            addDocument(i, "HtmlN", QString::number(i));
        exec("update \"QMSX_xiaohua\" set FENLEI1='other' where ID=3");
        openWindow();
        QVector<int> rows;
        for (int p : dragged)
            rows << p - 1; // PAIXU n is data-set row n - 1
        emit m_win->cxGrid_wenjiliebiao->dragStarted(rows);
        QVERIFY(m_win->SuppressEvents);
        m_win->dropDocuments(target - 1);
        QVERIFY(!m_win->SuppressEvents);
        QStringList order;
        for (int id = 1; id <= 8; ++id)
            order << scalar(conn(), QStringLiteral("select PAIXU from \"QMSX_xiaohua\" where ID=%1").arg(id)).toString();
        QStringList expected;
        for (int p : orderAfter)
            expected << QString::number(p);
        QCOMPARE(order, expected);
        // The dropped rows join the target's second-level group.
        const QString targetGroup = target == 3 ? QStringLiteral("other") : QStringLiteral("...");
        for (int p : dragged)
            QCOMPARE(scalar(conn(), QStringLiteral("select FENLEI1 from \"QMSX_xiaohua\" where ID=%1").arg(p)).toString(),
                     targetGroup);
    }

    void deletingAFavoritesFolderDeletesItsFiles()
    {
        addDocument(5, "WJSCJ", "fav");
        addDocument(6, "HtmlN", "keep");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (1, '5', 'WJSCJ', 'a.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (2, '5', 'WJSCJ', 'b/c.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (3, '6', 'WJSCJ', 'other.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (4, '5', 'yinyuelist', 'song.mp3')");
        openWindow();
        showDocument(5);
        m_box->queue(IDFOU);
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Delete")->click();
        QCOMPARE(texts(), QStringList{QStringLiteral("您确认要删除吗？")});
        QCOMPARE(scalar(conn(), "select count(*) from \"FileList\"").toInt(), 4);
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Delete")->click();
        QCOMPARE(scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where ID=5").toInt(), 0);
        QCOMPARE(scalar(conn(), "select list(ID) from \"FileList\"").toString(), QStringLiteral("3,4"));
        QVERIFY(!m_win->SuppressEvents);
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("1/1"));
    }

    void listCommands()
    {
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'Two', 2)");
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (3, 'Three', 3)");
        addDocument(1, "HtmlN", "a", 2);
        addDocument(2, "HtmlN", "b", 2);
        addDocument(3, "HtmlN", "c", 2);
        openWindow();
        nav()->setActiveIndex(nav()->indexOfTag(2));

        // The move menus offer every group but the active one.
        m_win->buildMoveMenus();
        QStringList captions;
        for (QAction* a : m_win->N_wenDangListYidong->actions())
            captions << a->text();
        QCOMPARE(captions, (QStringList{QStringLiteral("默认分组"), "Three"}));

        // Nothing selected.
        m_win->cxGrid_wenjiliebiao->clearSelection();
        m_box->clear();
        m_win->N15->trigger();
        m_win->N16->trigger();
        QCOMPARE(texts(), (QStringList{QStringLiteral("还没有选中文档列表项目！"),
                                       QStringLiteral("还没有选中文档列表项目！\r按住Shift可进行多选。")}));

        // Two selected: editing refused, moving moves both.
        m_win->cxGrid_wenjiliebiao->selectAllDocuments();
        m_win->cxGrid_wenjiliebiao->selectionModel()->select(m_win->listModel->indexOfRow(2), QItemSelectionModel::Deselect);
        m_box->clear();
        m_win->N15->trigger();
        QCOMPARE(texts(), QStringList{QStringLiteral("只能选中一条记录进行修改！")});
        m_win->MoveSelectedToGroup(3);
        QCOMPARE(scalar(conn(), "select list(ID) from (select ID from \"QMSX_xiaohua\" where FEILEI=3 order by ID)").toString(),
                 QStringLiteral("1,2"));
        QCOMPARE(docs().recordCount(), 1);

        // Deleting the whole group asks once, then deletes without single questions.
        m_box->clear();
        m_win->N32->trigger();
        QCOMPARE(texts(), QStringList{QStringLiteral("确认要删除该分组下的所有文档吗？")});
        QCOMPARE(scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where FEILEI=2").toInt(), 0);
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("0/0"));
        QVERIFY(!m_win->BulkDelete);
        m_box->clear();
        m_win->MoveAllToGroup(1);
        QCOMPARE(texts(), QStringList{QStringLiteral("文档列表为空，不能移动！")});
    }

    void documentPicture()
    {
        addDocument(1, "HtmlN", "pic");
        openWindow();
        showDocument(1);
        m_win->loadDocumentPicture();
        QCOMPARE(texts(), QStringList{QStringLiteral("不是编辑状态，不能载入图像!")});

        QTemporaryDir dir;
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath("a.png")));
        QVERIFY(image.save(dir.filePath("b.JPG"), "JPG"));
        QVERIFY(docs().edit());
        QVERIFY(test::control<QLabel>(m_win.get(), "img1")->isVisible());
        m_box->clear();
        FileDialogs::setNextFileName(dir.filePath("a.png"));
        m_win->loadDocumentPicture();
        QCOMPARE(texts(), QStringList{QStringLiteral("不是图片文件，请重新载入图片！")});
        FileDialogs::setNextFileName(dir.filePath("b.JPG"));
        m_win->loadDocumentPicture();
        QVERIFY(docs().post());
        QCOMPARE(scalar(conn(), "select TUPIANTYPE from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("TJPEGImage"));
        QVERIFY(!test::control<QLabel>(m_win.get(), "img1")->isVisible());
        QVERIFY(!test::control<QLabel>(m_win.get(), "Image1")->pixmap().isNull());
    }
};

int main(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    TestDocuments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documents.moc"
