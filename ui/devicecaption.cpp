/*
 * Caption bytes go through lumivex::ShownDeviceText; its UTF-8 result becomes a QString.
 */
#include "devicecaption.h"

#include "devicetext.h"

QString DeviceCaptionText(std::string_view bytes) {
    return QString::fromStdString(lumivex::ShownDeviceText(bytes));
}
