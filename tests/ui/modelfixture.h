// SPDX-License-Identifier: MIT
// What the list model tests share: a model that Qt's model tester checks at
// every change it makes, showing the small picture. Each test case calls
// makeModel() from its init() and dropModel() from its cleanup().
#pragma once

#include "devicelistmodel.h"
#include "ipv4address.h"
#include "networkinterfaces.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace fixture {

// The two networks of the watched list's tests: eth9 (10.77.1.0/24), where
// replies arrive unless a device says otherwise, and eth8 (10.77.2.0/24).
inline constexpr int Eth9 = 7;
inline constexpr int Eth8 = 8;
inline const lumivex::InterfaceList TwoInterfaces{{Eth9, "eth9", {{{10, 77, 1, 1}, {255, 255, 255, 0}}}},
                                                  {Eth8, "eth8", {{{10, 77, 2, 1}, {255, 255, 255, 0}}}}};

// "10.77.2.5" as an address; the tests write only well-formed ones.
inline lumivex::Ipv4Address parseAddress(const QString& dotted) {
    const QStringList parts = dotted.split('.');
    return {static_cast<std::uint8_t>(parts.value(0).toInt()),
            static_cast<std::uint8_t>(parts.value(1).toInt()),
            static_cast<std::uint8_t>(parts.value(2).toInt()),
            static_cast<std::uint8_t>(parts.value(3).toInt())};
}

}  // namespace fixture

#include <memory>

class ModelFixture {
public:
    static inline const QString Picture = QStringLiteral(":/icons/accesspoint.svg");

    void makeModel() {
        model_ = std::make_unique<DeviceListModel>();
        tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        model_->setIcon(QIcon(Picture));
    }

    // The tester reads every row at each change: a test of thousands of rows goes without it.
    void dropTester() { tester_.reset(); }

    void dropModel() {
        tester_.reset();
        model_.reset();
    }

protected:
    std::unique_ptr<DeviceListModel> model_;

private:
    std::unique_ptr<QAbstractItemModelTester> tester_;
};
