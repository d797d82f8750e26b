// SPDX-License-Identifier: MIT
// The window program's command line: where its search request goes, whether
// it keeps searching, and the two requests (--help, --version) that are answered without a window.
#pragma once

#include "discoveryrun.h"
#include "udpendpoint.h"

#include <QString>
#include <QStringList>

// Its texts stay in English: they are made before the application and its
// translations exist.
struct WindowOptions {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    lumivex::EndpointSettings endpoint;
    int requests = lumivex::DefaultRequestCount;  // per search
    // --watch: Keep Searching from the start, a search this many seconds
    // after the last one ended; 0 when not given.
    int watchSeconds = 0;
    QString error;  // why the command line was refused, for Action::Error

    // Reads the arguments, the program's name first. The options of Qt's
    // own (-platform, -style and the like) are let through for QApplication,
    // which reads them once it exists. Needs no application object, so that
    // --help and --version never touch a display.
    static WindowOptions read(const QStringList& arguments);

    static QString usageLine();    // "Usage: lumivex-config [--host ADDRESS]... [--port N] ..."
    static QString helpText();     // the usage line and a line on each option
    static QString versionText();  // "lumivex-config 1.2.0"
};
