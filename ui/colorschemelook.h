// SPDX-License-Identifier: MIT
// The program's look for the desktop's colour scheme. Qt 6.4 takes a dark
// palette from a Qt theme but not from the desktop's own preference: a
// preference for dark gives the Fusion style with a dark palette, any other
// the style and palette that the program started with.
#pragma once

#include "colorschemewatcher.h"

#include <QPalette>
#include <QString>

class ColorSchemeLook {
public:
    // Takes note of the style in use, to return to.
    ColorSchemeLook();

    void follow(ColorSchemeWatcher::Scheme scheme);
    bool dark() const { return dark_; }

    static QPalette darkPalette();

private:
    QString startStyle_;
    bool dark_ = false;
};
