#include "devicecaption.h"

#include <QStringDecoder>

namespace {

QString DecodeBytes(std::string_view bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}

bool IsDisruptive(QChar c) {
    const char16_t u = c.unicode();
    const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
    const bool bidiFormat = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    const bool lineBreak = u == 0x2028 || u == 0x2029;
    return control || bidiFormat || lineBreak;
}

}  // namespace

QString DeviceCaptionText(std::string_view bytes) {
    QString text = DecodeBytes(bytes);
    for (QChar& c : text) {
        if (IsDisruptive(c)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}
