#pragma once

#include "common/core/FontText.h"
#include "common/core/WinColor.h"

#include <QObject>
#include <QString>
#include <array>

namespace rudu {

// One of the preset skins of the appearance page.
struct PresetSkin
{
    const char* tile;    // the tile's object name
    const char* caption; // shown under the tile
    WinColor start;
    WinColor stop;
};

// The twelve presets in the order of their tiles; "海天一色" is the default.
const std::array<PresetSkin, 12>& presetSkins();
constexpr WinColor kDefaultSkinStart = 16706974;
constexpr WinColor kDefaultSkinStop = 16763225;

// The three title lines of the main window's header.
enum class TitleLine { Main, Sub, English };

// The colours of the message box derived from a skin.
struct MessageBoxSkin
{
    WinColor colour;
    WinColor secondColour;
    WinColor highlight;
};

// The program's skin: the gradient start S and stop E from which every
// coloured part of the windows is derived, and the fonts of the three title
// lines. One instance for the process; windows read it when they are built and
// follow changed() while they live. The service stores nothing itself: the
// settings row keeps the values (formcolorstar/formcolorstop and the three
// font columns), and whoever changes them there tells the service.
class SkinService : public QObject
{
    Q_OBJECT

public:
    static SkinService& instance();

    WinColor start() const { return m_start; }
    WinColor stop() const { return m_stop; }
    // S+amount / E+amount: each channel moved and clamped (the mapping's S+20, E-50).
    WinColor startShade(int amount) const { return ShadeColor(m_start, amount); }
    WinColor stopShade(int amount) const { return ShadeColor(m_stop, amount); }
    // The message box's colours: its own until a skin is set, then derived from it.
    MessageBoxSkin messageBox() const;
    static constexpr MessageBoxSkin kUnskinnedMessageBox{16311505, 16444382, 16744448};
    // A skin has been set since the start (or the last reset()).
    bool skinSet() const { return m_skinSet; }

    // Changes the colours and emits changed() when they differ (the skin counts as set either way).
    void setColours(WinColor start, WinColor stop);

    // The title font; the default one when none was set.
    FontText titleFont(TitleLine line) const;
    // Emits titleFontsChanged() when it differs.
    void setTitleFont(TitleLine line, const FontText& font);
    static FontText defaultTitleFont(TitleLine line);

    // Back to the defaults without signals (tests and a new collection).
    void reset();

Q_SIGNALS:
    void changed();
    void titleFontsChanged();

private:
    SkinService() = default;

    WinColor m_start = kDefaultSkinStart;
    WinColor m_stop = kDefaultSkinStop;
    bool m_skinSet = false;
    std::array<FontText, 3> m_titles{defaultTitleFont(TitleLine::Main), defaultTitleFont(TitleLine::Sub),
                                     defaultTitleFont(TitleLine::English)};
};

} // namespace rudu
