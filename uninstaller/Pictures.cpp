/*
 * Draws the uninstaller's SVG pictures from its compiled-in resource into transparent pixmaps
 * sized for the screen's pixel ratio, and gathers several sizes into one icon.
 */
#include "uninstaller/Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are registered by name from the global namespace.
static void initUninstallerResources()
{
    Q_INIT_RESOURCE(uninstaller);
}

namespace rudu::uninstaller {

QPixmap picture(const QString& name, int size)
{
    // The static initialiser registers the resource once, on the first call.
    static const bool registered = (initUninstallerResources(), true);
    Q_UNUSED(registered);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The size is in device pixels: 32 at ratio 2 gives a 64 by 64 pixmap, marked with that ratio
    // below so it shows at 32 logical pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/uninstaller/pictures/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon pictureIcon(const QString& name)
{
    QIcon icon;
    // Each size becomes its own pixmap in the icon, so Qt can pick the closest one.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(picture(name, size));
    return icon;
}

} // namespace rudu::uninstaller
