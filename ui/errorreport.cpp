#include "errorreport.h"

#include "udpendpoint.h"

#include <QMessageBox>

QString ErrorMessageText(const QString& error) {
    QString text = error;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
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
    const bool socket = dynamic_cast<const lumivex::SocketError*>(&error) != nullptr;
    const QString kind = socket ? QStringLiteral("SocketError") : QStringLiteral("Error");
    return QStringLiteral("Exception %1:\n%2").arg(kind, ErrorMessageText(QString::fromLocal8Bit(error.what())));
}
