// SPDX-License-Identifier: MIT
// What the window tests share: a main window searching a responder on
// 127.0.0.1 with a clock that the test moves by hand, and the readings of
// its widgets that the tests compare. Each test case holds one and calls
// tearDown() from its cleanup().
#pragma once

#include "mainwindow.h"
#include "testresponder.h"

#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class QAction;
class QIcon;
class QListView;
class QMessageBox;
class QWidget;
class SearchDriver;

// Stands in for the desktop's browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl& url) { urls << url; }
};

class WindowFixture {
public:
    // The pictures of View's three icon sets: at start, Large Image, Small Image.
    static inline const QString StartPicture = QStringLiteral(":/icons/adapter.svg");
    static inline const QString LargePicture = QStringLiteral(":/icons/wireless11a.svg");
    static inline const QString SmallPicture = QStringLiteral(":/icons/accesspoint.svg");

    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // Error boxes, the window and the responder go; the clock starts again.
    void tearDown();

    // A window whose endpoint sends to the responder and whose search runs
    // on the test clock; it is not on screen until its first search ends.
    MainWindow* makeWindow();
    // A window made by the test itself (the lab's use their own destination
    // and the real clock); the fixture owns it from now on.
    MainWindow* adoptWindow(std::unique_ptr<MainWindow> window);
    MainWindow* window() const { return window_.get(); }

    TestResponder& responder();
    TestClock& clock() { return clock_; }

    SearchDriver* searchDriver() const;
    QListView* deviceList() const;
    QAction* findAction(const char* name) const;
    // The whole captions of the rows, in order.
    QStringList listedRows() const;
    QModelIndex rowIndex(int row) const;
    // Makes the row the current one, selected, as a click does.
    void selectRow(int row) const;
    int selectedRow() const;  // -1 when no row is selected

    // Waits, up to two seconds, for a datagram at the window's endpoint.
    void waitForReplies() const;
    // The responder answers, the pause ends, then a second of silence ends the run.
    void finishSearch();
    // Keep Searching: moves the clock to the next background search and
    // starts it, as the session's timer would.
    void nextWatchedSearch();
    // Keep Searching: this many background searches, each answered with
    // these replies only: lumivex::DefaultLostAfter of them lose the others.
    void watchedSearchesWith(std::vector<Bytes> replies, int searches);
    // A window whose first search found the devices of these replies, on screen.
    void showWithDevices(std::vector<Bytes> replies);

    static QMessageBox* visibleErrorBox();
    // What a tooltip's text reads as, as the plain text it was made from.
    static QString toolTipAsPlainText(const QString& tip);
    // The icon as the list draws it: a row shows a set's picture when its
    // icon renders as that picture does.
    static QImage drawn(const QIcon& icon);
    // The drawn icon with its lower right quarter, where a badge goes, cleared.
    static QImage withoutBadgeCorner(QImage image);
    // Shortcuts work in the active window only, as on a desktop.
    static void activate(QWidget* target);
    // True only in the lab's host namespace: the namespace that lab.sh named
    // (LAB_HOST_NS) is the one this process is in.
    static bool insideLab();

private:
    TestClock clock_;
    std::unique_ptr<TestResponder> responder_;
    std::unique_ptr<MainWindow> window_;
};
