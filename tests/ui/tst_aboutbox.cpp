// The About box through its real widgets.
#include "aboutbox.h"
#include "bevelpanel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

// Each slot builds its own TAboutBox, so nothing carries over between tests; layout and closing
// run once per row of their _data tables.
class TestAboutBox : public QObject {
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
    static QRect Scaled(const TAboutBox& box, QRect laidOut);
    static void Open(TAboutBox& box);
};

// Rounds to nearest after scaling: at a Scale() of 1.5, QRect(8, 8, 57, 49) becomes (12, 12, 86,
// 74), since 85.5 and 73.5 round away from zero.
QRect TestAboutBox::Scaled(const TAboutBox& box, QRect laidOut) {
    const auto scaled = [&box](int value) { return static_cast<int>(std::lround(value * box.Scale())); };
    return {scaled(laidOut.x()), scaled(laidOut.y()), scaled(laidOut.width()), scaled(laidOut.height())};
}

// A QVERIFY here returns only from this helper, so a box that never becomes active fails the test
// while the caller runs on.
void TestAboutBox::Open(TAboutBox& box) {
    box.ShowModal();
    QVERIFY(QTest::qWaitForWindowActive(&box));
}

// One row per child: its object name, its rectangle at scale 1, and its text; an empty text means
// the geometry must match exactly.
void TestAboutBox::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("laidOut");
    QTest::addColumn<QString>("text");
    QTest::newRow("Panel1") << "Panel1" << QRect(8, 8, 329, 137) << QString();
    QTest::newRow("Image1") << "Image1" << QRect(8, 8, 57, 49) << QString();
    QTest::newRow("ProductName") << "ProductName" << QRect(104, 16, 169, 13) << "Lumivex AP/Bridge Config Utility";
    QTest::newRow("Version") << "Version" << QRect(121, 56, 120, 13) << " Version:1.0";
    QTest::newRow("Copyright") << "Copyright" << QRect(81, 106, 205, 13) << "Copyright (C) 2026 Lumivex";
    QTest::newRow("OKButton") << "OKButton" << QRect(127, 156, 75, 25) << "OK";
}

void TestAboutBox::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, laidOut);
    QFETCH(QString, text);
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), Scaled(box, QRect(0, 0, 342, 190)).size());
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    auto* control = box.findChild<QWidget*>(name);
    QVERIFY(control);
    const QRect expected = Scaled(box, laidOut);
    auto* label = qobject_cast<QLabel*>(control);
    // A label may grow for a wider font, so only its top, height and centre (to a pixel, for
    // rounding) are fixed, and its width must hold both the laid-out width and the whole line.
    if (label && !text.isEmpty()) {
        // A label keeps its place and centre, and is wide enough for its line.
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(label->y(), expected.y());
        QCOMPARE(label->height(), expected.height());
        QVERIFY(std::abs(label->geometry().center().x() - expected.center().x()) <= 1);
        QVERIFY(label->width() >= std::max(expected.width(), label->fontMetrics().horizontalAdvance(text)));
        // However wide it grows, the label must still end inside the panel.
        QVERIFY(label->geometry().right() < box.findChild<QWidget*>("Panel1")->width());
    } else {
        QCOMPARE(control->geometry(), expected);
    }
    // The OK row also checks the button's caption and that it is the default, which lets Enter and
    // Return press it.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->isDefault());
    }
    // Checked again in every row: the panel is lowered outside and raised inside, and the picture
    // is 32 by 32 whatever the scale.
    const auto* panel = box.findChild<TBevelPanel*>("Panel1");
    QCOMPARE(panel->Outer(), TBevelPanel::Bevel::Lowered);
    QCOMPARE(panel->Inner(), TBevelPanel::Bevel::Raised);
    QCOMPARE(box.findChild<QLabel*>("Image1")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
}

void TestAboutBox::okButtonIsTheOnlyFocusStop() {
    TAboutBox box;
    Open(box);
    auto* ok = box.findChild<QPushButton*>("OKButton");
    QCOMPARE(QApplication::focusWidget(), ok);
    // Tab must leave focus on OK, so no other child takes the keyboard.
    QTest::keyClick(&box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ok);
}

void TestAboutBox::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << "click" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Return") << "return" << int(QDialog::Accepted);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void TestAboutBox::closing() {
    QFETCH(QString, how);
    QFETCH(int, result);
    TAboutBox box;
    for (int time = 0; time < 2; ++time) {  // the same instance serves again
        // Resetting to -1 first means the second pass can only succeed if closing sets the result
        // again.
        box.setResult(-1);
        Open(box);
        if (how == "click") {
            QTest::mouseClick(box.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        } else if (how == "enter") {
            QTest::keyClick(&box, Qt::Key_Enter);
        } else if (how == "return") {
            QTest::keyClick(&box, Qt::Key_Return);
        } else {
            // Closing through the window, as the close box does, rejects.
            box.windowHandle()->close();
        }
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), result);
    }
}

void TestAboutBox::escapeDoesNothing() {
    TAboutBox box;
    Open(box);
    QTest::keyClick(&box, Qt::Key_Escape);
    // Escape is tried both on the box and on its focused button.
    QTest::keyClick(box.findChild<QPushButton*>("OKButton"), Qt::Key_Escape);
    QVERIFY(box.isVisible());
    box.windowHandle()->close();
    QVERIFY(!box.isVisible());
}

void TestAboutBox::comesBackWhereItWasClosed() {
    TAboutBox box;
    Open(box);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // First shown centred on the primary screen with integer halving: a 1920 by 1080 screen and a
    // 342 by 190 box give (789, 445).
    QCOMPARE(box.pos(), QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2));
    const QPoint moved(13, 27);
    box.move(moved);
    // Return accepts and hides the box; reopening the same instance must keep the moved position.
    QTest::keyClick(&box, Qt::Key_Return);
    Open(box);
    QCOMPARE(box.pos(), moved);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
