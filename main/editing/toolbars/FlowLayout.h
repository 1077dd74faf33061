#pragma once

#include <QLayout>
#include <QList>

namespace rudu::window {

// Lays its widgets out in a row that continues on the next line when the
// width runs out, so that a long toolbar never makes its window wider.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 1);
    ~FlowLayout() override;

    // Moves the widgets of `widget`'s current layout (in their order) into a
    // new flow layout with the same margins and spacing.
    static FlowLayout* replaceLayoutOf(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

} // namespace rudu::window
