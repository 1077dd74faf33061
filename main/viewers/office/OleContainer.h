#pragma once

#include <QString>
#include <QWidget>

namespace rudu {

// The embedded-object container of the document pane (`OleContainer_ZWNR`):
// shows a Word or Excel document from its temporary copy and hands the copy
// over to the office program for opening and editing. The container never
// holds the document itself; the file cycle is the caller's:
//
//   write the stored bytes to the copy; createLinkToFile(copy); doVerb(VerbHide);
//   run()  -> the preview shows;
//   doVerb(VerbPrimary) or doVerb(VerbOpen) -> the office program opens the copy;
//   when modified(): close(), then store the copy's bytes again;
//   destroyObject(), delete the copy.
//
// Failing calls throw rudu::Error with the reason (the text the caller shows
// after "错误信息:"); the container is then as before the call.
class OleContainer : public QWidget
{
    Q_OBJECT

public:
    enum class State
    {
        Empty,    // no object
        Loaded,   // linked to a file, nothing shown
        Running,  // the preview shows the file's content
        Open,     // the office program has the file open in its own window
        UIActive, // active in place (never: the container does no in-place activation)
    };

    // Verbs: the primary verb (edit), the one at position 1 of the verb list
    // (open), and hide.
    enum Verb
    {
        VerbPrimary = 0,
        VerbOpen = 1,
        VerbShow = -1,
        VerbOpenWindow = -2,
        VerbHide = -3
    };

    using QWidget::QWidget;

    // Links the container to the file (not an embedded copy of it) and takes
    // its current content as the content written out. Throws when the file
    // cannot be read.
    virtual void createLinkToFile(const QString& path) = 0;
    // VerbHide shows no window of the office program; the other verbs open the
    // file in the office program (or the desktop's program for it).
    virtual void doVerb(int verb) = 0;
    // Shows the file's content as a preview. Throws when no installed
    // program can read the file. Returns quietly when the object was closed
    // or replaced while the preview was being made.
    virtual void run() = 0;

    virtual State state() const = 0;
    // Running, open in its own window or UI-active: what must be closed before
    // the file is read back or replaced.
    bool isActive() const
    {
        const State s = state();
        return s == State::Running || s == State::Open || s == State::UIActive;
    }

    // Ends the preview and lets go of the file. The office program, which
    // belongs to the user, keeps running: what counts is the file as last saved.
    virtual void close() = 0;
    // close() and forget the link.
    virtual void destroyObject() = 0;

    // True when the linked file's content differs from what was written out
    // (a save in the office program).
    virtual bool modified() const = 0;
    // Takes the file's current content as written out.
    virtual void setUnmodified() = 0;

    virtual QString linkedFile() const = 0;
    // Pages of the preview (0 when nothing shows).
    virtual int previewPageCount() const = 0;
    // Shows the preview from its top left.
    virtual void scrollToTopLeft() = 0;
};

// The container of this platform.
OleContainer* createOleContainer(QWidget* parent = nullptr);

} // namespace rudu
