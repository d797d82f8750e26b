// SPDX-License-Identifier: MIT
#include "findbar.h"

#include <QCoreApplication>
#include <QKeyEvent>

FindBar::FindBar(QWidget* parent) : QLineEdit(parent) {
    setObjectName("findField");
    setAccessibleName(QCoreApplication::translate("MainWindow", "Find"));
    setAccessibleDescription(
        QCoreApplication::translate("MainWindow", "Shows only the devices whose name, address or interface matches"));
    setPlaceholderText(QCoreApplication::translate("MainWindow", "Name, address or interface"));
    setClearButtonEnabled(true);
    // Stays hidden until open is called.
    hide();
}

void FindBar::open() {
    show();
    setFocus();
    // Selecting the old text lets the first key typed replace the last search.
    selectAll();
}

void FindBar::dismiss() {
    clear();
    hide();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        // The field is dismissed before closed is emitted, so receivers see it empty and hidden.
        emit closed();
        return;
    // Down and Return are used here and not passed on to the line edit.
    case Qt::Key_Down: emit listRequested(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit openRequested(); return;
    // Any other key edits the text as usual.
    default: QLineEdit::keyPressEvent(event);
    }
}
