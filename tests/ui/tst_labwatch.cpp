// SPDX-License-Identifier: MIT
// The main window keeping search in the network lab, with its own
// destination (255.255.255.255 port 10001) and the real clock: run only
// inside tests/lab/lab.sh, which it checks before it sends anything. The
// lab's own simulators listen on another port; the devices here are
// simulators this test starts and stops in the LANs' namespaces:
//
//   lab.sh --sim SIM --lan1 '--port 10009 --quiet --device Idle,10.77.1.9'
//          --lan2 '--port 10009 --quiet --device Idle,10.77.2.9' -- env LAB_SIM=SIM tst_labwatch
//
// A device's row comes with its reply, before the search that got it ends:
// the simulator writes "answered ..." right after each send, read here on a
// thread of its own and stamped on the same clock as the rows' insertion and
// the searches' ends. How long after the reply the row came is printed.
#include "devicelistmodel.h"
#include "mainwindow.h"
#include "searchdriver.h"
#include "windowfixture.h"

#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr int WatchSeconds = 1;
// A search is about 2 s: a device appears within a period and a search of
// starting, and is lost after two searches it missed.
constexpr int AppearWithinMs = (WatchSeconds + 4) * 1000;
constexpr int LostWithinMs = 3 * (WatchSeconds + 4) * 1000;

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

// A simulator in a LAN's namespace, its "answered" lines stamped as they come.
class LabDevice {
public:
    LabDevice(const QString& directory, const QString& lanNamespace, const QString& device) {
        fifo_ = directory + "/answered-" + QString::number(++started_);
        ::mkfifo(qPrintable(fifo_), 0600);
        reader_ = std::thread([this, path = fifo_.toStdString()] {
            std::ifstream lines(path);
            std::string line;
            while (std::getline(lines, line)) {
                const SteadyTime now = std::chrono::steady_clock::now();
                if (line.rfind("answered ", 0) == 0) {
                    const std::lock_guard lock(mutex_);
                    answers_.push_back(now);
                }
            }
        });
        process_.setStandardErrorFile(fifo_);
        process_.start("ip", {"netns", "exec", lanNamespace, environment("LAB_SIM"), "--device", device});
        ready_ = process_.waitForStarted(5000) && process_.waitForReadyRead(5000) &&
                 process_.readAllStandardOutput().startsWith("ready ");
    }
    ~LabDevice() { stop(); }
    LabDevice(const LabDevice&) = delete;
    LabDevice& operator=(const LabDevice&) = delete;

    bool ready() const { return ready_; }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    std::vector<SteadyTime> answers() const {
        const std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    static inline int started_ = 0;
    QString fifo_;
    QProcess process_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<SteadyTime> answers_;
    bool ready_ = false;
};

double millisBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

class TestLabWatch : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void devicesComeAndGoWithoutF5();

private:
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    int rowOf(const QString& caption) const;
    bool lost(const QString& caption) const;
    QString selectedCaption() const;
    // Starts a device, waits for its row; the delay from its first reply to the row goes to latencies_.
    void deviceAppears(const QString& lanNamespace, const QString& device, std::unique_ptr<LabDevice>& running);

    QTemporaryDir directory_;
    std::vector<std::pair<QString, SteadyTime>> inserted_;
    std::vector<SteadyTime> searchEnds_;
    std::vector<double> latencies_;
};

void TestLabWatch::initTestCase() {
    if (!insideLab()) {
        QSKIP("runs only inside tests/lab/lab.sh: it broadcasts to 255.255.255.255");
    }
    if (environment("LAB_LAN2_NS").isEmpty() || environment("LAB_SIM").isEmpty()) {
        QSKIP("needs a lab with two LANs and LAB_SIM naming the simulator");
    }
    QVERIFY(directory_.isValid());
}

void TestLabWatch::cleanup() {
    tearDown();
}

// The program's own event loop runs while the test waits.
bool TestLabWatch::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(10);
    if (!done()) {
        loop.exec();
    }
    return done();
}

int TestLabWatch::rowOf(const QString& caption) const {
    return int(listedRows().indexOf(caption));
}

bool TestLabWatch::lost(const QString& caption) const {
    const int row = rowOf(caption);
    return row >= 0 && rowIndex(row).data(DeviceListModel::LostRole).toBool();
}

QString TestLabWatch::selectedCaption() const {
    const int row = selectedRow();
    return row < 0 ? QString() : listedRows().value(row);
}

void TestLabWatch::deviceAppears(const QString& lanNamespace, const QString& device,
                                 std::unique_ptr<LabDevice>& running) {
    const QString caption = QString(device).replace(',', ' ');
    running = std::make_unique<LabDevice>(directory_.path(), lanNamespace, device);
    QVERIFY2(running->ready(), qPrintable("the simulator of " + device + " did not start"));
    const SteadyTime started = std::chrono::steady_clock::now();
    QVERIFY2(waitUntil([&] { return rowOf(caption) >= 0; }, AppearWithinMs),
             qPrintable(caption + " was not listed within a period and a search"));
    const auto row =
        std::find_if(inserted_.begin(), inserted_.end(), [&](const auto& entry) { return entry.first == caption; });
    QVERIFY(row != inserted_.end());
    QVERIFY(waitUntil([&] { return !running->answers().empty(); }, 2000));
    const SteadyTime answered = running->answers().front();
    // The search that the first reply answered ends after it; the row came before that end.
    const auto endAfter = [&] {
        return std::find_if(searchEnds_.begin(), searchEnds_.end(), [&](SteadyTime end) { return end > answered; });
    };
    QVERIFY(waitUntil([&] { return endAfter() != searchEnds_.end(); }, AppearWithinMs));
    QVERIFY2(row->second < *endAfter(),
             qPrintable(caption + QStringLiteral(" was listed %1 ms after the end of the search it answered")
                                      .arg(millisBetween(*endAfter(), row->second))));
    latencies_.push_back(millisBetween(answered, row->second));
    std::printf("%s: listed %.0f ms after its simulator started, %.3f ms after its first reply\n",
                qPrintable(caption),
                millisBetween(started, row->second),
                latencies_.back());
}

// Roof-AP answers from the start; Barn starts answering after two searches,
// and is listed without F5; its simulator stops, and it is dimmed after the
// two searches it missed; probes that answer one search each come and go
// without F5; F5 removes Barn. Roof-AP stays selected throughout.
void TestLabWatch::devicesComeAndGoWithoutF5() {
    const QString lan1 = environment("LAB_LAN1_NS");
    const QString lan2 = environment("LAB_LAN2_NS");
    std::unique_ptr<LabDevice> roof = std::make_unique<LabDevice>(directory_.path(), lan1, "Roof-AP,10.77.1.20");
    QVERIFY(roof->ready());

    MainWindow* window = adoptWindow(std::make_unique<MainWindow>());
    window->setWatchPeriod(WatchSeconds);
    auto* model = window->findChild<DeviceListModel*>();
    QVERIFY(model);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, model](const QModelIndex&, int first, int last) {
        const SteadyTime now = std::chrono::steady_clock::now();
        for (int row = first; row <= last; ++row) {
            inserted_.emplace_back(model->index(row).data().toString(), now);
        }
    });
    window->startFirstSearch();
    findAction("keepSearchingAction")->setChecked(true);
    QVERIFY(waitUntil([&] { return window->isVisible() && !window->searching(); }, 10000));
    QCOMPARE(listedRows(), QStringList{"Roof-AP 10.77.1.20"});
    QCOMPARE(selectedCaption(), QStringLiteral("Roof-AP 10.77.1.20"));
    auto* status = window->findChild<QLabel*>("watchStatus");
    QVERIFY(status && status->isVisible());

    // Two watched searches go by with nothing new.
    int searches = 0;
    connect(searchDriver(), &SearchDriver::finished, this, [this, &searches] {
        searchEnds_.push_back(std::chrono::steady_clock::now());
        ++searches;
    });
    QVERIFY(waitUntil([&] { return searches >= 2; }, 3 * AppearWithinMs));
    QCOMPARE(listedRows(), QStringList{"Roof-AP 10.77.1.20"});

    std::unique_ptr<LabDevice> barn;
    deviceAppears(lan2, "Barn,10.77.2.20", barn);
    QCOMPARE(selectedCaption(), QStringLiteral("Roof-AP 10.77.1.20"));
    QVERIFY(!lost("Barn 10.77.2.20"));

    // Heard in a second search, Barn is a member of the site. Unplugged: dimmed
    // once it has missed two searches in a row, not before.
    const int heardIn = searches;
    QVERIFY(waitUntil([&] { return searches > heardIn; }, AppearWithinMs));
    barn->stop();
    const int stoppedAt = searches;
    QVERIFY2(waitUntil([&] { return lost("Barn 10.77.2.20"); }, LostWithinMs), "Barn was not shown lost");
    QVERIFY2(searches - stoppedAt >= 2, qPrintable(QString::number(searches - stoppedAt)));
    QVERIFY(status->text().contains(QStringLiteral("1 lost")));
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.2.20"}));
    QCOMPARE(selectedCaption(), QStringLiteral("Roof-AP 10.77.1.20"));
    QVERIFY(!lost("Roof-AP 10.77.1.20"));

    // More devices come, each a row of its own the moment it answers.
    const int rounds = qEnvironmentVariableIsSet("LAB_ROUNDS") ? qEnvironmentVariableIntValue("LAB_ROUNDS") : 6;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<LabDevice> probe;
        deviceAppears(lan2, QStringLiteral("Probe-%1,10.77.2.%2").arg(round).arg(100 + round), probe);
    }
    // Each probe answered one search only: no member, its row goes the moment
    // it misses one, without F5; Barn, lost, stays.
    QVERIFY2(waitUntil([&] { return listedRows().size() == 2; }, 2 * AppearWithinMs),
             qPrintable(listedRows().join(QStringLiteral(", "))));
    QCOMPARE(listedRows(), (QStringList{"Roof-AP 10.77.1.20", "Barn 10.77.2.20"}));

    // F5 lists exactly the devices that answer it; watching goes on.
    QVERIFY(waitUntil([&] { return !window->searching(); }, 5000));
    findAction("browseAction")->trigger();
    QVERIFY(window->searching());
    QVERIFY(waitUntil([&] { return !window->searching(); }, 5000));
    QCOMPARE(listedRows(), QStringList{"Roof-AP 10.77.1.20"});
    QCOMPARE(selectedCaption(), QStringLiteral("Roof-AP 10.77.1.20"));
    QVERIFY(window->watching());
    const int afterF5 = searches;
    QVERIFY(waitUntil([&] { return searches > afterF5; }, AppearWithinMs));

    std::vector<double> sorted = latencies_;
    std::sort(sorted.begin(), sorted.end());
    std::printf("reply to row over %zu devices: median %.3f ms, maximum %.3f ms\n",
                sorted.size(),
                sorted[sorted.size() / 2],
                sorted.back());
}

QTEST_MAIN(TestLabWatch)
#include "tst_labwatch.moc"
