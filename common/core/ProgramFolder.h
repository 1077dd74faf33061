#pragma once

#include <QString>

namespace rudu {

// The folder of the running program file, with a trailing separator. Every file
// of the system is found relative to it, never the current directory.
QString ProgramFolder();

// Program folder + a relative path. Stored relative paths use "\" as their
// separator (for example "MyDocuments\报告.doc"); they are converted here.
QString ProgramPath(const QString& relative);

// Stored relative path ("Images\a.jpg") to this platform's form ("Images/a.jpg").
QString toLocalSeparators(const QString& stored);

// Tests run the program's code in their own temporary program folder.
void setProgramFolderForTesting(const QString& folder);

// File names of the four programs on this platform ("qmsx", or "qmsx.exe" on Windows).
QString programFileName(const QString& baseName);

} // namespace rudu
