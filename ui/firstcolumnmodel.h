// SPDX-License-Identifier: MIT
// A model's first column alone, row for row: what the icon view shows of
// the devices. The view's screen-reader interface makes an item of every
// cell of its model, so a list of devices must have one column, however
// many the details table shows.
#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>

class FirstColumnModel : public QAbstractProxyModel {
    Q_OBJECT

public:
    explicit FirstColumnModel(QObject* parent = nullptr);

    // A flat model: a list or a table.
    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    void connectSource();
    void showDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void keepLayout();
    void showLayout();

    QList<QMetaObject::Connection> connections_;
    // Across a change of the source's layout: the indexes held on rows, and
    // the source rows they stood for.
    QModelIndexList heldIndexes_;
    QList<QPersistentModelIndex> heldSources_;
};
