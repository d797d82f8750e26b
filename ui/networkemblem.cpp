// SPDX-License-Identifier: MIT
#include "networkemblem.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace {

// Paints the base icon and then the badge over its lower-right corner. Copies share one renderer
// through the shared pointer, so each withOtherNetworkEmblem call reads the SVG once, however
// often Qt clones the engine.
class EmblemIconEngine : public QIconEngine {
public:
    explicit EmblemIconEngine(QIcon base)
        : base_(std::move(base)), emblem_(std::make_shared<QSvgRenderer>(OtherNetworkEmblem)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        base_.paint(painter, rect, Qt::AlignCenter, mode, state);
        // Half the icon's side: big enough to read at 16 pixels, small enough
        // to leave the device's picture recognisable.
        const int side = std::max(8, std::min(rect.width(), rect.height()) / 2);
        // right() + 1 - side puts the badge flush with the right and bottom edges: in a 16-pixel
        // rect, side is 8 and the badge starts at x 8; a 10-pixel rect still gets 8, its floor.
        emblem_->render(painter, QRectF(rect.right() + 1 - side, rect.bottom() + 1 - side, side, side));
    }

    // Starts transparent so that whatever the base icon leaves uncovered stays see-through; going
    // through paint keeps pixmaps and direct painting alike.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // Reports the base icon's size, so the badge never changes a layout.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base_.actualSize(size, mode, state);
    }

    QIconEngine* clone() const override { return new EmblemIconEngine(*this); }

    QString key() const override { return QStringLiteral("LumivexOtherNetworkEmblem"); }

private:
    QIcon base_;
    std::shared_ptr<QSvgRenderer> emblem_;  // read once, shared by copies
};

}  // namespace

QIcon withOtherNetworkEmblem(const QIcon& base) {
    return QIcon(new EmblemIconEngine(base));
}
