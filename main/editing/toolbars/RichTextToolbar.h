#pragma once

#include "common/core/WinColor.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

namespace Ui {
class RichTextToolbar;
}

class QAction;
class QTextCharFormat;
class QToolButton;

namespace rudu::window {

class FindReplaceDialog;

// The rich-text toolbar (the content of `RzPanelKZMB`) of the rich edit
// `dbredt_ZW`: character and paragraph formats of the selection, the
// clipboard and a find dialog. Its actions carry the keyboard shortcuts; they
// work while the keyboard focus is in the edit (or on the toolbar).
class RichTextToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit RichTextToolbar(QTextEdit* edit, QWidget* parent = nullptr);
    ~RichTextToolbar() override;

    QTextEdit* edit() const { return m_edit; }

    // Selects the next occurrence of `text` after the caret; false (after
    // telling the user) when there is none.
    bool findNext(const QString& text, bool caseSensitive);
    // The find dialog, once it was opened.
    FindReplaceDialog* findDialog() const { return m_find; }

    Ui::RichTextToolbar* ui;

    // The actions of the buttons (they hold the shortcuts).
    QAction* RichEditBold1;
    QAction* RichEditItalic1;
    QAction* RichEditUnderline1;
    QAction* RichEditAlignLeft1;
    QAction* RichEditAlignCenter1;
    QAction* RichEditAlignRight1;
    QAction* EditCut1;
    QAction* EditCopy1;
    QAction* EditPaste1;
    QAction* SearchFind1;

private:
    QAction* makeAction(const QString& name, QToolButton* button, const QKeySequence& key,
                        bool checkable);
    void merge(const QTextCharFormat& format);
    void showFormat();
    void openFind();

    QPointer<QTextEdit> m_edit;
    FindReplaceDialog* m_find = nullptr;
};

} // namespace rudu::window
