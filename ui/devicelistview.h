// SPDX-License-Identifier: MIT
// The list of devices: a list view that, when it has no row, says why inside
// itself, where the rows would be.
#pragma once

#include <QListView>
#include <QString>

class DeviceListView : public QListView {
    Q_OBJECT

public:
    explicit DeviceListView(QWidget* parent = nullptr);

    // Shown, wrapped and centred, while the list has no row; empty: nothing.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return placeholderText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholderText_;
};

// Draws the text, wrapped and centred, inside the view while its model has no row.
void drawPlaceholder(QAbstractItemView* view, const QString& text);
