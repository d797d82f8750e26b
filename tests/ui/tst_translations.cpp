// SPDX-License-Identifier: MIT
// The window in German with the shipped translation, and in English, its
// source language, when no translation matches the locale.
#include "mainwindow.h"
#include "translations.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <memory>

class TestTranslations : public QObject, private WindowFixture {
    Q_OBJECT

private slots:
    void cleanup();
    void germanLocaleShowsGermanTexts();
    void unmatchedLocaleKeepsSourceTexts();
    void foldersBesideTheProgram();

private:
    QString menuTitle(const char* name) const { return window()->findChild<QMenu*>(name)->title(); }
    QString statusHint() const { return window()->findChild<QLabel*>("statusText")->text(); }
};

void TestTranslations::cleanup() {
    tearDown();
}

void TestTranslations::germanLocaleShowsGermanTexts() {
    const Translations translations(QLocale(QLocale::German, QLocale::Germany),
                                    {QStringLiteral("/nonexistent"), QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
    QVERIFY(translations.programTranslated());
    showWithDevices({});
    QCOMPARE(window()->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge konfigurieren"));
    QCOMPARE(menuTitle("fileMenu"), QStringLiteral("&Datei"));
    QCOMPARE(menuTitle("viewMenu"), QStringLiteral("&Ansicht"));
    QCOMPARE(findAction("browseAction")->text(), QStringLiteral("&Suchen"));
    QCOMPARE(findAction("exitAction")->text(), QStringLiteral("&Beenden"));
    QCOMPARE(findAction("aboutAction")->text(), QStringLiteral("\u00dc&ber"));
    QCOMPARE(statusHint(), QStringLiteral("F5 sucht, Doppelklick konfiguriert"));
    findAction("openAction")->trigger();  // no row to open
    QCOMPARE(statusHint(), QStringLiteral("Bitte doppelklicken Sie auf ein aufgef\u00fchrtes Ger\u00e4t!"));
    // The shortcuts stay the same in every language.
    QCOMPARE(findAction("exitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
}

void TestTranslations::unmatchedLocaleKeepsSourceTexts() {
    const Translations translations(QLocale(QLocale::French, QLocale::France), {QStringLiteral(LUMIVEX_TRANSLATIONS_DIR)});
    QVERIFY(!translations.programTranslated());
    showWithDevices({});
    QCOMPARE(window()->windowTitle(), QStringLiteral("LUMIVEX AP/Bridge Configure"));
    QCOMPARE(menuTitle("fileMenu"), QStringLiteral("&File"));
    QCOMPARE(findAction("exitAction")->text(), QStringLiteral("&Exit"));
    QCOMPARE(statusHint(), QStringLiteral("Press F5 to search,Double click to config"));
}

void TestTranslations::foldersBesideTheProgram() {
    QCOMPARE(Translations::foldersNear(QStringLiteral("/usr/bin")),
             (QStringList{QStringLiteral("/usr/share/lumivex-config/translations"), QStringLiteral("/usr/bin/translations")}));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
