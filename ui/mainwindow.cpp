// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "aboutdialog.h"
#include "deviceformats.h"
#include "devicepropertiesdialog.h"
#include "devicesummary.h"
#include "devicewording.h"
#include "displaytext.h"
#include "errorreport.h"
#include "networkemblem.h"
#include "searchanimation.h"
#include "searchdriver.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString StartPicture = QStringLiteral(":/icons/adapter.svg");
const QString LargePicture = QStringLiteral(":/icons/tile11a.svg");
const QString SmallPicture = QStringLiteral(":/icons/accesspoint.svg");

// Room for an icon and three lines of caption under it.
constexpr QSize DeviceGrid{92, 84};

// Draws a row with the icon and the caption it is shown with, and shows its tooltip as the
// plain text it is: a tooltip that looks like markup would otherwise be read
// as markup, and device names may hold '<'.
class DeviceItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (event->type() != QEvent::ToolTip || text.isEmpty()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text), view->viewport(), option.rect);
        return true;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QVariant shown = index.data(MainWindow::ShownIconRole); shown.isValid()) {
            option->icon = shown.value<QIcon>();
        }
        if (const QVariant shown = index.data(MainWindow::ShownTextRole); shown.isValid()) {
            option->text = shown.toString();
        }
    }
};

// The height that the text takes when laid out as the list lays out a row's
// caption: wrapped at word boundaries, or anywhere in a word too long for a line.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

// Where the rows lay out their captions: the text starts under the icon,
// where the style puts it, and has the rest of the grid cell, less a margin,
// and its width less the margins. The same for every row, as every row has
// the same icon and some caption (never an empty one: it holds the address),
// and the style places a text by whether there is one, not by what it says.
struct CaptionRoom {
    QFont font;
    QFontMetrics metrics;
    int width;
    int height;
};

CaptionRoom captionRoom(const QListWidget* list, const QIcon& icon) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(QPoint(0, 0), list->gridSize());
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.decorationSize = list->iconSize();
    option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option.font = list->font();
    option.fontMetrics = list->fontMetrics();
    option.icon = icon;
    option.text = QStringLiteral("0.0.0.0");  // stands in for the captions
    QStyle* style = list->style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int top = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list).top();
    return CaptionRoom{option.font, option.fontMetrics, list->gridSize().width() - 2 * textMargin,
                       list->gridSize().height() - top - textMargin};
}

// The caption as the row shows it. When the whole of it does not fit in the
// room under the icon, the name is shortened and the address stays whole,
// as that is what tells devices apart and what Open opens.
QString shownCaption(const CaptionRoom& room, const lumivex::DeviceTable& devices, std::size_t n, const QString& caption) {
    const auto fits = [&room](const QString& text) { return wrappedHeight(text, room.font, room.width) <= room.height; };
    if (fits(caption)) {
        return caption;
    }
    const QString name = QString::fromStdString(lumivex::displayText(devices.deviceName(n)));
    const QString address = QLatin1Char(' ') + QString::fromStdString(devices.deviceAddress(n));
    // The longest shortened name that still leaves room for the address.
    const QFontMetrics& metrics = room.metrics;
    int shortest = 0;
    int longest = metrics.horizontalAdvance(name);
    while (shortest < longest) {
        const int middle = (shortest + longest + 1) / 2;
        if (fits(metrics.elidedText(name, Qt::ElideRight, middle) + address)) {
            shortest = middle;
        } else {
            longest = middle - 1;
        }
    }
    return metrics.elidedText(name, Qt::ElideRight, shortest) + address;
}

}  // namespace

MainWindow::MainWindow(lumivex::EndpointSettings settings, lumivex::MonotonicClock clock, QWidget* parent)
    : QMainWindow(parent), endpoint_(std::move(settings)), driver_(new SearchDriver(endpoint_, std::move(clock), this)) {
    setObjectName("mainWindow");
    setWindowTitle(tr("LUMIVEX AP/Bridge Configure"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    createActions();
    createMenus();
    createPanel();
    createStatusBar();
    setIcons(StartPicture);
    resize(ClientSize.width(), menuBar()->sizeHint().height() + ClientSize.height());
    connect(driver_, &SearchDriver::started, this, &MainWindow::startSearchAnimation);
    connect(driver_, &SearchDriver::finished, this, &MainWindow::searchEnded);
    connect(driver_, &SearchDriver::failed, this, &MainWindow::searchFailed);
}

MainWindow::~MainWindow() = default;

void MainWindow::createActions() {
    const auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    browseAction_ = makeAction("browseAction", tr("&Browse"), QKeySequence(Qt::Key_F5), &MainWindow::browse);
    openAction_ = makeAction("openAction", tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::openSelectedDevice);
    propertiesAction_ = makeAction("propertiesAction", tr("&Properties..."), QKeySequence(Qt::ALT | Qt::Key_Return),
                                   &MainWindow::showProperties);
    // The keypad's Enter is the same key to a user.
    propertiesAction_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    copyAddressAction_ = makeAction("copyAddressAction", tr("&Copy Address"), QKeySequence(Qt::CTRL | Qt::Key_C),
                                    &MainWindow::copyAddress);
    copyLinkAction_ = makeAction("copyLinkAction", tr("Copy &Link"), QKeySequence(), &MainWindow::copyLink);
    exportAction_ = makeAction("exportAction", tr("Expor&t List..."), QKeySequence(), &MainWindow::chooseExportFile);
    exitAction_ = makeAction("exitAction", tr("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_X), &QWidget::close);
    // Ctrl+Q is how a desktop's programs end; the menu goes on showing the
    // first one, Ctrl+X.
    exitAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    largeIconsAction_ = makeAction("largeIconsAction", tr("Lar&ge Image"), QKeySequence(Qt::CTRL | Qt::Key_G), &MainWindow::useLargeIcons);
    smallIconsAction_ = makeAction("smallIconsAction", tr("S&mall Image"), QKeySequence(Qt::CTRL | Qt::Key_M), &MainWindow::useSmallIcons);
    aboutAction_ = makeAction("aboutAction", tr("&About"), QKeySequence(), &MainWindow::showAbout);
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
    viewSeparator_ = viewMenu_->addSeparator();
    viewSeparator_->setObjectName("viewSeparator");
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

    deviceList_ = new QListWidget(listFrame_);
    deviceList_->setObjectName("deviceList");
    deviceList_->setViewMode(QListView::IconMode);
    deviceList_->setIconSize(IconSize);
    deviceList_->setGridSize(DeviceGrid);
    deviceList_->setMovement(QListView::Static);
    deviceList_->setResizeMode(QListView::Adjust);
    deviceList_->setFlow(QListView::LeftToRight);
    deviceList_->setWrapping(true);
    deviceList_->setWordWrap(true);
    deviceList_->setTextElideMode(Qt::ElideRight);
    deviceList_->setSelectionMode(QAbstractItemView::SingleSelection);
    deviceList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceList_->setDragDropMode(QAbstractItemView::NoDragDrop);
    deviceList_->setAccessibleName(tr("Devices"));
    deviceList_->setAccessibleDescription(tr("The access points and bridges that the last search found"));
    keepSelectionColours();
    // A double click on a row and Return on the current row activate it.
    connect(deviceList_, &QListWidget::itemActivated, this, &MainWindow::openSelectedDevice);
    deviceList_->viewport()->installEventFilter(this);
    deviceList_->setItemDelegate(new DeviceItemDelegate(deviceList_));
    deviceMenu_ = new QMenu(this);
    deviceMenu_->setObjectName("deviceMenu");
    deviceMenu_->addAction(openAction_);
    deviceMenu_->addAction(copyAddressAction_);
    deviceMenu_->addAction(copyLinkAction_);
    deviceMenu_->addAction(propertiesAction_);
    deviceList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(deviceList_, &QWidget::customContextMenuRequested, this, &MainWindow::showDeviceMenu);
    layout->addWidget(deviceList_);

    searchAnimation_ = new SearchAnimation(listFrame_);
    searchAnimation_->setObjectName("searchAnimation");
    searchAnimation_->setAccessibleName(tr("Searching for devices"));
    searchAnimation_->move(AnimationOffset);
    searchAnimation_->hide();

    setCentralWidget(listFrame_);
}

void MainWindow::createStatusBar() {
    statusBar()->setObjectName("statusBar");
    statusBar()->setFixedHeight(StatusBarHeight);
    statusText_ = new QLabel(tr("Press F5 to search,Double click to config"));
    statusText_->setObjectName("statusText");
    statusText_->setTextFormat(Qt::PlainText);
    // Its name is what it says, read anew as it changes; the description
    // tells what kind of text that is.
    statusText_->setAccessibleDescription(tr("Status"));
    statusBar()->setAccessibleName(tr("Status"));
    statusBar()->addWidget(statusText_, 1);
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
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && deviceList_ != nullptr) {
        keepSelectionColours();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::startFirstSearch() {
    firstShowPending_ = true;
    browse();
}

bool MainWindow::searching() const {
    return driver_->running();
}

QString MainWindow::statusText() const {
    return statusText_->text();
}

// While a search runs, Browse is ignored: the command is disabled for the run.
void MainWindow::browse() {
    if (driver_->running()) {
        return;
    }
    browseAction_->setEnabled(false);
    driver_->start(tables_[1 - listed_]);
}

// The search's table becomes the listed one, and Browse can run the next search.
void MainWindow::takeSearchResult(const lumivex::DeviceTable& devices) {
    listDevices(devices);
    stopSearchAnimation();
    listed_ = 1 - listed_;
    browseAction_->setEnabled(true);
}

void MainWindow::searchEnded(const lumivex::DeviceTable& devices) {
    takeSearchResult(devices);
    if (firstShowPending_) {
        placeOnScreen();
        showFirstTime();
    }
}

// The list shows what the failed search had stored.
void MainWindow::searchFailed(const lumivex::DeviceTable& devices, const lumivex::SocketError& error) {
    takeSearchResult(devices);
    // Placed before the box gives the window its native handle: moved after
    // that, a window manager would take the position for the inner area and
    // put the frame one title bar higher.
    if (firstShowPending_) {
        placeOnScreen();
    }
    QMessageBox* box = showErrorBox(this, socketErrorText(error), "errorBox", Qt::ApplicationModal);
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
    const std::optional<std::size_t> device = selectedDevice();
    if (!device) {
        statusText_->setText(tr("Please Double Click the items listed!"));
        return;
    }
    // The desktop hands the URL to the default browser; its answer is not looked at.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(listedDevices().deviceUrl(*device))));
}

std::optional<std::size_t> MainWindow::selectedDevice() const {
    const QModelIndexList selected = deviceList_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const auto row = static_cast<std::size_t>(selected.first().row());
    if (row >= listedDevices().count()) {
        return std::nullopt;
    }
    return row;
}

// Each device gets a dialog of its own, so that two can be compared side by side.
void MainWindow::showProperties() {
    const std::optional<std::size_t> device = selectedDevice();
    if (!device) {
        return;
    }
    auto* dialog = new DevicePropertiesDialog(listedDevices(), *device, listedInterfaces_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->show();
}

void MainWindow::copyAddress() {
    if (const std::optional<std::size_t> device = selectedDevice()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(listedDevices().deviceAddress(*device)));
    }
}

void MainWindow::copyLink() {
    if (const std::optional<std::size_t> device = selectedDevice()) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(listedDevices().deviceUrl(*device)));
    }
}

void MainWindow::showDeviceMenu(const QPoint& position) {
    deviceMenu_->popup(deviceList_->viewport()->mapToGlobal(position));
}

// The dialog is not waited for: the list is written when a file is chosen.
void MainWindow::chooseExportFile() {
    auto* dialog = new QFileDialog(this, tr("Export List"), QString(), tr("CSV files (*.csv);;JSON files (*.json)"));
    dialog->setObjectName("exportDialog");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Local files only, as a desktop's own dialog might offer other places.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!path.isEmpty()) {
            exportList(path);
        }
    });
    dialog->open();
}

bool MainWindow::exportList(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string contents;
    if (suffix == QLatin1String("csv")) {
        contents = lumivex::deviceTableCsv(listedDevices(), listedInterfaces_);
    } else if (suffix == QLatin1String("json")) {
        contents = lumivex::deviceTableJson(listedDevices(), listedInterfaces_);
    } else {
        showErrorBox(this,
                     tr("The list was not exported: the name of %1 ends in neither .csv nor .json. "
                        "Choose a name ending in .csv for CSV or in .json for JSON.")
                         .arg(QDir::toNativeSeparators(path)),
                     "exportMessage", Qt::WindowModal, QMessageBox::Warning);
        return false;
    }
    // The file is replaced only once the whole list is written: a failed
    // write leaves whatever was there before.
    QSaveFile file(path);
    const auto size = static_cast<qint64>(contents.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.data(), size) != size || !file.commit()) {
        showErrorBox(this,
                     tr("The list could not be written to %1:\n%2").arg(QDir::toNativeSeparators(path), file.errorString()),
                     "exportMessage", Qt::WindowModal);
        return false;
    }
    return true;
}

void MainWindow::useLargeIcons() {
    setIcons(LargePicture);
}

void MainWindow::useSmallIcons() {
    setIcons(SmallPicture);
}

void MainWindow::setIcons(const QString& picture) {
    if (picture == rowPicture_) {
        return;
    }
    rowPicture_ = picture;
    rowIcon_ = QIcon(picture);
    otherNetworkIcon_ = withOtherNetworkEmblem(rowIcon_);
    for (int row = 0; row < deviceList_->count(); ++row) {
        QListWidgetItem* item = deviceList_->item(row);
        item->setIcon(rowIcon_);
        if (item->data(ShownIconRole).isValid()) {
            item->setData(ShownIconRole, otherNetworkIcon_);
        }
    }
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
    if (watched == deviceList_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        deviceList_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
        openSelectedDevice();
    }
    return QMainWindow::eventFilter(watched, event);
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

// Row n shows device n; the first row is selected. Every device is read
// against one reading of the interfaces, taken now, which Properties and
// Export read too.
void MainWindow::listDevices(const lumivex::DeviceTable& devices) {
    deviceList_->clear();
    listedInterfaces_ = lumivex::listNetworkInterfaces();
    const CaptionRoom room = captionRoom(deviceList_, rowIcon_);
    for (std::size_t n = 0; n < devices.count(); ++n) {
        const QString caption = QString::fromStdString(lumivex::displayText(devices.deviceCaption(n)));
        auto* item = new QListWidgetItem(rowIcon_, caption);
        if (const QString shown = shownCaption(room, devices, n, caption); shown != caption) {
            item->setData(ShownTextRole, shown);
        }
        const lumivex::DeviceSummary summary = lumivex::summarizeDevice(devices, n, listedInterfaces_);
        item->setToolTip(deviceToolTip(caption, summary));
        // A screen reader reads the whole caption, even when the row shows it shortened.
        item->setData(Qt::AccessibleTextRole, caption);
        item->setData(Qt::AccessibleDescriptionRole, deviceAccessibleDescription(summary));
        if (summary.reachability == lumivex::Reachability::OtherNetwork) {
            item->setData(ShownIconRole, otherNetworkIcon_);
        }
        deviceList_->addItem(item);
    }
    if (devices.count() > 0) {
        deviceList_->setCurrentRow(0);
    }
}
