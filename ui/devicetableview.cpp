// SPDX-License-Identifier: MIT
#include "devicetableview.h"

#include "devicelistmodel.h"
#include "devicelistview.h"

#include <QEvent>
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
    // The names, not the last column, take the free width.
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionCountChanged, this, &DeviceTableView::fitColumns);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != DeviceListModel::NameColumn) {
            fitColumns();
        }
    });
}

void DeviceTableView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    // The header has made its sections anew, at their default widths.
    connect(model, &QAbstractItemModel::modelReset, this, &DeviceTableView::fitColumns);
    fitColumns();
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

void DeviceTableView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fitColumns();
}

void DeviceTableView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitColumns();
    }
}

// A cell of the widest dotted address, as the style lays it out.
int DeviceTableView::addressWidth() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("255.255.255.255");
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

// The address column never shorter than an address; the name column as wide
// as the others leave room for, and never narrower than a column's default.
void DeviceTableView::fitColumns() {
    QHeaderView* columns = header();
    if (columns->count() <= DeviceListModel::AddressColumn) {
        return;
    }
    const int address = std::max(addressWidth(), columns->sectionSizeHint(DeviceListModel::AddressColumn));
    if (columns->sectionSize(DeviceListModel::AddressColumn) < address) {
        columns->resizeSection(DeviceListModel::AddressColumn, address);
    }
    int others = 0;
    for (int column = 0; column < columns->count(); ++column) {
        if (column != DeviceListModel::NameColumn && !columns->isSectionHidden(column)) {
            others += columns->sectionSize(column);
        }
    }
    const int name = std::max(columns->defaultSectionSize(), viewport()->width() - others);
    if (columns->sectionSize(DeviceListModel::NameColumn) != name) {
        columns->resizeSection(DeviceListModel::NameColumn, name);
    }
}
