// Pictures drawn as SVG resources, rendered at the sizes they are shown at.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

QPixmap svgPixmap(const QString& resource, QSize size, qreal devicePixelRatio = 1.0);

// An icon with the picture rendered at 16, 24, 32, 48 and 64 pixels.
QIcon svgIcon(const QString& resource);
