// SPDX-License-Identifier: MIT
// Everything stored about one listed device: where and when it answered and
// every field of its reply. Two devices that look alike in the list differ
// here. The dialog reads the device once, when it is made, so a later search
// does not change what it shows.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"

#include <QDialog>

#include <cstddef>
#include <vector>

class QFormLayout;
class QLabel;
class QTableWidget;

class DevicePropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // The columns of the field table.
    enum FieldColumn { TypeColumn, LengthColumn, HexColumn, TextColumn, FieldColumnCount };
    // The opening size laid out at 96 dpi for the default font; a larger font opens it larger.
    static constexpr QSize LaidOutSize{560, 420};

    DevicePropertiesDialog(const lumivex::DeviceTable& table, std::size_t n, const lumivex::InterfaceList& interfaces,
                           QWidget* parent = nullptr);

private:
    QLabel* addRow(QFormLayout* form, const char* name, const QString& label, const QString& value);
    void fillFields(const std::vector<lumivex::StoredField>& fields);
    void fitToContents();

    QTableWidget* fields_ = nullptr;
};
