// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "aboutdialog.h"
#include "devicedelegate.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "devicelistview.h"
#include "devicetableview.h"
#include "devicenotifier.h"
#include "devicewording.h"
#include "displaytext.h"
#include "devicepropertiesdialog.h"
#include "errorreport.h"
#include "exportlist.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "searchsession.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

const QString StartPicture = QStringLiteral(":/icons/adapter.svg");
const QString LargePicture = QStringLiteral(":/icons/wireless11a.svg");
const QString SmallPicture = QStringLiteral(":/icons/accesspoint.svg");

// The grid cell laid out at 96 dpi for the default font, room for an icon and
// three lines of caption under it; a larger font gets larger cells.
constexpr QSize DeviceGrid{92, 84};

// The test clock moves the searches; events and the status are dated by the wall clock.
SearchSession::Clock sessionClock(lumivex::MonotonicClock clock) {
    return [clock = std::move(clock)] { return lumivex::WatchTime{clock(), std::chrono::system_clock::now()}; };
}

}  // namespace

MainWindow::MainWindow(lumivex::EndpointSettings settings, lumivex::MonotonicClock clock, QWidget* parent)
    : QMainWindow(parent),
      endpoint_(std::move(settings)),
      devices_(new DeviceListModel(this)),
      filter_(new DeviceFilterModel(this)),
      session_(new SearchSession(endpoint_, sessionClock(std::move(clock)), this)),
      driver_(session_->driver()) {
    setObjectName("mainWindow");
    filter_->setSourceModel(devices_);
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
    connect(session_, &SearchSession::changesFound, this, &MainWindow::backgroundSearchEnded);
    connect(session_, &SearchSession::usersSearchEnded, this, &MainWindow::searchEnded);
    connect(session_, &SearchSession::usersSearchFailed, this, &MainWindow::searchFailed);
    // "12 of 5000" follows the rows that come and go under Find.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(filter_, signal, this, &MainWindow::showShownCount);
    }
    connect(filter_, &QAbstractItemModel::modelReset, this, &MainWindow::showShownCount);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &MainWindow::showShownCount);
    connect(devices_, &DeviceListModel::lostChanged, this, &MainWindow::announceLostChange);
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions() {
    notifier_ = new DeviceNotifier(this);
    connect(notifier_, &DeviceNotifier::openRequested, this, [](const QString& url) {
        QDesktopServices::openUrl(QUrl(url));
    });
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
    findField_ = new QLineEdit(listFrame_);
    findField_->setObjectName("findField");
    findField_->setAccessibleName(tr("Find"));
    findField_->setAccessibleDescription(tr("Shows only the devices whose name, address or interface matches"));
    findField_->setPlaceholderText(tr("Name, address or interface"));
    findField_->setClearButtonEnabled(true);
    findField_->installEventFilter(this);
    connect(findField_, &QLineEdit::textChanged, this, &MainWindow::findTextChanged);
    findField_->hide();
    layout->addWidget(findField_);

    deviceList_ = new DeviceListView(listFrame_);
    deviceList_->setObjectName("deviceList");
    deviceList_->setViewMode(QListView::IconMode);
    deviceList_->setIconSize(IconSize);
    deviceList_->setMovement(QListView::Static);
    deviceList_->setResizeMode(QListView::Adjust);
    deviceList_->setFlow(QListView::LeftToRight);
    deviceList_->setWrapping(true);
    deviceList_->setWordWrap(true);
    deviceList_->setTextElideMode(Qt::ElideRight);
    // Thousands of rows are laid out a batch at a time, the window answering
    // between batches: a long caption that must be shortened takes some
    // 100 µs to lay out.
    deviceList_->setLayoutMode(QListView::Batched);
    deviceList_->setBatchSize(100);
    deviceList_->setSelectionMode(QAbstractItemView::SingleSelection);
    deviceList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceList_->setDragDropMode(QAbstractItemView::NoDragDrop);
    deviceList_->setModel(devices_);
    deviceList_->setItemDelegate(new DeviceDelegate(deviceList_));
    fitGridToFont();
    deviceList_->setAccessibleName(tr("Devices"));
    deviceList_->setAccessibleDescription(tr("The access points and bridges that the last search found"));
    // A double click on a row and Return on the current row activate it.
    connect(deviceList_, &QAbstractItemView::activated, this, &MainWindow::openSelectedDevice);
    deviceList_->viewport()->installEventFilter(this);
    deviceMenu_ = new QMenu(this);
    deviceMenu_->setObjectName("deviceMenu");
    deviceMenu_->addAction(openAction_);
    deviceMenu_->addAction(copyAddressAction_);
    deviceMenu_->addAction(copyLinkAction_);
    deviceMenu_->addAction(propertiesAction_);
    deviceList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(deviceList_, &QWidget::customContextMenuRequested, this, &MainWindow::showDeviceMenu);
    layout->addWidget(deviceList_);

    deviceTable_ = new DeviceTableView(listFrame_);
    deviceTable_->setObjectName("deviceTable");
    deviceTable_->setIconSize(QSize(16, 16));
    deviceTable_->setModel(filter_);
    deviceTable_->setItemDelegate(new DeviceDelegate(deviceTable_));
    deviceTable_->setAccessibleName(tr("Devices"));
    deviceTable_->setAccessibleDescription(tr("The access points and bridges that the last search found"));
    connect(deviceTable_, &QAbstractItemView::activated, this, &MainWindow::openSelectedDevice);
    deviceTable_->viewport()->installEventFilter(this);
    deviceTable_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(deviceTable_, &QWidget::customContextMenuRequested, this, &MainWindow::showDeviceMenu);
    deviceTable_->hide();
    layout->addWidget(deviceTable_);
    keepSelectionColours();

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
    // At the right, only while keeping search: the counts and the last search.
    watchStatus_ = new QLabel;
    watchStatus_->setObjectName("watchStatus");
    watchStatus_->setTextFormat(Qt::PlainText);
    watchStatus_->setAccessibleDescription(tr("Keep Searching"));
    statusBar()->addPermanentWidget(watchStatus_);
    watchStatus_->hide();
    // At the right, only while Find narrows the rows: "12 of 5000", read
    // anew by a screen reader as it changes.
    shownCount_ = new QLabel;
    shownCount_->setObjectName("shownCount");
    shownCount_->setTextFormat(Qt::PlainText);
    shownCount_->setAccessibleDescription(tr("Devices shown"));
    statusBar()->addPermanentWidget(shownCount_);
    shownCount_->hide();
}

// The selected row keeps the active colours when the window loses the focus,
// taken from the palette in force, so that a change of palette (a dark
// desktop theme) carries over to it.
void MainWindow::keepSelectionColours() {
    QPalette palette = this->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    deviceList_->setPalette(palette);
    deviceTable_->setPalette(palette);
}

// The main window's layout gives the status bar the height of its size hint,
// whatever its wrapped text needs at the width it gets (narrower while the
// watch section shows): the bar is made as tall as the text's lines.
void MainWindow::fitStatusBarToText() {
    const int needed = statusText_->heightForWidth(statusText_->width());
    const int margins = statusBar()->height() - statusText_->height();
    statusBar()->setMinimumHeight(std::max(StatusBarHeight, needed + std::max(margins, 0)));
}

// The cells follow the list's font, which has changed before the window hears of it.
void MainWindow::fitGridToFont() {
    deviceList_->setGridSize(DeviceDelegate::gridSize(deviceList_, DeviceGrid));
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && deviceList_ != nullptr) {
        keepSelectionColours();
    }
    if (event->type() == QEvent::FontChange && deviceList_ != nullptr) {
        fitGridToFont();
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

// The listed devices as a table, in the rows' order.
lumivex::DeviceTable MainWindow::listedDevices() const {
    const std::vector<RowFacts>& listed = devices_->listedFacts();
    lumivex::DeviceTable table(nullptr, std::max<std::size_t>(1, listed.size()));
    for (const RowFacts& device : listed) {
        table.addRecord(device.record, device.arrival);
    }
    return table;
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
    watchStatus_->setVisible(session_->watching());
    updateWatchStatus();
}

// "3 listed, 1 lost, 10:02:03": the time of the last search, or "searching..."
// while one runs; short, as it shares the status bar's line. The tooltip
// says it whole, and why the last search failed when it did.
void MainWindow::updateWatchStatus() {
    const lumivex::WatchCycle* watch = session_->watch();
    if (watch == nullptr) {
        watchStatus_->clear();
        watchStatus_->setToolTip(QString());
        return;
    }
    const int listed = static_cast<int>(watch->devices().size());
    const int lost = static_cast<int>(watch->status().lost);
    QStringList parts{tr("%n listed", nullptr, listed), tr("%n lost", nullptr, lost)};
    QString time;
    if (const std::optional<lumivex::SystemTime> end = session_->lastSearchEnd()) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(end->time_since_epoch());
        time = QLocale().toString(QDateTime::fromMSecsSinceEpoch(since.count()).time(), QStringLiteral("HH:mm:ss"));
    }
    QString tip;
    if (session_->searching()) {
        parts << tr("searching...");
        tip = tr("Searching for devices");
    } else if (session_->lastFailure()) {
        parts << tr("failed");
        tip = socketErrorText(*session_->lastFailure());
    } else if (!time.isEmpty()) {
        parts << time;
        tip = tr("Last search: %1").arg(time);
    }
    // A screen reader hears the counts, and a failure, when they change;
    // not the clock nor the "searching..." that every search brings.
    QString spoken = parts.mid(0, 2).join(QStringLiteral(", "));
    if (!session_->searching() && session_->lastFailure()) {
        spoken += QStringLiteral(", ") + parts.last();
    }
    if (watchStatus_->accessibleName() != spoken) {
        watchStatus_->setAccessibleName(spoken);
    }
    watchStatus_->setText(parts.join(QStringLiteral(", ")));
    watchStatus_->setToolTip(tip);
}

// A shown row whose device stopped answering, or answers again, tells a
// screen reader that what it says of the row has changed.
void MainWindow::announceLostChange(int row) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAbstractItemView* view = shownView();
    const QModelIndex shown =
        view->model() == filter_ ? filter_->mapFromSource(devices_->index(row)) : devices_->index(row);
    QAccessibleInterface* viewInterface = QAccessible::queryAccessibleInterface(view);
    if (!shown.isValid() || viewInterface == nullptr || viewInterface->tableInterface() == nullptr) {
        return;
    }
    QAccessibleInterface* cell = viewInterface->tableInterface()->cellAt(shown.row(), 0);
    if (cell == nullptr) {
        return;
    }
    QAccessibleEvent event(view, QAccessible::DescriptionChanged);
    event.setChild(viewInterface->indexOfChild(cell));
    QAccessible::updateAccessibility(&event);
}

// The rows have changed in place; the empty list says where nobody answered.
void MainWindow::backgroundSearchEnded(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    showPlaceholder();
    notifyChanges(reports, found, lost);
}

// One notification for the devices a search found and lost, while the user
// looks elsewhere: the first few of each by name, the rest by number.
void MainWindow::notifyChanges(const std::vector<lumivex::WatchReport>& reports, int found, int lost) {
    static_assert(SearchSession::ListedChanges >= DeviceNotifier::ListedEvents);
    if (!notifyAction_->isChecked() || isActiveWindow()) {
        return;
    }
    notifier_->notifyChanges(reports, found, lost);
}

void MainWindow::raiseWindow() {
    showNormal();
    raise();
    activateWindow();
}

// The first row is selected (while watching, unless a row is), and the
// empty list says where nobody answered.
void MainWindow::showListedSearch() {
    QAbstractItemView* view = shownView();
    if (view->model()->rowCount() > 0 && (!session_->watching() || !view->currentIndex().isValid())) {
        view->setCurrentIndex(view->model()->index(0, 0));
    }
    showPlaceholder();
}

// The empty list says where nobody answered, or, when Find hides every
// row, that nothing matches.
void MainWindow::showPlaceholder() {
    const QString text = filter_->filtering() && devices_->rowCount() > 0
                             ? tr("No device matches \"%1\".").arg(filter_->findText())
                             : noAnswerText();
    deviceList_->setPlaceholderText(text);
    deviceTable_->setPlaceholderText(text);
}

// The user's search has been listed.
void MainWindow::searchEnded(const lumivex::DeviceTable& devices) {
    showListedSearch();
    if (firstShowPending_) {
        placeOnScreen();
        showFirstTime();
    }
    tellIncompleteList(devices);
}

// "No device answered on eth0 (10.0.0.5/24)." inside the empty list.
QString MainWindow::noAnswerText() const {
    return ::noAnswerText(endpoint_.settings(), devices_->listedInterfaces());
}

// Said after the list is shown: a list that may lack devices must not pass
// for the whole one.
void MainWindow::tellIncompleteList(const lumivex::DeviceTable& devices) {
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
    const QModelIndex selected = selectedIndex();
    if (!selected.isValid()) {
        statusText_->setText(tr("Please Double Click the items listed!"));
        return;
    }
    const QString url = selected.data(DeviceListModel::UrlRole).toString();
    if (url.isEmpty()) {
        refuseLink();
        return;
    }
    // The desktop hands the URL to the default browser; its answer is not looked at.
    QDesktopServices::openUrl(QUrl(url));
}

// A device that reported 0.0.0.0, a loopback, multicast or broadcast address
// has no page here: a browser sent there would reach this computer.
void MainWindow::refuseLink() {
    showErrorBox(this, notOwnAddressSentence(), "linkMessage", Qt::WindowModal, QMessageBox::Information);
}

QModelIndex MainWindow::selectedIndex() const {
    const QModelIndexList selected = shownView()->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : sourceIndex(selected.first());
}

QAbstractItemView* MainWindow::shownView() const {
    if (deviceTable_->isVisibleTo(listFrame_)) {
        return deviceTable_;
    }
    return deviceList_;
}

QModelIndex MainWindow::sourceIndex(const QModelIndex& index) const {
    return index.model() == filter_ ? filter_->mapToSource(index) : index;
}

// Each device gets a dialog of its own, so that two can be compared side by side.
void MainWindow::showProperties() {
    const std::optional<std::size_t> device = devices_->device(selectedIndex());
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
    if (const QModelIndex selected = selectedIndex(); selected.isValid()) {
        QGuiApplication::clipboard()->setText(selected.data(DeviceListModel::AddressRole).toString());
    }
}

void MainWindow::copyLink() {
    if (const QModelIndex selected = selectedIndex(); selected.isValid()) {
        const QString url = selected.data(DeviceListModel::UrlRole).toString();
        if (url.isEmpty()) {
            refuseLink();
            return;
        }
        QGuiApplication::clipboard()->setText(url);
    }
}

void MainWindow::showDeviceMenu(const QPoint& position) {
    deviceMenu_->popup(shownView()->viewport()->mapToGlobal(position));
}

// The dialog is not waited for: the list is written when a file is chosen.
void MainWindow::chooseExportFile() {
    auto* dialog = new QFileDialog(this, tr("Export List"), QString(), tr("CSV files (*.csv);;JSON files (*.json)"));
    dialog->setObjectName("exportDialog");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Local files only, as a desktop's own dialog might offer other places.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A name typed without a suffix gets the chosen filter's, so that the
    // file is written in the format the user picked.
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        dialog->setDefaultSuffix(filter.contains(QLatin1String("*.json")) ? QStringLiteral("json")
                                                                          : QStringLiteral("csv"));
    });
    dialog->selectFile(QStringLiteral("devices-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) {
            exportList(path);
        }
    });
    dialog->open();
}

bool MainWindow::exportList(const QString& path) {
    std::optional<lumivex::DeviceTable> shown;
    if (filter_->filtering() || filter_->sortColumn() >= 0) {
        shown = shownDevices();
    }
    const lumivex::DeviceTable exported = shown ? std::move(*shown) : listedDevices();
    const std::optional<ExportFailure> failure = exportDeviceList(path, exported, devices_->listedInterfaces());
    if (!failure && filter_->filtering()) {
        tellExportedShare(static_cast<int>(exported.count()));
    }
    if (failure) {
        showErrorBox(this,
                     failure->message,
                     "exportMessage",
                     Qt::WindowModal,
                     failure->kind == ExportFailure::UnknownFormat ? QMessageBox::Warning : QMessageBox::Critical);
    }
    return !failure;
}

// The devices as the view shows them: those Find leaves, in the table's order.
lumivex::DeviceTable MainWindow::shownDevices() const {
    const std::vector<RowFacts>& listed = devices_->listedFacts();
    lumivex::DeviceTable shown(nullptr, std::max<std::size_t>(1, listed.size()));
    for (int row = 0; row < filter_->rowCount(); ++row) {
        if (const std::optional<std::size_t> device = devices_->device(filter_->mapToSource(filter_->index(row, 0)))) {
            shown.addRecord(listed[*device].record, listed[*device].arrival);
        }
    }
    return shown;
}

// "Exported 12 of 5000 devices": the file holds only what Find left.
void MainWindow::tellExportedShare(int exported) {
    statusText_->setText(
        tr("Exported %1 of %2 devices: Find hides the others.").arg(exported).arg(devices_->rowCount()));
}

void MainWindow::useLargeIcons() {
    setIcons(LargePicture);
    showIconView();
}

void MainWindow::useSmallIcons() {
    setIcons(SmallPicture);
    showIconView();
}

// The icon view of today, in the list's order; the selected device stays selected.
void MainWindow::showIconView() {
    if (!deviceTable_->isVisibleTo(listFrame_)) {
        return;
    }
    const QModelIndex selected = selectedIndex();
    filter_->sort(-1);
    deviceTable_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    deviceTable_->hide();
    deviceList_->show();
    showIconModel(filter_->filtering());
    if (selected.isValid()) {
        const QModelIndex shown = deviceList_->model() == filter_ ? filter_->mapFromSource(selected) : selected;
        deviceList_->setCurrentIndex(shown);
    }
}

void MainWindow::useDetails() {
    if (deviceTable_->isVisibleTo(listFrame_)) {
        return;
    }
    const QModelIndex selected = selectedIndex();
    deviceList_->hide();
    deviceTable_->show();
    if (selected.isValid()) {
        deviceTable_->setCurrentIndex(filter_->mapFromSource(selected));
    }
    deviceTable_->setFocus();
}

// Unfiltered, the icon view draws the list model itself, as it always has;
// Find gives it the rows that match. The selected device stays selected.
void MainWindow::showIconModel(bool filtered) {
    QAbstractItemModel* model = filtered ? static_cast<QAbstractItemModel*>(filter_) : devices_;
    if (deviceList_->model() == model) {
        return;
    }
    const QModelIndex selected = selectedIndex();
    // The view makes a selection model for each model, and leaves the old one to its owner.
    QItemSelectionModel* oldSelection = deviceList_->selectionModel();
    deviceList_->setModel(model);
    oldSelection->deleteLater();
    if (selected.isValid()) {
        const QModelIndex shown = filtered ? filter_->mapFromSource(selected) : selected;
        if (shown.isValid()) {
            deviceList_->setCurrentIndex(shown);
        }
    }
}

void MainWindow::showFind() {
    findField_->show();
    findField_->setFocus();
    findField_->selectAll();
}

void MainWindow::findTextChanged(const QString& text) {
    const QModelIndex selected = selectedIndex();
    if (!deviceTable_->isVisibleTo(listFrame_) && !text.isEmpty()) {
        showIconModel(true);
    }
    filter_->setFindText(text);
    if (!deviceTable_->isVisibleTo(listFrame_) && text.isEmpty()) {
        showIconModel(false);
    }
    // The selection follows its device back into view when it shows again.
    QAbstractItemView* view = shownView();
    if (selected.isValid() && !view->selectionModel()->hasSelection()) {
        const QModelIndex shown = view->model() == filter_ ? filter_->mapFromSource(selected) : selected;
        if (shown.isValid()) {
            view->setCurrentIndex(shown);
        }
    }
    showShownCount();
    showPlaceholder();
}

// Escape clears the text and closes the field; the list gets the focus back.
void MainWindow::closeFind() {
    findField_->clear();
    findField_->hide();
    shownView()->setFocus();
}

// In the field: Escape closes it, Down moves into the list, Return opens
// the selected device. True when the key was the field's to take.
bool MainWindow::findKeyPressed(int key) {
    QAbstractItemView* view = shownView();
    switch (key) {
    case Qt::Key_Escape: closeFind(); return true;
    case Qt::Key_Down:
        if (!view->currentIndex().isValid() && view->model()->rowCount() > 0) {
            view->setCurrentIndex(view->model()->index(0, 0));
        }
        view->setFocus();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: openSelectedDevice(); return true;
    default: return false;
    }
}

// "12 of 5000" at the right of the status bar while Find narrows the rows.
void MainWindow::showShownCount() {
    shownCount_->setVisible(filter_->filtering());
    if (filter_->filtering()) {
        shownCount_->setText(tr("%1 of %2").arg(filter_->rowCount()).arg(devices_->rowCount()));
    }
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

// The view activates nothing on a double click off the rows; there the
// window still answers as on a row: it opens the selected device, or asks
// for a row when there is none.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == statusText_ && event->type() == QEvent::Resize) {
        fitStatusBarToText();
    }
    if (watched == findField_ && event->type() == QEvent::KeyPress &&
        findKeyPressed(static_cast<QKeyEvent*>(event)->key())) {
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && deviceTable_ != nullptr && watched == shownView()->viewport() &&
        !shownView()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
        openSelectedDevice();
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
