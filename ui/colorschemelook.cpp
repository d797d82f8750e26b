// SPDX-License-Identifier: MIT
#include "colorschemelook.h"

#include <QApplication>
#include <QStyle>

// The style's name is read here, so the object must be made after the program's style is set and
// before follow() first switches to Fusion.
ColorSchemeLook::ColorSchemeLook() : startStyle_(QApplication::style()->name()) {}

// Fusion draws with the palette's colours alone, so that every part of the
// window turns dark with it.
QPalette ColorSchemeLook::darkPalette() {
    const QColor text(0xee, 0xee, 0xee);
    const QColor disabledText(0x80, 0x80, 0x80);
    // Roles not named below keep the values of a default QPalette.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x6a, 0x6a, 0x6a));
    dark.setColor(QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a));
    dark.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    dark.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xf0));
    dark.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xf0));
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    // Setting a colour without a group sets it for every group; only this loop gives disabled text
    // a colour of its own.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, disabledText);
    }
    return dark;
}

void ColorSchemeLook::follow(ColorSchemeWatcher::Scheme scheme) {
    const bool dark = scheme == ColorSchemeWatcher::Scheme::PreferDark;
    // A repeated scheme changes nothing. dark_ starts false, so a first NoPreference or
    // PreferLight also leaves the style and palette as they were.
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    if (dark) {
        // The palette is set after the style, so the dark palette is the last one applied.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkPalette());
    } else {
        // The style goes back by the name taken when the object was made.
        QApplication::setStyle(startStyle_);
        // A palette that sets no colour: the style's and the Qt theme's again.
        QApplication::setPalette(QPalette());
    }
}
