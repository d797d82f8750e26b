// SPDX-License-Identifier: MIT
#include "searchanimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <numbers>

// The timer is the widget's child, so it goes when the widget does.
SearchAnimation::SearchAnimation(QWidget* parent) : QWidget(parent), ticker_(new QTimer(this)) {
    setFixedSize(ClipSize);
    ticker_->setInterval(FrameInterval);
    connect(ticker_, &QTimer::timeout, this, &SearchAnimation::nextFrame);
}

void SearchAnimation::play() {
    // A second play keeps the current frame instead of jumping back to the first.
    if (ticker_->isActive()) {
        return;
    }
    frame_ = FirstFrame;
    ticker_->start();
    update();
}

void SearchAnimation::stop() {
    ticker_->stop();
}

bool SearchAnimation::active() const {
    return ticker_->isActive();
}

void SearchAnimation::nextFrame() {
    // Frames run 1 to 29 and then wrap to 1; at 66 ms each, a loop takes about 1.9 s.
    frame_ = frame_ == LastFrame ? FirstFrame : frame_ + 1;
    update();
}

// The glass travels once round an ellipse over the folder per loop, so the
// last frame joins the first without a jump.
QPointF SearchAnimation::magnifierCentre() const {
    // Frame 1 gives turn 0 and centre (59, 24), and frame 8 gives about (44.8, 31). Frame 29 stops
    // one step short of a full turn, so the step back to frame 1 is like any other.
    const double turn = 2.0 * std::numbers::pi * (frame_ - FirstFrame) / (LastFrame - FirstFrame + 1);
    return {44.0 + 15.0 * std::cos(turn), 24.0 + 7.0 * std::sin(turn)};
}

void SearchAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip sits on the list, so it takes the list's background: white
    // on a light desktop, dark under a dark one, never a box of its own.
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    // The folder goes first, so the glass passes over it.
    drawFolder(painter);
    drawMagnifier(painter, magnifierCentre());
}

void SearchAnimation::drawFolder(QPainter& painter) const {
    const QColor edge(0xb0, 0x84, 0x1c);
    QLinearGradient back(0, 12, 0, 44);
    back.setColorAt(0, QColor(0xf6, 0xd3, 0x6b));
    back.setColorAt(1, QColor(0xe0, 0xa9, 0x2e));
    QPainterPath rear;
    // Half-pixel coordinates put the 1-pixel edges on pixel centres, so they stay sharp with
    // antialiasing.
    rear.moveTo(14.5, 44.5);
    rear.lineTo(14.5, 13.5);
    rear.lineTo(28.5, 13.5);
    rear.lineTo(32.5, 17.5);
    rear.lineTo(62.5, 17.5);
    rear.lineTo(62.5, 44.5);
    rear.closeSubpath();
    painter.setPen(QPen(edge, 1));
    painter.setBrush(back);
    painter.drawPath(rear);

    // The paper goes between the rear and the flap. The flap covers it from y 25.5, while its top
    // (from y 9.5) rises above the folder's rear.
    drawPaper(painter);

    QLinearGradient front(0, 24, 0, 44);
    front.setColorAt(0, QColor(0xff, 0xe5, 0x8f));
    front.setColorAt(1, QColor(0xf2, 0xbe, 0x45));
    QPainterPath flap;
    flap.moveTo(14.5, 44.5);
    flap.lineTo(19.5, 25.5);
    flap.lineTo(67.5, 25.5);
    flap.lineTo(62.5, 44.5);
    flap.closeSubpath();
    painter.setBrush(front);
    painter.drawPath(flap);
}

void SearchAnimation::drawPaper(QPainter& painter) const {
    painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(22.5, 9.5, 34, 18));
    painter.setPen(QPen(QColor(0x7a, 0x9c, 0xd6), 1));
    for (int line = 0; line < 3; ++line) {
        const double y = 14.5 + 4 * line;
        // The lines sit at y 14.5, 18.5 and 22.5; the third stops at x 44, shorter than the
        // others.
        painter.drawLine(QPointF(26, y), QPointF(line == 2 ? 44 : 53, y));
    }
}

void SearchAnimation::drawMagnifier(QPainter& painter, QPointF centre) const {
    constexpr double radius = 8.5;
    // 0.72 of the radius along each axis is about 8.65 from the centre, so the handle starts at
    // the rim.
    const QPointF handleStart = centre + QPointF(radius * 0.72, radius * 0.72);
    const QPointF handleEnd = handleStart + QPointF(8.5, 8.5);
    // On a dark background the dark handle and rim would sink into it: a
    // light edge, the palette's own, keeps their outline.
    const bool darkBackground = palette().color(QPalette::Base).lightness() < 128;
    if (darkBackground) {
        // The light pens are 2 wider than the dark ones drawn over them (6.5 against 4.5, 4.2
        // against 2.2), which leaves about a pixel of edge on each side.
        painter.setPen(QPen(palette().color(QPalette::Light), 6.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(handleStart, handleEnd);
        painter.setPen(QPen(palette().color(QPalette::Light), 4.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setPen(QPen(QColor(0x4a, 0x35, 0x20), 4.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handleStart, handleEnd);

    // Centring the gradient up and to the left of the glass makes that side the brightest.
    QRadialGradient glass(centre - QPointF(3, 3), radius * 1.6);
    glass.setColorAt(0, QColor(255, 255, 255, 210));
    glass.setColorAt(1, QColor(0x9c, 0xc8, 0xf0, 150));
    painter.setPen(QPen(QColor(0x5a, 0x5e, 0x66), 2.2));
    painter.setBrush(glass);
    painter.drawEllipse(centre, radius, radius);

    painter.setPen(QPen(QColor(255, 255, 255, 230), 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The angles are in sixteenths of a degree: the arc starts at 100° and spans 70°, a highlight
    // on the glass's upper left.
    painter.drawArc(QRectF(centre.x() - 5.5, centre.y() - 5.5, 11, 11), 100 * 16, 70 * 16);
}
