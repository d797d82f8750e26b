// SPDX-License-Identifier: MIT
#include "windowfixture.h"

#include "searchdriver.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <poll.h>

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture() {
    tearDown();
}

void WindowFixture::tearDown() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window)) {
            delete window;
        }
    }
    window_.reset();
    responder_.reset();
    clock_ = TestClock{};
}

MainWindow* WindowFixture::makeWindow() {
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
    return window_->findChild<SearchDriver*>("searchDriver");
}

QListWidget* WindowFixture::deviceList() const {
    return window_->findChild<QListWidget*>("deviceList");
}

QAction* WindowFixture::findAction(const char* name) const {
    return window_->findChild<QAction*>(name);
}

QStringList WindowFixture::listedRows() const {
    QStringList rows;
    for (int row = 0; row < deviceList()->count(); ++row) {
        rows << deviceList()->item(row)->text();
    }
    return rows;
}

int WindowFixture::selectedRow() const {
    const QModelIndexList selected = deviceList()->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void WindowFixture::waitForReplies() const {
    pollfd watch{window_->endpoint().fd(), POLLIN, 0};
    ::poll(&watch, 1, 2000);
}

void WindowFixture::finishSearch() {
    if (responder().answerRequests() > 0) {
        waitForReplies();
    }
    clock_.now += lumivex::PauseAfterRequest;
    searchDriver()->wakeUp();
    clock_.now += lumivex::ReceiveTimeout;
    searchDriver()->wakeUp();
    QVERIFY(!window_->searching());
}

void WindowFixture::showWithDevices(std::vector<Bytes> replies) {
    responder().setReplies(std::move(replies));
    makeWindow()->startFirstSearch();
    finishSearch();
    QVERIFY(window_->isVisible());
}

QMessageBox* WindowFixture::visibleErrorBox() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

QImage WindowFixture::drawn(const QIcon& icon) {
    return icon.pixmap(MainWindow::IconSize).toImage();
}

void WindowFixture::activate(QWidget* target) {
    target->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(target));
}
