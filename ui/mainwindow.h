// SPDX-License-Identifier: MIT
// The main window: lists the devices that a search finds, opens the selected
// device's web page, and shows the search animation while a search runs. It
// makes the actions, the menus and the status bar and connects them to the
// parts that do the work: the two views on one filter (DeviceViews), Find's
// field (FindBar) and count (ShownCount), Keep Searching's status
// (WatchStatus) and notifications (WatchNotices), and Export (ListExport).
#pragma once

#include "devicetable.h"
#include "deviceviews.h"
#include "endpointfeed.h"
#include "networkinterfaces.h"
#include "udpendpoint.h"

#include <QMainWindow>
#include <QModelIndex>

class AboutDialog;
class DeviceListModel;
class DeviceNotifier;
class FindBar;
class ListExport;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class SearchAnimation;
class SearchDriver;
class SearchSession;
class ShownCount;
class WatchNotices;
class WatchStatus;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize OuterSize{342, 409};
    static constexpr QSize ClientSize{334, 363};  // below the menu bar
    static constexpr int StatusBarHeight = 24;    // at least; a larger font makes it taller
    static constexpr QPoint AnimationOffset{187, 197};
    static constexpr QSize IconSize = DeviceViews::IconSize;

    // Opens the endpoint at once: a SocketError leaves the constructor.
    explicit MainWindow(lumivex::EndpointSettings settings = {}, lumivex::MonotonicClock clock = lumivex::steadyNow,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // The About box that showAbout shows; the window does not own it.
    void setAboutDialog(AboutDialog* box) { aboutDialog_ = box; }

    // How many times each search sends its request.
    void setRequestCount(int count);

    // Keep Searching: a search starts this long after the last one started
    // (or ended, when it took longer); takes effect when watching starts.
    void setWatchPeriod(int seconds);
    bool watching() const;
    // The searches: the user's and, while keeping watch, the background ones.
    SearchSession* session() const { return session_; }
    DeviceNotifier* notifier() const { return notifier_; }

    // Runs the first search; the window is placed and shown when it ends.
    void startFirstSearch();

    bool searching() const;
    QString statusText() const;
    // The listed devices, in the rows' order, as a table made when asked.
    lumivex::DeviceTable listedDevices() const;
    // The interfaces as they were when the listed search ended.
    const lumivex::InterfaceList& listedInterfaces() const;
    const lumivex::UdpEndpoint& endpoint() const { return endpoint_; }

    // Writes the devices shown to the file, in the order shown, as CSV or
    // JSON by its extension.
    // False, with a message box saying why, when nothing was written.
    bool exportList(const QString& path);

public slots:
    void browse();
    void openSelectedDevice();
    void showProperties();
    void copyAddress();
    void copyLink();
    void chooseExportFile();
    void useLargeIcons();
    void useSmallIcons();
    // View > Details: the devices as a sortable table.
    void useDetails();
    // View > Find...: the field that narrows the rows as the user types.
    void showFind();
    void showAbout();
    // View > Keep Searching.
    void setKeepSearching(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createPanel();
    void createStatusBar();
    void setIcons(const QString& picture);
    void findTextChanged(const QString& text);
    void closeFind();
    void enterListFromFind();
    void showPlaceholder();
    void fitStatusBarToText();
    void startSearchAnimation();
    void stopSearchAnimation();
    void showSearchState();
    void showListedSearch();
    void raiseWindow();
    void searchEnded(const lumivex::DeviceTable& devices);
    void searchFailed(const lumivex::SocketError& error);
    void placeOnScreen();
    void showFirstTime();

    lumivex::UdpEndpoint endpoint_;
    // The rows, drawn from what the session lists or watches.
    DeviceListModel* devices_;
    SearchSession* session_;
    SearchDriver* driver_;  // the session's
    bool firstShowPending_ = false;
    DeviceNotifier* notifier_ = nullptr;
    WatchNotices* watchNotices_ = nullptr;

    QFrame* listFrame_ = nullptr;
    FindBar* findBar_ = nullptr;
    // The icon view and the table, on the rows as Find narrows them.
    DeviceViews* views_ = nullptr;
    ListExport* listExport_ = nullptr;
    SearchAnimation* searchAnimation_ = nullptr;
    QLabel* statusText_ = nullptr;
    WatchStatus* watchStatus_ = nullptr;  // only while keeping search
    ShownCount* shownCount_ = nullptr;    // only while Find narrows the rows
    // Every row shares one picture, which the SVG engine renders at the size
    // the list asks for; Large Image and Small Image replace the start picture.
    QString rowPicture_;
    QMenu* deviceMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* browseAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* propertiesAction_ = nullptr;
    QAction* copyAddressAction_ = nullptr;
    QAction* copyLinkAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* fileSeparator_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* largeIconsAction_ = nullptr;
    QAction* smallIconsAction_ = nullptr;
    QAction* detailsAction_ = nullptr;
    QAction* findAction_ = nullptr;
    QAction* viewSeparator_ = nullptr;
    QAction* keepSearchingAction_ = nullptr;
    QAction* notifyAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
};
