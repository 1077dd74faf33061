#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace rudu::startup {

// The exit notice `RzPanel_TuiChuTiShi`: a 417×41 panel with a centred text
// that tells the user the program is finishing, and a thin progress bar that
// appears while a large file is copied. With a window as parent it is a panel
// of that window; without one it is a small frameless window of its own on top
// of the others (used while the main window sits in the tray).
class ExitNotice : public QFrame
{
    Q_OBJECT

public:
    explicit ExitNotice(QWidget* window = nullptr);

    static QString noticeText();

    // Brings the notice to the front and shows it: centred horizontally with
    // its top at half the window's height, or centred on the screen when it is
    // a window of its own.
    void placeAndShow();

    // Shows the progress bar at done/total and lets pending messages run.
    void setProgress(qint64 done, qint64 total);
    int progressPercent() const;
    bool progressShown() const;

    // True when the user can see the notice (it shows and its window is not
    // minimised or hidden in the tray).
    bool seenByUser() const;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace rudu::startup
