/*
 * Walks every widget under a root, keeps those that are input controls, and gives each one that
 * has no accessible name a name taken from its button caption, its tool tip, its buddy label's
 * text or its placeholder, in that order. A second walk lists the controls a user can reach that
 * still have no name. It skips the inner parts of combo and spin boxes, popup windows and Qt's own
 * inner widgets.
 */
#include "common/widgets/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace rudu {

namespace {
QString stripMnemonic(QString text)
{
    // "&&" stands for a literal ampersand, so it is parked as \x01 while the single markers are
    // removed, then put back. For example, "Save && &Close" becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

bool isControl(const QWidget* w)
{
    // Labels, frames and plain containers do not match, so they are neither named nor reported.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

QString buddyText(QWidget* root, QWidget* w)
{
    // findChildren searches the whole subtree of root, so the label need not share w's parent. The
    // first label whose buddy is w wins.
    const auto labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->buddy() == w)
            return stripMnemonic(label->text());
    return QString();
}

QString derivedName(QWidget* root, QWidget* w)
{
    // A caption only counts for buttons. An empty result from one source falls through to the
    // next.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const QString text = stripMnemonic(b->text());
        if (!text.isEmpty())
            return text;
    }
    QString name = stripMnemonic(w->toolTip());
    if (!name.isEmpty())
        return name;
    name = buddyText(root, w);
    if (!name.isEmpty())
        return name;
    // The placeholder is returned as it is, without stripping, and may itself be empty.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->placeholderText();
    if (auto* e = qobject_cast<QTextEdit*>(w))
        return e->placeholderText();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->placeholderText();
    return QString();
}
} // namespace

void applyAccessibleNames(QWidget* root)
{
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Names already set by a form or by code are never overwritten, so calling this again
        // changes nothing.
        if (!isControl(w) || !w->accessibleName().isEmpty())
            continue;
        // Parts of composite controls (the line edit inside a combo box) are named by their owner.
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const QString name = derivedName(root, w);
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}

QStringList controlsWithoutAccessibleName(QWidget* root)
{
    QStringList missing;
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Controls that take no focus are left out, except buttons, which are checked even then.
        if (!isControl(w) || (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w)))
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        if (w->window() != root->window() && w->window()->windowType() == Qt::Popup)
            continue; // the drop-down list of a combo box belongs to the box
        if (w->objectName().startsWith(QStringLiteral("qt_")))
            continue; // Qt's own inner widgets (scroll bars, viewports)
        if (w->accessibleName().isEmpty())
            missing << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    // An empty list means every reachable control has a name.
    return missing;
}

} // namespace rudu
