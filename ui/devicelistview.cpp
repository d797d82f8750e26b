// SPDX-License-Identifier: MIT
#include "devicelistview.h"

#include <QPainter>

DeviceListView::DeviceListView(QWidget* parent) : QListView(parent) {}

void DeviceListView::setPlaceholderText(const QString& text) {
    if (text == placeholderText_) {
        return;
    }
    placeholderText_ = text;
    viewport()->update();
}

void DeviceListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (placeholderText_.isEmpty() || (model() != nullptr && model()->rowCount(rootIndex()) > 0)) {
        return;
    }
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const int margin = fontMetrics().averageCharWidth() * 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     placeholderText_);
}
