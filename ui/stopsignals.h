// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM end the program as closing its window does, through the
// event loop: a session that logs out or a test that stops the program gets
// exit status 0 and a program that tidied up, not one killed in mid-paint.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT

public:
    // Takes over SIGINT and SIGTERM (one that was ignored since the start
    // stays ignored). One instance for the life of the program.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    // The handler may only write to a pipe; the event loop reads it.
    static void writeWakeUp(int signal);
    void readWakeUp();

    QSocketNotifier* notifier_ = nullptr;
};
