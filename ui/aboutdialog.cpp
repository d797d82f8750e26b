// SPDX-License-Identifier: MIT
#include "aboutdialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("aboutDialog");
    setWindowTitle(tr("About"));
    setWindowModality(Qt::ApplicationModal);
    // Only the main window ends the program; closing the box never does, even
    // when it is the last window on screen.
    setAttribute(Qt::WA_QuitOnClose, false);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Laid out for a text height of 13 pixels; a larger font scales it all.
    scale_ = static_cast<double>(fontMetrics().height()) / LaidOutTextHeight;
    setFixedSize(scaled(QRect(QPoint(0, 0), LaidOutClientSize)).size());
    createControls();
}

QRect AboutDialog::scaled(QRect laidOut) const {
    const auto scaled = [this](int value) { return static_cast<int>(std::lround(value * scale_)); };
    return {scaled(laidOut.x()), scaled(laidOut.y()), scaled(laidOut.width()), scaled(laidOut.height())};
}

void AboutDialog::createControls() {
    // An etched edge: a lowered line outside a raised one.
    frame_ = new QFrame(this);
    frame_->setObjectName("frame");
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame_->setLineWidth(1);
    frame_->setMidLineWidth(0);
    frame_->setGeometry(scaled({8, 8, 329, 137}));

    picture_ = new QLabel(frame_);
    picture_->setObjectName("picture");
    picture_->setGeometry(scaled({8, 8, 57, 49}));
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture_->setAccessibleName(tr("Program picture"));
    picture_->setAccessibleDescription(tr("A computer screen: the picture of this program"));
    picture_->setPixmap(QIcon(QStringLiteral(":/icons/about.svg")).pixmap(QSize(32, 32), devicePixelRatioF()));

    productName_ = createLabel("productName", tr("Lumivex AP/Bridge Config Utility"), {104, 16, 169, 13});
    version_ = createLabel("version", tr(" Version:1.0"), {121, 56, 120, 13});
    copyright_ = createLabel("copyright", tr("Copyright (C) 2026 Lumivex"), {81, 106, 205, 13});

    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName("okButton");
    okButton_->setGeometry(scaled({127, 156, 75, 25}));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    setFocusProxy(okButton_);
}

QLabel* AboutDialog::createLabel(const char* name, const QString& text, QRect laidOut) {
    auto* label = new QLabel(text, frame_);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A font wider than the one it was laid out for would cut the text at
    // both ends: the label then grows evenly about its centre.
    QRect frame = scaled(laidOut);
    const int textWidth = label->fontMetrics().horizontalAdvance(text) + 2;
    if (textWidth > frame.width()) {
        const int centre = frame.x() + frame.width() / 2;
        frame.setLeft(std::max(0, centre - textWidth / 2));
        frame.setWidth(textWidth);
    }
    label->setGeometry(frame);
    return label;
}

void AboutDialog::showApplicationModal() {
    if (lastPosition_) {
        move(*lastPosition_);
    } else {
        placeOnScreen();
    }
    show();
    raise();
    activateWindow();
    okButton_->setFocus(Qt::ActiveWindowFocusReason);
}

void AboutDialog::placeOnScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + std::max(0, (screen.width() - width()) / 2),
         screen.y() + std::max(0, (screen.height() - height()) / 2));
}

// The box has no cancel button: Esc does nothing. The close box still
// closes it (as Cancel), through closeEvent.
void AboutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::hideEvent(QHideEvent* event) {
    lastPosition_ = pos();
    QDialog::hideEvent(event);
}
