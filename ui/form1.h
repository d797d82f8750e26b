// The main window: lists the devices that a search finds, opens the selected
// device's web page, and shows the search animation while a search runs.
#pragma once

#include "devicetable.h"
#include "discoveryrun.h"
#include "rundiscovery.h"
#include "udpendpoint.h"

#include <QMainWindow>

#include <array>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class TAboutBox;
class TBevelPanel;
class TImageList;
class TSearchAnimation;
class TSearchDriver;

class TForm1 : public QMainWindow, public lumivex::TDiscoveryView {
    Q_OBJECT

public:
    static constexpr QSize OuterSize{342, 409};
    static constexpr QSize ClientSize{334, 363};  // below the menu bar
    static constexpr int StatusBarHeight = 24;
    static constexpr QPoint AnimationOffset{187, 197};

    // Opens the endpoint at once: a SocketError leaves the constructor.
    explicit TForm1(lumivex::EndpointSettings settings = {}, lumivex::MonotonicClock clock = lumivex::SteadyNow,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The About box that aboutClick shows; the window does not own it.
    void SetAboutBox(TAboutBox* box) { AboutBox = box; }

    // Runs the first search; the window is placed and shown when it ends.
    void FormShow();

    bool Searching() const;
    QString StatusText() const;
    const lumivex::TDeviceTable& ListedDevices() const { return tables_[listed_]; }
    const lumivex::UdpEndpoint& Endpoint() const { return idpclnt_discover; }

    // TDiscoveryView
    void StartSearchAnimation() override;
    void StopSearchAnimation() override;
    void ClearDeviceList() override;
    void AddDeviceRow(const std::string& caption) override;
    void SelectDeviceRow(std::size_t row) override;

signals:
    void Closed();

public slots:
    void bbrowClick();
    void ListView1DblClick();
    void larClick();
    void smClick();
    void aboutClick();
    void sepClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createImageLists();
    void createActions();
    void createMenus();
    void createPanel();
    void createStatusBar();
    void SetIconSet(TImageList* set);
    void SearchEnded();
    void SearchFailed(const QString& message);
    void PlaceOnScreen();
    void ShowFirstTime();

    lumivex::UdpEndpoint idpclnt_discover;
    // The list shows the table of the last finished search; a search fills
    // the other one, and the two change places when the list is rebuilt, so
    // Open always reads the device that its row shows.
    std::array<lumivex::TDeviceTable, 2> tables_;
    int listed_ = 0;
    TSearchDriver* driver_;
    bool firstShowPending_ = false;

    TBevelPanel* Panel2 = nullptr;
    QListWidget* ServerList = nullptr;
    TSearchAnimation* Animate1 = nullptr;
    QLabel* statusText_ = nullptr;
    TImageList* ImageList3 = nullptr;
    TImageList* ImageList7 = nullptr;
    TImageList* ImageList1 = nullptr;
    TImageList* iconSet_ = nullptr;
    QMenu* mnifile = nullptr;
    QMenu* view = nullptr;
    QAction* bbrow = nullptr;
    QAction* open = nullptr;
    QAction* sep = nullptr;
    QAction* lar = nullptr;
    QAction* sm = nullptr;
    QAction* N1 = nullptr;
    QAction* about = nullptr;
    TAboutBox* AboutBox = nullptr;
};
