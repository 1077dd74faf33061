#include "media/MusicPlayer.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/widgets/SlotGuard.h"
#include "common/widgets/MessageBox.h"
#include "common/core/WinColor.h"
#include "common/core/Ignore.h"
#include "media/DocumentMusicPage.h"
#include "media/MediaIcons.h"
#include "music/MusicFolder.h"
#include "media/Playlist.h"
#include "storage/DataModule.h"
#include "host/WindowHost.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

namespace rudu::media {

namespace {

const QString kCaption = QStringLiteral("系统提示");
const QString kLoading = QStringLiteral("曲目：正在加载...");
const QString kTrack = QStringLiteral("曲目：");
const QString kNone = QStringLiteral("曲目：无。");
const QString kNotLoaded = QStringLiteral("曲目：没有加载");
const QString kMissing = QStringLiteral("曲目:MyMiuce文件夹中无此文件:");
const QString kZero = QStringLiteral("00:00:00");
const QString kNoTrack = QStringLiteral("曲目:");
const char* kImageIndex = "imageIndex";
const char* kStoredValue = "storedValue";

std::function<void(const QString&)>& folderOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

std::function<int(int)>& randomRow()
{
    static std::function<int(int)> pick;
    return pick;
}

int toSlider(qint64 ms)
{
    return int(qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max())));
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

struct Busy
{
    explicit Busy(int& depth) : m_depth(depth) { ++m_depth; }
    ~Busy() { --m_depth; }
    int& m_depth;
};

// The 17 entries of the music open dialogs. Patterns go into the form the
// toolkit's dialogs read (separated by blanks inside the last parentheses).
struct FilterEntry
{
    const char* text;
    const char* patterns;
};
const FilterEntry kFilterEntries[] = {
    {"3GP Audio File (*.3gp)", "*.3gp"},
    {"AAC/aacPlus File (*.aac)", "*.aac"},
    {"AAC/aacPlusPlaylist File (*.pls)", "*.pls"},
    {"Collegesoft Files (*.csf)", "*.csf"},
    {"Matroska Files (*.mkv;*.mka)", "*.mkv;*.mka"},
    {"Microsof 录制的电视节目 (*.dvr-ms)", "*.dvr-ms"},
    {"MIDI 文件 (midi) (*.mid;*.rmi;*.midi)", "*.mid;*.rmi;*.midi"},
    {"MPEG-4 Audio Files (*.mp4;*.m4a;*.m4b)", "*.mp4;*.m4a;*.m4b"},
    {"True Audio Files (*.tta)", "*.tta"},
    {"Windows Medie 文件(asf) (*.asf;*.wm;*.wma;*.wmv;*.wmd)", "*.asf;*.wm;*.wma;*.wmv;*.wmd"},
    {"Windows 图片文件(jpg) (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"Windows 视频文件(avi) (*.avi;*.wmv;*.ppCast;*.xldap)", "*.avi;*.wmv;*.ppCast;*.xldap"},
    {"Windows 音频文件(wav) (*.wav;*.snd;*.au;*.aif;*.aifc;*.aiff;*.wma;*.mp3)",
     "*.wav;*.snd;*.au;*.aif;*.aifc;*.aiff;*.wma;*.mp3"},
    {"媒体播放列表(*.asx;*.wax;*.m3u;*.wpl;*.wvx;*.wmx)", "*.asx;*.wax;*.m3u;*.wpl;*.wvx;*.wmx"},
    {"电影文件(mpeg) (*.mpeg;*.mpg;*.m1v;*.mp2;*.mpa;*.mp3;*.ifo;*.vob)",
     "*.mpeg;*.mpg;*.m1v;*.mp2;*.mpa;*.mp3;*.ifo;*.vob"},
};

// Formats the installed decoders also play (Ogg Vorbis and Opus, FLAC,
// WebM, WavPack, Monkey's Audio, Speex): in the union entry only.
const char* const kMoreAudioPatterns = "*.ogg;*.oga;*.ogv;*.opus;*.spx;*.flac;*.webm;*.wv;*.ape";

QString filterLine(const QString& text, const QString& patterns)
{
    const QString blanks = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString suffix = QLatin1Char('(') + patterns + QLatin1Char(')');
    if (text.endsWith(suffix))
        return text.left(text.size() - suffix.size()) + QLatin1Char('(') + blanks + QLatin1Char(')');
    return text + QStringLiteral(" (") + blanks + QLatin1Char(')');
}

} // namespace

QString mediaFileFilter()
{
    QStringList lines;
    QStringList all;
    for (const FilterEntry& e : kFilterEntries)
        all << QString::fromUtf8(e.patterns);
    all << QString::fromLatin1(kMoreAudioPatterns);
    lines << filterLine(QStringLiteral("媒体文件(所有类型)"), all.join(QLatin1Char(';')));
    for (const FilterEntry& e : kFilterEntries)
        lines << filterLine(QString::fromUtf8(e.text), QString::fromUtf8(e.patterns));
    lines << QStringLiteral("所有文件 (*)");
    return lines.join(QStringLiteral(";;"));
}

void MusicPlayer::setFolderOpenerForTesting(std::function<void(const QString&)> opener)
{
    folderOpener() = std::move(opener);
}

void MusicPlayer::setRandomRowForTesting(std::function<int(int)> pick)
{
    randomRow() = std::move(pick);
}

MusicPlayer::MusicPlayer(host::WindowHost& host, std::unique_ptr<MediaDevice> device, QWidget* parent)
    : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("rzpnl2"));
    setAccessibleName(QStringLiteral("播放器"));
    mp1 = device ? std::move(device) : createMediaDevice();
    mp1->setParent(nullptr);
    auto& connection = storage::TDataModule_SJMK::instance()->ADOConnection_BenDi;
    ds_document.setConnection(&connection);
    ds_document.setCommandText(
        QStringLiteral("select ID, YINYUE, BOFANGKG from \"QMSX_xiaohua\" where ID=:@ID"));

    Timer1.setInterval(100);
    tmr_zhuxingtu.setInterval(200);
    tmr_zhuxingtu1.setInterval(215);
    connect(&Timer1, &QTimer::timeout, this, &MusicPlayer::Tick);
    connect(&tmr_zhuxingtu, &QTimer::timeout, this, [this] { DrawBars(17); });
    connect(&tmr_zhuxingtu1, &QTimer::timeout, this, [this] { DrawBars(20); });
    connect(mp1.get(), &MediaDevice::failed, this, &MusicPlayer::onDeviceFailed);
    // The controls follow the device: its own state and its end of media.
    connect(mp1.get(), &MediaDevice::stateChanged, this, &MusicPlayer::syncControls);
    connect(mp1.get(), &MediaDevice::ended, this, &MusicPlayer::onEnded);
    connect(mp1.get(), &MediaDevice::lengthChanged, this, &MusicPlayer::onLengthChanged);

    buildControls();
    syncControls();
}

MusicPlayer::~MusicPlayer()
{
    Timer1.stop();
    tmr_zhuxingtu.stop();
    tmr_zhuxingtu1.stop();
    disconnect(mp1.get(), nullptr, this, nullptr);
}

void MusicPlayer::buildControls()
{
    auto button = [this](const char* name, const QString& hint, const char* icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setIcon(mediaIcon(icon));
        b->setIconSize(QSize(18, 18));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };

    RzPanel1 = new QLabel(QStringLiteral("曲目:"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setMouseTracking(true);
    RzPanel1->installEventFilter(this);
    RzPanel1->setMinimumWidth(10);
    RzPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    Label1 = new QLabel(kZero, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("曲目长度总时间"));
    Label2 = new QLabel(kZero, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(QStringLiteral("曲目当前时间"));

    rztrckbr1 = new QSlider(Qt::Horizontal, this);
    rztrckbr1->setObjectName(QStringLiteral("rztrckbr1"));
    rztrckbr1->setToolTip(QStringLiteral("播放进度"));
    rztrckbr1->setAccessibleName(QStringLiteral("播放进度"));
    rztrckbr1->setRange(0, 0);
    connect(rztrckbr1, &QSlider::sliderPressed, this, &MusicPlayer::SeekPressed);
    connect(rztrckbr1, &QSlider::sliderReleased, this, &MusicPlayer::SeekReleased);
    connect(rztrckbr1, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks on the groove move the bar without a drag.
        if (action != QAbstractSlider::SliderMove && !rztrckbr1->isSliderDown())
            QTimer::singleShot(0, this, [this] {
                SeekPressed();
                SeekReleased();
            });
    });

    rztrckbr_YL = new QSlider(Qt::Horizontal, this);
    rztrckbr_YL->setObjectName(QStringLiteral("rztrckbr_YL"));
    rztrckbr_YL->setToolTip(QStringLiteral("音量控制"));
    rztrckbr_YL->setAccessibleName(QStringLiteral("音量控制"));
    rztrckbr_YL->setRange(0, 1000);
    rztrckbr_YL->setPageStep(100);
    rztrckbr_YL->setSingleStep(50);
    rztrckbr_YL->setValue(1000);
    rztrckbr_YL->setFixedWidth(44);
    connect(rztrckbr_YL, &QSlider::valueChanged, this, [this](int value) { mp1->setVolume(value); });

    btn1 = button("btn1", QStringLiteral("播放音乐"), "play");
    cxButton2 = button("cxButton2", QStringLiteral("暂停播放"), "pause");
    btn2 = button("btn2", QStringLiteral("停止播放"), "stop");
    btn_shYg = button("btn_shYg", QStringLiteral("快退"), "back");
    btn_next = button("btn_next", QStringLiteral("快进"), "forward");
    btn3 = button("btn3", QStringLiteral("打开新音乐"), "open");
    Image3 = button("Image3", QStringLiteral("点击设置静音"), "volume");
    img4 = button("img4", QStringLiteral("点击取消静音"), "muted");
    img4->hide();
    RzToolButton_BoFangList = button("RzToolButton_BoFangList", QStringLiteral("打开或关闭音乐列表"), "playlist");
    RzToolbarButton_PeiYue = button("RzToolbarButton_PeiYue", QStringLiteral("文档配乐"), "type-auto");
    connect(RzToolbarButton_PeiYue, &QToolButton::clicked, this, &MusicPlayer::DocumentMusic);

    connect(btn1, &QToolButton::clicked, this, &MusicPlayer::Play);
    connect(cxButton2, &QToolButton::clicked, this, &MusicPlayer::Pause);
    connect(btn2, &QToolButton::clicked, this, &MusicPlayer::Stop);
    connect(btn_shYg, &QToolButton::clicked, this, &MusicPlayer::JumpBack);
    connect(btn_next, &QToolButton::clicked, this, &MusicPlayer::JumpForward);
    connect(btn3, &QToolButton::clicked, this, &MusicPlayer::OpenMediaFile);
    connect(Image3, &QToolButton::clicked, this, &MusicPlayer::Mute);
    connect(img4, &QToolButton::clicked, this, &MusicPlayer::Unmute);
    connect(RzToolButton_BoFangList, &QToolButton::clicked, this, &MusicPlayer::TogglePlaylist);

    // Play types and orders: each item carries its stored value and image index.
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QString& value, int index,
                       const char* icon) {
        auto* a = new QAction(mediaIcon(icon), caption, menu);
        a->setObjectName(QString::fromLatin1(name));
        a->setProperty(kImageIndex, index);
        a->setProperty(kStoredValue, value);
        menu->addAction(a);
        return a;
    };
    PopupMenu_BofangType = new QMenu(this);
    PopupMenu_BofangType->setObjectName(QStringLiteral("PopupMenu_BofangType"));
    N_ZiDongPlay = item(PopupMenu_BofangType, "N_ZiDongPlay", QStringLiteral("自动配乐播放"), play::ZiDongPlay, 9,
                        "type-auto");
    N_ListPlay = item(PopupMenu_BofangType, "N_ListPlay", QStringLiteral("自动列表播放"), play::ListPlay, 8, "type-list");
    N_ShouDongPlay = item(PopupMenu_BofangType, "N_ShouDongPlay", QStringLiteral("手动播放"), play::ShouDongPlay, 10,
                          "type-manual");
    PopupMenu_BoFangMoShi = new QMenu(this);
    PopupMenu_BoFangMoShi->setObjectName(QStringLiteral("PopupMenu_BoFangMoShi"));
    N_danquxunhuan = item(PopupMenu_BoFangMoShi, "N_danquxunhuan", QStringLiteral("单曲循环"), play::danquxunhuan, 1,
                          "order-single");
    N_shunxubofang = item(PopupMenu_BoFangMoShi, "N_shunxubofang", QStringLiteral("顺序播放"), play::shunxubofang, 2,
                          "order-sequence");
    N_xunhuanbofang = item(PopupMenu_BoFangMoShi, "N_xunhuanbofang", QStringLiteral("循环播放"), play::xunhuanbofang, 3,
                           "order-loop");
    N_suijibofang = item(PopupMenu_BoFangMoShi, "N_suijibofang", QStringLiteral("随机播放"), play::suijibofang, 4,
                         "order-random");
    for (QAction* a : PopupMenu_BofangType->actions())
        connect(a, &QAction::triggered, this, [this, a] { SelectPlayKind(a->property(kStoredValue).toString()); });
    for (QAction* a : PopupMenu_BoFangMoShi->actions())
        connect(a, &QAction::triggered, this, [this, a] { SelectPlayOrder(a->property(kStoredValue).toString()); });

    RzToolButton_bofangType = button("RzToolButton_bofangType", QStringLiteral("播放类型"), "type-manual");
    RzToolButton_bofangType->setMenu(PopupMenu_BofangType);
    RzToolButton_bofangType->setPopupMode(QToolButton::InstantPopup);
    RzToolButton_bofangType->setProperty(kImageIndex, 10);
    RzToolButton_BoFangMoShi = button("RzToolButton_BoFangMoShi", QStringLiteral("单曲循环"), "order-single");
    RzToolButton_BoFangMoShi->setMenu(PopupMenu_BoFangMoShi);
    RzToolButton_BoFangMoShi->setPopupMode(QToolButton::InstantPopup);
    RzToolButton_BoFangMoShi->setProperty(kImageIndex, 1);

    img5 = new QLabel(this);
    img5->setObjectName(QStringLiteral("img5"));
    img5->setFixedSize(187, 16);
    m_skinStop = m_host.skinStop();
    QPixmap empty(187, 16);
    empty.fill(colorFromWin(ShadeColor(m_skinStop, -10)));
    img5->setPixmap(empty);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    layout->addWidget(RzPanel1);
    auto* times = new QHBoxLayout;
    times->addWidget(Label2);
    times->addWidget(rztrckbr1, 1);
    times->addWidget(Label1);
    layout->addLayout(times);
    for (QToolButton* b : {Image3, img4}) {
        b->setIconSize(QSize(14, 14));
        b->setFixedSize(20, 18);
    }
    auto* bars = new QHBoxLayout; // RzPanel3
    bars->setSpacing(2);
    bars->addWidget(img5);
    bars->addStretch(1);
    bars->addWidget(Image3);
    bars->addWidget(img4);
    bars->addWidget(rztrckbr_YL);
    layout->addLayout(bars);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    for (QWidget* w : {static_cast<QWidget*>(btn1), static_cast<QWidget*>(cxButton2), static_cast<QWidget*>(btn2),
                       static_cast<QWidget*>(btn_shYg), static_cast<QWidget*>(btn_next), static_cast<QWidget*>(btn3),
                       static_cast<QWidget*>(RzToolButton_bofangType), static_cast<QWidget*>(RzToolButton_BoFangMoShi),
                       static_cast<QWidget*>(RzToolButton_BoFangList), static_cast<QWidget*>(RzToolbarButton_PeiYue)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setMinimumSize(268, 114);
    applyAccessibleNames(this);
}

bool MusicPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // A cut-off track name can be read in full in the hint.
    if (watched == RzPanel1 && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter))
        RzPanel1->setToolTip(RzPanel1->text());
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// States and settings

bool MusicPlayer::isPlaying() const
{
    return !cxButton2->isHidden();
}

MusicPlayer::PlayerState MusicPlayer::playerState() const
{
    switch (mp1->state()) {
    case MediaDevice::State::Closed:
        return PlayerState::NoFile;
    case MediaDevice::State::Playing:
        return PlayerState::Playing;
    case MediaDevice::State::Paused:
        return m_pausedByLock ? PlayerState::HeldByLock : PlayerState::Paused;
    case MediaDevice::State::Stopped:
        break;
    }
    return mp1->atEnd() ? PlayerState::Ended : PlayerState::Stopped;
}

void MusicPlayer::syncControls()
{
    const PlayerState state = playerState();
    if (state != PlayerState::HeldByLock)
        m_pausedByLock = false; // anything else than the lock's pause ends its hold
    // The pause button shows exactly while the device plays (or the lock
    // holds it paused, to be resumed by the unlock).
    if (state == PlayerState::Playing || state == PlayerState::HeldByLock)
        playingState();
    else
        idleState();
}

void MusicPlayer::idleState()
{
    const bool hadFocus = cxButton2->hasFocus();
    btn1->show();
    cxButton2->hide();
    btn2->setEnabled(true);
    tmr_zhuxingtu.stop();
    tmr_zhuxingtu1.stop();
    if (hadFocus)
        btn1->setFocus();
}

void MusicPlayer::playingState()
{
    const bool hadFocus = btn1->hasFocus();
    btn1->hide();
    cxButton2->show();
    btn2->setEnabled(true);
    if (!tmr_zhuxingtu.isActive())
        tmr_zhuxingtu.start();
    if (!tmr_zhuxingtu1.isActive())
        tmr_zhuxingtu1.start();
    if (hadFocus)
        cxButton2->setFocus();
}

void MusicPlayer::ReloadSettings()
{
    m_settings = storage::SettingsRow::read(storage::TDataModule_SJMK::instance()->ADOConnection_BenDi);
    m_settingsRead = true;
}

QString MusicPlayer::backgroundMusic()
{
    if (!m_settingsRead)
        ReloadSettings();
    return m_settings.backgroundMusic;
}

void MusicPlayer::storeSetting(QString storage::SettingsRow::*field, const QString& value)
{
    try {
        auto& connection = storage::TDataModule_SJMK::instance()->ADOConnection_BenDi;
        storage::SettingsRow row = storage::SettingsRow::read(connection);
        row.*field = value;
        row.write(connection);
        m_settings = row;
        m_settingsRead = true;
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }
}

void MusicPlayer::setTypeButton(const QString& value)
{
    for (QAction* a : PopupMenu_BofangType->actions()) {
        if (a->property(kStoredValue).toString() == value) {
            RzToolButton_bofangType->setProperty(kImageIndex, a->property(kImageIndex));
            RzToolButton_bofangType->setIcon(a->icon());
            RzToolButton_bofangType->setToolTip(a->text());
            RzToolButton_bofangType->setAccessibleName(a->text());
        }
    }
}

void MusicPlayer::setOrderButton(const QString& value)
{
    for (QAction* a : PopupMenu_BoFangMoShi->actions()) {
        if (a->property(kStoredValue).toString() == value) {
            RzToolButton_BoFangMoShi->setProperty(kImageIndex, a->property(kImageIndex));
            RzToolButton_BoFangMoShi->setIcon(a->icon());
            RzToolButton_BoFangMoShi->setToolTip(a->text());
            RzToolButton_BoFangMoShi->setAccessibleName(a->text());
        }
    }
}

void MusicPlayer::RestoreSettings()
{
    try {
        ReloadSettings();
        if (blank(m_settings.playType))
            storeSetting(&storage::SettingsRow::playType, play::ShouDongPlay);
        if (blank(m_settings.playOrder))
            storeSetting(&storage::SettingsRow::playOrder, play::danquxunhuan);
        PlayKind = m_settings.playType;
        PlayOrder = m_settings.playOrder;
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("读取播放设置出现错误！"), e.message());
    }
    if (PlayKind.isEmpty())
        PlayKind = play::ShouDongPlay;
    if (PlayOrder.isEmpty())
        PlayOrder = play::danquxunhuan;
    setTypeButton(PlayKind);
    setOrderButton(PlayOrder);
    RzToolButton_BoFangMoShi->setEnabled(true);
    Muted = false;
}

void MusicPlayer::SelectPlayKind(const QString& value)
{
    QAction* item = nullptr;
    for (QAction* a : PopupMenu_BofangType->actions())
        if (a->property(kStoredValue).toString() == value)
            item = a;
    if (!item || item->property(kImageIndex) == RzToolButton_bofangType->property(kImageIndex))
        return;
    setTypeButton(value);
    storeSetting(&storage::SettingsRow::playType, value);
    PlayKind = value;
    if (value == play::ZiDongPlay) {
        Timer1.start();
        SelectPlayOrder(play::danquxunhuan);
        RzToolButton_BoFangMoShi->setEnabled(false);
    } else if (value == play::ListPlay) {
        Timer1.start();
        RzToolButton_BoFangMoShi->setEnabled(true);
        if (m_playlist && m_playlist->dataSet().isActive() && !m_playlist->dataSet().isEmpty() && !isPlaying())
            if (m_playlist->PlayCurrentRow() == TForm_YinYueList::PlayResult::Failed)
                PlaybackFailed();
    } else {
        Timer1.stop();
        RzToolButton_BoFangMoShi->setEnabled(true);
    }
}

void MusicPlayer::SelectPlayOrder(const QString& value)
{
    QAction* item = nullptr;
    for (QAction* a : PopupMenu_BoFangMoShi->actions())
        if (a->property(kStoredValue).toString() == value)
            item = a;
    if (!item || item->property(kImageIndex) == RzToolButton_BoFangMoShi->property(kImageIndex))
        return;
    setOrderButton(value);
    storeSetting(&storage::SettingsRow::playOrder, value);
    PlayOrder = value;
}

// ---------------------------------------------------------------------------
// Controls

void MusicPlayer::Play()
{
    m_endPending = false;
    if (!mp1->isOpen()) {
        syncControls();
        Label1->setText(kZero);
        return;
    }
    try {
        rztrckbr1->setMaximum(toSlider(mp1->length()));
        mp1->play();
        if (!Timer1.isActive())
            Timer1.start();
    } catch (const Error&) {
        // The file could not be started again (gone meanwhile).
        Label1->setText(kZero);
    }
    syncControls();
}

void MusicPlayer::Stop()
{
    m_endPending = false;
    m_pausedByLock = false;
    if (mp1->isOpen()) {
        mp1->stop();
        mp1->seek(0);
    }
    rztrckbr1->setValue(0);
    Timer1.stop();
    syncControls();
    Label1->setText(kZero);
}

void MusicPlayer::Pause()
{
    // A pause pressed as the track ends also keeps what comes at the end
    // from starting: the player stays where it is.
    m_endPending = false;
    m_pausedByLock = false;
    if (mp1->state() == MediaDevice::State::Playing)
        mp1->pauseToggle();
    syncControls();
}

void MusicPlayer::JumpForward()
{
    if (!mp1->isOpen()) {
        Stop();
        return;
    }
    const qint64 length = mp1->length();
    mp1->seek(mp1->position() + qint64(length * 0.1));
    Play();
}

void MusicPlayer::JumpBack()
{
    if (!mp1->isOpen()) {
        Stop();
        return;
    }
    const qint64 length = mp1->length();
    mp1->seek(mp1->position() - qint64(length * 0.1));
    Play();
}

void MusicPlayer::SeekPressed()
{
    Timer1.stop();
}

void MusicPlayer::SeekReleased()
{
    if (!mp1->isOpen())
        return; // nothing to seek in
    m_endPending = false;
    mp1->seek(rztrckbr1->value());
    Play();
}

void MusicPlayer::Mute()
{
    mp1->setVolume(0);
    Image3->hide();
    img4->show();
    img4->setFocus();
    rztrckbr_YL->setEnabled(false);
    Muted = true;
}

void MusicPlayer::Unmute()
{
    mp1->setVolume(rztrckbr_YL->value());
    Image3->show();
    img4->hide();
    Image3->setFocus();
    rztrckbr_YL->setEnabled(true);
    Muted = false;
}

void MusicPlayer::pictureCheck()
{
    const QSize size = mp1->naturalSize();
    if (size.width() > 0 && size.height() > 0) {
        VideoWidth = size.width();
        VideoHeight = size.height();
    }
}

bool MusicPlayer::LoadAndPlay(const QString& path, const QString& name, QString* error)
{
    RzPanel1->setText(kLoading);
    if (!Timer1.isActive())
        Timer1.start();
    SavedVolume = mp1->volume();
    try {
        mp1->close();
        mp1->open(path);
        mp1->setVolume(SavedVolume);
    } catch (const Error& e) {
        if (error)
            *error = e.message();
        Stop();
        // Nothing is loaded now: the caption names no file.
        RzPanel1->setText(kNoTrack);
        return false;
    }
    rztrckbr1->setMaximum(toSlider(mp1->length()));
    pictureCheck();
    Play();
    RzPanel1->setText(kTrack + name);
    return true;
}

void MusicPlayer::OpenMediaFile()
{
    QDir().mkpath(MusicFolder());
    const QString path =
        FileDialogs::getOpenFileName(this, QStringLiteral("请选择音乐"), MusicFolder(), mediaFileFilter());
    if (path.isEmpty()) {
        Timer1.stop();
        return;
    }
    QString error;
    if (!LoadAndPlay(path, QFileInfo(path).fileName(), &error))
        ShowMessBox(MB_ICONWARNING,
                    path + QLatin1Char('\r') + QStringLiteral("这个文件无法播放:") + QLatin1Char('\r') + error,
                    kCaption, MB_OK);
}

void MusicPlayer::OpenMusicFolder()
{
    const QString folder = MusicFolder();
    if (!QFileInfo(folder).isDir()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("没有文件！"), kCaption, MB_OK);
        return;
    }
    if (folderOpener())
        folderOpener()(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MusicPlayer::DocumentMusicFromList()
{
    const int selected = int(m_host.documents().selectedDocuments().size());
    if (selected == 0)
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("还没有选中文档列表项目！"), kCaption, MB_OK);
    else if (selected > 1)
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("只能选中一条记录进行配乐！"), kCaption, MB_OK);
    else
        DocumentMusic();
}

void MusicPlayer::DocumentMusic()
{
    host::DocumentsController& documents = m_host.documents();
    const int document = documents.currentDocument();
    if (document < 0) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("还没有选中文档列表项目！"), kCaption, MB_OK);
        return;
    }
    if (documents.isEditing() &&
        !documents.resolvePendingEdit(QStringLiteral("你修改了设置，但还没有保存，要保存吗？")))
        return;
    Q_EMIT documentMusicOpening();
    {
        // The document events rest while the page is open.
        auto suppression = m_host.suppressEvents();
        DocumentMusicPage page(m_host, *this, m_playlist, document);
        if (m_documentMusicOpener)
            m_documentMusicOpener(&page);
    }
    QString music;
    bool force = false;
    ignoreErrors("a document's music that cannot be read: none is forced",
                 [&] { readDocument(document, music, force); });
    ForceDocMusic = force;
    if (!ForceDocMusic && PlayKind != play::ZiDongPlay)
        return;

    RzPanel1->setText(kLoading);
    if (!Timer1.isActive())
        Timer1.start();
    SavedVolume = rztrckbr_YL->value();
    auto load = [this](const QString& name) {
        mp1->close();
        RzPanel1->setText(kTrack + name);
        const QString path = musicFilePath(name);
        if (path.isEmpty())
            throw Error(QStringLiteral("找不到文件。"));
        mp1->open(path);
        mp1->setVolume(SavedVolume);
        rztrckbr1->setMaximum(toSlider(mp1->length()));
        pictureCheck();
        Play();
    };
    try {
        load(music);
    } catch (const Error&) {
        try {
            SavedVolume = mp1->volume();
            load(backgroundMusic());
        } catch (const Error&) {
            RzPanel1->setText(kNone);
            Timer1.stop();
            syncControls();
        }
    }
}

void MusicPlayer::TogglePlaylist()
{
    if (!m_playlist)
        return;
    m_playlist->setVisible(m_playlist->isHidden());
}

void MusicPlayer::ApplySkin(WinColor start, WinColor stop)
{
    m_skinStop = stop;
    const auto css = [](WinColor c) { return colorFromWin(c).name(); };
    rztrckbr_YL->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border: 1px solid %3;"
                       " border-radius: 2px; }"
                       "QSlider::handle:horizontal { width: 8px; margin: -5px 0; background: %2;"
                       " border: 1px solid %3; border-radius: 3px; }"
                       "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:focus {"
                       " background: %3; }"
                       "QSlider::groove:horizontal:disabled { background: palette(mid); }")
            .arg(css(start), css(ShadeColor(start, -20)), css(ShadeColor(stop, -20))));
    DrawBars(17);
}

void MusicPlayer::DrawBars(int count)
{
    const int w = img5->width();
    const int h = img5->height();
    QPixmap canvas(w, h);
    canvas.fill(colorFromWin(ShadeColor(m_skinStop, -10)));
    QPainter painter(&canvas);
    const int b = w / count - 1;
    auto* random = QRandomGenerator::global();
    for (int i = 1; i <= count; ++i) {
        const int r = int(random->bounded(h));
        painter.fillRect(QRect(QPoint((b + 1) * (i - 1), h - r), QPoint((b + 1) * (i - 1) + b, h)), Qt::white);
    }
    painter.end();
    img5->setPixmap(canvas);
    update();
}

// ---------------------------------------------------------------------------
// The tick: time texts, the position bar and what comes at the end of a track.

void MusicPlayer::Tick()
{
    if (m_busy)
        return; // a nested event loop (opening a file, a message) runs inside a tick
    {
        Busy busy(m_busy);
        Label1->setText(TimeText(mp1->length()));
        Label2->setText(TimeText(mp1->position()));
        rztrckbr1->setValue(toSlider(mp1->position()));
    }
    // What comes at the end of a track, if its turn came while the player was busy.
    if (m_endPending)
        runEndRules();
}

void MusicPlayer::onEnded()
{
    // The controls already show the stop (the device reported it); what
    // comes next is decided outside the back end's own report.
    m_endPending = true;
    QTimer::singleShot(0, this, guardedSlot([this] { runEndRules(); }));
}

void MusicPlayer::runEndRules()
{
    if (!m_endPending || m_busy)
        return; // done, or the tick takes it up later
    m_endPending = false;
    // Only a track that ended by itself, and only while the tick runs (a
    // track started with Play, or the automatic and list play types).
    if (!mp1->atEnd() || !Timer1.isActive())
        return;
    Busy busy(m_busy);
    Label2->setText(TimeText(mp1->position()));
    rztrckbr1->setMaximum(toSlider(mp1->length()));
    rztrckbr1->setValue(toSlider(mp1->position()));
    if (PlayOrder == play::danquxunhuan)
        Play();
    else if (PlayKind == play::ListPlay &&
             (PlayOrder == play::shunxubofang || PlayOrder == play::xunhuanbofang ||
              PlayOrder == play::suijibofang))
        advanceList();
}

void MusicPlayer::onLengthChanged(qint64 length)
{
    rztrckbr1->setMaximum(toSlider(length));
    Label1->setText(TimeText(length));
    // The list keeps the length the back end has learned.
    const QString name = QFileInfo(mp1->fileName()).fileName();
    if (m_playlist && !name.isEmpty() && musicFilePath(name) == mp1->fileName())
        m_playlist->updateLength(name, length);
}

void MusicPlayer::advanceList()
{
    if (!m_playlist)
        return;
    storage::DataSet& list = m_playlist->dataSet();
    if (!list.isActive() || list.isEmpty())
        return;
    // Each row is tried at most once in a row of failures, so a list of files
    // that cannot be played never loops.
    const int limit = list.recordCount();
    for (int attempt = 0; attempt < limit; ++attempt) {
        if (PlayOrder == play::shunxubofang) {
            list.next();
            if (list.eof()) {
                // The list stops after its last row.
                if (mp1->atEnd())
                    Stop();
                return;
            }
        } else if (PlayOrder == play::xunhuanbofang) {
            list.next();
            if (list.eof())
                list.first();
        } else {
            const int count = list.recordCount();
            const int row = randomRow() ? randomRow()(count)
                                        : int(QRandomGenerator(quint32(QDateTime::currentMSecsSinceEpoch())).bounded(count));
            list.setRecNo(qBound(0, row, count - 1) + 1);
        }
        switch (m_playlist->PlayCurrentRow()) {
        case TForm_YinYueList::PlayResult::Played:
            rztrckbr1->setMaximum(toSlider(mp1->length()));
            return;
        case TForm_YinYueList::PlayResult::Missing:
            // Announced in the caption; playback stops there.
            Stop();
            return;
        case TForm_YinYueList::PlayResult::Failed:
            break; // the message was shown: on to the next entry
        }
    }
    Stop();
}

void MusicPlayer::PlaybackFailed()
{
    if (PlayKind == play::ListPlay &&
        (PlayOrder == play::shunxubofang || PlayOrder == play::xunhuanbofang || PlayOrder == play::suijibofang)) {
        Busy busy(m_busy);
        advanceList();
    }
}

void MusicPlayer::onDeviceFailed(const QString& message)
{
    if (m_handlingFailure)
        return;
    m_handlingFailure = true;
    const QString name = QFileInfo(mp1->fileName()).fileName();
    {
        Busy busy(m_busy);
        Stop();
        mp1->close();
        ShowMessBox(MB_ICONWARNING,
                    name + QLatin1Char('\r') + QStringLiteral("这个文件无法播放:") + QLatin1Char('\r') + message,
                    kCaption, MB_OK);
    }
    PlaybackFailed();
    m_handlingFailure = false;
}

// ---------------------------------------------------------------------------
// The document's and the collection's music

void MusicPlayer::readDocument(int documentId, QString& music, bool& force)
{
    music.clear();
    force = false;
    if (documentId < 0)
        return;
    ds_document.close();
    ds_document.setParam(QStringLiteral("ID"), documentId);
    ds_document.open();
    if (!ds_document.isEmpty()) {
        music = ds_document.field(QStringLiteral("YINYUE")).asString();
        force = !ds_document.field(QStringLiteral("BOFANGKG")).isNull() &&
                ds_document.field(QStringLiteral("BOFANGKG")).asInteger() == 1;
    }
    ds_document.close();
}

bool MusicPlayer::openAndPlay(const QString& path, const QString& caption)
{
    RzPanel1->setText(kLoading);
    mp1->close();
    RzPanel1->setText(caption);
    mp1->open(path);
    mp1->setVolume(SavedVolume);
    rztrckbr1->setMaximum(toSlider(mp1->length()));
    pictureCheck();
    Play();
    return true;
}

void MusicPlayer::DocumentChanged(int documentId)
{
    QString music;
    bool force = false;
    ignoreErrors("a document's music that cannot be read: none is forced",
                 [&] { readDocument(documentId, music, force); });
    ForceDocMusic = force;
    SavedVolume = Muted ? 0 : rztrckbr_YL->value();
    if (!ForceDocMusic && PlayKind != play::ZiDongPlay)
        return;

    QString background;
    ignoreErrors("background music that cannot be read: none plays",
                 [&] { background = backgroundMusic(); });
    try {
        Timer1.start();
        QString chosen;
        QString name;
        if (!blank(music) && musicFileExists(music)) {
            chosen = musicFilePath(music);
            name = music;
        } else if (!blank(background) && musicFileExists(background)) {
            chosen = musicFilePath(background);
            name = background;
        }
        if (chosen.isEmpty()) {
            RzPanel1->setText(kNone);
            Timer1.stop();
            Stop();
            return;
        }
        if (chosen != mp1->fileName())
            openAndPlay(chosen, kTrack + name);
    } catch (const Error&) {
        try {
            openAndPlay(musicFilePath(background), kTrack + background);
        } catch (const Error&) {
            RzPanel1->setText(kNone);
            Timer1.stop();
            Stop();
        }
        if (!blank(background) && !musicFileExists(background))
            RzPanel1->setText(kMissing + background);
    }
}

void MusicPlayer::FirstShow()
{
    rztrckbr_YL->setValue(1000);
    RzPanel1->setText(kLoading);
    SavedVolume = mp1->isOpen() ? mp1->volume() : rztrckbr_YL->value();
    mp1->close();

    QString music;
    bool force = false;
    ignoreErrors("a document's music that cannot be read: none is forced", [&] {
        if (m_host.documents().currentDocument() >= 0)
            readDocument(m_host.documents().currentDocument(), music, force);
    });
    ForceDocMusic = force;
    QString background;
    ignoreErrors("background music that cannot be read: none plays",
                 [&] { background = backgroundMusic(); });
    storage::DataSet* list = m_playlist ? &m_playlist->dataSet() : nullptr;
    const bool listHasRows = list && list->isActive() && !list->isEmpty();
    auto firstListName = [&]() -> QString {
        list->first();
        return list->field(QStringLiteral("FILENAME")).asString();
    };
    const bool manual = !ForceDocMusic && PlayKind != play::ZiDongPlay && PlayKind != play::ListPlay;

    auto noFile = [this] {
        Timer1.stop();
        tmr_zhuxingtu.stop();
        tmr_zhuxingtu1.stop();
        RzPanel1->setText(kNotLoaded);
        syncControls();
    };
    auto start = [this](const QString& path, const QString& name) {
        RzPanel1->setText(kTrack + name);
        mp1->open(path);
        mp1->setVolume(SavedVolume);
        Timer1.start();
        rztrckbr1->setMaximum(toSlider(mp1->length()));
        pictureCheck();
        Play();
    };

    try {
        QString path;
        QString name;
        if (ForceDocMusic || PlayKind == play::ZiDongPlay) {
            if (!blank(music) && musicFileExists(music)) {
                path = musicFilePath(music);
                name = music;
            } else if (!blank(background) && musicFileExists(background)) {
                path = musicFilePath(background);
                name = background;
            }
        } else if (PlayKind == play::ListPlay && listHasRows) {
            name = firstListName();
            path = musicFilePath(name);
            if (path.isEmpty())
                throw Error(QStringLiteral("找不到文件。"));
        }
        if (path.isEmpty())
            noFile();
        else
            start(path, name);
    } catch (const Error&) {
        try {
            RzPanel1->setText(kLoading);
            if (manual)
                throw Error(QStringLiteral("手动播放"));
            if (!ForceDocMusic && PlayKind == play::ListPlay && listHasRows) {
                const QString name = firstListName();
                start(musicFilePath(name), name);
            } else {
                start(musicFilePath(background), background);
            }
        } catch (const Error&) {
            noFile();
            const QString lastResort = ProgramPath(QStringLiteral("心安神宁.wma"));
            try {
                if (manual || !QFileInfo(lastResort).isFile())
                    throw Error(QStringLiteral("找不到文件。"));
                RzPanel1->setText(kLoading);
                mp1->open(lastResort);
                Timer1.start();
                rztrckbr1->setMaximum(toSlider(mp1->length()));
                Play();
                RzPanel1->setText(kTrack + QStringLiteral("心安神宁.wma"));
            } catch (const Error&) {
                noFile();
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Lock and close

void MusicPlayer::LockPause()
{
    if (mp1->state() != MediaDevice::State::Playing)
        return;
    // Held: the pause button stays for the unlock to resume.
    m_pausedByLock = true;
    mp1->pauseToggle();
    syncControls();
}

void MusicPlayer::UnlockResume()
{
    if (playerState() != PlayerState::HeldByLock) {
        m_pausedByLock = false;
        return;
    }
    m_pausedByLock = false;
    Play();
}

void MusicPlayer::Shutdown()
{
    Timer1.stop();
    tmr_zhuxingtu.stop();
    tmr_zhuxingtu1.stop();
    mp1->close();
}

} // namespace rudu::media
