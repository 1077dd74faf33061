#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEnginePage;
class QWebEngineFindTextResult;

namespace rudu {

// The browser's find bar: a line above the page with the text to find,
// previous and next match, match case, the count of matches and close.
// Searches through the engine's own text search, which highlights the matches.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWebEnginePage* page, QWidget* parent = nullptr);

    // Shows the bar with the focus in its text field.
    void openBar();
    // Hides the bar and clears the highlighted matches.
    void closeBar();

    void findNext();
    void findPrevious();

    QLineEdit* textField() const { return m_text; }
    // "第 2 个，共 5 个", "找不到 ..." or empty.
    QString resultText() const;

Q_SIGNALS:
    void resultShown();

protected:
    // Enter finds the next match, Shift+Enter the previous one, Esc closes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult& result);

    QWebEnginePage* m_page;
    QLineEdit* m_text = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QLabel* m_result = nullptr;
    QToolButton* m_close = nullptr;
};

} // namespace rudu
