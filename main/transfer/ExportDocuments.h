#pragma once

// Export of documents as ordinary files: a page (".htm") for an HTML
// document, rich text (".rtf"), an Internet shortcut (".url"), the stored
// office or web file, and the folder tree of a file-favorites document.

#include <QString>
#include <QStringList>
#include <QVector>

namespace rudu::host {
class WindowHost;
}

namespace rudu::transfer {

// The answers to "该文件已经存在，是否覆盖？" during one export ("全是",
// "是", "否", "全否"); an all-answer holds for every later file.
class OverwriteAnswers
{
public:
    // True when the target may be written: it does not exist, or the user
    // allowed it now or for all. Asks when needed (closing the busy indicator).
    bool mayWrite(const QString& target);
    // A file of a favorites tree asks again after being written.
    void clearThisYes() { m_thisYes = false; }

private:
    bool m_allYes = false;
    bool m_allNo = false;
    bool m_thisYes = false;
};

struct ExportSummary
{
    int total = 0;        // documents (and favorites files) handled
    int exported = 0;     // written or skipped by an answer
    int skipped = 0;      // selection rows naming the document just handled
    QStringList failures; // "path: reason" of every file that could not be written
};

// Writes the documents (IDs in selection order) into the folder; nothing is
// written outside it. Names come from the titles, made safe and unique within
// the export; an existing file is replaced only as the answers allow. A file
// that fails is listed in the summary and the others go on.
ExportSummary exportDocuments(host::WindowHost& host, const QVector<int>& documentIds,
                              const QString& folder);

// "所选文档导出到...": asks for the folder, exports the selected documents,
// shows the failures and the summary (with the offer to open the folder).
void exportSelectedDocuments(host::WindowHost& host);
// "该分组所有文档导出到...": the same for every document the list shows (the
// group, all documents or the search results).
void exportGroupDocuments(host::WindowHost& host);
// "导出文档" of the office viewer: saves the current "DOC"/"XLS" document's
// stored file where the user chooses.
void exportCurrentOfficeFile(host::WindowHost& host);

} // namespace rudu::transfer
