// SPDX-License-Identifier: MIT
#include "errorreport.h"

#include "displaytext.h"
#include "socketerrortext.h"

#include <QCoreApplication>
#include <QMessageBox>

QString applicationTitle() {
    return QCoreApplication::translate("ErrorReport", "LUMIVEX AP/BRIDGE ");
}

QString applicationErrorTitle() {
    return QCoreApplication::translate("ErrorReport", "Application Error");
}

QString errorMessageText(const QString& error) {
    QString text = error;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
}

QString socketErrorText(const lumivex::SocketError& error) {
    if (lumivex::noSocketCouldBeHad(error)) {
        return QCoreApplication::translate("ErrorReport", "Cannot allocate socket.");
    }
    const QString description = QString::fromLocal8Bit(lumivex::systemDescription(error.errorNumber()));
    return QCoreApplication::translate("ErrorReport", "Socket Error # %1\n%2")
        .arg(error.errorNumber())
        .arg(description);
}

QString sendProblemText(const lumivex::SocketError& error) {
    const QString name = QString::fromStdString(lumivex::displayText(error.interfaceName()));
    switch (error.problem()) {
    case lumivex::SendProblem::NoBroadcastInterface:
        return QCoreApplication::translate("ErrorReport",
                                           "The search request could not be sent: no network interface has an IPv4 "
                                           "broadcast address. Connect this computer to the devices' network.");
    case lumivex::SendProblem::NoSuchInterface:
        return QCoreApplication::translate("ErrorReport",
                                           "The search request could not be sent: the interface %1 does not exist.")
            .arg(name);
    case lumivex::SendProblem::InterfaceDown:
        return QCoreApplication::translate("ErrorReport",
                                           "The search request could not be sent: the interface %1 is down.")
            .arg(name);
    case lumivex::SendProblem::NoIpv4Address:
        return QCoreApplication::translate(
                   "ErrorReport", "The search request could not be sent: the interface %1 has no IPv4 address.")
            .arg(name);
    case lumivex::SendProblem::Unknown: break;
    }
    return {};
}

QMessageBox* showErrorBox(QWidget* parent, const QString& text, const char* objectName, Qt::WindowModality modality,
                          QMessageBox::Icon icon) {
    auto* box = new QMessageBox(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(modality);
    // Closing the box never ends the program, even when the main window is
    // not on screen yet (a failed first search shows it once the box closes).
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->show();
    return box;
}

QString applicationErrorText(const std::exception& error) {
    if (const auto* socketError = dynamic_cast<const lumivex::SocketError*>(&error)) {
        return QCoreApplication::translate("ErrorReport", "Exception SocketError:\n%1")
            .arg(::socketErrorText(*socketError));
    }
    return QCoreApplication::translate("ErrorReport", "Exception Error:\n%1")
        .arg(errorMessageText(QString::fromLocal8Bit(error.what())));
}
