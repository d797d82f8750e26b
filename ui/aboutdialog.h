// SPDX-License-Identifier: MIT
// The About box: names the product, its version text and its copyright.
// One instance lives for the whole program and is shown again each time.
#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize LaidOutClientSize{342, 190};
    static constexpr int LaidOutTextHeight = 13;  // pixels, at 96 dots per inch

    explicit AboutDialog(QWidget* parent = nullptr);

    // Shows the box modally without a loop of its own: centred on the
    // primary screen the first time, afterwards where it was last closed.
    void showApplicationModal();

    double scale() const { return scale_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createControls();
    QLabel* createLabel(const char* name, const QString& text, QRect laidOut);
    QRect scaled(QRect laidOut) const;
    void placeOnScreen();

    double scale_ = 1.0;
    QFrame* frame_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* productName_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* copyright_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::optional<QPoint> lastPosition_;
};
