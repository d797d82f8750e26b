// SPDX-License-Identifier: MIT
#include "turnpacer.h"

#include <QTimer>

#include <utility>

TurnPacer::TurnPacer(std::function<bool()> share, QObject* parent) : QObject(parent), share_(std::move(share)) {}

// One call is on its way at a time: shares never come two a turn.
void TurnPacer::schedule() {
    pending_ = true;
    if (!scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(0, this, &TurnPacer::turn);
    }
}

void TurnPacer::runShare() {
    pending_ = share_();
    if (pending_) {
        schedule();
    }
}

void TurnPacer::turn() {
    scheduled_ = false;
    if (pending_) {
        runShare();
    }
}

void TurnPacer::finish() {
    while (pending_) {
        pending_ = share_();
    }
}
