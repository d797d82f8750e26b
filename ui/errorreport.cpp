#include "errorreport.h"

#include "socketerror.h"

#include <QMessageBox>

#include <cstring>

QString ErrorMessageText(const QString& error) {
    QString text = error;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
}

QString SocketErrorText(const lumivex::SocketError& error) {
    if (error.Call() == "socket") {
        return QStringLiteral("Cannot allocate socket.");
    }
    QString description = QString::fromLocal8Bit(std::strerror(error.Errno()));
    if (!description.isEmpty() && !description.endsWith(QLatin1Char('.'))) {
        description += QLatin1Char('.');
    }
    return QStringLiteral("Socket Error # %1\n%2").arg(error.Errno()).arg(description);
}

QMessageBox* ShowErrorBox(QWidget* parent, const QString& error) {
    auto* box = new QMessageBox(QMessageBox::Critical, ApplicationTitle, ErrorMessageText(error),
                                QMessageBox::Ok, parent);
    box->setObjectName("errorBox");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

QString ApplicationErrorText(const std::exception& error) {
    if (const auto* socketError = dynamic_cast<const lumivex::SocketError*>(&error)) {
        return QStringLiteral("Exception SocketError:\n%1").arg(ErrorMessageText(SocketErrorText(*socketError)));
    }
    return QStringLiteral("Exception Error:\n%1").arg(ErrorMessageText(QString::fromLocal8Bit(error.what())));
}
