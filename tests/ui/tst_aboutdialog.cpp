// SPDX-License-Identifier: MIT
// The About box through its real widgets.
#include "aboutdialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

class TestAboutDialog : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void okButtonIsTheOnlyFocusStop();
    void closing_data();
    void closing();
    void escapeDoesNothing();
    void comesBackWhereItWasClosed();

private:
    static QRect scaled(const AboutDialog& box, QRect laidOut);
    static void open(AboutDialog& box);
};

QRect TestAboutDialog::scaled(const AboutDialog& box, QRect laidOut) {
    const auto scaled = [&box](int value) { return static_cast<int>(std::lround(value * box.scale())); };
    return {scaled(laidOut.x()), scaled(laidOut.y()), scaled(laidOut.width()), scaled(laidOut.height())};
}

void TestAboutDialog::open(AboutDialog& box) {
    box.showApplicationModal();
    QVERIFY(QTest::qWaitForWindowActive(&box));
}

void TestAboutDialog::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("laidOut");
    QTest::addColumn<QString>("text");
    QTest::newRow("frame") << "frame" << QRect(8, 8, 329, 137) << QString();
    QTest::newRow("picture") << "picture" << QRect(8, 8, 57, 49) << QString();
    QTest::newRow("productName") << "productName" << QRect(104, 16, 169, 13) << "Lumivex AP/Bridge Config Utility";
    QTest::newRow("version") << "version" << QRect(121, 56, 120, 13) << " Version:1.0";
    QTest::newRow("copyright") << "copyright" << QRect(81, 106, 205, 13) << "Copyright (C) 2026 Lumivex";
    QTest::newRow("okButton") << "okButton" << QRect(127, 156, 75, 25) << "OK";
}

void TestAboutDialog::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, laidOut);
    QFETCH(QString, text);
    AboutDialog box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), scaled(box, QRect(0, 0, 342, 190)).size());
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    auto* control = box.findChild<QWidget*>(name);
    QVERIFY(control);
    const QRect expected = scaled(box, laidOut);
    auto* label = qobject_cast<QLabel*>(control);
    if (label && !text.isEmpty()) {
        // A label keeps its place and centre, and is wide enough for its line.
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(label->y(), expected.y());
        QCOMPARE(label->height(), expected.height());
        QVERIFY(std::abs(label->geometry().center().x() - expected.center().x()) <= 1);
        QVERIFY(label->width() >= std::max(expected.width(), label->fontMetrics().horizontalAdvance(text)));
        QVERIFY(label->geometry().right() < box.findChild<QWidget*>("frame")->width());
    } else {
        QCOMPARE(control->geometry(), expected);
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->isDefault());
    }
    // Etched: a one-pixel lowered line outside a one-pixel raised one.
    const auto* panel = box.findChild<QFrame*>("frame");
    QCOMPARE(panel->frameShape(), QFrame::Box);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->lineWidth(), 1);
    QCOMPARE(panel->midLineWidth(), 0);
    QCOMPARE(panel->frameWidth(), 2);
    QCOMPARE(box.findChild<QLabel*>("picture")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
}

void TestAboutDialog::okButtonIsTheOnlyFocusStop() {
    AboutDialog box;
    open(box);
    auto* ok = box.findChild<QPushButton*>("okButton");
    QCOMPARE(QApplication::focusWidget(), ok);
    QTest::keyClick(&box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAboutDialog::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << "click" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Return") << "return" << int(QDialog::Accepted);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void TestAboutDialog::closing() {
    QFETCH(QString, how);
    QFETCH(int, result);
    AboutDialog box;
    for (int time = 0; time < 2; ++time) {  // the same instance serves again
        box.setResult(-1);
        open(box);
        if (how == "click") {
            QTest::mouseClick(box.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        } else if (how == "enter") {
            QTest::keyClick(&box, Qt::Key_Enter);
        } else if (how == "return") {
            QTest::keyClick(&box, Qt::Key_Return);
        } else {
            box.windowHandle()->close();
        }
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), result);
    }
}

void TestAboutDialog::escapeDoesNothing() {
    AboutDialog box;
    open(box);
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(box.findChild<QPushButton*>("okButton"), Qt::Key_Escape);
    QVERIFY(box.isVisible());
    box.windowHandle()->close();
    QVERIFY(!box.isVisible());
}

void TestAboutDialog::comesBackWhereItWasClosed() {
    AboutDialog box;
    open(box);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(box.pos(), QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2));
    const QPoint moved(13, 27);
    box.move(moved);
    QTest::keyClick(&box, Qt::Key_Return);
    open(box);
    QCOMPARE(box.pos(), moved);
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
