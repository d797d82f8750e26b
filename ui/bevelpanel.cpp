/*
 * A QWidget filled with the button colour of its palette, edged by an outer and an inner one-pixel
 * bevel. The paint event draws the outer bevel on the widget's own rectangle, then moves in one
 * pixel for each bevel it drew, so that the inner bevel sits just inside the outer one. A bevel of
 * None neither draws nor takes a pixel, which is what bevelWidth counts. drawBevel picks its light
 * and dark edges from the palette.
 */
#include "bevelpanel.h"

#include <QPainter>

BevelPanel::BevelPanel(Bevel outer, Bevel inner, QWidget* parent)
    : QWidget(parent), outer_(outer), inner_(inner) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

int BevelPanel::bevelWidth() const {
    // Raised with None gives 1; Raised with Lowered gives 2.
    return (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0);
}

void BevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect frame = rect();
    for (const Bevel bevel : {outer_, inner_}) {
        if (bevel == Bevel::None) {
            continue;
        }
        drawBevel(painter, frame, bevel);
        // The rectangle shrinks only after a drawn bevel, so an outer None leaves the inner bevel
        // on the widget's edge.
        frame.adjust(1, 1, -1, -1);
    }
}

// Light from the top left: a raised edge is light there and dark at the
// bottom right, a lowered one the other way round.
void BevelPanel::drawBevel(QPainter& painter, QRect frame, Bevel bevel) const {
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor topLeft = bevel == Bevel::Raised ? light : dark;
    const QColor bottomRight = bevel == Bevel::Raised ? dark : light;
    painter.setPen(topLeft);
    // QRect's right and bottom are the last pixel inside it, so these lines lie on the widget's
    // last column and row.
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
}
