#pragma once

#include "common/core/WinColor.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class TForm_MessBox;
}

namespace rudu {

// Icon kinds.
enum MessIcon { MB_ICONERROR = 16, MB_ICONQUESTION = 32, MB_ICONWARNING = 48, MB_ICONINFORMATION = 64 };

// Button sets and the results their buttons give.
enum MessButtons { MB_OK = 0, MB_YESNO = 1, MB_YESNOCANCEL = 2, MB_YESALLNOALL = 3 };
enum MessResult { IDQUEDING = 0, IDSHI = 1, IDFOU = 2, IDQUXIAO = 3 };

// The box takes its colours from the skin (SkinService::messageBox()).

// Shows the program's message box modally and returns 0..3 by the pressed
// button (the close button and Esc give 2). Text line breaks may be "\r".
int ShowMessBox(int icon, const QString& text, const QString& caption, int buttons);

// The usual report of a failed operation: the text, a line break and the
// error's own message, caption "系统提示", OK.
void ShowFailure(int icon, const QString& text, const QString& detail);

// One message as the system asked to show it.
struct MessBoxCall
{
    int icon = 0;
    QString text;
    QString caption;
    int buttons = 0;
};

// Stands in for the modal box: records every call and answers it. Used by the
// test suite (and, through an environment hook, by tests that run a program).
class MessBoxAnswerer
{
public:
    virtual ~MessBoxAnswerer() = default;
    virtual int answer(const MessBoxCall& call) = 0;
};

// Process-wide; nullptr brings back the real box.
void setMessBoxAnswerer(MessBoxAnswerer* answerer);
MessBoxAnswerer* messBoxAnswerer();

// The answer of the button that has the focus when the box opens (what Enter gives).
int defaultMessBoxAnswer(int buttons);

// A scripted answerer that installs itself for its lifetime.
class ScriptedMessBox : public MessBoxAnswerer
{
public:
    ScriptedMessBox();
    ~ScriptedMessBox() override;
    // Answers given in turn; when none is left the default answer is given.
    void queue(int result) { m_answers.append(result); }
    int answer(const MessBoxCall& call) override;
    const QList<MessBoxCall>& calls() const { return m_calls; }
    QStringList texts() const;
    void clear() { m_calls.clear(); }
    // Called for every message, after it was recorded (for example to act while the box is "open").
    std::function<void(const MessBoxCall&)> onMessage;

private:
    QList<MessBoxCall> m_calls;
    QList<int> m_answers;
    MessBoxAnswerer* m_previous = nullptr;
};

// When the environment names a message log (RUDU_TEST_MESSAGE_LOG), messages
// are appended to it instead of being shown, and answered from the comma list
// RUDU_TEST_MESSAGE_ANSWERS (else the default answer). Only the test builds
// of the programs call this, once at start; without the variable nothing
// changes.
void installMessBoxTestHookFromEnvironment();

// Where the message sounds go; tests replace it to hear which file was played.
void setMessBoxSoundPlayer(std::function<void(const QString& path)> player);

// Sound file (relative to the program folder) and image index of an icon kind.
QString messBoxSoundFile(int icon);
int messBoxImageIndex(int icon);

class TForm_MessBox : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_MessBox(QWidget* parent = nullptr);
    ~TForm_MessBox() override;

    // Colours, caption, icon and sound, text and buttons (everything before showing).
    void prepare(int icon, const QString& text, const QString& caption, int buttons);
    int resultTag() const { return m_tag; }
    int imageIndex() const { return m_imageIndex; }
    // The widest the box gets: its screen's width less a margin, at most kWidestBox.
    int maximumBoxWidth() const;
    static constexpr int kWidestBox = 720;
    // The text's lines broken to fit the width.
    static QString wrapLines(const QString& text, const QFont& font, int width);

    Ui::TForm_MessBox* ui;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private Q_SLOTS:
    void on_RzBitBtn_QueDing_clicked();
    void on_RzBitBtn_Yes_clicked();
    void on_RzBitBtn_No_clicked();
    void on_RzBitBtn_Cancel_clicked();
    void on_RzShapeButton1_clicked();

private:
    void finishWith(int tag);
    void applyColours();
    void placeButtons(int buttons);

    int m_tag = IDFOU;
    int m_imageIndex = 3;
};

} // namespace rudu
