#pragma once

#include <QString>

namespace rudu::uninstaller {

// The uninstaller's own message box (it links nothing of the main program).
// Icon kinds 16 error, 32 question, 48 warning, 64 information; button sets
// 0 OK (result 0) and 1 Yes/No (results 1 and 2; Esc gives 2). Line breaks
// in the text may be "\r".
enum
{
    MB_ICONERROR = 16,
    MB_ICONQUESTION = 32,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64
};
enum
{
    MB_OK = 0,
    MB_YESNO = 1
};
enum
{
    IDQUEDING = 0,
    IDSHI = 1,
    IDFOU = 2
};

int ShowMessBox(int icon, const QString& text, const QString& caption, int buttons);

// Messages as they were asked for, for tests: while an answerer is set no box
// opens and the answerer gives the result.
struct MessBoxCall
{
    int icon = 0;
    QString text;
    QString caption;
    int buttons = 0;
};
using MessBoxAnswerer = int (*)(const MessBoxCall& call, void* context);
void setMessBoxAnswerer(MessBoxAnswerer answerer, void* context);
// The answer a box gives when its default button is taken: OK, or Yes.
int defaultMessBoxAnswer(int buttons);

} // namespace rudu::uninstaller
