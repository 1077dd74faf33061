#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QAbstractButton;

#include "host/SettingsService.h"

namespace rudu::host {
class WindowHost;
}

namespace rudu::settings {

class TForm_shezhi;
enum class SettingsOpener;

// The settings of the main window: the main menu's "系统设置" and its status
// glyph, the group menu's "分组设置", the host's requests for the appearance
// ("换肤") and the password settings, and the document music button of the
// player. Each opener resolves the document being edited first, holds the
// document events while the dialog is open, and shows its pages. It provides
// the host's SettingsService (the player's document music page).
class SettingsModule : public QObject, public host::SettingsService
{
    Q_OBJECT

public:
    explicit SettingsModule(host::WindowHost& host);
    ~SettingsModule() override;

    // Opens the dialog for the opener; false when the pending edit could not
    // be resolved (nothing opened).
    bool open(SettingsOpener opener);
    // The dialog, made at the first opening and kept for the run.
    TForm_shezhi* dialog();

    // host::SettingsService
    void showDocumentMusic(host::LentPage& page) override;

    QAction* N6 = nullptr;
    QAction* N28 = nullptr;
    QAbstractButton* RzGlyphStatus_XiTongSheZhi = nullptr;

private:
    host::WindowHost& m_host;
    QPointer<TForm_shezhi> m_dialog;
};

// Installs the settings into the main window; the music pages use the host's
// MusicService when there is one. The module lives as long as the host.
SettingsModule* installSettings(host::WindowHost& host);

} // namespace rudu::settings
