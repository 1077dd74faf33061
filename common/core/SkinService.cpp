/*
 * Holds the process-wide skin state: the two gradient colours, whether a skin was set, and the
 * three title fonts, along with the table of preset skins. Setters compare against the current
 * value and emit changed() or titleFontsChanged() only when it differs, and reset() restores the
 * defaults without signals. messageBox() returns fixed colours until a skin is set, then derives
 * them from the start and stop through ShadeColor.
 */
#include "common/core/SkinService.h"

namespace rudu {

const std::array<PresetSkin, 12>& presetSkins()
{
    // Built once on first use; the ninth entry uses the default colours, so choosing it matches a
    // freshly reset service.
    static const std::array<PresetSkin, 12> presets{{
        {"RzBackground1", "深邃海洋", 16503660, 14258944},
        {"RzBackground2", "深绿墨色", 8710879, 32768},
        {"RzBackground3", "粉红记忆", 15851517, 8681960},
        {"RzBackground4", "银装素裹", 16777215, 15000542},
        {"RzBackground5", "淡蓝天空", 16501088, 16705969},
        {"RzBackground6", "青青露草", 12057028, 3337256},
        {"RzBackground7", "浓妆艳抹", 16763135, 13175537},
        {"RzBackground8", "阴雨蒙蒙", 15987699, 12632256},
        {"RzBackground_MorenPifu", "海天一色", kDefaultSkinStart, kDefaultSkinStop},
        {"RzBackground10", "金秋收获", 9690073, 3970990},
        {"RzBackground11", "橘色浸染", 11914751, 6723839},
        {"RzBackground12", "灰色世界", 12632256, 16777215},
    }};
    return presets;
}

SkinService& SkinService::instance()
{
    // Created on the first call and kept for the process; the constructor is private, so this is
    // the only instance.
    static SkinService service;
    return service;
}

MessageBoxSkin SkinService::messageBox() const
{
    // Before any setColours() the box keeps its fixed colours, whatever m_start holds.
    if (!m_skinSet)
        return kUnskinnedMessageBox;
    // The list style cxStyle3 is S-30; the box takes it +15, its second colour +20 more.
    const WinColor colour = ShadeColor(startShade(-30), 15);
    return {colour, ShadeColor(colour, 20), stopShade(-50)};
}

void SkinService::setColours(WinColor start, WinColor stop)
{
    // Set before the comparison, so passing the current colours still marks the skin as set,
    // though no signal follows.
    m_skinSet = true;
    if (start == m_start && stop == m_stop)
        return;
    m_start = start;
    m_stop = stop;
    Q_EMIT changed();
}

FontText SkinService::titleFont(TitleLine line) const
{
    return m_titles[static_cast<size_t>(line)];
}

static bool sameFont(const FontText& a, const FontText& b)
{
    // Fonts are compared by their text form, so any field that toText() writes counts toward a
    // difference.
    return a.toText() == b.toText();
}

void SkinService::setTitleFont(TitleLine line, const FontText& font)
{
    // The enum value indexes m_titles in the order Main, Sub, English, the same order reset()
    // fills.
    FontText& slot = m_titles[static_cast<size_t>(line)];
    if (sameFont(slot, font))
        return;
    slot = font;
    Q_EMIT titleFontsChanged();
}

FontText SkinService::defaultTitleFont(TitleLine line)
{
    FontText font;
    switch (line) {
    case TitleLine::Main:
        font.name = QStringLiteral("黑体");
        font.pointSize = 22;
        font.colour = kWinMaroon;
        break;
    case TitleLine::Sub:
        font.name = QStringLiteral("黑体");
        font.pointSize = 18;
        font.colour = kWinNavy;
        break;
    case TitleLine::English:
        font.name = QStringLiteral("Monotype Corsiva");
        font.pointSize = 16;
        font.colour = kWinBlack;
        break;
    }
    return font;
}

void SkinService::reset()
{
    m_start = kDefaultSkinStart;
    m_stop = kDefaultSkinStop;
    // No signal is emitted, so listeners of changed() and titleFontsChanged() are not told of this
    // reset.
    m_skinSet = false;
    m_titles = {defaultTitleFont(TitleLine::Main), defaultTitleFont(TitleLine::Sub),
                defaultTitleFont(TitleLine::English)};
}

} // namespace rudu
