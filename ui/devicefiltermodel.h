// SPDX-License-Identifier: MIT
// The listed devices as the user narrows and orders them: Find's text keeps
// the rows whose name holds it, whose address starts with it ("10.77.2."
// keeps a network) or whose interface's name starts with it, all ignoring
// case; a column orders the rows by what it shows, as a person reads it:
// names in natural order (AP-2 before AP-10), addresses and times as the
// numbers they are. Unsorted, the rows keep the list's order.
#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QString>

class DeviceFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit DeviceFilterModel(QObject* parent = nullptr);

    // Empty: every row is shown.
    void setFindText(const QString& text);
    QString findText() const { return findText_; }
    bool filtering() const { return !findText_.isEmpty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int compareNames(const QString& left, const QString& right) const;

    QString findText_;
    QCollator collator_;
};
