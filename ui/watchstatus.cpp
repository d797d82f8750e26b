// SPDX-License-Identifier: MIT
#include "watchstatus.h"

#include "errorreport.h"
#include "searchsession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

WatchStatus::WatchStatus(QWidget* parent) : QLabel(parent) {
    setObjectName("watchStatus");
    setTextFormat(Qt::PlainText);
    setAccessibleDescription(QCoreApplication::translate("MainWindow", "Keep Searching"));
    hide();
}

// Hidden and emptied while not watching; otherwise the listed and lost counts come first, then
// searching, failed or the last end's time, in that order of precedence.
void WatchStatus::showSession(const SearchSession& session) {
    setVisible(session.watching());
    const lumivex::WatchCycle* watch = session.watch();
    if (watch == nullptr) {
        clear();
        setToolTip(QString());
        return;
    }
    const int listed = static_cast<int>(watch->devices().size());
    const int lost = static_cast<int>(watch->status().lost);
    QStringList parts{QCoreApplication::translate("MainWindow", "%n listed", nullptr, listed),
                      QCoreApplication::translate("MainWindow", "%n lost", nullptr, lost)};
    QString time;
    if (const std::optional<lumivex::SystemTime> end = session.lastSearchEnd()) {
        // The end, in milliseconds since the epoch, is shown as the local time of day, such as
        // 14:03:27, without the date.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(end->time_since_epoch());
        time = QLocale().toString(QDateTime::fromMSecsSinceEpoch(since.count()).time(), QStringLiteral("HH:mm:ss"));
    }
    QString tip;
    if (session.searching()) {
        parts << QCoreApplication::translate("MainWindow", "searching...");
        tip = QCoreApplication::translate("MainWindow", "Searching for devices");
    } else if (session.lastFailure()) {
        parts << QCoreApplication::translate("MainWindow", "failed");
        // The tooltip holds the failure's full text, while the label only says failed.
        tip = socketErrorText(*session.lastFailure());
    } else if (!time.isEmpty()) {
        parts << time;
        tip = QCoreApplication::translate("MainWindow", "Last search: %1").arg(time);
    }
    // A screen reader hears the counts, and a failure, when they change;
    // not the clock nor the "searching..." that every search brings.
    QString spoken = parts.mid(0, 2).join(QStringLiteral(", "));
    // The first two parts are always the counts; a failure is the last part only when no search
    // runs, so a screen reader then hears 3 listed, 1 lost, failed.
    if (!session.searching() && session.lastFailure()) {
        spoken += QStringLiteral(", ") + parts.last();
    }
    // Setting the name only when it differs keeps a refresh with the same counts from being read
    // out again.
    if (accessibleName() != spoken) {
        setAccessibleName(spoken);
    }
    setText(parts.join(QStringLiteral(", ")));
    setToolTip(tip);
}
