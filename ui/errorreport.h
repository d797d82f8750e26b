// SPDX-License-Identifier: MIT
// The program's error boxes: the report of a failed command and the box of a
// start-up that could not build its windows.
#pragma once

#include "searchfacts.h"

#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <exception>

class QWidget;

// The application's title: the caption of its error boxes (18 characters,
// ending in a blank). Titles are looked up when a box is made, not when the
// program starts, so that they follow the translation installed by then.
QString applicationTitle();
// The caption of the box of a start-up that could not build its windows.
QString applicationErrorTitle();

// An exception's message as the start-up box shows it: a full stop is added
// when the last character sorts after ".". socketErrorText needs none.
QString errorMessageText(const QString& error);

// "Socket Error # N", a line break and the system's description of the
// error number ending in a full stop (or nothing, when the system has no
// description); "Cannot allocate socket." when no socket could be had.
QString socketErrorText(const lumivex::SocketError& error);

// Why a search could not send its request, in words, for a problem that is
// known beyond errno ("Interface eth1 is down."); empty otherwise.
QString sendProblemText(const lumivex::SocketError& error);

// "No device answered on eth0 (10.0.0.5/24) or wlan0 (192.168.1.7/24).", the
// places a request with these settings went to, or "No device answered."
// when there are none: what the empty list says.
QString noAnswerText(const lumivex::EndpointSettings& settings, const lumivex::InterfaceList& interfaces);

// A line for each reason a list may lack devices; none when it is whole.
QStringList incompleteListTexts(const lumivex::IncompleteList& facts);

// Shows the reasons in a warning box over the window, when there are any,
// so that a list that may lack devices does not pass for the whole one.
void showIncompleteListBox(QWidget* parent, const lumivex::DeviceTable& devices, std::uint64_t droppedDatagrams);

// Shows the text as it is, in a box with the application's title and the
// given name and modality, without waiting for it: the caller goes on, and
// the box deletes itself when closed.
QMessageBox* showErrorBox(QWidget* parent, const QString& text, const char* objectName, Qt::WindowModality modality,
                          QMessageBox::Icon icon = QMessageBox::Critical);

// "Exception <kind>" and the message, for the start-up error box.
QString applicationErrorText(const std::exception& error);
