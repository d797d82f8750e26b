// SPDX-License-Identifier: MIT
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

Translations::Translations(const QLocale& locale, const QStringList& folders) {
    // The first folder whose file loads wins and no later folder is tried; an install that fails
    // leaves programTranslated() false.
    for (const QString& folder : folders) {
        if (program_.load(locale, QStringLiteral("lumivex-config"), QStringLiteral("_"), folder)) {
            programInstalled_ = QCoreApplication::installTranslator(&program_);
            break;
        }
    }
    // Qt's own texts (the buttons of its boxes, the file dialog) follow the
    // same language, when the system has them.
    if (qt_.load(locale,
                 QStringLiteral("qtbase"),
                 QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qtInstalled_ = QCoreApplication::installTranslator(&qt_);
    }
}

// Only translators that were installed are removed, so a locale without a match touches nothing
// here.
Translations::~Translations() {
    if (programInstalled_) {
        QCoreApplication::removeTranslator(&program_);
    }
    if (qtInstalled_) {
        QCoreApplication::removeTranslator(&qt_);
    }
}

// The share path comes first, resolved against the program folder and cleaned, so /usr/bin gives
// /usr/share/lumivex-config/translations; the build tree's folder is second.
QStringList Translations::foldersNear(const QString& programFolder) {
    const QDir dir(programFolder);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../share/lumivex-config/translations"))),
            dir.filePath(QStringLiteral("translations"))};
}
