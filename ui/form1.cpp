/*
 * The main window: a menu bar, an icon list of devices with a search animation over it, and a
 * one-line status bar. Each search runs through a TSearchDriver into whichever of the two tables
 * in tables_ is not the listed one. The driver's Finished or Failed signal then flips listed_ and
 * enables Browse again. The window is handed to the driver by Start and offers methods to clear,
 * fill and select rows and to play or stop the animation. FormShow starts the first search while
 * the window is still hidden, and the window is shown once that search ends or its error box
 * closes.
 */
#include "form1.h"

#include "aboutbox.h"
#include "bevelpanel.h"
#include "devicecaption.h"
#include "errorreport.h"
#include "imagelist.h"
#include "searchanimation.h"
#include "searchdriver.h"
#include "svgpicture.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString MainCaption = QStringLiteral("LUMIVEX AP/Bridge Configure");
const QString StartHint = QStringLiteral("Press F5 to search,Double click to config");
const QString SelectHint = QStringLiteral("Please Double Click the items listed!");

// Room for an icon and three lines of caption under it.
constexpr QSize DeviceGrid{92, 84};

}  // namespace

TForm1::TForm1(lumivex::EndpointSettings settings, lumivex::MonotonicClock clock, QWidget* parent)
    : QMainWindow(parent), idpclnt_discover(std::move(settings)), driver_(new TSearchDriver(idpclnt_discover, std::move(clock), this)) {
    setObjectName("Form1");
    setWindowTitle(MainCaption);
    setWindowIcon(SvgIcon(QStringLiteral(":/icons/app.svg")));
    createImageLists();
    createActions();
    createMenus();
    createPanel();
    createStatusBar();
    // The window's height is the menu bar's height plus ClientSize's, so the area under the menu
    // bar gets the whole of ClientSize.
    resize(ClientSize.width(), menuBar()->sizeHint().height() + ClientSize.height());
    connect(driver_, &TSearchDriver::Finished, this, &TForm1::SearchEnded);
    connect(driver_, &TSearchDriver::Failed, this, &TForm1::SearchFailed);
}

TForm1::~TForm1() = default;

void TForm1::createImageLists() {
    ImageList3 = new TImageList("ImageList3", QStringLiteral(":/icons/adapter.svg"), this);
    ImageList7 = new TImageList("ImageList7", QStringLiteral(":/icons/tile11a.svg"), this);
    ImageList1 = new TImageList("ImageList1", QStringLiteral(":/icons/accesspoint.svg"), this);
    // New rows take their picture from iconSet_, so this is the set used until Large or Small
    // Image is chosen.
    iconSet_ = ImageList3;
}

void TForm1::createActions() {
    // handler is any member function of TForm1; every action is owned by the window and connected
    // to it.
    const auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    bbrow = makeAction("bbrow", tr("&Browse"), QKeySequence(Qt::Key_F5), &TForm1::bbrowClick);
    // Ctrl+O runs the same code as a double click on a row.
    open = makeAction("open", tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), &TForm1::ListView1DblClick);
    sep = makeAction("sep", tr("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_X), &TForm1::sepClick);
    lar = makeAction("lar", tr("Lar&ge Image"), QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::larClick);
    sm = makeAction("sm", tr("S&mall Image"), QKeySequence(Qt::CTRL | Qt::Key_M), &TForm1::smClick);
    about = makeAction("about", tr("&About"), QKeySequence(), &TForm1::aboutClick);
}

void TForm1::createMenus() {
    menuBar()->setObjectName("MainMenu1");
    mnifile = menuBar()->addMenu(tr("&File"));
    mnifile->setObjectName("mnifile");
    mnifile->addAction(bbrow);
    mnifile->addAction(open);
    mnifile->addAction(sep);
    view = menuBar()->addMenu(tr("&View"));
    view->setObjectName("view");
    view->addAction(lar);
    view->addAction(sm);
    N1 = view->addSeparator();
    N1->setObjectName("N1");
    menuBar()->addAction(about);
}

void TForm1::createPanel() {
    Panel2 = new TBevelPanel(TBevelPanel::Bevel::Raised, TBevelPanel::Bevel::None, this);
    Panel2->setObjectName("Panel2");
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(1, 1, 1, 1);

    ServerList = new QListWidget(Panel2);
    ServerList->setObjectName("ServerList");
    ServerList->setViewMode(QListView::IconMode);
    ServerList->setIconSize(TImageList::PictureSize);
    ServerList->setGridSize(DeviceGrid);
    ServerList->setMovement(QListView::Static);
    ServerList->setResizeMode(QListView::Adjust);
    ServerList->setFlow(QListView::LeftToRight);
    ServerList->setWrapping(true);
    ServerList->setWordWrap(true);
    ServerList->setTextElideMode(Qt::ElideRight);
    ServerList->setSelectionMode(QAbstractItemView::SingleSelection);
    ServerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ServerList->setDragDropMode(QAbstractItemView::NoDragDrop);
    QPalette palette = ServerList->palette();
    // The inactive highlight colours take the active ones, so the selected row looks the same when
    // the list does not have focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    ServerList->setPalette(palette);
    // The filter sees double clicks on the list's viewport; see eventFilter.
    ServerList->viewport()->installEventFilter(this);
    layout->addWidget(ServerList);

    Animate1 = new TSearchAnimation(Panel2);
    Animate1->setObjectName("Animate1");
    Animate1->move(AnimationOffset);
    Animate1->hide();

    setCentralWidget(Panel2);
}

void TForm1::createStatusBar() {
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setFixedHeight(StatusBarHeight);
    statusText_ = new QLabel(StartHint);
    statusText_->setObjectName("SimpleText");
    statusText_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(statusText_, 1);
}

void TForm1::FormShow() {
    // The window stays hidden during this first search; the search's end or its error box shows
    // it.
    firstShowPending_ = true;
    bbrowClick();
}

bool TForm1::Searching() const {
    return driver_->Running();
}

QString TForm1::StatusText() const {
    return statusText_->text();
}

// While a search runs, Browse is ignored: the command is disabled for the run.
void TForm1::bbrowClick() {
    if (driver_->Running()) {
        return;
    }
    bbrow->setEnabled(false);
    // The search fills the table that is not listed: with listed_ at 0 it writes into tables_[1].
    driver_->Start(tables_[1 - listed_], *this);
}

void TForm1::SearchEnded() {
    // listed_ only ever takes 0 or 1 here, so 1 - listed_ switches it to the table just filled.
    listed_ = 1 - listed_;
    bbrow->setEnabled(true);
    if (firstShowPending_) {
        PlaceOnScreen();
        ShowFirstTime();
    }
}

// The list already shows what the failed search had stored.
void TForm1::SearchFailed(const QString& message) {
    // Flipped as on success, because the failed search's table is the one now on screen.
    listed_ = 1 - listed_;
    bbrow->setEnabled(true);
    // Placed before the box gives the window its native handle: moved after
    // that, a window manager would take the position for the inner area and
    // put the frame one title bar higher.
    if (firstShowPending_) {
        PlaceOnScreen();
    }
    QMessageBox* box = ShowErrorBox(this, message);
    if (firstShowPending_) {
        // On the first show the window appears only when the box is closed; later failures show
        // only the box.
        connect(box, &QMessageBox::finished, this, &TForm1::ShowFirstTime);
    }
}

void TForm1::ShowFirstTime() {
    firstShowPending_ = false;
    show();
}

void TForm1::PlaceOnScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centres OuterSize on the primary screen: a 1920-wide screen and a 500-wide window give x =
    // 710. A window wider than the screen is clamped to its left edge.
    move(screen.x() + std::max(0, (screen.width() - OuterSize.width()) / 2),
         screen.y() + std::max(0, (screen.height() - OuterSize.height()) / 2));
}

void TForm1::ListView1DblClick() {
    const QModelIndexList selected = ServerList->selectionModel()->selectedIndexes();
    // With no row selected the status line asks for one and nothing is opened.
    if (selected.isEmpty()) {
        statusText_->setText(SelectHint);
        return;
    }
    const auto row = static_cast<std::size_t>(selected.first().row());
    // A selected row past the listed table's count opens nothing.
    if (row >= ListedDevices().Count()) {
        return;
    }
    // The desktop hands the URL to the default browser; its answer is not looked at.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(ListedDevices().DeviceUrl(row))));
}

void TForm1::larClick() {
    SetIconSet(ImageList7);
}

void TForm1::smClick() {
    SetIconSet(ImageList1);
}

void TForm1::SetIconSet(TImageList* set) {
    // Choosing the current set again changes nothing.
    if (set == iconSet_) {
        return;
    }
    iconSet_ = set;
    // Rows already listed are given the new picture; rows added later take it through
    // AddDeviceRow.
    for (int row = 0; row < ServerList->count(); ++row) {
        ServerList->item(row)->setIcon(iconSet_->Picture0());
    }
}

void TForm1::aboutClick() {
    // Nothing happens when AboutBox is null.
    if (AboutBox) {
        AboutBox->ShowModal();
    }
}

void TForm1::sepClick() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close is always accepted; Closed tells listeners that the window is closing.
    event->accept();
    emit Closed();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ServerList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The event still goes on to the viewport, because the base filter's answer is returned.
        ListView1DblClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::StartSearchAnimation() {
    Animate1->Play();
    Animate1->show();
    // Raised so the animation is drawn over the list it shares the panel with.
    Animate1->raise();
}

void TForm1::StopSearchAnimation() {
    Animate1->Stop();
    Animate1->hide();
}

void TForm1::ClearDeviceList() {
    ServerList->clear();
}

void TForm1::AddDeviceRow(const std::string& caption) {
    ServerList->addItem(new QListWidgetItem(iconSet_->Picture0(), DeviceCaptionText(caption)));
}

void TForm1::SelectDeviceRow(std::size_t row) {
    // A row outside the list is ignored, so the current row stays as it was.
    if (row < static_cast<std::size_t>(ServerList->count())) {
        ServerList->setCurrentRow(static_cast<int>(row));
    }
}
