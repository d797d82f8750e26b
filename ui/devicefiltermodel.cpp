// SPDX-License-Identifier: MIT
#include "devicefiltermodel.h"

#include "devicelistmodel.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The C locale's collator compares code points and ignores numeric mode:
// a system without a language set still sorts names naturally.
QLocale collationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

}  // namespace

DeviceFilterModel::DeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent), collator_(collationLocale()) {
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // Rows that change while watching move to where the order puts them,
    // and new ones that match appear.
    setDynamicSortFilter(true);
}

void DeviceFilterModel::setFindText(const QString& text) {
    if (text == findText_) {
        return;
    }
    findText_ = text;
    invalidateRowsFilter();
}

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (findText_.isEmpty()) {
        return true;
    }
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    return row.data(DeviceListModel::NameRole).toString().contains(findText_, Qt::CaseInsensitive) ||
           row.data(DeviceListModel::AddressRole).toString().startsWith(findText_, Qt::CaseInsensitive) ||
           row.data(DeviceListModel::InterfaceRole).toString().startsWith(findText_, Qt::CaseInsensitive);
}

int DeviceFilterModel::compareNames(const QString& left, const QString& right) const {
    return collator_.compare(left, right);
}

// Equal rows keep the list's order, as the sort is stable.
bool DeviceFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto value = [&](const QModelIndex& index, int role) { return index.data(role); };
    switch (left.column()) {
    case DeviceListModel::NameColumn:
        return compareNames(value(left, DeviceListModel::NameRole).toString(),
                            value(right, DeviceListModel::NameRole).toString()) < 0;
    case DeviceListModel::AddressColumn:
        return value(left, DeviceListModel::AddressValueRole).toUInt() <
               value(right, DeviceListModel::AddressValueRole).toUInt();
    case DeviceListModel::InterfaceColumn:
        return compareNames(value(left, DeviceListModel::InterfaceRole).toString(),
                            value(right, DeviceListModel::InterfaceRole).toString()) < 0;
    case DeviceListModel::ReachabilityColumn:
        return value(left, DeviceListModel::ReachabilityRole).toInt() <
               value(right, DeviceListModel::ReachabilityRole).toInt();
    case DeviceListModel::LastAnswerColumn:
        return value(left, DeviceListModel::LastAnsweredRole).toDateTime() <
               value(right, DeviceListModel::LastAnsweredRole).toDateTime();
    case DeviceListModel::StateColumn: {
        // Answering first, then the lost ones, the longest lost last.
        const bool leftLost = value(left, DeviceListModel::LostRole).toBool();
        const bool rightLost = value(right, DeviceListModel::LostRole).toBool();
        if (leftLost != rightLost) {
            return !leftLost;
        }
        return value(left, DeviceListModel::LastAnsweredRole).toDateTime() >
               value(right, DeviceListModel::LastAnsweredRole).toDateTime();
    }
    default: return false;
    }
}
