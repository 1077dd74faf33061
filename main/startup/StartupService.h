#pragma once

#include "startup/legacy/LegacyMigration.h"
#include "storage/SettingsRow.h"

#include <functional>
#include <QString>

namespace rudu::startup {

// The start-up work the login dialog waits for: connecting the collection
// database, migrating an old installation, the display page, the upgrade and
// reading the settings row; after the login the template installer and the
// clean-up of music references. The dialog only shows what happens and asks.
class StartupService
{
public:
    // What went wrong while preparing; the dialog chooses the message.
    enum class Failure
    {
        None,
        Connect,        // no data module, or the database cannot be opened
        LegacyHeader,   // the old file's header could not be brought into its plain state
        LegacyOpen,     // the old file could not be opened
        LegacyCopy,     // copying the old tables failed (nothing was copied)
        LegacyTooWide,  // an old text does not fit its column (nothing was copied, the old file stays)
        Upgrade,        // an upgrade statement failed
        Settings,       // the settings row could not be read
    };
    struct Result
    {
        Failure failure = Failure::None;
        QString message; // the error's own text
        QString server;  // the server address when the collection lives on a server
    };

    // What the dialog shows while an old installation is migrated.
    struct Progress
    {
        std::function<void(bool running)> migrating; // the progress panel shown or hidden
        LegacyCopyProgress copy;                     // its bars
    };

    explicit StartupService(QString programFolder);

    const QString& programFolder() const { return m_folder; }

    // Connects, widens the text columns of an older database, migrates (when
    // "QMSX.myw" lies in the program folder), writes the display page
    // "index.htm" when it is missing, runs the upgrade and reads the settings
    // row. Stops at the first failure. With `skipLegacy` the old file is left
    // as it is (the user chose to start without it after LegacyTooWide).
    Result prepare(const Progress& progress = {}, bool skipLegacy = false);

    // From now on prepare() opens the embedded file in the program folder,
    // whatever the options file says (the user chose to start with the local
    // collection when the server could not be reached).
    void useLocalCollection() { m_localOnly = true; }

    // The settings row read by prepare().
    const storage::SettingsRow& settings() const { return m_settings; }

    // After a successful login: starts "TemplateInstall" from the program
    // folder when it is there (without waiting).
    void startTemplateInstaller() const;
    // After a successful login: playlist entries whose file is gone from
    // "MyMiuce" are removed and documents' music whose file is gone is
    // cleared, in one transaction. Nothing happens without the folder.
    // Throws on a database error (nothing is changed then).
    void cleanUpMusic() const;

private:
    QString m_folder;
    storage::SettingsRow m_settings;
    bool m_localOnly = false;
};

} // namespace rudu::startup
