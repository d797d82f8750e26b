// SPDX-License-Identifier: MIT
// View > Details: the devices as a table, a row per device and a column per
// fact, ordered by a click on a column's header. With no row it says why
// inside itself, as the icon view does.
#pragma once

#include <QString>
#include <QTreeView>

class DeviceTableView : public QTreeView {
    Q_OBJECT

public:
    explicit DeviceTableView(QWidget* parent = nullptr);

    // Shown, wrapped and centred, while the table has no row; empty: nothing.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return placeholderText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholderText_;
};
