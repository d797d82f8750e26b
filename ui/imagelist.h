// One icon set of the device list: pictures of 32 x 32 pixels, of which the
// list shows picture 0.
#pragma once

#include <QIcon>
#include <QObject>

class IconSet : public QObject {
    Q_OBJECT

public:
    static constexpr QSize PictureSize{32, 32};

    IconSet(const QString& name, const QString& picture0, QObject* parent = nullptr);

    const QIcon& icon() const { return picture0_; }

private:
    QIcon picture0_;
};
