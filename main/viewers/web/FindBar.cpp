/*
 * Find bar for a QWebEnginePage. Typing, the match-case box, both buttons and Enter or Shift+Enter
 * all go through find(), which asks the page to search. The page answers later through
 * findTextFinished; showResult then writes the match count and emits resultShown. Escape or the
 * close button hide the bar and clear the page's highlighting by searching for empty text. The bar
 * starts hidden until openBar shows it and focuses the text field.
 */
#include "viewers/web/FindBar.h"

#include "common/widgets/Accessibility.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace rudu {

FindBar::FindBar(QWebEnginePage* page, QWidget* parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("FindBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    auto* label = new QLabel(QStringLiteral("查找(&F):"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    // The buddy lets the label's Alt+F mnemonic move focus to the text field.
    label->setBuddy(m_text);

    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    m_previous->setText(QStringLiteral("上一个"));
    m_previous->setToolTip(QStringLiteral("查找上一个 (Shift+Enter)"));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("FindNext"));
    m_next->setText(QStringLiteral("下一个"));
    m_next->setToolTip(QStringLiteral("查找下一个 (Enter)"));
    m_matchCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("FindResult"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("FindClose"));
    m_close->setText(QStringLiteral("关闭"));
    m_close->setToolTip(QStringLiteral("关闭查找栏 (Esc)"));

    layout->addWidget(label);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_result);
    layout->addStretch();
    layout->addWidget(m_close);

    // The filter takes Enter and Escape before the line edit handles them.
    m_text->installEventFilter(this);
    // Each change searches again, so matches follow the text as it is typed.
    connect(m_text, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { find(false); });
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    // Results arrive asynchronously, after find() has returned.
    connect(m_page, &QWebEnginePage::findTextFinished, this, &FindBar::showResult);

    applyAccessibleNames(this);
    hide();
}

void FindBar::openBar()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets new typing replace it.
    m_text->selectAll();
}

void FindBar::closeBar()
{
    hide();
    m_result->clear();
    // Searching for empty text ends the page's search and removes its highlighting.
    m_page->findText(QString());
}

void FindBar::findNext()
{
    find(false);
}

void FindBar::findPrevious()
{
    find(true);
}

QString FindBar::resultText() const
{
    return m_result->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            closeBar();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift held searches backward; anything else searches forward.
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::find(bool backward)
{
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (m_matchCase->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    // The result label is cleared at once; the page is still asked to search so its highlighting
    // goes away.
    if (m_text->text().isEmpty())
        m_result->clear();
    m_page->findText(m_text->text(), flags);
}

void FindBar::showResult(const QWebEngineFindTextResult& result)
{
    // Empty text is checked again because a result for earlier text may arrive after the field was
    // emptied. With activeMatch 2 and 5 matches, the label reads "第 2 个，共 5 个".
    if (m_text->text().isEmpty())
        m_result->clear();
    else if (result.numberOfMatches() == 0)
        m_result->setText(QStringLiteral("找不到\"%1\"").arg(m_text->text()));
    else
        m_result->setText(QStringLiteral("第 %1 个，共 %2 个")
                              .arg(result.activeMatch())
                              .arg(result.numberOfMatches()));
    // Emitted after every answer from the page, including those that clear the label.
    Q_EMIT resultShown();
}

} // namespace rudu
