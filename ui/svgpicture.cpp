/*
 * Renders SVG resources into transparent pixmaps at the size they are shown, and builds icons out
 * of several such renderings.
 */
#include "svgpicture.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap svgPixmap(const QString& resource, QSize size, qreal devicePixelRatio) {
    // At a pixel ratio of 2, a 16 by 16 picture gets 32 by 32 pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon svgIcon(const QString& resource) {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64}) {
        icon.addPixmap(svgPixmap(resource, QSize(side, side)));
    }
    return icon;
}
