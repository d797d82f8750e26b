// SPDX-License-Identifier: MIT
// The devices' two views over one filter model: the icon view (View > Large
// Image, Small Image), in the list's order, and the details table (View >
// Details), ordered by a column's header. One of them shows at a time; Find
// narrows both. Whichever shows, the selected device stays selected: across
// a change of view, and when Find hides it and shows it again.
#pragma once

#include <QModelIndex>
#include <QObject>
#include <QSize>

class DeviceFilterModel;
class DeviceListModel;
class DeviceListView;
class DeviceTableView;
class FirstColumnModel;
class QAbstractItemView;
class QPalette;
class QPoint;
class QWidget;

class DeviceViews : public QObject {
    Q_OBJECT

public:
    static constexpr QSize IconSize{32, 32};

    // The views are made in parent, the icon view shown; a layout places them.
    DeviceViews(DeviceListModel* devices, QWidget* parent);

    DeviceFilterModel* filter() const { return filter_; }
    DeviceListView* iconView() const { return iconView_; }
    DeviceTableView* table() const { return table_; }
    QAbstractItemView* shown() const;
    bool detailsShown() const;

    // The selected row of the view shown, as the list model's index in its
    // first column; invalid when none.
    QModelIndex selectedDevice() const;
    // Makes the device's row current and selected in the view shown, when it shows it.
    void selectDevice(const QModelIndex& device);
    // The first row, when there is one and, unless any row will do, none is current.
    void selectFirstRow(bool unlessOneIsCurrent);

    // The icon view, its rows in the list's order.
    void showIcons();
    void showDetails();
    // Find's text narrows the rows; a device selected before stays so when shown.
    void setFindText(const QString& text);
    // Shown, wrapped and centred, inside a view without rows.
    void setPlaceholderText(const QString& text);

    // The selected row keeps the palette's active colours when the window loses the focus.
    void keepSelectionColours(const QPalette& palette);
    // The icon view's cells follow its font.
    void fitGridToFont();
    // A screen reader hears that what it says of the list model's row changed.
    void announceChangedRow(int row);

signals:
    // A double click on a row, Return on the current row, or a double click
    // off the rows: the window answers each as on the selected row.
    void activated();
    void menuRequested(const QPoint& globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp(QAbstractItemView* view);

    DeviceFilterModel* filter_;
    FirstColumnModel* iconRows_;
    DeviceListView* iconView_;
    DeviceTableView* table_;
};
