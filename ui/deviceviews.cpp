// SPDX-License-Identifier: MIT
#include "deviceviews.h"

#include "devicedelegate.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "devicelistview.h"
#include "devicetableview.h"
#include "firstcolumnmodel.h"
#include "rowannouncement.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace {

// The grid cell laid out at 96 dpi for the default font, room for an icon and
// three lines of caption under it; a larger font gets larger cells.
constexpr QSize DeviceGrid{92, 84};

// A view's index as the list model's, through the proxies between.
QModelIndex toDevice(QModelIndex index) {
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) {
        index = proxy->mapToSource(index);
    }
    return index;
}

// The list model's index as the model shown has it; invalid when it hides the row.
QModelIndex toShown(const QAbstractItemModel* shown, const QModelIndex& device) {
    if (!device.isValid() || device.model() == shown) {
        return device;
    }
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(shown);
    return proxy == nullptr ? QModelIndex() : proxy->mapFromSource(toShown(proxy->sourceModel(), device));
}

}  // namespace

DeviceViews::DeviceViews(DeviceListModel* devices, QWidget* parent)
    : QObject(parent),
      filter_(new DeviceFilterModel(this)),
      iconRows_(new FirstColumnModel(this)),
      iconView_(new DeviceListView(parent)),
      table_(new DeviceTableView(parent)) {
    filter_->setSourceModel(devices);
    iconRows_->setSourceModel(filter_);

    iconView_->setObjectName("deviceList");
    iconView_->setViewMode(QListView::IconMode);
    iconView_->setIconSize(IconSize);
    iconView_->setMovement(QListView::Static);
    iconView_->setResizeMode(QListView::Adjust);
    iconView_->setFlow(QListView::LeftToRight);
    iconView_->setWrapping(true);
    iconView_->setWordWrap(true);
    iconView_->setTextElideMode(Qt::ElideRight);
    // Thousands of rows are laid out a batch at a time, the window answering
    // between batches: a long caption that must be shortened takes some
    // 100 µs to lay out.
    iconView_->setLayoutMode(QListView::Batched);
    iconView_->setBatchSize(100);
    iconView_->setSelectionMode(QAbstractItemView::SingleSelection);
    iconView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iconView_->setDragDropMode(QAbstractItemView::NoDragDrop);
    // A screen reader makes an item of every cell: one column, one item per device.
    iconView_->setModel(iconRows_);
    fitGridToFont();
    setUp(iconView_);

    table_->setObjectName("deviceTable");
    table_->setIconSize(QSize(16, 16));
    table_->setModel(filter_);
    setUp(table_);
    table_->hide();
}

// What the two views share: their texts for a screen reader, the delegate,
// activation and the device menu.
void DeviceViews::setUp(QAbstractItemView* view) {
    view->setItemDelegate(new DeviceDelegate(view));
    view->setAccessibleName(QCoreApplication::translate("MainWindow", "Devices"));
    view->setAccessibleDescription(
        QCoreApplication::translate("MainWindow", "The access points and bridges that the last search found"));
    // A double click on a row and Return on the current row activate it.
    connect(view, &QAbstractItemView::activated, this, &DeviceViews::activated);
    view->viewport()->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& position) {
        emit menuRequested(view->viewport()->mapToGlobal(position));
    });
}

QAbstractItemView* DeviceViews::shown() const {
    return detailsShown() ? static_cast<QAbstractItemView*>(table_) : iconView_;
}

bool DeviceViews::detailsShown() const {
    return !table_->isHidden();
}

QModelIndex DeviceViews::selectedDevice() const {
    const QModelIndexList selected = shown()->selectionModel()->selectedIndexes();
    // The table selects every cell of a row; the row is its first column's.
    return selected.isEmpty() ? QModelIndex() : toDevice(selected.first()).siblingAtColumn(0);
}

void DeviceViews::selectDevice(const QModelIndex& device) {
    QAbstractItemView* view = shown();
    if (const QModelIndex row = toShown(view->model(), device); row.isValid()) {
        view->setCurrentIndex(row);
    }
}

void DeviceViews::selectFirstRow(bool unlessOneIsCurrent) {
    QAbstractItemView* view = shown();
    if (view->model()->rowCount() > 0 && (!unlessOneIsCurrent || !view->currentIndex().isValid())) {
        view->setCurrentIndex(view->model()->index(0, 0));
    }
}

void DeviceViews::showIcons() {
    if (!detailsShown()) {
        return;
    }
    const QModelIndex selected = selectedDevice();
    filter_->sort(-1);
    table_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->hide();
    iconView_->show();
    selectDevice(selected);
}

void DeviceViews::showDetails() {
    if (detailsShown()) {
        return;
    }
    const QModelIndex selected = selectedDevice();
    iconView_->hide();
    table_->show();
    selectDevice(selected);
    table_->setFocus();
}

// The selection follows its device back into view when it shows again.
void DeviceViews::setFindText(const QString& text) {
    const QModelIndex selected = selectedDevice();
    filter_->setFindText(text);
    if (selected.isValid() && !shown()->selectionModel()->hasSelection()) {
        selectDevice(selected);
    }
}

void DeviceViews::setPlaceholderText(const QString& text) {
    iconView_->setPlaceholderText(text);
    table_->setPlaceholderText(text);
}

void DeviceViews::keepSelectionColours(const QPalette& palette) {
    QPalette kept = palette;
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        kept.setColor(QPalette::Inactive, role, kept.color(QPalette::Active, role));
    }
    iconView_->setPalette(kept);
    table_->setPalette(kept);
}

// The cells follow the list's font, which has changed before the window hears of it.
void DeviceViews::fitGridToFont() {
    iconView_->setGridSize(DeviceDelegate::gridSize(iconView_, DeviceGrid));
}

void DeviceViews::announceChangedRow(int row) {
    QAbstractItemView* view = shown();
    announceDescriptionChange(view, toShown(view->model(), filter_->sourceModel()->index(row, 0)));
}

// The view activates nothing on a double click off the rows; there the
// window still answers as on a row: it opens the selected device, or asks
// for a row when there is none.
bool DeviceViews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == shown()->viewport() &&
        !shown()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        emit activated();
    }
    return QObject::eventFilter(watched, event);
}
