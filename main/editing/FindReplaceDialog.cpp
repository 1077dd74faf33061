/*
 * Builds a find-and-replace dialog in code on a grid: a find row, a replace row, the case option
 * beside Replace All, and Close. Each button press goes to the matching callback in Actions, with
 * the current texts and the case option. setReplacing() picks the mode, showing the replace
 * controls only when replacing was asked for and both replace callbacks exist. showAs() is the
 * owner's entry point: it sets the mode, seeds the search text and brings the modeless dialog
 * forward with that text selected.
 */
#include "editing/FindReplaceDialog.h"

#include "common/widgets/Accessibility.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rudu::window {

FindReplaceDialog::FindReplaceDialog(QWidget* owner, Actions actions) : QDialog(owner), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("FindReplaceDialog"));
    auto* grid = new QGridLayout(this);
    auto* findLabel = new QLabel(QStringLiteral("查找内容"), this);
    findText = new QLineEdit(this);
    findText->setObjectName(QStringLiteral("Edit_ChaZhao"));
    findLabel->setBuddy(findText);
    m_replaceLabel = new QLabel(QStringLiteral("替换为"), this);
    replaceText = new QLineEdit(this);
    replaceText->setObjectName(QStringLiteral("Edit_TiHuan"));
    m_replaceLabel->setBuddy(replaceText);
    caseSensitive = new QCheckBox(QStringLiteral("区分大小写"), this);
    caseSensitive->setObjectName(QStringLiteral("CheckBox_DaXiaoXie"));
    findNextButton = new QPushButton(QStringLiteral("查找下一个"), this);
    findNextButton->setObjectName(QStringLiteral("Button_ChaZhaoXiaYiGe"));
    // As the default button, Find Next is pressed by Enter in either line edit.
    findNextButton->setDefault(true);
    replaceOne = new QPushButton(QStringLiteral("替换"), this);
    replaceOne->setObjectName(QStringLiteral("Button_TiHuan"));
    replaceEvery = new QPushButton(QStringLiteral("全部替换"), this);
    replaceEvery->setObjectName(QStringLiteral("Button_QuanBuTiHuan"));
    auto* close = new QPushButton(QStringLiteral("取消"), this);
    close->setObjectName(QStringLiteral("Button_QuXiao"));
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(findText, 0, 1);
    grid->addWidget(findNextButton, 0, 2);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(replaceText, 1, 1);
    grid->addWidget(replaceOne, 1, 2);
    grid->addWidget(caseSensitive, 2, 0, 1, 2);
    grid->addWidget(replaceEvery, 2, 2);
    grid->addWidget(close, 3, 2);

    connect(findNextButton, &QPushButton::clicked, this, [this] {
        // A missing callback makes the button do nothing; the returned value is not used here.
        if (m_actions.findNext)
            m_actions.findNext(findText->text(), caseSensitive->isChecked());
    });
    connect(replaceOne, &QPushButton::clicked, this, [this] {
        if (m_actions.replaceNext)
            m_actions.replaceNext(findText->text(), replaceText->text(), caseSensitive->isChecked());
    });
    connect(replaceEvery, &QPushButton::clicked, this, [this] {
        if (m_actions.replaceAll)
            m_actions.replaceAll(findText->text(), replaceText->text(), caseSensitive->isChecked());
    });
    // close() only hides the dialog, so the owner keeps it, with its texts, for the next showAs().
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    setReplacing(false);
    applyAccessibleNames(this);
}

void FindReplaceDialog::setReplacing(bool replace)
{
    // If either replace callback is empty, the dialog stays in find mode even when `replace` is
    // true.
    const bool replacing = replace && m_actions.replaceNext && m_actions.replaceAll;
    setWindowTitle(replacing ? QStringLiteral("替换") : QStringLiteral("查找"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_replaceLabel, replaceText, replaceOne, replaceEvery})
        w->setVisible(replacing);
}

void FindReplaceDialog::showAs(bool replace, const QString& text)
{
    setReplacing(replace);
    // An empty text leaves the previous search text in place.
    if (!text.isEmpty())
        findText->setText(text);
    show();
    raise();
    activateWindow();
    findText->setFocus();
    findText->selectAll();
}

} // namespace rudu::window
