#pragma once

#include <QGroupBox>

class QLineEdit;

namespace rudu::settings {

// The group "文集位置" of the system options: where the collection lives
// (empty: the file "QMSX.FDB" of this machine; "host[/port]:path-or-alias": a
// Firebird server) and the account for the server. Takes effect at the next
// start.
class CollectionLocationBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit CollectionLocationBox(QWidget* parent = nullptr);

    // Shows what the options file holds.
    void load();
    // Writes a changed location to the options file. A malformed address or
    // a file that cannot be written is reported and gives false (nothing is
    // written then).
    bool save();
    bool isChanged() const;

private:
    QLineEdit* m_address;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QString m_loadedAddress, m_loadedUser, m_loadedPassword;
};

} // namespace rudu::settings
