/*
 * Builds the dialog that asks for a link address and its static ask(). ask() either calls a test
 * answerer, if one is set, or runs the dialog modally. Either way, a blank answer becomes no
 * value. setAnswererForTesting() and ask() share one answerer, which lives in a function-local
 * static.
 */
#include "viewers/web/LinkAddressDialog.h"

#include "common/widgets/Accessibility.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rudu {

namespace {
// The function-local static is created on first use and kept for the whole run, so the answerer
// set once stays for every later ask().
LinkAddressDialog::Answerer& testAnswerer()
{
    static LinkAddressDialog::Answerer instance;
    return instance;
}
} // namespace

LinkAddressDialog::LinkAddressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkAddressDialog"));
    setWindowTitle(QStringLiteral("超级链接"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("链接地址(&U):"), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("LinkAddressEdit"));
    m_address->setMinimumWidth(360);
    label->setBuddy(m_address);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(m_address);
    layout->addWidget(buttons);
    applyAccessibleNames(this);
}

QString LinkAddressDialog::address() const
{
    return m_address->text().trimmed();
}

void LinkAddressDialog::setAddress(const QString& address)
{
    m_address->setText(address);
    m_address->selectAll();
}

std::optional<QString> LinkAddressDialog::ask(QWidget* parent, const QString& initial)
{
    std::optional<QString> result;
    if (testAnswerer()) {
        result = testAnswerer()(initial);
    } else {
        LinkAddressDialog dialog(parent);
        dialog.setAddress(initial);
        if (dialog.exec() == QDialog::Accepted)
            result = dialog.address();
    }
    // This also covers an answerer's result, so an answer of "   " gives no value, just as a
    // cancel does.
    if (result && result->trimmed().isEmpty())
        result.reset();
    return result;
}

void LinkAddressDialog::setAnswererForTesting(Answerer answerer)
{
    testAnswerer() = std::move(answerer);
}

} // namespace rudu
