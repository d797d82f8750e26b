// SPDX-License-Identifier: MIT
// View > Details: the devices as a table, a row per device and a column per
// fact, ordered by a click on a column's header. With no row it says why
// inside itself, as the icon view does. The names take the width the other
// columns leave, so that a wide window shows them whole; the address column
// is always as wide as the widest address.
#pragma once

#include <QString>
#include <QTreeView>

class DeviceTableView : public QTreeView {
    Q_OBJECT

public:
    explicit DeviceTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // Shown, wrapped and centred, while the table has no row; empty: nothing.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return placeholderText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int addressWidth() const;
    void fitColumns();

    QString placeholderText_;
};
