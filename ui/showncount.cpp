// SPDX-License-Identifier: MIT
#include "showncount.h"

#include "devicefiltermodel.h"

#include <QCoreApplication>

ShownCount::ShownCount(const DeviceFilterModel* rows, QWidget* parent) : QLabel(parent), rows_(rows) {
    setObjectName("shownCount");
    setTextFormat(Qt::PlainText);
    setAccessibleDescription(QCoreApplication::translate("MainWindow", "Devices shown"));
    hide();
    // Rows coming and going, a reset and a new layout each recount, so the label follows both Find
    // and the source rows.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(rows_, signal, this, &ShownCount::showCount);
    }
    connect(rows_, &QAbstractItemModel::modelReset, this, &ShownCount::showCount);
    connect(rows_, &QAbstractItemModel::layoutChanged, this, &ShownCount::showCount);
}

// Hidden unless the filter model is filtering; otherwise it shows the rows kept against the
// source's, such as 12 of 5000.
void ShownCount::showCount() {
    setVisible(rows_->filtering());
    if (rows_->filtering()) {
        setText(QCoreApplication::translate("MainWindow", "%1 of %2")
                    .arg(rows_->rowCount())
                    .arg(rows_->sourceModel()->rowCount()));
    }
}
