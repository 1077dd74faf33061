#include "common/widgets/Sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

namespace rudu {

void playSoundAsync(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QApplication::beep();
        return;
    }
    // One effect per file, kept for the life of the program, so that a sound
    // started by a message box that has already closed plays to its end.
    static QHash<QString, QSoundEffect*> effects;
    QSoundEffect*& effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}

} // namespace rudu
