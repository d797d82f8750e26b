// One icon set of the device list: pictures of 32 x 32 pixels, of which the
// list shows picture 0.
#pragma once

#include <QIcon>
#include <QObject>

class TImageList : public QObject {
    Q_OBJECT

public:
    static constexpr QSize PictureSize{32, 32};

    TImageList(const QString& name, const QString& picture0, QObject* parent = nullptr);

    const QIcon& Picture0() const { return picture0_; }

private:
    QIcon picture0_;
};
