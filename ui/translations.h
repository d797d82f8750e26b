// SPDX-License-Identifier: MIT
// The program's texts in the user's language: its own translation and Qt's,
// installed into the running application for as long as this object lives.
#pragma once

#include <QLocale>
#include <QStringList>
#include <QTranslator>

class Translations {
public:
    // Looks for lumivex-config_<language>.qm in the folders, in order, and
    // for Qt's own qtbase_<language>.qm where Qt keeps its translations.
    // Without a match the source texts (English) stay.
    Translations(const QLocale& locale, const QStringList& folders);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    bool programTranslated() const { return programInstalled_; }
    // Whether Qt's own texts (its boxes' buttons, key names) follow the
    // locale: Debian ships them in qt6-translations-l10n.
    bool qtTranslated() const { return qtInstalled_; }

    // Where the translations of a program in this folder are: installed
    // beside it in ../share, or, in the build tree, in a folder next to it.
    static QStringList foldersNear(const QString& programFolder);

private:
    QTranslator program_;
    QTranslator qt_;
    bool programInstalled_ = false;
    bool qtInstalled_ = false;
};
