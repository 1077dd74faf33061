#pragma once

class QWidget;

namespace rudu::host {

// A page a feature lends to another feature's dialog for one opening (the
// player's document music page in the settings dialog).
class LentPage
{
public:
    virtual ~LentPage() = default;
    virtual QWidget* widget() = 0;
    // The page became the active one: it reads its values again.
    virtual void showPage() = 0;
};

// A page another feature puts into the settings dialog for one opening (the
// update's network settings); its widget is a child of the dialog's tab.
class SettingsPage
{
public:
    virtual ~SettingsPage() = default;
    virtual QWidget* widget() = 0;
    // The dialog closes: stores the changes not stored yet; false when they
    // could not be stored (the reason has been shown) and the dialog stays.
    virtual bool saveIfPending() = 0;
};

// The network settings of the update as the settings dialog's page
// "网络设置"; provided by the update feature.
class NetworkSettingsService
{
public:
    virtual ~NetworkSettingsService() = default;
    // Makes the page into the tab.
    virtual SettingsPage* createNetworkPage(QWidget* tab) = 0;
};

// The settings dialog as other features use it.
class SettingsService
{
public:
    virtual ~SettingsService() = default;
    // "文档配乐": shows the page alone in the dialog, modally; the page is
    // the caller's again when this returns.
    virtual void showDocumentMusic(LentPage& page) = 0;
};

} // namespace rudu::host
