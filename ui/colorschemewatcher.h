// SPDX-License-Identifier: MIT
// The desktop's colour-scheme preference, as the settings portal publishes
// it (org.freedesktop.appearance color-scheme): read once at start and
// followed as it changes. Without a session bus, or without a portal on it,
// the preference stays NoPreference and nothing is said: many desktops have
// neither.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;
class QVariant;

class ColorSchemeWatcher : public QObject {
    Q_OBJECT

public:
    // The portal's values.
    enum class Scheme { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(Scheme)

    // Watches the session bus, when there is one.
    explicit ColorSchemeWatcher(QObject* parent = nullptr);
    // Watches the bus given.
    explicit ColorSchemeWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    Scheme scheme() const { return scheme_; }

    // The scheme a portal value stands for, variants inside variants
    // unwrapped: Read hands the value in one more than ReadOne does.
    static Scheme schemeOf(const QVariant& value);

signals:
    void schemeChanged(ColorSchemeWatcher::Scheme scheme);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void watch();
    void take(Scheme scheme);

    QDBusConnection bus_;
    Scheme scheme_ = Scheme::NoPreference;
    // A change heard before the answer to the first read is newer than that answer.
    bool changeHeard_ = false;
};
