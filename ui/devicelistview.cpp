// SPDX-License-Identifier: MIT
#include "devicelistview.h"

#include <QPainter>

DeviceListView::DeviceListView(QWidget* parent) : QListView(parent) {}

void DeviceListView::setPlaceholderText(const QString& text) {
    if (text == placeholderText_) {
        return;
    }
    placeholderText_ = text;
    // paintEvent draws the text over the viewport, so the viewport must repaint for a new text to
    // show.
    viewport()->update();
}

void DeviceListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    drawPlaceholder(this, placeholderText_);
}

void drawPlaceholder(QAbstractItemView* view, const QString& text) {
    // A view with no model counts as empty; rows are counted under the view's root index, not
    // under the model's top level.
    if (text.isEmpty() || (view->model() != nullptr && view->model()->rowCount(view->rootIndex()) > 0)) {
        return;
    }
    QPainter painter(view->viewport());
    painter.setPen(view->palette().color(QPalette::PlaceholderText));
    // Keeps the wrapped text two average character widths in from each edge.
    const int margin = view->fontMetrics().averageCharWidth() * 2;
    painter.drawText(
        view->viewport()->rect().adjusted(margin, margin, -margin, -margin), Qt::AlignCenter | Qt::TextWordWrap, text);
}
