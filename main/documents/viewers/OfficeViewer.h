#pragma once

#include "documents/OfficeCopies.h"
#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

#include <functional>

namespace rudu::documents {

// An office file ("DOC", "XLS"): a copy of the stored file written out to
// MyDocuments and previewed in the embedded-object container, where the
// office program opens it. Edits of the copy are stored when the document is
// posted or left; copies the office program still holds are kept and stored
// later (OfficeCopies).
class OfficeViewer : public host::DocumentViewer
{
public:
    // `canReplaceFile`: the file button of a document being edited replaces its stored file.
    OfficeViewer(const ViewerSurface& surface, std::function<bool()> canReplaceFile);

    QWidget* widget() override;
    void showDocument(int documentId) override;
    // The preview lets go of the copy, which is stored when it changed and
    // removed, or kept while the office program holds it (the user is told).
    bool leaveDocument() override;
    void layOutEditor(bool inserting) override;
    void editBegun(bool inserting) override;
    void storeEdit() override;
    void editEnded() override;

    // The preview of the current document; `failureText` heads the message of a failure.
    void showPreview(const QString& failureText = QStringLiteral("创建OLE失败！错误信息:"));
    OfficeCopies& copies() { return m_copies; }
    // The longest stored file name (MyDocuments\ and the extension included).
    void setFileNameLength(int length) { m_fileNameLength = length; }
    // Stores the shown copy when the office program reports it changed (a
    // failure is reported; the copy stays).
    void storeShownCopy();
    // The preview lets go of the copy before a new stored file replaces it.
    void releaseCopy(const QString& path);
    // The replaced stored file of the document being edited, from its new copy.
    void showReplacedFile(const QString& path);

    // Tells the user that a copy's edits were not stored and where the copy stays.
    static void reportUnstoredCopy(const OfficeCopies::Copy& copy, const Error& error);

private:
    ViewerSurface m_s;
    std::function<bool()> m_canReplaceFile;
    OfficeCopies m_copies;
    QByteArray m_writtenDigest; // of the shown copy as it was written out
    int m_fileNameLength = 0;
};

} // namespace rudu::documents
