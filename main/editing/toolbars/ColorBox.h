#pragma once

#include "common/core/WinColor.h"

#include <QComboBox>

namespace rudu::window {

// A colour picker of the editing toolbars: its first entry "自定义" opens the
// colour dialog and keeps the colour chosen there; the standard and extended
// colours follow, each with its swatch. Colours are Windows colour values.
class ColorBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ColorBox(QWidget* parent = nullptr);

    // The colour of the selected entry.
    WinColor selectedColour() const;
    // Selects the entry of `colour`; a colour without one becomes the colour
    // of the "自定义" entry. Emits nothing.
    void setSelectedColour(WinColor colour);

    // The entry of a colour: 0 for "自定义", -1 when there is none.
    int indexOfColour(WinColor colour) const;

Q_SIGNALS:
    // The user chose an entry (for "自定义": after the colour dialog's OK).
    void colourChosen(rudu::WinColor colour);

private:
    void onActivated(int index);
    void setCustomColour(WinColor colour);

    int m_lastIndex = -1;
};

} // namespace rudu::window
