// SPDX-License-Identifier: MIT
// Keep Searching's section of the status bar: "3 listed, 1 lost, 10:02:03",
// the time of the last search, or "searching..." while one runs; short, as
// it shares the status bar's line. The tooltip says it whole, and why the
// last search failed when it did. Shown only while keeping watch.
#pragma once

#include <QLabel>

class SearchSession;

class WatchStatus : public QLabel {
    Q_OBJECT

public:
    explicit WatchStatus(QWidget* parent = nullptr);

    // Shows what the session's watch stands at; hidden while not watching.
    void showSession(const SearchSession& session);
};
