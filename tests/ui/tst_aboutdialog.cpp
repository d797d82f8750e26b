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

// Each slot builds its own AboutDialog; the texts are checked by order, containment and size
// rather than exact pixels, so the layout may shift with the font.
class TestAboutDialog : public QObject {
    Q_OBJECT

private slots:
    void box();
    void readsTopToBottomInsideItsFrame();
    void growsWithItsFont();
    void okButtonIsTheOnlyFocusStop();
    void closing_data();
    void closing();
    void escapeDoesNothing();
    void comesBackWhereItWasClosed();

private:
    static void open(AboutDialog& box);
};

namespace {

// The box is laid out for a text height of 13 pixels, at 342 by 190 pixels.
constexpr double LaidOutTextHeight = 13;
constexpr QSize LaidOutSize{342, 190};

// Scales the 342 by 190 layout by the ratio of the box's text height to 13, rounding to nearest: a
// height of 15 gives 394.6 by 219.2, so 395 by 219.
QSize expectedSize(const QWidget& box) {
    const double scale = box.fontMetrics().height() / LaidOutTextHeight;
    return {static_cast<int>(std::lround(LaidOutSize.width() * scale)),
            static_cast<int>(std::lround(LaidOutSize.height() * scale))};
}

// Its texts as a user reads them, top to bottom.
const QStringList Texts{"Lumivex AP/Bridge Config Utility", " Version:1.0", "Copyright (C) 2026 Lumivex"};

// In reading order; a missing label comes back as a null pointer, which checkTexts fails on.
QList<QLabel*> textLabels(const AboutDialog& box) {
    return {
        box.findChild<QLabel*>("productName"), box.findChild<QLabel*>("version"), box.findChild<QLabel*>("copyright")};
}

// Each label shows its whole line, centred, inside the frame, below the one before it.
void checkTexts(const AboutDialog& box) {
    const auto* frame = box.findChild<QFrame*>("frame");
    QVERIFY(frame);
    const QRect inside = frame->contentsRect();
    // below starts at 0 so the first label may sit at the frame's top; afterwards it is one past
    // the previous label's bottom, as QRect::bottom() is inclusive, so labels may touch but never
    // overlap.
    int below = 0;
    int line = 0;
    for (const QLabel* label : textLabels(box)) {
        QVERIFY(label);
        QCOMPARE(label->text(), Texts.at(line++));
        QCOMPARE(label->parentWidget(), frame);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
        QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->text()));
        // The frame is the label's parent, so its geometry and contentsRect share the frame's
        // coordinates.
        QVERIFY2(inside.contains(label->geometry()), qPrintable(label->text()));
        QVERIFY2(label->y() >= below, qPrintable(label->text()));
        below = label->geometry().bottom() + 1;
    }
}

}  // namespace

// A QVERIFY here returns from this helper only, so the calling test is failed but keeps running.
void TestAboutDialog::open(AboutDialog& box) {
    box.showApplicationModal();
    QVERIFY(QTest::qWaitForWindowActive(&box));
}

void TestAboutDialog::box() {
    AboutDialog box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), expectedSize(box));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);

    // Etched: a shaded line outside a lit one, all round.
    auto* frame = box.findChild<QFrame*>("frame");
    QVERIFY(frame);
    // Grabbing the frame paints it into an image; the middles of its top and left edges are
    // sampled, away from the corners, for the outer line at 0 and the inner one at 1.
    const QImage edge = frame->grab().toImage();
    const QPalette& palette = frame->palette();
    const int middleX = edge.width() / 2;
    const int middleY = edge.height() / 2;
    for (const QPoint outer : {QPoint(middleX, 0), QPoint(0, middleY)}) {
        QCOMPARE(QColor(edge.pixel(outer)).name(), palette.color(QPalette::Dark).name());
    }
    for (const QPoint inner : {QPoint(middleX, 1), QPoint(1, middleY)}) {
        QCOMPARE(QColor(edge.pixel(inner)).name(), palette.color(QPalette::Light).name());
    }
    // Two lines of one pixel each leave the contents two pixels in from every edge.
    QCOMPARE(frame->contentsRect(), frame->rect().adjusted(2, 2, -2, -2));
}

// The picture at the upper left, left of the product's name; the texts
// under one another; the OK button under the frame.
void TestAboutDialog::readsTopToBottomInsideItsFrame() {
    AboutDialog box;
    checkTexts(box);
    const auto* frame = box.findChild<QFrame*>("frame");
    const auto* picture = box.findChild<QLabel*>("picture");
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    QVERIFY(frame->contentsRect().contains(picture->geometry()));
    // The picture starts within the frame's upper-left quarter and ends left of the product's
    // name, the first label.
    QVERIFY(picture->x() < frame->width() / 4 && picture->y() < frame->height() / 4);
    QVERIFY(picture->geometry().right() < textLabels(box).first()->x());
    const auto* ok = box.findChild<QPushButton*>("okButton");
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    // Strictly below the frame, whose bottom() is its last pixel row.
    QVERIFY(ok->y() > frame->geometry().bottom());
    QVERIFY(box.rect().contains(ok->geometry()));
    QVERIFY(box.rect().contains(frame->geometry()));
}

// A larger font, as a user's desktop may have, makes the whole box larger
// by as much, with every text still whole.
void TestAboutDialog::growsWithItsFont() {
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSizeF(font.pointSizeF() * 2);
    // The doubled font is in force only while the first box is built; the second box gets the font
    // as it was.
    QApplication::setFont(large);
    AboutDialog box;
    QApplication::setFont(font);
    AboutDialog normal;
    // The first box must still show the larger text after the font is put back, and its size then
    // follows its own text height.
    QVERIFY(box.fontMetrics().height() > normal.fontMetrics().height());
    QCOMPARE(box.size(), expectedSize(box));
    QVERIFY(box.width() > normal.width());
    checkTexts(box);
}

void TestAboutDialog::okButtonIsTheOnlyFocusStop() {
    AboutDialog box;
    open(box);
    auto* ok = box.findChild<QPushButton*>("okButton");
    QCOMPARE(QApplication::focusWidget(), ok);
    // Tab must leave focus on OK, so no other child takes the keyboard.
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
        // With the result reset to -1, the second pass proves that closing sets it again.
        box.setResult(-1);
        open(box);
        if (how == "click") {
            QTest::mouseClick(box.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        } else if (how == "enter") {
            QTest::keyClick(&box, Qt::Key_Enter);
        } else if (how == "return") {
            QTest::keyClick(&box, Qt::Key_Return);
        } else {
            // Closing through the window, as its close box does, rejects.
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
    // Escape, sent to the box and to its focused button, must not close it.
    QTest::keyClick(box.findChild<QPushButton*>("okButton"), Qt::Key_Escape);
    QVERIFY(box.isVisible());
    box.windowHandle()->close();
    QVERIFY(!box.isVisible());
}

void TestAboutDialog::comesBackWhereItWasClosed() {
    AboutDialog box;
    open(box);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred with integer halving: a 1920 by 1080 screen and a 342 by 190 box give (789, 445).
    QCOMPARE(box.pos(), QPoint((screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2));
    const QPoint moved(13, 27);
    box.move(moved);
    // Return accepts and hides the box; opened again, it must keep the moved position.
    QTest::keyClick(&box, Qt::Key_Return);
    open(box);
    QCOMPARE(box.pos(), moved);
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
