#pragma once

#include "common/core/SkinService.h"
#include "common/core/WinColor.h"


namespace rudu::window {

// The colours of the main window's parts derived from the skin's gradient
// start S and stop E (S+20 is ShadeColor(S, 20)).
struct SkinMapping
{
    WinColor backgroundStart, backgroundStop; // the window's gradient: S / E
    WinColor progressBack, progressBackStop;  // S, S
    WinColor progressBar, progressBarStop;    // E+20 / E-20
    WinColor statusStart, statusStop;         // the status bar: E-20 / E+20
    // The status bar's picture buttons stand on a light rounded backing (E
    // lightened to 85% white) framed E-50, so they stay legible on a dark
    // bar; its texts are white on a dark bar, else black (statusBand).
    WinColor statusGlyphBack, statusGlyphFrame, statusText;
    WinColor groupHeader, groupHeader2;       // navigator group headers: S / E
    WinColor paneHeader, paneHeader2;         // navigator pane header: S-20 / E-50
    WinColor splitterHotSpot, splitterDots;   // both splitters' handles: S / E
    WinColor selectedRows, groupRows, listStyle1,
        listStyle3;              // cxStyle5 S, cxStyle6 S+30, cxStyle1 S+15, cxStyle3 S-30
    WinColor playerBorderShadow; // the player panel's border: E-20
    WinColor menuIconBarStart, menuIconBarStop;     // cxStyle3 / cxStyle1
    WinColor menuColour, menuSelectionStart;        // S+60
    WinColor menuSelectionStop, menuSelectionFrame; // the icon bar stop / start
    MessageBoxSkin messageBox;                      // M := cxStyle3+15 / M+20 / E-50

    // A gradient with text on it as it is drawn: black or white text, and the
    // gradient's ends shaded just enough for the text to keep its contrast
    // (a dark end under black text is lightened, a light one under white text
    // darkened). Pictures on it are outlined in the text colour.
    struct TextBand
    {
        WinColor start, stop, text;
    };
    TextBand statusBand;      // the status bar
    TextBand groupHeaderBand; // the navigator's group headers
    TextBand paneHeaderBand;  // the navigator's pane header
    // The progress bar's percentage sits on its back or on its bar: one text
    // colour for both, each shaded as far as it needs.
    struct ProgressBand
    {
        WinColor back, bar, barStop, text;
    };
    ProgressBand progressBand;
    static TextBand legible(WinColor start, WinColor stop)
    {
        const WinColor text = LegibleTextColour({start, stop});
        return {LegibleBackground(start, text), LegibleBackground(stop, text), text};
    }

    static SkinMapping of(WinColor s, WinColor e)
    {
        SkinMapping m{};
        m.backgroundStart = s;
        m.backgroundStop = e;
        m.progressBack = m.progressBackStop = s;
        m.progressBar = ShadeColor(e, 20);
        m.progressBarStop = ShadeColor(e, -20);
        m.statusStart = ShadeColor(e, -20);
        m.statusStop = ShadeColor(e, 20);
        m.statusGlyphBack = lightened(e);
        m.statusGlyphFrame = ShadeColor(e, -50);
        m.statusBand = legible(m.statusStart, m.statusStop);
        {
            const WinColor text = LegibleTextColour({m.progressBack, m.progressBar, m.progressBarStop});
            m.progressBand = {LegibleBackground(m.progressBack, text), LegibleBackground(m.progressBar, text),
                              LegibleBackground(m.progressBarStop, text), text};
        }
        m.statusText = m.statusBand.text;
        m.groupHeader = s;
        m.groupHeader2 = e;
        m.paneHeader = ShadeColor(s, -20);
        m.paneHeader2 = ShadeColor(e, -50);
        m.groupHeaderBand = legible(m.groupHeader, m.groupHeader2);
        m.paneHeaderBand = legible(m.paneHeader, m.paneHeader2);
        m.splitterHotSpot = s;
        m.splitterDots = e;
        m.selectedRows = s;
        m.groupRows = ShadeColor(s, 30);
        m.listStyle1 = ShadeColor(s, 15);
        m.listStyle3 = ShadeColor(s, -30);
        m.playerBorderShadow = ShadeColor(e, -20);
        m.menuIconBarStart = m.listStyle3;
        m.menuIconBarStop = m.listStyle1;
        m.menuColour = m.menuSelectionStart = ShadeColor(s, 60);
        m.menuSelectionStop = m.menuIconBarStop;
        m.menuSelectionFrame = m.menuIconBarStart;
        const WinColor box = ShadeColor(m.listStyle3, 15);
        m.messageBox = {box, ShadeColor(box, 20), ShadeColor(e, -50)};
        return m;
    }

    // The colour's red, green and blue (a Windows colour is 0x00BBGGRR).
    static int red(WinColor c) { return int(c & 0xFF); }
    static int green(WinColor c) { return int((c >> 8) & 0xFF); }
    static int blue(WinColor c) { return int((c >> 16) & 0xFF); }
    // Relative luminance (0 black .. 1 white) of a colour as the eye sees it.
    static double luminance(WinColor c) { return RelativeLuminance(c); }
    static WinColor lightened(WinColor c)
    {
        auto toWhite = [](int channel) { return 255 - (255 - channel) * 15 / 100; };
        return WinColor(toWhite(red(c))) | (WinColor(toWhite(green(c))) << 8) |
               (WinColor(toWhite(blue(c))) << 16);
    }
};

} // namespace rudu::window
