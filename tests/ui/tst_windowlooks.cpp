// SPDX-License-Identifier: MIT
// How the window looks and reads beyond its layout: under a dark palette,
// with a long device name, to a screen reader, and Ctrl+Q beside Ctrl+X.
#include "aboutdialog.h"
#include "devicedelegate.h"
#include "mainwindow.h"
#include "searchanimation.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

const QString Hint = QStringLiteral("Press F5 to search,Double click to config");
// 64 characters, with blanks where a line may break and a word longer than a line.
const std::string LongName = "Warehouse-North-Rack-07 access point over the loading dock ABCDE";

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Light, QColor(0x6a, 0x6a, 0x6a));
    dark.setColor(QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a));
    dark.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    dark.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    return dark;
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
    void screenReaderNames();

private:
    QPalette lightPalette_;
};

void TestWindowLooks::initTestCase() {
    lightPalette_ = QApplication::palette();
}

void TestWindowLooks::cleanup() {
    tearDown();
    QApplication::setPalette(lightPalette_);
}

void TestWindowLooks::ctrlQEndsTheProgramAndTheMenuShowsCtrlX() {
    showWithDevices({});
    QAction* exit = findAction("exitAction");
    QCOMPARE(exit->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)}));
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
    QCOMPARE(deviceList()->palette().color(QPalette::Inactive, QPalette::HighlightedText), dark.color(QPalette::HighlightedText));
    QCOMPARE(window()->findChild<QLabel*>("statusText")->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));

    const QString artifacts = QStringLiteral(LUMIVEX_ARTIFACTS_DIR);
    QVERIFY(QDir().mkpath(artifacts));
    QVERIFY(window()->grab().save(artifacts + QStringLiteral("/main-window-dark.png")));

    // And back: nothing of the dark palette stays behind.
    QApplication::setPalette(lightPalette_);
    QCoreApplication::processEvents();
    const QImage light = animation->grab().toImage();
    QCOMPARE(QColor(light.pixel(1, 1)), lightPalette_.color(QPalette::Base));
    QCOMPARE(deviceList()->palette().color(QPalette::Inactive, QPalette::Highlight), lightPalette_.color(QPalette::Highlight));
}

void TestWindowLooks::longNameIsShortenedAndAddressStays() {
    QCOMPARE(LongName.size(), std::size_t{64});
    const std::string longWord(64, 'W');
    showWithDevices({encodeDeviceReply(LongName, {192, 168, 1, 20}), encodeDeviceReply(longWord, {10, 0, 0, 7}),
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
    QVERIFY2(whole.height() > cell.height(), qPrintable(QStringLiteral("%1 %2").arg(whole.height()).arg(cell.height())));

    // The tooltip and the screen reader have the whole caption; the commands the whole address.
    QCOMPARE(item.data(Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0), caption);
    QCOMPARE(item.data(Qt::AccessibleTextRole).toString(), caption);
    QCOMPARE(QString::fromStdString(window()->listedDevices().deviceCaption(0)), caption);
    findAction("copyAddressAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.168.1.20"));
    window()->grab().save(QStringLiteral(LUMIVEX_ARTIFACTS_DIR) + QStringLiteral("/main-window-long-names.png"));
}

void TestWindowLooks::screenReaderNames() {
    showWithDevices({encodeDeviceReply("Roof-AP", {127, 0, 0, 1})});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(deviceList());
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Devices"));
    QCOMPARE(list->text(QAccessible::Description), QStringLiteral("The access points and bridges that the last search found"));

    QAccessibleInterface* row = accessibleRow(deviceList(), QStringLiteral("Roof-AP 127.0.0.1"));
    QVERIFY(row);
    QVERIFY2(row->text(QAccessible::Description).startsWith(QStringLiteral("Reachability: ")),
             qPrintable(row->text(QAccessible::Description)));

    auto* animation = window()->findChild<SearchAnimation*>("searchAnimation");
    QCOMPARE(QAccessible::queryAccessibleInterface(animation)->text(QAccessible::Name), QStringLiteral("Searching for devices"));

    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window()->findChild<QLabel*>("statusText"));
    QCOMPARE(status->text(QAccessible::Name), Hint);
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Status"));
    QCOMPARE(QAccessible::queryAccessibleInterface(window()->statusBar())->text(QAccessible::Name), QStringLiteral("Status"));
    // The status line's name follows what it says.
    deviceList()->clearSelection();
    findAction("openAction")->trigger();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Please Double Click the items listed!"));

    AboutDialog about(window());
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(about.findChild<QLabel*>("picture"));
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Program picture"));
    QCOMPARE(picture->text(QAccessible::Description), QStringLiteral("A computer screen: the picture of this program"));
}

QTEST_MAIN(TestWindowLooks)
#include "tst_windowlooks.moc"
