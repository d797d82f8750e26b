#include "errorreport.h"

#include "socketerror.h"

#include <QMessageBox>

#include <cstring>

QString errorMessageText(const QString& error) {
    QString text = error;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
}

QString socketErrorText(const lumivex::SocketError& error) {
    if (error.call() == "socket") {
        return QStringLiteral("Cannot allocate socket.");
    }
    QString description = QString::fromLocal8Bit(std::strerror(error.errorNumber()));
    if (!description.isEmpty() && !description.endsWith(QLatin1Char('.'))) {
        description += QLatin1Char('.');
    }
    return QStringLiteral("Socket Error # %1\n%2").arg(error.errorNumber()).arg(description);
}

QMessageBox* showErrorBox(QWidget* parent, const QString& error) {
    auto* box = new QMessageBox(QMessageBox::Critical, ApplicationTitle, errorMessageText(error),
                                QMessageBox::Ok, parent);
    box->setObjectName("errorBox");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

QString applicationErrorText(const std::exception& error) {
    if (const auto* socketError = dynamic_cast<const lumivex::SocketError*>(&error)) {
        return QStringLiteral("Exception SocketError:\n%1").arg(errorMessageText(socketErrorText(*socketError)));
    }
    return QStringLiteral("Exception Error:\n%1").arg(errorMessageText(QString::fromLocal8Bit(error.what())));
}
