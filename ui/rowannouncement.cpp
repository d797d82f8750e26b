// SPDX-License-Identifier: MIT
#include "rowannouncement.h"

#include <QAbstractItemView>
#include <QAccessible>

void announceDescriptionChange(QAbstractItemView* view, const QModelIndex& row) {
    // With no screen reader active, returns before any accessible interface is built.
    if (!QAccessible::isActive() || !row.isValid()) {
        return;
    }
    QAccessibleInterface* viewInterface = QAccessible::queryAccessibleInterface(view);
    if (viewInterface == nullptr || viewInterface->tableInterface() == nullptr) {
        return;
    }
    // The row's cell in column 0 stands for the row; the event names it by that cell's child index
    // in the view.
    QAccessibleInterface* cell = viewInterface->tableInterface()->cellAt(row.row(), 0);
    if (cell == nullptr) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::DescriptionChanged);
    event.setChild(viewInterface->indexOfChild(cell));
    QAccessible::updateAccessibility(&event);
}
