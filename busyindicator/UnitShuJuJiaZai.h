#pragma once

#include <QTimer>
#include <QWidget>

class QLocalServer;
class QLocalSocket;

namespace Ui {
class TFormShuJuJiaZaiQmsxKeeperDengDai2012;
}

namespace rudu::busy {

// The small top-most "正在处理数据..." window. The main program moves, shows and
// closes it through a local socket named like this class; it ends by itself
// when no main program runs any more.
class TFormShuJuJiaZaiQmsxKeeperDengDai2012 : public QWidget
{
    Q_OBJECT

public:
    explicit TFormShuJuJiaZaiQmsxKeeperDengDai2012(QWidget* parent = nullptr);
    ~TFormShuJuJiaZaiQmsxKeeperDengDai2012() override;

    // Starts listening; false when another indicator already listens.
    bool listen();

    Ui::TFormShuJuJiaZaiQmsxKeeperDengDai2012* ui;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void Timer1Timer();

private:
    void handleCommand(const QByteArray& line, QLocalSocket* socket);
    void drawAnimationFrame();

    QLocalServer* m_server = nullptr;
    QTimer m_animation;
    int m_frame = 0;
    qint64 m_mainProgramLooks = 0; // looks that found the main program running
};

// The busy indicator program.
int runBusyLamp(int argc, char** argv);

} // namespace rudu::busy
