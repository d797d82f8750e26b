// SPDX-License-Identifier: MIT
// "12 of 5000" at the right of the status bar, only while Find narrows the
// rows; read anew by a screen reader as it changes. It follows the rows that
// come and go under Find.
#pragma once

#include <QLabel>

class DeviceFilterModel;

class ShownCount : public QLabel {
    Q_OBJECT

public:
    explicit ShownCount(const DeviceFilterModel* rows, QWidget* parent = nullptr);

    void showCount();

private:
    const DeviceFilterModel* rows_;
};
