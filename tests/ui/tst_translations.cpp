// SPDX-License-Identifier: MIT
// The window in German with the shipped translation, and in English, its
// source language, when no translation matches the locale. Qt's own texts
// (a dialog's buttons, key names in the menus) follow the locale too.
#include "mainwindow.h"
#include "translations.h"
#include "windowfixture.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

// The tests reach the window through WindowFixture: showWithDevices shows it, window() and
// findAction read from it, and tearDown drops it. Each test that shows the window builds its
// Translations first, before showWithDevices is called.
class TestTranslations : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void cleanup();
    void germanLocaleShowsGermanTexts();
    void unmatchedLocaleKeepsSourceTexts();
    void qtTextsFollowTheLocale_data();
    void qtTextsFollowTheLocale();
    void foldersBesideTheProgram();

private:
    QString menuTitle(const char* name) const { return window()->findChild<QMenu*>(name)->title(); }
    QString statusHint() const { return window()->findChild<QLabel*>("statusText")->text(); }
};

// This runs after every test function and after every data row, so each test starts without the
// window that the one before it showed.
void TestTranslations::cleanup() {
    tearDown();
}

void TestTranslations::germanLocaleShowsGermanTexts() {
    // The missing folder is listed first. programTranslated being true therefore shows that the
    // catalogue is still found in the folder listed after it.
    const Translations translations(QLocale(QLocale::German, QLocale::Germany),
                                    {QStringLiteral("/nonexistent"), QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
    // Checked before any text is compared, so a catalogue that was not found fails here rather
    // than at each string below.
    QVERIFY(translations.programTranslated());
    showWithDevices({});
    QCOMPARE(window()->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge konfigurieren"));
    QCOMPARE(menuTitle("fileMenu"), QStringLiteral("&Datei"));
    QCOMPARE(menuTitle("viewMenu"), QStringLiteral("&Ansicht"));
    QCOMPARE(findAction("browseAction")->text(), QStringLiteral("&Suchen"));
    QCOMPARE(findAction("exitAction")->text(), QStringLiteral("&Beenden"));
    QCOMPARE(findAction("aboutAction")->text(), QStringLiteral("\u00dc&ber"));
    QCOMPARE(statusHint(), QStringLiteral("F5 sucht, Doppelklick konfiguriert"));
    // With an empty list there is no row to open, so triggering the action replaces the status
    // hint with the request to double-click a device.
    findAction("openAction")->trigger();  // no row to open
    QCOMPARE(statusHint(), QStringLiteral("Bitte doppelklicken Sie auf ein aufgef\u00fchrtes Ger\u00e4t!"));
    // The shortcuts stay the same in every language.
    QCOMPARE(findAction("exitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
}

void TestTranslations::unmatchedLocaleKeepsSourceTexts() {
    // Only the shipped folder is searched, and it holds no French catalogue. programTranslated is
    // then false, and every text reads as written in the source.
    const Translations translations(QLocale(QLocale::French, QLocale::France),
                                    {QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
    QVERIFY(!translations.programTranslated());
    showWithDevices({});
    QCOMPARE(window()->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge Configure"));
    QCOMPARE(menuTitle("fileMenu"), QStringLiteral("&File"));
    QCOMPARE(findAction("exitAction")->text(), QStringLiteral("&Exit"));
    QCOMPARE(statusHint(), QStringLiteral("Press F5 to search,Double click to config"));
}

void TestTranslations::qtTextsFollowTheLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("qtCatalog");  // what Debian's qt6-translations-l10n brings; empty: none needed
    QTest::addColumn<QString>("closeButton");
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("shortcut");  // as the menu shows it
    // "Strg" is the German name for the Ctrl modifier. It comes from Qt's catalogue, as the Close
    // button's text does, not from the program's.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "qtbase_de.qm"
                            << QStringLiteral("Schlie\u00dfen") << QByteArray("exitAction") << "Strg+X";
    // The program has no French texts: Qt's are French all the same.
    QTest::newRow("French, program untranslated") << QLocale(QLocale::French, QLocale::France) << "qtbase_fr.qm"
                                                  << "Fermer" << QByteArray("propertiesAction") << "Alt+Retour";
    // English needs no Qt catalogue. The empty qtCatalog means this row is never skipped and does
    // not require qtTranslated.
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QString() << "Close"
                             << QByteArray("exitAction") << "Ctrl+X";
}

void TestTranslations::qtTextsFollowTheLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, qtCatalog);
    QFETCH(QString, closeButton);
    QFETCH(QByteArray, action);
    QFETCH(QString, shortcut);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's catalogues ship in their own package. When the row's file is absent from Qt's folder,
    // the row is skipped rather than failed.
    if (!qtCatalog.isEmpty() && !QFileInfo::exists(qtFolder + '/' + qtCatalog)) {
        QSKIP(qPrintable(QStringLiteral("no %1 in %2 (qt6-translations-l10n)").arg(qtCatalog, qtFolder)));
    }
    // A new Translations is built for each row, before the window is shown, so the row's locale
    // applies.
    const Translations translations(locale, {QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
    if (!qtCatalog.isEmpty()) {
        QVERIFY(translations.qtTranslated());
    }
    // One listed device gives a row to select, so the properties action opens a dialog whose Close
    // button can be checked.
    showWithDevices({encodeDeviceReply("Roof-AP", lumivex::Ipv4Address{127, 0, 0, 5})});
    // NativeText gives the shortcut as the menu shows it, so the modifier's name comes out
    // translated, for example "Strg+X" for German.
    QCOMPARE(findAction(action.constData())->shortcut().toString(QKeySequence::NativeText), shortcut);

    // Row 0 is made the selection first, because properties open for the selected device.
    selectRow(0);
    findAction("propertiesAction")->trigger();
    auto* dialog = window()->findChild<QDialog*>("devicePropertiesDialog");
    QVERIFY(dialog);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Close)->text(), closeButton);
}

void TestTranslations::foldersBesideTheProgram() {
    // For a program in /usr/bin, two folders are expected in this order. The first is the shared
    // data folder under its parent prefix: "/usr" plus "/share/lumivex-config/translations". The
    // second is a translations folder beside the program.
    QCOMPARE(Translations::foldersNear(QStringLiteral("/usr/bin")),
             (QStringList{QStringLiteral("/usr/share/lumivex-config/translations"),
                          QStringLiteral("/usr/bin/translations")}));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
