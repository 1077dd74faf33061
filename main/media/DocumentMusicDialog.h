#pragma once

#include "media/MediaDevice.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace rudu::host {
class WindowHost;
}

namespace rudu::media {

class MusicPlayer;
class TForm_YinYueList;

// "文档配乐": the current document's music and its play switch (the music page
// of the settings, shown alone). Choosing music copies it into the music
// folder, gives it to the document, tries it and adds it to the playlist.
class DocumentMusicDialog : public QDialog
{
    Q_OBJECT

public:
    DocumentMusicDialog(host::WindowHost& host, MusicPlayer& player, TForm_YinYueList* playlist, int documentId,
                        QWidget* parent = nullptr);
    ~DocumentMusicDialog() override;

    void ChooseMusic();   // SpeedButton4
    void TryMusic();      // cxButton_PeiYueShiTing
    void SwitchChanged(); // cxCheckBox_bofangkg

    MediaDevice& device() { return *mp1; }

    std::unique_ptr<MediaDevice> mp1;
    QLineEdit* cxDBTextEdit_PeiYue = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* cxButton_PeiYueShiTing = nullptr;
    QCheckBox* cxCheckBox_bofangkg = nullptr;

private:
    QString storedMusic();

    host::WindowHost& m_host;
    MusicPlayer& m_player;
    TForm_YinYueList* m_playlist;
    int m_document;
};

} // namespace rudu::media
