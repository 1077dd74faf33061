#pragma once

#include <QLabel>
#include <QToolButton>

namespace rudu {

// A one-line label whose text never widens its layout: a text longer than the
// label is drawn cut with "…" and the whole text is its tool tip. text() is
// always the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn now.
    QString shownText() const;
    bool elided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A tool button with its text beside its picture whose text never widens its
// layout: a longer text is drawn cut with "…" and the whole text is the tool
// tip. text() is always the whole text.
class ElidedToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ElidedToolButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString shownText() const;
    bool elided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    int textRoom() const;
};

// The widest a text lets a widget grow by its size hint before it is cut.
constexpr int kElidedPreferredWidth = 160;

} // namespace rudu
