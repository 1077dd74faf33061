#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace rudu::host {

// A player of the caller's own for trying a stored music file (the settings'
// default music), apart from the main player.
class MusicTrial
{
public:
    virtual ~MusicTrial() = default;
    // Plays the stored name (a file in the music folder). When the main
    // player is playing it asks whether to stop it; when the main player
    // holds the same file it closes it. A failure is shown.
    virtual void tryStored(const QString& storedName) = 0;
    virtual void close() = 0;
};

// The music player of the main window, as other features use it: the
// recorder stops it and leaves a saved recording in it; the settings choose
// and try music.
class MusicService
{
public:
    virtual ~MusicService() = default;

    virtual void stop() = 0;
    // Loads the file and pauses it, ready to play; throws rudu::Error with
    // the reason when it cannot be loaded.
    virtual void loadPaused(const QString& path) = 0;

    // Asks for a music file ("请选择音乐", at the music folder) and copies it
    // into the music folder; the bare name to store, or empty text when
    // cancelled or failed (the reason has been shown).
    virtual QString chooseMusicIntoFolder(QWidget* parent) = 0;
    virtual std::unique_ptr<MusicTrial> createTrial() = 0;
};

} // namespace rudu::host
