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
    // '!' and ')' sort before '.', so "failed!" stays as it is; "timeout" becomes "timeout.", and
    // "done." is not given a second full stop.
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) {
        text += QLatin1Char('.');
    }
    return text;
}

QString socketErrorText(const lumivex::SocketError& error) {
    if (lumivex::noSocketCouldBeHad(error)) {
        return QCoreApplication::translate("ErrorReport", "Cannot allocate socket.");
    }
    // The description is decoded from the local 8-bit encoding, the one the system's messages come
    // in.
    const QString description = QString::fromLocal8Bit(lumivex::systemDescription(error.errorNumber()));
    // The chained arg calls fill %1 with the number and then %2 with the description, giving
    // "Socket Error # N" and the description on the next line.
    return QCoreApplication::translate("ErrorReport", "Socket Error # %1\n%2")
        .arg(error.errorNumber())
        .arg(description);
}

QString sendProblemText(const lumivex::SocketError& error) {
    // The name is worked out before the switch, though only three of the cases use it.
    const QString name = QString::fromStdString(lumivex::shownInterfaceName(error));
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
    // Unknown and any value outside the enum give an empty string, the sign that there is nothing
    // beyond errno to say.
    case lumivex::SendProblem::Unknown: break;
    }
    return {};
}

// The list's texts keep the window's context, where their translations are.
QString noAnswerText(const lumivex::EndpointSettings& settings, const lumivex::InterfaceList& interfaces) {
    const std::vector<std::string> places = lumivex::shownRequestPlaces(settings, interfaces);
    if (places.empty()) {
        return QCoreApplication::translate("MainWindow", "No device answered.");
    }
    const QString orWord =
        QCoreApplication::translate("ErrorReport", "or", "joins the last two places a search request went to");
    return QCoreApplication::translate("MainWindow", "No device answered on %1.")
        .arg(QString::fromStdString(lumivex::joinedAlternatives(places, orWord.toStdString())));
}

QStringList incompleteListTexts(const lumivex::IncompleteList& facts) {
    QStringList why;
    // A limit of 256 gives "More than 256 devices answered; only the first 256 are listed."; %1 is
    // used twice and arg fills both.
    if (facts.tableLimit > 0) {
        why << QCoreApplication::translate("MainWindow", "More than %1 devices answered; only the first %1 are listed.")
                   .arg(facts.tableLimit);
    }
    if (facts.droppedDatagrams > 0) {
        why << QCoreApplication::translate(
                   "MainWindow",
                   "The system dropped %1 replies that came faster than they were read; the list may be incomplete.")
                   .arg(facts.droppedDatagrams);
    }
    return why;
}

void showIncompleteListBox(QWidget* parent, const lumivex::DeviceTable& devices, std::uint64_t droppedDatagrams) {
    // The box is window-modal and a warning, with one reason per line; a whole list shows nothing.
    if (const QStringList why = incompleteListTexts(lumivex::incompleteList(devices, droppedDatagrams));
        !why.isEmpty()) {
        showErrorBox(
            parent, why.join(QLatin1Char('\n')), "incompleteListMessage", Qt::WindowModal, QMessageBox::Warning);
    }
}

QMessageBox* showErrorBox(QWidget* parent, const QString& text, const char* objectName, Qt::WindowModality modality,
                          QMessageBox::Icon icon) {
    auto* box = new QMessageBox(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    // Plain text keeps a message that holds '<' from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    // Because the box deletes itself, the returned pointer must not be used after the box closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(modality);
    // Closing the box never ends the program, even when the main window is
    // not on screen yet (a failed first search shows it once the box closes).
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->show();
    return box;
}

QString applicationErrorText(const std::exception& error) {
    // A SocketError takes the socket wording; the global qualifier picks the free socketErrorText
    // function.
    if (const auto* socketError = dynamic_cast<const lumivex::SocketError*>(&error)) {
        return QCoreApplication::translate("ErrorReport", "Exception SocketError:\n%1")
            .arg(::socketErrorText(*socketError));
    }
    // Any other exception shows what() with a full stop added where errorMessageText would add
    // one.
    return QCoreApplication::translate("ErrorReport", "Exception Error:\n%1")
        .arg(errorMessageText(QString::fromLocal8Bit(error.what())));
}
