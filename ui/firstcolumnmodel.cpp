// SPDX-License-Identifier: MIT
#include "firstcolumnmodel.h"

FirstColumnModel::FirstColumnModel(QObject* parent) : QAbstractProxyModel(parent) {}

void FirstColumnModel::setSourceModel(QAbstractItemModel* source) {
    // The reset covers the switch of source, so views drop every index into the old one.
    beginResetModel();
    // Signals from the old source must no longer reach this model, or they would call begin and
    // end on rows that are not there.
    for (const QMetaObject::Connection& connection : std::as_const(connections_)) {
        disconnect(connection);
    }
    connections_.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        connectSource();
    }
    endResetModel();
}

// The rows' changes pass as they are; the columns past the first are not shown.
void FirstColumnModel::connectSource() {
    QAbstractItemModel* source = sourceModel();
    // Only top-level rows exist here; changes to children of rows in a tree source are dropped.
    const auto top = [](const QModelIndex& parent) { return !parent.isValid(); };
    connections_ = {
        connect(source,
                &QAbstractItemModel::rowsAboutToBeInserted,
                this,
                [this, top](const QModelIndex& parent, int first, int last) {
                    if (top(parent)) {
                        beginInsertRows(QModelIndex(), first, last);
                    }
                }),
        connect(source,
                &QAbstractItemModel::rowsInserted,
                this,
                [this, top](const QModelIndex& parent) {
                    // rowsInserted carries more arguments, but the lambda takes only the parent,
                    // which Qt allows; the same goes for rowsRemoved.
                    if (top(parent)) {
                        endInsertRows();
                    }
                }),
        connect(source,
                &QAbstractItemModel::rowsAboutToBeRemoved,
                this,
                [this, top](const QModelIndex& parent, int first, int last) {
                    if (top(parent)) {
                        beginRemoveRows(QModelIndex(), first, last);
                    }
                }),
        connect(source,
                &QAbstractItemModel::rowsRemoved,
                this,
                [this, top](const QModelIndex& parent) {
                    if (top(parent)) {
                        endRemoveRows();
                    }
                }),
        connect(source,
                &QAbstractItemModel::rowsAboutToBeMoved,
                this,
                [this, top](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                    // A move is passed on only when it stays at the top level, both where it
                    // starts and where it ends.
                    if (top(from) && top(to)) {
                        beginMoveRows(QModelIndex(), first, last, QModelIndex(), row);
                    }
                }),
        connect(source,
                &QAbstractItemModel::rowsMoved,
                this,
                [this, top](const QModelIndex& from, int, int, const QModelIndex& to) {
                    if (top(from) && top(to)) {
                        endMoveRows();
                    }
                }),
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &FirstColumnModel::beginResetModel),
        connect(source, &QAbstractItemModel::modelReset, this, &FirstColumnModel::endResetModel),
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &FirstColumnModel::keepLayout),
        connect(source, &QAbstractItemModel::layoutChanged, this, &FirstColumnModel::showLayout),
        connect(source, &QAbstractItemModel::dataChanged, this, &FirstColumnModel::showDataChanged),
    };
}

QModelIndex FirstColumnModel::index(int row, int column, const QModelIndex& parent) const {
    // Any column other than 0 and any row outside 0 to rowCount()-1 gives an invalid index.
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount()) {
        return {};
    }
    return createIndex(row, 0);
}

QModelIndex FirstColumnModel::parent(const QModelIndex&) const {
    return {};
}

int FirstColumnModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || sourceModel() == nullptr ? 0 : sourceModel()->rowCount();
}

int FirstColumnModel::columnCount(const QModelIndex& parent) const {
    // Zero when the source has no columns, otherwise 1, however many columns the source has.
    return parent.isValid() || sourceModel() == nullptr ? 0 : std::min(1, sourceModel()->columnCount());
}

bool FirstColumnModel::hasChildren(const QModelIndex& parent) const {
    // Only the invisible root has children.
    return !parent.isValid() && rowCount() > 0;
}

QModelIndex FirstColumnModel::sibling(int row, int column, const QModelIndex&) const {
    return index(row, column);
}

QModelIndex FirstColumnModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || sourceModel() == nullptr) {
        return {};
    }
    return sourceModel()->index(proxyIndex.row(), 0);
}

QModelIndex FirstColumnModel::mapFromSource(const QModelIndex& sourceIndex) const {
    // Cells in other columns have no counterpart here and map to an invalid index.
    if (!sourceIndex.isValid() || sourceIndex.column() != 0 || sourceIndex.parent().isValid()) {
        return {};
    }
    return index(sourceIndex.row(), 0);
}

void FirstColumnModel::showDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles) {
    // Forwarded only when the changed range starts in column 0, and then narrowed to that column:
    // a change to columns 2 and 3 of row 5 is not passed on.
    if (topLeft.column() == 0 && !topLeft.parent().isValid()) {
        emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), 0), roles);
    }
}

// Runs on the source's layoutAboutToBeChanged, before any rows move; each held index is paired
// with a persistent index into the source, which the source updates as its rows move.
void FirstColumnModel::keepLayout() {
    emit layoutAboutToBeChanged();
    heldIndexes_ = persistentIndexList();
    heldSources_.clear();
    heldSources_.reserve(heldIndexes_.size());
    for (const QModelIndex& held : std::as_const(heldIndexes_)) {
        heldSources_ << QPersistentModelIndex(mapToSource(held));
    }
}

// If row 2 was selected and the source sorts it to row 0, its held source index now stands at row
// 0, so the selection moves to row 0 here too.
void FirstColumnModel::showLayout() {
    QModelIndexList moved;
    moved.reserve(heldSources_.size());
    for (const QPersistentModelIndex& source : std::as_const(heldSources_)) {
        moved << mapFromSource(source);
    }
    // Both lists are in the same order, so each held index is moved to the place its source row
    // went to.
    changePersistentIndexList(heldIndexes_, moved);
    heldIndexes_.clear();
    heldSources_.clear();
    emit layoutChanged();
}
