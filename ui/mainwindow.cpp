// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "aboutdialog.h"
#include "devicefiltermodel.h"
#include "devicelinks.h"
#include "devicelistview.h"
#include "devicelistmodel.h"
#include "devicenotifier.h"
#include "devicepropertiesdialog.h"
#include "devicetableview.h"
#include "errorreport.h"
#include "findbar.h"
#include "listexport.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "searchsession.h"
#include "showncount.h"
#include "watchnotices.h"
#include "watchstatus.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString StartPicture = QStringLiteral(":/icons/adapter.svg");
const QString LargePicture = QStringLiteral(":/icons/wireless11a.svg");
const QString SmallPicture = QStringLiteral(":/icons/accesspoint.svg");

// The test clock moves the searches; events and the status are dated by the wall clock.
SearchSession::Clock sessionClock(lumivex::MonotonicClock clock) {
    return [clock = std::move(clock)] { return lumivex::WatchTime{clock(), std::chrono::system_clock::now()}; };
}

}  // namespace

MainWindow::MainWindow(lumivex::EndpointSettings settings, lumivex::MonotonicClock clock, QWidget* parent)
    : QMainWindow(parent),
      endpoint_(std::move(settings)),
      devices_(new DeviceListModel(this)),
      session_(new SearchSession(endpoint_, sessionClock(std::move(clock)), this)),
      driver_(session_->driver()) {
    setObjectName("mainWindow");
    setWindowTitle(tr("LUMIVEX AP/Bridge Configure"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    createActions();
    createMenus();
    createPanel();
    createStatusBar();
    setIcons(StartPicture);
    resize(ClientSize.width(), menuBar()->sizeHint().height() + ClientSize.height());
    connect(session_, &SearchSession::listed, devices_, &DeviceListModel::list);
    connect(session_, &SearchSession::watchChanged, devices_, &DeviceListModel::applyWatch);
    connect(session_, &SearchSession::deviceAnswered, devices_, &DeviceListModel::showAnswer);
    connect(session_, &SearchSession::watchStopped, devices_, &DeviceListModel::stopWatch);
    connect(session_, &SearchSession::stateChanged, this, &MainWindow::showSearchState);
    // A search in the background has changed the rows in place, and tells
    // the user of the devices it found and lost.
    connect(session_, &SearchSession::changesFound, this, &MainWindow::showPlaceholder);
    connect(session_, &SearchSession::changesFound, watchNotices_, &WatchNotices::tell);
    connect(session_, &SearchSession::usersSearchEnded, this, &MainWindow::searchEnded);
    connect(session_, &SearchSession::usersSearchFailed, this, &MainWindow::searchFailed);
    // A shown row whose device stopped answering, or answers again, tells a
    // screen reader that what it says of the row has changed.
    connect(devices_, &DeviceListModel::lostChanged, views_, &DeviceViews::announceChangedRow);
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions() {
    notifier_ = new DeviceNotifier(this);
    connect(notifier_, &DeviceNotifier::openRequested, this, &openInBrowser);
    connect(notifier_, &DeviceNotifier::raiseRequested, this, &MainWindow::raiseWindow);
    const auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    browseAction_ = makeAction("browseAction", tr("&Browse"), QKeySequence(Qt::Key_F5), &MainWindow::browse);
    openAction_ =
        makeAction("openAction", tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::openSelectedDevice);
    propertiesAction_ = makeAction(
        "propertiesAction", tr("&Properties..."), QKeySequence(Qt::ALT | Qt::Key_Return), &MainWindow::showProperties);
    // The keypad's Enter is the same key to a user.
    propertiesAction_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    copyAddressAction_ = makeAction(
        "copyAddressAction", tr("&Copy Address"), QKeySequence(Qt::CTRL | Qt::Key_C), &MainWindow::copyAddress);
    copyLinkAction_ = makeAction("copyLinkAction", tr("Copy &Link"), QKeySequence(), &MainWindow::copyLink);
    exportAction_ = makeAction("exportAction", tr("Expor&t List..."), QKeySequence(), &MainWindow::chooseExportFile);
    exitAction_ = makeAction("exitAction", tr("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_X), &QWidget::close);
    // Ctrl+Q is how a desktop's programs end; the menu goes on showing the
    // first one, Ctrl+X.
    exitAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    largeIconsAction_ = makeAction(
        "largeIconsAction", tr("Lar&ge Image"), QKeySequence(Qt::CTRL | Qt::Key_G), &MainWindow::useLargeIcons);
    smallIconsAction_ = makeAction(
        "smallIconsAction", tr("S&mall Image"), QKeySequence(Qt::CTRL | Qt::Key_M), &MainWindow::useSmallIcons);
    detailsAction_ = makeAction("detailsAction", tr("&Details"), QKeySequence(), &MainWindow::useDetails);
    findAction_ = makeAction("findAction", tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), &MainWindow::showFind);
    aboutAction_ = makeAction("aboutAction", tr("&About"), QKeySequence(), &MainWindow::showAbout);
    // Checkable: told of every change of its state, a click's or a program's.
    keepSearchingAction_ = new QAction(tr("&Keep Searching"), this);
    keepSearchingAction_->setObjectName("keepSearchingAction");
    keepSearchingAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    keepSearchingAction_->setCheckable(true);
    connect(keepSearchingAction_, &QAction::toggled, this, &MainWindow::setKeepSearching);
    notifyAction_ = new QAction(tr("&Notify Me"), this);
    notifyAction_->setObjectName("notifyAction");
    notifyAction_->setCheckable(true);
    notifyAction_->setChecked(true);
    watchNotices_ = new WatchNotices(notifier_, notifyAction_, this);
}

void MainWindow::createMenus() {
    menuBar()->setObjectName("menuBar");
    fileMenu_ = menuBar()->addMenu(tr("&File"));
    fileMenu_->setObjectName("fileMenu");
    fileMenu_->addAction(browseAction_);
    fileMenu_->addAction(openAction_);
    fileMenu_->addAction(propertiesAction_);
    fileMenu_->addAction(copyAddressAction_);
    fileMenu_->addAction(exportAction_);
    fileSeparator_ = fileMenu_->addSeparator();
    fileSeparator_->setObjectName("fileSeparator");
    fileMenu_->addAction(exitAction_);
    viewMenu_ = menuBar()->addMenu(tr("&View"));
    viewMenu_->setObjectName("viewMenu");
    viewMenu_->addAction(largeIconsAction_);
    viewMenu_->addAction(smallIconsAction_);
    viewMenu_->addAction(detailsAction_);
    viewSeparator_ = viewMenu_->addSeparator();
    viewSeparator_->setObjectName("viewSeparator");
    viewMenu_->addAction(findAction_);
    viewMenu_->addAction(keepSearchingAction_);
    viewMenu_->addAction(notifyAction_);
    menuBar()->addAction(aboutAction_);
    deviceMenu_ = new QMenu(this);
    deviceMenu_->setObjectName("deviceMenu");
    deviceMenu_->addAction(openAction_);
    deviceMenu_->addAction(copyAddressAction_);
    deviceMenu_->addAction(copyLinkAction_);
    deviceMenu_->addAction(propertiesAction_);
}

void MainWindow::createPanel() {
    // A one-pixel raised edge around the list; the layout keeps inside it.
    listFrame_ = new QFrame(this);
    listFrame_->setObjectName("listFrame");
    listFrame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    listFrame_->setLineWidth(1);
    auto* layout = new QVBoxLayout(listFrame_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Along the top of the list, only while Find is open.
    findBar_ = new FindBar(listFrame_);
    connect(findBar_, &QLineEdit::textChanged, this, &MainWindow::findTextChanged);
    connect(findBar_, &FindBar::closed, this, &MainWindow::closeFind);
    connect(findBar_, &FindBar::listRequested, this, &MainWindow::enterListFromFind);
    connect(findBar_, &FindBar::openRequested, this, &MainWindow::openSelectedDevice);
    layout->addWidget(findBar_);

    views_ = new DeviceViews(devices_, listFrame_);
    connect(views_, &DeviceViews::activated, this, &MainWindow::openSelectedDevice);
    connect(
        views_, &DeviceViews::menuRequested, this, [this](const QPoint& position) { deviceMenu_->popup(position); });
    layout->addWidget(views_->iconView());
    layout->addWidget(views_->table());
    views_->keepSelectionColours(palette());
    listExport_ = new ListExport(devices_, views_->filter(), this);

    searchAnimation_ = new SearchAnimation(listFrame_);
    searchAnimation_->setObjectName("searchAnimation");
    searchAnimation_->setAccessibleName(tr("Searching for devices"));
    searchAnimation_->move(AnimationOffset);
    searchAnimation_->hide();

    setCentralWidget(listFrame_);
}

void MainWindow::createStatusBar() {
    statusBar()->setObjectName("statusBar");
    // At least the height laid out for the default font; a larger font, or a
    // text that wraps, makes it taller, the list giving up the room.
    statusBar()->setMinimumHeight(StatusBarHeight);
    statusText_ = new QLabel(tr("Press F5 to search,Double click to config"));
    statusText_->setObjectName("statusText");
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setWordWrap(true);
    // Its name is what it says, read anew as it changes; the description
    // tells what kind of text that is.
    statusText_->setAccessibleDescription(tr("Status"));
    statusBar()->setAccessibleName(tr("Status"));
    statusBar()->addWidget(statusText_, 1);
    statusText_->installEventFilter(this);
    connect(listExport_, &ListExport::shareTold, statusText_, &QLabel::setText);
    // At the right, only while keeping search: the counts and the last search.
    watchStatus_ = new WatchStatus;
    statusBar()->addPermanentWidget(watchStatus_);
    // At the right, only while Find narrows the rows: "12 of 5000".
    shownCount_ = new ShownCount(views_->filter());
    statusBar()->addPermanentWidget(shownCount_);
}

// The main window's layout gives the status bar the height of its size hint,
// whatever its wrapped text needs at the width it gets (narrower while the
// watch section shows): the bar is made as tall as the text's lines.
void MainWindow::fitStatusBarToText() {
    const int needed = statusText_->heightForWidth(statusText_->width());
    const int margins = statusBar()->height() - statusText_->height();
    statusBar()->setMinimumHeight(std::max(StatusBarHeight, needed + std::max(margins, 0)));
}

void MainWindow::changeEvent(QEvent* event) {
    // The selected row keeps the active colours when the window loses the
    // focus, taken from the palette in force, so that a change of palette (a
    // dark desktop theme) carries over to it.
    if (event->type() == QEvent::PaletteChange && views_ != nullptr) {
        views_->keepSelectionColours(palette());
    }
    if (event->type() == QEvent::FontChange && views_ != nullptr) {
        views_->fitGridToFont();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::startFirstSearch() {
    firstShowPending_ = true;
    browse();
}

void MainWindow::setRequestCount(int count) {
    session_->setRequestCount(count);
}

bool MainWindow::searching() const {
    return session_->searching();
}

QString MainWindow::statusText() const {
    return statusText_->text();
}

lumivex::DeviceTable MainWindow::listedDevices() const {
    return listExport_->listedDevices();
}

const lumivex::InterfaceList& MainWindow::listedInterfaces() const {
    return devices_->listedInterfaces();
}

// While the user's search runs, Browse is disabled. F5 during a search in
// the background makes that search the user's: it plays the animation and
// lists exactly its devices.
void MainWindow::browse() {
    session_->browse();
}

void MainWindow::setWatchPeriod(int seconds) {
    session_->setWatchPeriod(std::chrono::seconds(seconds));
}

bool MainWindow::watching() const {
    return session_->watching();
}

void MainWindow::setKeepSearching(bool on) {
    if (keepSearchingAction_->isChecked() != on) {
        keepSearchingAction_->setChecked(on);  // comes back here, told by the action
        return;
    }
    session_->setWatching(on);
}

// The user's search covers the list with the animation; one in the
// background covers nothing: the status section says it runs.
void MainWindow::showSearchState() {
    const bool shown = session_->usersSearch();
    if (shown && searchAnimation_->isHidden()) {
        startSearchAnimation();
    } else if (!shown && !searchAnimation_->isHidden()) {
        stopSearchAnimation();
    }
    browseAction_->setEnabled(!shown);
    keepSearchingAction_->setChecked(session_->watching());
    watchStatus_->showSession(*session_);
}

void MainWindow::raiseWindow() {
    showNormal();
    raise();
    activateWindow();
}

// The first row is selected (while watching, unless a row is), and the
// empty list says where nobody answered.
void MainWindow::showListedSearch() {
    views_->selectFirstRow(session_->watching());
    showPlaceholder();
}

// The empty list says where nobody answered ("No device answered on eth0
// (10.0.0.5/24)."), or, when Find hides every row, that nothing matches.
void MainWindow::showPlaceholder() {
    const DeviceFilterModel* filter = views_->filter();
    views_->setPlaceholderText(filter->filtering() && devices_->rowCount() > 0
                                   ? tr("No device matches \"%1\".").arg(filter->findText())
                                   : noAnswerText(endpoint_.settings(), devices_->listedInterfaces()));
}

// The user's search has been listed. Then a list that may lack devices is
// said to, so that it does not pass for the whole one.
void MainWindow::searchEnded(const lumivex::DeviceTable& devices) {
    showListedSearch();
    if (firstShowPending_) {
        placeOnScreen();
        showFirstTime();
    }
    showIncompleteListBox(this, devices, driver_->droppedDatagrams());
}

// The list shows what the failed search had stored.
void MainWindow::searchFailed(const lumivex::SocketError& error) {
    showListedSearch();
    // Placed before the box gives the window its native handle: moved after
    // that, a window manager would take the position for the inner area and
    // put the frame one title bar higher.
    if (firstShowPending_) {
        placeOnScreen();
    }
    QMessageBox* box = showErrorBox(this, socketErrorText(error), "errorBox", Qt::ApplicationModal);
    box->setInformativeText(sendProblemText(error));
    if (firstShowPending_) {
        connect(box, &QMessageBox::finished, this, &MainWindow::showFirstTime);
    }
}

void MainWindow::showFirstTime() {
    firstShowPending_ = false;
    show();
}

void MainWindow::placeOnScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + std::max(0, (screen.width() - OuterSize.width()) / 2),
         screen.y() + std::max(0, (screen.height() - OuterSize.height()) / 2));
}

void MainWindow::openSelectedDevice() {
    const QModelIndex selected = views_->selectedDevice();
    if (!selected.isValid()) {
        statusText_->setText(tr("Please Double Click the items listed!"));
        return;
    }
    openDevicePage(this, selected);
}

// Each device gets a dialog of its own, so that two can be compared side by side.
void MainWindow::showProperties() {
    const std::optional<std::size_t> device = devices_->device(views_->selectedDevice());
    if (!device) {
        return;
    }
    // While watching, the reply is the watch's last one of the device.
    const RowFacts& listed = devices_->listedFacts()[*device];
    const lumivex::CompactRecord* record = &listed.record;
    const lumivex::Arrival* arrival = &listed.arrival;
    if (const lumivex::WatchCycle* watch = session_->watch()) {
        const auto& known = watch->devices();
        const auto found = std::find_if(
            known.begin(), known.end(), [&](const lumivex::KnownDevice& entry) { return entry.id == listed.id; });
        if (found != known.end()) {
            record = &found->device.record;
            arrival = &found->device.arrival;
        }
    }
    lumivex::DeviceTable shown(nullptr, 1);
    shown.addRecord(*record, *arrival);
    auto* dialog = new DevicePropertiesDialog(shown, 0, devices_->listedInterfaces(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->show();
}

void MainWindow::copyAddress() {
    if (const QModelIndex selected = views_->selectedDevice(); selected.isValid()) {
        copyDeviceAddress(selected);
    }
}

void MainWindow::copyLink() {
    if (const QModelIndex selected = views_->selectedDevice(); selected.isValid()) {
        copyDeviceLink(this, selected);
    }
}

void MainWindow::chooseExportFile() {
    listExport_->chooseFile();
}

bool MainWindow::exportList(const QString& path) {
    return listExport_->write(path);
}

void MainWindow::useLargeIcons() {
    setIcons(LargePicture);
    views_->showIcons();
}

void MainWindow::useSmallIcons() {
    setIcons(SmallPicture);
    views_->showIcons();
}

void MainWindow::useDetails() {
    views_->showDetails();
}

void MainWindow::showFind() {
    findBar_->open();
}

void MainWindow::findTextChanged(const QString& text) {
    views_->setFindText(text);
    shownCount_->showCount();
    showPlaceholder();
}

// Escape has cleared the text and closed the field; the list gets the focus back.
void MainWindow::closeFind() {
    views_->shown()->setFocus();
}

// Down in the field moves into the list, to its first row when none is current.
void MainWindow::enterListFromFind() {
    views_->selectFirstRow(true);
    views_->shown()->setFocus();
}

void MainWindow::setIcons(const QString& picture) {
    if (picture == rowPicture_) {
        return;
    }
    rowPicture_ = picture;
    devices_->setIcon(QIcon(picture));
}

void MainWindow::showAbout() {
    if (aboutDialog_) {
        aboutDialog_->showApplicationModal();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusText_ && event->type() == QEvent::Resize) {
        fitStatusBarToText();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closing ends a running search at once: the program ends with its window.
void MainWindow::closeEvent(QCloseEvent* event) {
    session_->stop();
    QMainWindow::closeEvent(event);
}

void MainWindow::startSearchAnimation() {
    searchAnimation_->play();
    searchAnimation_->show();
    searchAnimation_->raise();
}

void MainWindow::stopSearchAnimation() {
    searchAnimation_->stop();
    searchAnimation_->hide();
}
