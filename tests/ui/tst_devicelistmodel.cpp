// SPDX-License-Identifier: MIT
// The list of devices as a model, without a window: what its rows say, and
// that the rows and the commands keep reading the listed search while the
// next one fills its table. Qt's model tester checks every change it makes.
#include "devicelistmodel.h"
#include "modelfixture.h"
#include "networkinterfaces.h"
#include "replyformat.h"
#include "testbytes.h"
#include "watchcycle.h"

#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using lumivex::Arrival;
using lumivex::DeviceTable;
using lumivex::InterfaceList;
using lumivex::Ipv4Address;
using lumivex::Reachability;

Q_DECLARE_METATYPE(lumivex::Ipv4Address)

namespace {

// The interface the replies arrive on: eth9 with 10.77.1.1/24.
constexpr int Eth9 = 7;
const InterfaceList Interfaces{{Eth9, "eth9", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}}};

const QString Picture = ModelFixture::Picture;
const QString OtherPicture = QStringLiteral(":/icons/adapter.svg");

Arrival arrivalOn(int interfaceIndex, const Ipv4Address& sender) {
    return Arrival{interfaceIndex, sender, 10001, lumivex::Millis{12}};
}

// Stores the replies in the table as a search would, each arriving on eth9 from the device's own address.
void fill(DeviceTable& table, const std::vector<std::pair<std::string, Ipv4Address>>& devices) {
    table.clear();
    for (const auto& [name, address] : devices) {
        QVERIFY(table.addReply(lumivex::testing::bufferWith(lumivex::encodeDeviceReply(name, address)),
                               arrivalOn(Eth9, address)));
    }
}

QStringList captions(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.index(row, 0).data().toString();
    }
    return rows;
}

QImage drawn(const QVariant& icon) {
    return icon.value<QIcon>().pixmap(QSize(32, 32)).toImage();
}

// The drawn icon less its lower right quarter, where the badge goes, and
// the line of pixels that the badge's smoothed edge may touch.
QImage outsideBadge(QImage image) {
    for (int y = image.height() / 2 - 1; y < image.height(); ++y) {
        for (int x = image.width() / 2 - 1; x < image.width(); ++x) {
            image.setPixel(x, y, 0);
        }
    }
    return image;
}

}  // namespace

class TestDeviceListModel : public QObject, private ModelFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowSaysWhatTheDeviceIs_data();
    void rowSaysWhatTheDeviceIs();
    void emptySearchListsNoRows();
    void rowsReadTheListedSearchWhileTheNextOneFills();
    void listingResetsOnce();
    void iconChangeKeepsRowsAndBadges();
    void largeSearchIsListedInTurns();

private:
    // Two tables, as a search session has: one listed, one for the next search.
    DeviceTable first_;
    DeviceTable second_;
};

void TestDeviceListModel::init() {
    makeModel();
}

void TestDeviceListModel::cleanup() {
    dropModel();
    first_.clear();
    second_.clear();
}

void TestDeviceListModel::rowSaysWhatTheDeviceIs_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Ipv4Address>("address");
    QTest::addColumn<int>("interfaceIndex");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<int>("reachability");
    QTest::addColumn<QString>("reachabilityLine");
    QTest::newRow("this network") << QByteArray("Roof-AP") << Ipv4Address{10, 77, 1, 20} << Eth9 << "Roof-AP"
                                  << int(Reachability::ThisNetwork) << "Reachability: On this network";
    QTest::newRow("another network") << QByteArray("Barn") << Ipv4Address{192, 168, 0, 20} << Eth9 << "Barn"
                                     << int(Reachability::OtherNetwork) << "Reachability: On another network";
    QTest::newRow("interface not known") << QByteArray("Gate") << Ipv4Address{10, 77, 1, 21} << 0 << "Gate"
                                         << int(Reachability::Unknown) << "Reachability: Unknown";
    QTest::newRow("control characters replaced")
        << QByteArray("a\nb\x1b[2Jc\xE2\x80\xAE") << Ipv4Address{10, 77, 1, 22} << Eth9
        << QString::fromUtf8(
               "a\xEF\xBF\xBD"
               "b\xEF\xBF\xBD[2Jc\xEF\xBF\xBD")
        << int(Reachability::ThisNetwork) << "Reachability: On this network";
    QTest::newRow("markup stays text") << QByteArray("<b>AP</b>") << Ipv4Address{10, 77, 1, 23} << Eth9 << "<b>AP</b>"
                                       << int(Reachability::ThisNetwork) << "Reachability: On this network";
    QTest::newRow("Latin-1 name") << QByteArray("Caf\xE9") << Ipv4Address{10, 77, 1, 24} << Eth9
                                  << QString::fromUtf8("Caf\xC3\xA9") << int(Reachability::ThisNetwork)
                                  << "Reachability: On this network";
}

void TestDeviceListModel::rowSaysWhatTheDeviceIs() {
    QFETCH(QByteArray, name);
    QFETCH(Ipv4Address, address);
    QFETCH(int, interfaceIndex);
    QFETCH(QString, shownName);
    QFETCH(int, reachability);
    QFETCH(QString, reachabilityLine);
    QVERIFY(first_.addReply(lumivex::testing::bufferWith(lumivex::encodeDeviceReply(name.toStdString(), address)),
                            arrivalOn(interfaceIndex, address)));
    listTable(first_, Interfaces);

    QCOMPARE(model_->rowCount(), 1);
    const QModelIndex row = model_->index(0);
    const QString dotted =
        QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
    const QString caption = shownName + ' ' + dotted;
    QCOMPARE(row.data(Qt::DisplayRole).toString(), caption);
    QCOMPARE(row.data(DeviceListModel::NameRole).toString(), shownName);
    QCOMPARE(row.data(DeviceListModel::AddressRole).toString(), dotted);
    QCOMPARE(row.data(DeviceListModel::UrlRole).toString(), "http://" + dotted);
    QCOMPARE(row.data(DeviceListModel::ReachabilityRole).toInt(), reachability);
    // A screen reader and the tooltip have the whole caption.
    QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), caption);
    const QStringList tip = row.data(Qt::ToolTipRole).toString().split('\n');
    QCOMPARE(tip.value(0), caption);
    QVERIFY2(tip.contains(reachabilityLine), qPrintable(tip.join(" | ")));
    QVERIFY2(row.data(Qt::AccessibleDescriptionRole).toString().startsWith(reachabilityLine),
             qPrintable(row.data(Qt::AccessibleDescriptionRole).toString()));
    // Nothing shown holds a character that could break the line or turn the text around.
    for (const QString& text : {caption, tip.join(QString()), row.data(DeviceListModel::NameRole).toString()}) {
        for (const QChar c : text) {
            QVERIFY2(c.category() != QChar::Other_Control && c != QChar(0x202E), qPrintable(text));
        }
    }

    // Only a device on another network has the badge; the rest of the icon is the picture.
    const QImage plain = drawn(QIcon(Picture));
    const QImage icon = drawn(row.data(Qt::DecorationRole));
    QCOMPARE(outsideBadge(icon), outsideBadge(plain));
    QCOMPARE(icon != plain, reachability == int(Reachability::OtherNetwork));

    QVERIFY(model_->device(row));
    QCOMPARE(*model_->device(row), std::size_t{0});
    QCOMPARE(model_->listedInterfaces().size(), Interfaces.size());
}

void TestDeviceListModel::emptySearchListsNoRows() {
    QCOMPARE(model_->rowCount(), 0);
    listTable(first_, Interfaces);
    QCOMPARE(model_->rowCount(), 0);
    QCOMPARE(model_->listedFacts().size(), std::size_t{0});
    QVERIFY(!model_->index(0).isValid());
    QVERIFY(!model_->device(model_->index(0)));
    QVERIFY(!model_->device(QModelIndex()));
    QVERIFY(!model_->data(model_->index(0), Qt::DisplayRole).isValid());
}

// A search fills its table while the rows show the last one: the rows, and
// the device a command reads for a row, change only when it is listed.
void TestDeviceListModel::rowsReadTheListedSearchWhileTheNextOneFills() {
    fill(first_, {{"A", {10, 77, 1, 2}}, {"B", {10, 77, 1, 3}}});
    listTable(first_, Interfaces);
    QCOMPARE(captions(*model_), (QStringList{"A 10.77.1.2", "B 10.77.1.3"}));

    fill(second_, {{"C", {10, 77, 1, 4}}});
    QCOMPARE(captions(*model_), (QStringList{"A 10.77.1.2", "B 10.77.1.3"}));
    const QModelIndex second = model_->index(1);
    QCOMPARE(second.data(DeviceListModel::UrlRole).toString(), QStringLiteral("http://10.77.1.3"));
    QCOMPARE(model_->listedFacts()[*model_->device(second)].record.deviceUrl(), std::string("http://10.77.1.3"));

    listTable(second_, Interfaces);
    QCOMPARE(captions(*model_), QStringList{"C 10.77.1.4"});
    const QModelIndex first = model_->index(0);
    QCOMPARE(first.data(DeviceListModel::UrlRole).toString(), QStringLiteral("http://10.77.1.4"));
    QCOMPARE(model_->listedFacts()[*model_->device(first)].record.deviceUrl(), std::string("http://10.77.1.4"));
    QVERIFY(!model_->device(model_->index(1)));

    fill(first_, {{"D", {10, 77, 1, 5}}, {"E", {10, 77, 1, 6}}, {"F", {10, 77, 1, 7}}});
    QCOMPARE(captions(*model_), QStringList{"C 10.77.1.4"});
    QCOMPARE(model_->listedFacts()[0].record.deviceCaption(), std::string("C 10.77.1.4"));
    listTable(first_, Interfaces);
    QCOMPARE(captions(*model_), (QStringList{"D 10.77.1.5", "E 10.77.1.6", "F 10.77.1.7"}));
}

void TestDeviceListModel::listingResetsOnce() {
    QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
    fill(first_, {{"A", {10, 77, 1, 2}}});
    QCOMPARE(reset.count(), 0);
    listTable(first_, Interfaces);
    QCOMPARE(reset.count(), 1);
}

// Large Image and Small Image change the icons of the rows in place.
void TestDeviceListModel::iconChangeKeepsRowsAndBadges() {
    fill(first_, {{"Near", {10, 77, 1, 2}}, {"Far", {192, 168, 0, 20}}, {"Also", {10, 77, 1, 3}}});
    listTable(first_, Interfaces);
    QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
    model_->setIcon(QIcon(OtherPicture));

    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), model_->index(0));
    QCOMPARE(changed.first().at(1).toModelIndex(), model_->index(2));
    QVERIFY(changed.first().at(2).value<QList<int>>().contains(Qt::DecorationRole));
    QCOMPARE(captions(*model_), (QStringList{"Near 10.77.1.2", "Far 192.168.0.20", "Also 10.77.1.3"}));
    const QImage plain = drawn(QIcon(OtherPicture));
    QVERIFY(plain != drawn(QIcon(Picture)));
    QCOMPARE(drawn(model_->index(0).data(Qt::DecorationRole)), plain);
    QCOMPARE(drawn(model_->index(2).data(Qt::DecorationRole)), plain);
    const QImage far = drawn(model_->index(1).data(Qt::DecorationRole));
    QVERIFY(far != plain);
    QCOMPARE(outsideBadge(far), outsideBadge(plain));
}

// Past RowsPerTurn devices the first rows come at once and the rest as the
// event loop turns, in order; a watch that starts meanwhile gets them all.
void TestDeviceListModel::largeSearchIsListedInTurns() {
    const std::size_t devices = 2 * DeviceListModel::RowsPerTurn + 10;
    std::vector<std::pair<std::string, Ipv4Address>> replies;
    for (std::size_t n = 0; n < devices; ++n) {
        replies.emplace_back("AP-" + std::to_string(n),
                             Ipv4Address{10,
                                         static_cast<std::uint8_t>(n >> 16),
                                         static_cast<std::uint8_t>(n >> 8),
                                         static_cast<std::uint8_t>(n)});
    }
    fill(first_, replies);
    listTable(first_, Interfaces);
    QCOMPARE(model_->rowCount(), int(DeviceListModel::RowsPerTurn));
    QTRY_COMPARE(model_->rowCount(), int(devices));
    for (const std::size_t row : {std::size_t{0}, DeviceListModel::RowsPerTurn, devices - 1}) {
        QCOMPARE(model_->index(int(row)).data(DeviceListModel::NameRole).toString(), QStringLiteral("AP-%1").arg(row));
    }

    listTable(first_, Interfaces);
    QCOMPARE(model_->rowCount(), int(DeviceListModel::RowsPerTurn));
    lumivex::WatchCycle watch({.forgetAfter = std::nullopt});
    fixture::restartWatch(*model_, watch, {}, first_, Interfaces);
    QCOMPARE(model_->rowCount(), int(devices));
    QCOMPARE(model_->index(int(devices) - 1).data(DeviceListModel::NameRole).toString(),
             QStringLiteral("AP-%1").arg(devices - 1));
}

QTEST_MAIN(TestDeviceListModel)
#include "tst_devicelistmodel.moc"
