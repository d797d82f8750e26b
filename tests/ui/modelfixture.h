// SPDX-License-Identifier: MIT
// What the list model tests share: a model that Qt's model tester checks at
// every change it makes, showing the small picture. Each test case calls
// makeModel() from its init() and dropModel() from its cleanup().
#pragma once

#include "devicelistmodel.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QString>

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
