#pragma once

#include "documents/OfficeCopies.h"
#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

namespace rudu::documents {

// An office file ("DOC", "XLS"): a copy of the stored file written out to
// MyDocuments and previewed in the embedded-object container, where the
// office program opens it. Edits of the copy are stored when the document is
// posted or left; copies the office program still holds are kept and stored
// later (OfficeCopies).
class OfficeViewer : public host::DocumentViewer
{
public:
    explicit OfficeViewer(const ViewerSurface& surface) : m_s(surface) {}

    QWidget* widget() override;
    void showDocument(int documentId) override;
    // The preview lets go of the copy, which is stored when it changed and
    // removed, or kept while the office program holds it (the user is told).
    bool leaveDocument() override;
    void layOutEditor(bool inserting) override;
    void editBegun(bool inserting) override;
    void storeEdit() override;
    void editEnded() override;
    // The file button of a document being edited replaces its stored file
    // (when a feature gave the command).
    void addressButtonPressed() override;
    void clear() override;
    // Not editing: the shown copy is stored when the office program reports it changed.
    void storeWithoutEventLoop(bool editing) override;
    // Copies kept earlier are stored (or kept further, and the user is told).
    void finishKeptWork(bool atExit) override;
    QStringList keptFiles() const override { return m_copies.keptPaths(); }

    // What the file button does; without it the button is hidden.
    void setFileReplacer(host::OfficeFileReplacer replacer) { m_replacer = std::move(replacer); }

    // Tells the user that a copy's edits were not stored and where the copy stays.
    static void reportUnstoredCopy(const OfficeCopies::Copy& copy, const Error& error);

private:
    // The preview of the current document; `failureText` heads the message of a failure.
    void showPreview(const QString& failureText = QStringLiteral("创建OLE失败！错误信息:"));
    // Stores the shown copy when the office program reports it changed (a
    // failure is reported; the copy stays).
    void storeShownCopy();
    // The preview lets go of the copy before a new stored file replaces it.
    void releaseCopy(const QString& path);
    // The replaced stored file of the document being edited, from its new copy.
    void showReplacedFile(const QString& path);

    ViewerSurface m_s;
    host::OfficeFileReplacer m_replacer;
    OfficeCopies m_copies;
    QByteArray m_writtenDigest; // of the shown copy as it was written out
};

} // namespace rudu::documents
