// SPDX-License-Identifier: MIT
// Work too large for one turn of the event loop, done a share a turn: the
// rows of a large search, the states of many rows, memory let go. Each
// share is small enough for the window to stay responsive between them.
#pragma once

#include <QObject>

#include <cstddef>
#include <functional>

class TurnPacer : public QObject {
    Q_OBJECT

public:
    // About 30 ms of rows on a desktop of today; a site's search is done at once.
    static constexpr std::size_t RowsPerTurn = 2048;

    // `share` does one turn's share and returns whether work is left.
    explicit TurnPacer(std::function<bool()> share, QObject* parent = nullptr);

    // The next share comes in the next turn of the event loop.
    void schedule();
    // Does a share now, and schedules the next one while work is left.
    void runShare();
    // Whether work is left.
    bool pending() const { return pending_; }
    // Does every share left now: the work's input is about to change.
    void finish();
    // Forgets the work left, doing none of it.
    void cancel() { pending_ = false; }

private:
    void turn();

    std::function<bool()> share_;
    bool pending_ = false;
    bool scheduled_ = false;  // a turn's call is on its way
};
