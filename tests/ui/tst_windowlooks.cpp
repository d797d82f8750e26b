// SPDX-License-Identifier: MIT
// How the window looks and reads beyond its layout: under a dark palette,
// with a long device name, at every font size from 8 to 16 points (and, run
// again by CTest, at scale factors 1.5 and 2) in English and German, to a
// screen reader, and Ctrl+Q beside Ctrl+X.
#include "aboutdialog.h"
#include "devicedelegate.h"
#include "devicelistmodel.h"
#include "devicepropertiesdialog.h"
#include "mainwindow.h"
#include "searchanimation.h"
#include "translations.h"
#include "colorschemelook.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

const QString Hint = QStringLiteral("Press F5 to search,Double click to config");
// 64 characters, with blanks where a line may break and a word longer than a line.
const std::string LongName = "Warehouse-North-Rack-07 access point over the loading dock ABCDE";

// A dark palette as a desktop theme gives one: the program's own for a
// desktop that prefers dark.
QPalette darkPalette() {
    return ColorSchemeLook::darkPalette();
}

// The lab's devices that a new user saw cut at 10 and 12 points, and a name
// too long for any cell.
struct ListedDevice {
    std::string name;
    lumivex::Ipv4Address address;
    bool nameWhole;  // at every size: the cells are sized for such names
};
const std::vector<ListedDevice> LabDevices{{"Roof-AP", {192, 168, 1, 20}, true},
                                           {"Barn Bridge", {10, 0, 0, 7}, true},
                                           {"Factory-Fresh AP", {192, 168, 1, 254}, true},
                                           {LongName, {192, 168, 100, 200}, false}};

std::vector<Bytes> labReplies() {
    std::vector<Bytes> replies;
    for (const ListedDevice& device : LabDevices) {
        replies.push_back(encodeDeviceReply(device.name, device.address));
    }
    return replies;
}

QString dotted(const lumivex::Ipv4Address& address) {
    return QStringLiteral("%1.%2.%3.%4").arg(address[0]).arg(address[1]).arg(address[2]).arg(address[3]);
}

// A label shows its whole text when it has the room its text needs.
bool labelWhole(const QLabel* label) {
    if (label->wordWrap()) {
        return label->height() >= label->heightForWidth(label->width());
    }
    const QSize needed = label->sizeHint();
    return label->width() >= needed.width() && label->height() >= needed.height();
}

QString labelReport(const QLabel* label) {
    return QStringLiteral("%1 in %2 x %3").arg(label->text()).arg(label->width()).arg(label->height());
}

// The scale factor in the screenshots' names: run again by CTest at 1.5 and 2.
QString scaleSuffix() {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("-x%1").arg(ratio);
}

QLabel* visibleToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return qobject_cast<QLabel*>(widget);
        }
    }
    return nullptr;
}

// The accessible child of the list whose name is the text.
QAccessibleInterface* accessibleRow(QListView* list, const QString& name) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    for (int n = 0; view != nullptr && n < view->childCount(); ++n) {
        QAccessibleInterface* child = view->child(n);
        if (child != nullptr && child->text(QAccessible::Name) == name) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace

class TestWindowLooks : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void ctrlQEndsTheProgramAndTheMenuShowsCtrlX();
    void darkPaletteIsFollowed();
    void longNameIsShortenedAndAddressStays();
    void textIsWholeAtEveryFontSize_data();
    void textIsWholeAtEveryFontSize();
    void cellsFollowAFontChange();
    void screenReaderNames();
    void lostRowIsDrawnDimmed();

private:
    void checkRowsWhole(const QString& picture);
    // Each saves a screenshot under the name given, if any.
    void checkToolTipsWhole(const QString& picture);
    void checkPropertiesWhole();

    QPalette lightPalette_;
    QFont startFont_;
};

void TestWindowLooks::initTestCase() {
    lightPalette_ = QApplication::palette();
    startFont_ = QApplication::font();
}

void TestWindowLooks::cleanup() {
    tearDown();
    QToolTip::hideText();
    QApplication::setPalette(lightPalette_);
    QApplication::setFont(startFont_);
}

void TestWindowLooks::ctrlQEndsTheProgramAndTheMenuShowsCtrlX() {
    showWithDevices({});
    QAction* exit = findAction("exitAction");
    QCOMPARE(exit->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)}));
    QCOMPARE(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));  // what the menu shows
    activate(window());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, window(), [&] {
        QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier);
        if (lastClosed.isEmpty()) {
            QCoreApplication::exit(1);  // nothing would end the loop
        }
    });
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(!window()->isVisible());
}

// The palette changes while the window is open, as when the desktop turns
// dark: the list and the search clip take the new background at once.
void TestWindowLooks::darkPaletteIsFollowed() {
    showWithDevices({encodeDeviceReply("Roof-AP", {127, 0, 0, 1}), encodeDeviceReply("Barn 2", {10, 0, 0, 7})});
    const QPalette dark = darkPalette();
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    findAction("browseAction")->trigger();
    auto* animation = window()->findChild<SearchAnimation*>("searchAnimation");
    QVERIFY(animation->isVisible());

    const QColor base = dark.color(QPalette::Base);
    const QImage list = deviceList()->viewport()->grab().toImage();
    QCOMPARE(QColor(list.pixel(list.width() - 3, list.height() - 3)), base);
    QCOMPARE(QColor(list.pixel(3, list.height() - 3)), base);
    const QImage clip = animation->grab().toImage();
    for (const QPoint corner : {QPoint(1, 1), QPoint(clip.width() - 2, 1), QPoint(1, clip.height() - 2)}) {
        QCOMPARE(QColor(clip.pixel(corner)), base);
    }
    // The selection keeps the new palette's colours when the window is not active.
    QCOMPARE(deviceList()->palette().color(QPalette::Inactive, QPalette::Highlight), dark.color(QPalette::Highlight));
    QCOMPARE(deviceList()->palette().color(QPalette::Inactive, QPalette::HighlightedText),
             dark.color(QPalette::HighlightedText));
    QCOMPARE(window()->findChild<QLabel*>("statusText")->palette().color(QPalette::WindowText),
             dark.color(QPalette::WindowText));

    const QString artifacts = QStringLiteral(LUMIVEX_ARTIFACTS_DIR);
    QVERIFY(QDir().mkpath(artifacts));
    QVERIFY(window()->grab().save(artifacts + QStringLiteral("/main-window-dark.png")));

    // And back: nothing of the dark palette stays behind.
    QApplication::setPalette(lightPalette_);
    QCoreApplication::processEvents();
    const QImage light = animation->grab().toImage();
    QCOMPARE(QColor(light.pixel(1, 1)), lightPalette_.color(QPalette::Base));
    QCOMPARE(deviceList()->palette().color(QPalette::Inactive, QPalette::Highlight),
             lightPalette_.color(QPalette::Highlight));
}

void TestWindowLooks::longNameIsShortenedAndAddressStays() {
    QCOMPARE(LongName.size(), std::size_t{64});
    const std::string longWord(64, 'W');
    showWithDevices({encodeDeviceReply(LongName, {192, 168, 1, 20}),
                     encodeDeviceReply(longWord, {10, 0, 0, 7}),
                     encodeDeviceReply("Roof-AP", {192, 168, 1, 21})});
    // The text each row draws.
    const auto* delegate = qobject_cast<DeviceDelegate*>(deviceList()->itemDelegate());
    QVERIFY(delegate);
    QStringList rows;
    for (int row = 0; row < deviceList()->model()->rowCount(); ++row) {
        rows << delegate->shownCaption(rowIndex(row), deviceList());
    }
    QCOMPARE(rows.size(), 3);
    const QString caption = QString::fromStdString(LongName) + QStringLiteral(" 192.168.1.20");
    QCOMPARE(listedRows().first(), caption);  // the row's own text stays whole
    QVERIFY2(rows[0].endsWith(QStringLiteral("\u2026 192.168.1.20")), qPrintable(rows[0]));
    QVERIFY2(rows[0].startsWith(QStringLiteral("Warehouse")), qPrintable(rows[0]));
    QVERIFY2(rows[1].endsWith(QStringLiteral("\u2026 10.0.0.7")), qPrintable(rows[1]));
    QCOMPARE(rows[2], QStringLiteral("Roof-AP 192.168.1.21"));  // one that fits stays whole

    // What the view itself needs for the shown text fits in a grid cell, so
    // it does not cut the end off; the whole caption would not, in a list
    // laid out as this one that draws captions as they are.
    const QModelIndex item = rowIndex(0);
    const QRect cell = deviceList()->visualRect(item);
    QVERIFY2(cell.height() <= deviceList()->gridSize().height(), qPrintable(QString::number(cell.height())));
    QStandardItemModel wholeCaption;
    wholeCaption.appendRow(new QStandardItem(item.data(Qt::DecorationRole).value<QIcon>(), caption));
    QListView probe;
    probe.setViewMode(deviceList()->viewMode());
    probe.setIconSize(deviceList()->iconSize());
    probe.setGridSize(deviceList()->gridSize());
    probe.setWordWrap(deviceList()->wordWrap());
    probe.setTextElideMode(deviceList()->textElideMode());
    probe.setFont(deviceList()->font());
    probe.resize(deviceList()->size());
    probe.setModel(&wholeCaption);
    const QRect whole = probe.visualRect(wholeCaption.index(0, 0));
    QVERIFY2(whole.height() > cell.height(),
             qPrintable(QStringLiteral("%1 %2").arg(whole.height()).arg(cell.height())));

    // The tooltip and the screen reader have the whole caption; the commands the whole address.
    QCOMPARE(item.data(Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0), caption);
    QCOMPARE(item.data(Qt::AccessibleTextRole).toString(), caption);
    QCOMPARE(QString::fromStdString(window()->listedDevices().deviceCaption(0)), caption);
    findAction("copyAddressAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.1.20"));
    window()->grab().save(QStringLiteral(LUMIVEX_ARTIFACTS_DIR) + QStringLiteral("/main-window-long-names.png"));
}

void TestWindowLooks::textIsWholeAtEveryFontSize_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("german");
    for (int points = 8; points <= 16; ++points) {
        QTest::addRow("%d pt", points) << points << false;
        QTest::addRow("%d pt, German", points) << points << true;
    }
}

// The window keeps its size; what shows text follows the font: every row
// shows its whole address and its name whole or wrapped, the status line,
// the tooltips and Properties are never cut.
void TestWindowLooks::textIsWholeAtEveryFontSize() {
    QFETCH(int, points);
    QFETCH(bool, german);
    std::unique_ptr<Translations> translations;
    if (german) {
        translations = std::make_unique<Translations>(QLocale(QLocale::German, QLocale::Germany),
                                                      QStringList{QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
        QVERIFY(translations->programTranslated());
    }
    QFont font = startFont_;
    font.setPointSize(points);
    QApplication::setFont(font);
    showWithDevices(labReplies());
    QCOMPARE(deviceList()->font().pointSize(), points);

    QCOMPARE(window()->width(), MainWindow::ClientSize.width());
    QCOMPARE(window()->height() - window()->menuBar()->height(), MainWindow::ClientSize.height());
    auto* status = window()->findChild<QLabel*>("statusText");
    QVERIFY2(labelWhole(status), qPrintable(labelReport(status)));
    QVERIFY(window()->statusBar()->height() >= MainWindow::StatusBarHeight);
    QCOMPARE(window()->statusBar()->geometry().bottom(), window()->rect().bottom());

    // Screenshots of the sizes the team tried.
    const QString shot = points % 2 == 0 && points >= 10 && points <= 14
                             ? QStringLiteral("%1pt%2%3.png").arg(points).arg(german ? "-de" : "", scaleSuffix())
                             : QString();
    checkRowsWhole(shot.isEmpty() ? shot : QStringLiteral("main-window-") + shot);
    if (QTest::currentTestFailed()) {
        return;
    }
    checkToolTipsWhole(shot.isEmpty() ? shot : QStringLiteral("tooltip-") + shot);
    if (QTest::currentTestFailed()) {
        return;
    }
    checkPropertiesWhole();
}

// Read from the delegate's own layout, and seen in what the view draws: the
// rows drawn as the window draws them and drawn with no eliding at all are
// the same picture, so the style shortened none of their lines.
void TestWindowLooks::checkRowsWhole(const QString& picture) {
    const auto* delegate = qobject_cast<DeviceDelegate*>(deviceList()->itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(deviceList()->model()->rowCount(), static_cast<int>(LabDevices.size()));
    for (int row = 0; row < deviceList()->model()->rowCount(); ++row) {
        const ListedDevice& device = LabDevices[static_cast<std::size_t>(row)];
        const QString address = dotted(device.address);
        const QString caption = QString::fromStdString(device.name) + QLatin1Char(' ') + address;
        const QModelIndex index = rowIndex(row);
        const QString shown = delegate->shownCaption(index, deviceList());
        const QStringList lines = delegate->shownLines(index, deviceList());
        QCOMPARE(lines.join(QString()), shown);
        QVERIFY2(lines.last().endsWith(address), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY2(shown.endsWith(QLatin1Char(' ') + address), qPrintable(shown));
        if (device.nameWhole) {
            QCOMPARE(shown, caption);
        } else {
            QVERIFY2(shown.startsWith(QStringLiteral("Warehouse")) && shown.contains(QChar(0x2026)), qPrintable(shown));
        }
        QVERIFY(lines.size() <= DeviceDelegate::CaptionLines);

        deviceList()->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect cell = deviceList()->visualRect(index);
        QVERIFY(deviceList()->viewport()->rect().contains(cell));
        const QImage drawn = deviceList()->viewport()->grab(cell).toImage();
        deviceList()->setTextElideMode(Qt::ElideNone);
        const QImage unelided = deviceList()->viewport()->grab(cell).toImage();
        deviceList()->setTextElideMode(Qt::ElideRight);
        QVERIFY2(drawn == unelided, qPrintable(QStringLiteral("row %1 (%2) is drawn shortened").arg(row).arg(shown)));
    }
    deviceList()->scrollToTop();
    if (!picture.isEmpty()) {
        const QString artifacts = QStringLiteral(LUMIVEX_ARTIFACTS_DIR);
        QVERIFY(QDir().mkpath(artifacts));
        QVERIFY(window()->grab().save(artifacts + QLatin1Char('/') + picture));
    }
}

// A tooltip is no wider than half the screen, on it, tall enough for its
// lines, and reads as the row's tooltip text.
void TestWindowLooks::checkToolTipsWhole(const QString& picture) {
    const QRect screen = deviceList()->screen()->geometry();
    for (int row = 0; row < deviceList()->model()->rowCount(); ++row) {
        const QModelIndex index = rowIndex(row);
        deviceList()->scrollTo(index);
        QCoreApplication::processEvents();
        const QPoint at = deviceList()->visualRect(index).center();
        QHelpEvent hover(QEvent::ToolTip, at, deviceList()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(deviceList()->viewport(), &hover);
        QLabel* tip = visibleToolTip();
        QVERIFY(tip);
        QCOMPARE(toolTipAsPlainText(tip->text()), index.data(Qt::ToolTipRole).toString());
        const QString where = QStringLiteral("row %1: %2 x %3 at %4,%5")
                                  .arg(row)
                                  .arg(tip->width())
                                  .arg(tip->height())
                                  .arg(tip->x())
                                  .arg(tip->y());
        QVERIFY2(tip->width() <= screen.width() / 2, qPrintable(where));
        // Where Qt put it: the offscreen platform frames even a tooltip, which
        // no desktop does, and Qt places tooltips as if unframed.
        QVERIFY2(screen.contains(QRect(tip->pos(), tip->size())), qPrintable(where));
        QVERIFY2(labelWhole(tip), qPrintable(where));
        if (row == 2 && !picture.isEmpty()) {
            QVERIFY(tip->grab().save(QStringLiteral(LUMIVEX_ARTIFACTS_DIR "/") + picture));
        }
        QToolTip::hideText();
    }
}

// Properties opens wide enough for the field table's Text column, with
// every label whole.
void TestWindowLooks::checkPropertiesWhole() {
    selectRow(2);
    findAction("propertiesAction")->trigger();
    auto* dialog = window()->findChild<DevicePropertiesDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* table = dialog->findChild<QTableWidget*>("fieldTable");
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    const int textColumn = DevicePropertiesDialog::TextColumn;
    QVERIFY(table->columnViewportPosition(textColumn) + table->columnWidth(textColumn) <= table->viewport()->width());
    QVERIFY(table->columnWidth(textColumn) >= table->horizontalHeader()->sectionSizeHint(textColumn));
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        QVERIFY2(!label->isVisible() || labelWhole(label), qPrintable(labelReport(label)));
    }
    delete dialog;
}

// A font that changes while the window is open resizes the cells at once, and
// the default font gets the cells laid out for it back.
void TestWindowLooks::cellsFollowAFontChange() {
    showWithDevices(labReplies());
    const QSize laidOut = deviceList()->gridSize();
    QFont large = startFont_;
    large.setPointSize(14);
    QApplication::setFont(large);
    QCoreApplication::processEvents();
    QVERIFY(deviceList()->gridSize().width() > laidOut.width());
    QVERIFY(deviceList()->gridSize().height() > laidOut.height());
    checkRowsWhole(QStringLiteral("main-window-font-changed%1.png").arg(scaleSuffix()));
    QApplication::setFont(startFont_);
    QCoreApplication::processEvents();
    QCOMPARE(deviceList()->gridSize(), laidOut);
}

void TestWindowLooks::screenReaderNames() {
    showWithDevices({encodeDeviceReply("Roof-AP", {127, 0, 0, 1})});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(deviceList());
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Devices"));
    QCOMPARE(list->text(QAccessible::Description),
             QStringLiteral("The access points and bridges that the last search found"));

    QAccessibleInterface* row = accessibleRow(deviceList(), QStringLiteral("Roof-AP 127.0.0.1"));
    QVERIFY(row);
    QVERIFY2(row->text(QAccessible::Description).startsWith(QStringLiteral("Reachability: ")),
             qPrintable(row->text(QAccessible::Description)));

    auto* animation = window()->findChild<SearchAnimation*>("searchAnimation");
    QCOMPARE(QAccessible::queryAccessibleInterface(animation)->text(QAccessible::Name),
             QStringLiteral("Searching for devices"));

    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window()->findChild<QLabel*>("statusText"));
    QCOMPARE(status->text(QAccessible::Name), Hint);
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Status"));
    QCOMPARE(QAccessible::queryAccessibleInterface(window()->statusBar())->text(QAccessible::Name),
             QStringLiteral("Status"));
    // The status line's name follows what it says.
    deviceList()->clearSelection();
    findAction("openAction")->trigger();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Please Double Click the items listed!"));

    AboutDialog about(window());
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(about.findChild<QLabel*>("picture"));
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Program picture"));
    QCOMPARE(picture->text(QAccessible::Description), QStringLiteral("A computer screen: the picture of this program"));
}

// A device that has stopped answering is drawn otherwise than when it
// answered, and as before when it answers again.
void TestWindowLooks::lostRowIsDrawnDimmed() {
    const Bytes roof = encodeDeviceReply("Roof-AP", {10, 77, 1, 20});
    const Bytes barn = encodeDeviceReply("Barn", {10, 77, 1, 21});
    showWithDevices({roof, barn});
    selectRow(0);
    findAction("keepSearchingAction")->setChecked(true);
    const QRect cell = deviceList()->visualRect(rowIndex(1));
    const auto drawnRow = [&] { return deviceList()->viewport()->grab(cell).toImage(); };
    const QImage answering = drawnRow();

    watchedSearchesWith({roof}, lumivex::DefaultLostAfter);
    QVERIFY(rowIndex(1).data(DeviceListModel::LostRole).toBool());
    QCOMPARE(deviceList()->visualRect(rowIndex(1)), cell);
    QVERIFY2(drawnRow() != answering, "a lost row is drawn like one that answers");

    responder().setReplies({roof, barn});
    nextWatchedSearch();
    finishSearch();
    QVERIFY(!rowIndex(1).data(DeviceListModel::LostRole).toBool());
    QCOMPARE(drawnRow(), answering);
}

QTEST_MAIN(TestWindowLooks)
#include "tst_windowlooks.moc"
