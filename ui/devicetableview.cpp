// SPDX-License-Identifier: MIT
#include "devicetableview.h"

#include "devicelistview.h"

#include <QHeaderView>

DeviceTableView::DeviceTableView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    // Every row is one line: the view lays out thousands without asking each.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Unsorted until a header is clicked: the rows keep the list's order.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setSortIndicatorClearable(true);
    setSortingEnabled(true);
    header()->setStretchLastSection(true);
}

void DeviceTableView::setPlaceholderText(const QString& text) {
    if (text == placeholderText_) {
        return;
    }
    placeholderText_ = text;
    viewport()->update();
}

void DeviceTableView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    drawPlaceholder(this, placeholderText_);
}
