#pragma once

#include <functional>
#include <optional>
#include <QDialog>
#include <QString>

class QLineEdit;

namespace rudu {

// The small dialog in which the HTML editor asks for the address of a new link.
class LinkAddressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LinkAddressDialog(QWidget* parent = nullptr);

    QString address() const;
    void setAddress(const QString& address);

    // Asks for an address, starting from `initial`; no value when cancelled
    // or left blank.
    static std::optional<QString> ask(QWidget* parent, const QString& initial);

    // Tests answer the dialog instead of the user; an empty function brings
    // the dialog back.
    using Answerer = std::function<std::optional<QString>(const QString& initial)>;
    static void setAnswererForTesting(Answerer answerer);

private:
    QLineEdit* m_address = nullptr;
};

} // namespace rudu
