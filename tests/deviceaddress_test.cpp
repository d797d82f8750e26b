// SPDX-License-Identifier: MIT
// A reply may report an address that cannot be the device's own: it is
// listed, but no link to it is ever made.
#include "deviceformats.h"
#include "devicetable.h"
#include "ipv4address.h"
#include "testbytes.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivex {
namespace {

// An address a reply reports, with whether it can be the device's own.
struct AddressCase {
    Ipv4Address address;
    bool own;
};

class DeviceAddress : public ::testing::TestWithParam<AddressCase> {};

// Each address is stored, but only the ones accepted by canBeDeviceAddress get a URL: deviceUrl is
// empty for the others, and their JSON has "url": null.
TEST_P(DeviceAddress, OnlyAnAddressThatCanBeTheDevicesOwnGetsALink) {
    const AddressCase& c = GetParam();
    DeviceTable table;
    ASSERT_TRUE(table.addReply(testing::bufferWith(encodeDeviceReply("AP", c.address))));
    EXPECT_EQ(canBeDeviceAddress(c.address), c.own);
    EXPECT_EQ(table.deviceUrl(0), c.own ? "http://" + dottedText(c.address) : "");
    const std::string json = deviceJson(table, 0, {});
    const std::string url = c.own ? "\"url\": \"http://" + dottedText(c.address) + "\"" : "\"url\": null";
    EXPECT_NE(json.find(url), std::string::npos) << json;
    // The device is still listed by its address.
    EXPECT_EQ(table.deviceAddress(0), dottedText(c.address));
}

INSTANTIATE_TEST_SUITE_P(Addresses, DeviceAddress,
                         ::testing::Values(AddressCase{{0, 0, 0, 0}, false}, AddressCase{{127, 0, 0, 1}, false},
                                           AddressCase{{127, 255, 255, 254}, false}, AddressCase{{224, 0, 0, 1}, false},
                                           AddressCase{{239, 255, 255, 250}, false},
                                           AddressCase{{255, 255, 255, 255}, false}, AddressCase{{0, 0, 0, 1}, true},
                                           AddressCase{{126, 255, 255, 255}, true}, AddressCase{{128, 0, 0, 1}, true},
                                           AddressCase{{192, 168, 1, 20}, true},
                                           AddressCase{{223, 255, 255, 255}, true}, AddressCase{{240, 0, 0, 1}, true}),
                         [](const auto& info) {
                             std::string name = dottedText(info.param.address);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "A" + name;
                         });

}  // namespace
}  // namespace lumivex
