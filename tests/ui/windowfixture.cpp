// SPDX-License-Identifier: MIT
#include "windowfixture.h"

#include "searchdriver.h"
#include "searchsession.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>

#include <sys/stat.h>

WindowFixture::WindowFixture() = default;

// The destructor runs the same tearDown a test's cleanup calls, so a test that stops early still
// leaves no window, responder or error box for the next one.
WindowFixture::~WindowFixture() {
    tearDown();
}

void WindowFixture::tearDown() {
    // Every message box still at top level is deleted, so the next test's visibleErrorBox cannot
    // find a box this test left open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window)) {
            delete window;
        }
    }
    // The window goes before the responder whose destination makeWindow gave its endpoint.
    window_.reset();
    responder_.reset();
    // A fresh TestClock, so the next window's search starts from the same time as every other
    // test's.
    clock_ = TestClock{};
}

MainWindow* WindowFixture::makeWindow() {
    // responder() makes the responder here if there is none yet, so the window always sends to a
    // live one.
    return adoptWindow(std::make_unique<MainWindow>(responder().destination(), clock_.function()));
}

MainWindow* WindowFixture::adoptWindow(std::unique_ptr<MainWindow> window) {
    window_ = std::move(window);
    return window_.get();
}

// Made on first use: the lab's windows search without one.
TestResponder& WindowFixture::responder() {
    if (!responder_) {
        responder_ = std::make_unique<TestResponder>();
    }
    return *responder_;
}

SearchDriver* WindowFixture::searchDriver() const {
    // Needs a window made or adopted first: this and the readings below all go through window_
    // with no check.
    return window_->session()->driver();
}

QListView* WindowFixture::deviceList() const {
    return window_->findChild<QListView*>("deviceList");
}

QAction* WindowFixture::findAction(const char* name) const {
    return window_->findChild<QAction*>(name);
}

QStringList WindowFixture::listedRows() const {
    const QAbstractItemModel* model = deviceList()->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data().toString();
    }
    return rows;
}

QModelIndex WindowFixture::rowIndex(int row) const {
    return deviceList()->model()->index(row, 0);
}

void WindowFixture::selectRow(int row) const {
    deviceList()->setCurrentIndex(rowIndex(row));
}

int WindowFixture::selectedRow() const {
    const QModelIndexList selected = deviceList()->selectionModel()->selectedIndexes();
    // Reports the row of the first selected index only; an empty selection gives -1.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void WindowFixture::waitForReplies() const {
    ::waitForReplies(window_->endpoint());
}

void WindowFixture::finishSearch() {
    // Replies are awaited only when the responder has requests to answer; otherwise nothing would
    // arrive and the wait would only run out.
    if (responder().answerRequests() > 0) {
        waitForReplies();
    }
    // The driver reads the test clock on each wakeUp, so the pause and the receive timeout need a
    // wake each: the first ends the pause, the second ends the search.
    clock_.now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    // QVERIFY returns from this helper only; the calling test goes on after a failure here.
    QVERIFY(!window_->searching());
}

void WindowFixture::nextWatchedSearch() {
    // An empty result means no background search is scheduled, and the check fails.
    const std::optional<std::chrono::milliseconds> wait = window_->session()->nextSearchIn();
    QVERIFY(wait);
    clock_.now += *wait;
    window_->session()->searchIfDue();
    QVERIFY(window_->searching());
}

void WindowFixture::watchedSearchesWith(std::vector<Bytes> replies, int searches) {
    responder().setReplies(std::move(replies));
    for (int search = 0; search < searches; ++search) {
        nextWatchedSearch();
        finishSearch();
    }
}

void WindowFixture::showWithDevices(std::vector<Bytes> replies) {
    responder().setReplies(std::move(replies));
    makeWindow()->startFirstSearch();
    finishSearch();
    QVERIFY(window_->isVisible());
}

QMessageBox* WindowFixture::visibleErrorBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Only a visible box counts, and the first one in top-level order is returned.
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// A long tooltip wraps in a table, whose frame reads as a line break before
// and after it, and a word too wide for its line may break at the zero-width
// spaces put in it.
QString WindowFixture::toolTipAsPlainText(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip)) {
        document.setHtml(tip);
    } else {
        document.setPlainText(tip);
    }
    QString text = document.toPlainText().remove(QChar(0x200B));
    // The outer newlines are cut only when exactly one child frame, the wrapping table, is there.
    // For example, a table around "Roof" reads "\nRoof\n" and returns "Roof".
    if (document.rootFrame()->childFrames().size() == 1 && text.startsWith('\n') && text.endsWith('\n')) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

QImage WindowFixture::drawn(const QIcon& icon) {
    return icon.pixmap(MainWindow::IconSize).toImage();
}

QImage WindowFixture::withoutBadgeCorner(QImage image) {
    // The badge's smoothed edge may touch the line of pixels before the quarter.
    const QRect corner(QPoint(image.width() / 2 - 1, image.height() / 2 - 1),
                       QPoint(image.width() - 1, image.height() - 1));
    // For a 32 by 32 image, rows and columns 15 through 31 are set to pixel value 0.
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (int x = corner.left(); x <= corner.right(); ++x) {
            image.setPixel(x, y, 0);
        }
    }
    return image;
}

void WindowFixture::activate(QWidget* target) {
    target->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(target));
}

bool WindowFixture::insideLab() {
    const QString name = qEnvironmentVariable("LAB_HOST_NS");
    // An empty name, or one with a slash, is refused before the path is built, so the path always
    // names one entry under /run/netns.
    if (name.isEmpty() || name.contains('/')) {
        return false;
    }
    struct stat named {};
    struct stat own {};
    // The two namespaces are the same when both files have the same device and inode; if either
    // stat fails, the result is false.
    return ::stat(qPrintable("/run/netns/" + name), &named) == 0 && ::stat("/proc/self/ns/net", &own) == 0 &&
           named.st_dev == own.st_dev && named.st_ino == own.st_ino;
}
