#pragma once

#include "common/SkinService.h"
#include "common/WinColor.h"

namespace rudu::window {

// The colours of the main window's parts derived from the skin's gradient
// start S and stop E (S+20 is ShadeColor(S, 20)).
struct SkinMapping
{
    WinColor backgroundStart, backgroundStop; // the window's gradient: S / E
    WinColor progressBack, progressBackStop;  // S, S
    WinColor progressBar, progressBarStop;    // E+20 / E-20
    WinColor statusStart, statusStop;         // the status bar: E-20 / E+20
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
        m.groupHeader = s;
        m.groupHeader2 = e;
        m.paneHeader = ShadeColor(s, -20);
        m.paneHeader2 = ShadeColor(e, -50);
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
};

} // namespace rudu::window
