#pragma once

// The set-up shared by the tests that drive the real main window: a
// temporary program folder with a fresh database, a connected data module,
// scripted message boxes, and the window once it is started.

#include "storage/Command.h"
#include "TestSupport.h"
#include "common/widgets/MessageBox.h"
#include "storage/DataModule.h"
#include "shell/MainWindow.h"
#include "documents/pane/DocumentList.h"
#include "documents/pane/DocumentPane.h"

#include <QtTest>
#include <QtWidgets>
#include <functional>
#include <memory>

namespace rudu::test {

class MainWindowFixture
{
protected:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;
    std::unique_ptr<ScriptedMessBox> m_box;
    std::unique_ptr<window::TFormshanxian> m_win;

    storage::Connection& conn() { return m_dm->ADOConnection_BenDi; }

    void exec(const QString& sql, const QVector<QPair<QString, QVariant>>& params = {})
    {
        storage::Command::execute(conn(), sql, params);
    }

    int addDocument(const DocumentRow& row) { return test::addDocument(conn(), row); }

    // From the test class's init().
    void setUpCollection()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        m_dm->setCollectionConnection(m_folder->path());
        conn().connect();
        m_box = std::make_unique<ScriptedMessBox>();
        window::TFormshanxian::setTrayAvailableForTesting(false);
    }

    // Creates and shows the window as the program does after login;
    // `installed` runs between creation and showing (modules install their commands there).
    void startWindow(const std::function<void(window::TFormshanxian*)>& installed = {})
    {
        m_win = std::make_unique<window::TFormshanxian>();
        QVERIFY(m_win->FormCreate());
        if (installed)
            installed(m_win.get());
        m_win->show();
        QVERIFY(QTest::qWaitFor([this] { return m_win->firstActivationDone(); }, 10000));
    }

    // The titles the window's list shows, in its order (the documents under
    // a second-level group after their group's node).
    QStringList listedTitles()
    {
        QStringList titles;
        window::DocumentListModel* model = m_win->pane()->listModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex top = model->index(r, 0);
            if (model->rowCount(top) == 0 && model->dataSetRow(top) >= 0)
                titles << top.data().toString();
            for (int c = 0; c < model->rowCount(top); ++c)
                titles << model->index(c, 0, top).data().toString();
        }
        return titles;
    }

    // From the test class's cleanup(): the window closes (its exit question
    // answered), then everything else goes.
    void tearDownCollection()
    {
        if (m_win) {
            if (m_win->documentsForTesting().isEditing())
                m_win->documentsForTesting().cancel();
            m_box->queue(IDSHI); // "你要退出吗？"
            m_win->close();
            m_win.reset();
        }
        m_box.reset();
        m_dm.reset();
        m_folder.reset();
    }
};

} // namespace rudu::test
