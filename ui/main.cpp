// SPDX-License-Identifier: MIT
// lumivex-config: finds the access points and bridges on the local network
// and opens the chosen device's web page.
#include "aboutdialog.h"
#include "colorschemelook.h"
#include "colorschemewatcher.h"
#include "errorreport.h"
#include "exitstatus.h"
#include "mainwindow.h"
#include "stopsignals.h"
#include "translations.h"
#include "windowoptions.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool displayAvailable() {
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
}

// Qt ends with abort() when it cannot open the display, after several lines
// about its plugins: say it in one line instead and leave with 1.
void reportDisplayFailure(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) {
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "lumivex-config: cannot open the display %s\n", display != nullptr ? display : "");
    std::_Exit(lumivex::ExitFailure);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before anything opens a display or a socket: a wrong command line
    // sends nothing, and --help and --version need no display.
    QStringList arguments;
    for (int n = 0; n < argc; ++n) {
        arguments << QString::fromLocal8Bit(argv[n]);
    }
    const WindowOptions options = WindowOptions::read(arguments);
    switch (options.action) {
    case WindowOptions::Action::Help:
        std::fputs(qPrintable(WindowOptions::helpText()), stdout);
        return lumivex::ExitSuccess;
    case WindowOptions::Action::Version:
        std::printf("%s\n", qPrintable(WindowOptions::versionText()));
        return lumivex::ExitSuccess;
    case WindowOptions::Action::Error:
        std::fprintf(
            stderr, "lumivex-config: %s\n%s\n", qPrintable(options.error), qPrintable(WindowOptions::usageLine()));
        return lumivex::ExitUsage;
    case WindowOptions::Action::Run: break;
    }
    if (!displayAvailable()) {
        std::fputs("lumivex-config: no display to open the window on (DISPLAY is not set)\n", stderr);
        return lumivex::ExitFailure;
    }
    const QtMessageHandler previousHandler = qInstallMessageHandler(reportDisplayFailure);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("lumivex-config"));
    QApplication::setDesktopFileName(QStringLiteral("com.lumivex.Config"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // The desktop's colour scheme, as it is now and as it changes; its first
    // answer comes long before the first search ends and shows the window.
    ColorSchemeLook look;
    ColorSchemeWatcher colorScheme;
    QObject::connect(
        &colorScheme, &ColorSchemeWatcher::schemeChanged, &app, [&look](ColorSchemeWatcher::Scheme scheme) {
            look.follow(scheme);
        });
    const Translations translations(QLocale::system(), Translations::foldersNear(QApplication::applicationDirPath()));
    // The program ends when the main window closes, as the last window that
    // counts for it: the About box and the error boxes are kept out of that
    // count, so closing them never ends it.
    QApplication::setQuitOnLastWindowClosed(true);
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QApplication::quit);

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AboutDialog> aboutDialog;
    try {
        window = std::make_unique<MainWindow>(options.endpoint);
        aboutDialog = std::make_unique<AboutDialog>(window.get());
    } catch (const std::exception& error) {
        QMessageBox box(QMessageBox::Critical, applicationErrorTitle(), applicationErrorText(error), QMessageBox::Ok);
        box.exec();
        return lumivex::ExitFailure;
    }
    window->setAboutDialog(aboutDialog.get());
    window->setRequestCount(options.requests);
    window->startFirstSearch();
    // --watch: keep searching from the first search on, at its period.
    if (options.watchSeconds > 0) {
        window->setWatchPeriod(options.watchSeconds);
        window->setKeepSearching(true);
    }
    return app.exec();
}
