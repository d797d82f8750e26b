// SPDX-License-Identifier: MIT
// View > Find...: the field along the top of the list, shown only while
// Find is open, that narrows the rows as the user types. Escape closes it,
// Down moves into the list, Return opens the selected device.
#pragma once

#include <QLineEdit>

class FindBar : public QLineEdit {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the field, its text selected, for typing.
    void open();
    // Clears the text and hides the field.
    void dismiss();

signals:
    void closed();         // Escape
    void listRequested();  // Down
    void openRequested();  // Return or Enter

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
