#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rudu::window {

// The modeless find (and replace) dialog of a text editor. The editor owning
// it does the finding; the dialog only collects what to look for.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<bool(const QString& text, bool caseSensitive)> findNext;
        std::function<bool(const QString& text, const QString& replacement, bool caseSensitive)> replaceNext;
        std::function<int(const QString& text, const QString& replacement, bool caseSensitive)> replaceAll;
    };

    // Without replace actions the dialog only finds.
    FindReplaceDialog(QWidget* owner, Actions actions);

    // Shows the dialog for finding or (when it can) replacing, starting from `text`.
    void showAs(bool replace, const QString& text);

    QLineEdit* findText = nullptr;
    QLineEdit* replaceText = nullptr;
    QCheckBox* caseSensitive = nullptr;
    QPushButton* findNextButton = nullptr;
    QPushButton* replaceOne = nullptr;
    QPushButton* replaceEvery = nullptr;

private:
    void setReplacing(bool replace);

    QLabel* m_replaceLabel = nullptr;
    Actions m_actions;
};

} // namespace rudu::window
