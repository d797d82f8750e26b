// SPDX-License-Identifier: MIT
// Feeds arbitrary sequences of datagrams, with arbitrary lengths and gaps,
// through a discovery run and its device table, and checks what the run
// lists against the table.
//
// Input: records of [gap low, gap high, length, extra length, bytes...]:
// the gap (0 to 65535 ms) passes on the test clock before the datagram, the
// length is length + extra length (0 to 510) so datagrams longer than the
// reply buffer occur too. A gap longer than the run's wait ends the run there.
#include "deviceformats.h"
#include "discoveryrun.h"
#include "displaytext.h"
#include "referencerecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lumivex::Millis;

// Checks that the run ends once, and with the table it filled.
class CheckingListener : public lumivex::SearchListener {
public:
    void searchStarted() override { ++started; }
    void searchFinished(const lumivex::DeviceTable& devices) override {
        ++ended;
        endedWith = &devices;
    }
    void searchFailed(const lumivex::DeviceTable&, const lumivex::SocketError&) override { ++failed; }
    int started = 0;
    int ended = 0;
    int failed = 0;
    const lumivex::DeviceTable* endedWith = nullptr;
};

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isDottedUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0) {
        return false;
    }
    int numbers = 0;
    int digits = 0;
    for (std::size_t i = 7; i <= url.size(); ++i) {
        if (i == url.size() || url[i] == '.') {
            if (digits == 0 || digits > 3) {
                return false;
            }
            ++numbers;
            digits = 0;
        } else if (url[i] >= '0' && url[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return numbers == 4;
}

lumivex::DeviceTable table;  // one table for the life of the fuzzer, as in the program

// The reference model compares whole 17 KiB records with every stored one:
// it sees the first datagrams of an input only, so that fuzzing stays fast.
constexpr std::size_t ReferenceDatagrams = 48;

std::string referenceFieldsJson(const lumivex::testing::DeviceRecord& record) {
    std::string out = "{";
    for (std::size_t type = 0; type < record.fields.size(); ++type) {
        const lumivex::testing::FieldSlot& slot = record.fields[type];
        if (!lumivex::testing::isFilled(slot)) {
            continue;
        }
        const std::size_t kept = std::min<std::size_t>(slot.length, lumivex::StoredValueLength);
        out += (out.size() > 1 ? ", \"" : "\"") + std::to_string(type) + "\": \"" +
               lumivex::hexBytes(std::string_view(reinterpret_cast<const char*>(slot.value), kept)) + '"';
    }
    return out + "}";
}

// The compact records of the table must decide every repeat as the full
// 256-slot records do, and give the same name, address, caption, URL and JSON.
void compareWithReferenceModel(const std::uint8_t* data, std::size_t size) {
    static lumivex::DeviceTable compact;
    compact.clear();
    lumivex::testing::ReferenceTable reference;
    const lumivex::InterfaceList noInterfaces;
    std::size_t p = 0;
    for (std::size_t seen = 0; seen < ReferenceDatagrams && p + 4 <= size; ++seen) {
        const std::size_t length = std::min<std::size_t>(data[p + 2] + data[p + 3], size - p - 4);
        lumivex::ReplyBuffer buffer{};
        std::copy_n(data + p + 4, std::min(length, buffer.size()), buffer.begin());
        p += 4 + length;
        if (lumivex::isDiscoveryReply(buffer)) {
            check(compact.addReply(buffer) == reference.addReply(buffer), "repeat decided otherwise");
        }
    }
    check(compact.count() == reference.count(), "device counts differ");
    for (std::size_t n = 0; n < compact.count(); ++n) {
        const std::string name = reference.deviceName(n);
        const std::string address = reference.deviceAddress(n);
        check(compact.deviceName(n) == name, "names differ");
        check(compact.deviceAddress(n) == address, "addresses differ");
        check(compact.deviceCaption(n) == name + " " + address, "captions differ");
        // No link leads to an address that cannot be the device's own.
        const bool own = lumivex::canBeDeviceAddress(lumivex::parseIpv4Address(address).value());
        check(compact.deviceUrl(n) == (own ? "http://" + address : ""), "URLs differ");
        const std::string json = "{\"name\": " + lumivex::jsonString(lumivex::decodeDeviceText(name)) +
                                 ", \"address\": \"" + address +
                                 "\", \"url\": " + (own ? "\"http://" + address + "\"" : "null") +
                                 ", \"fields\": " + referenceFieldsJson(reference.device(n)) +
                                 ", \"interface\": null, \"sender\": null, \"reachability\": \"unknown\", "
                                 "\"answeredMs\": 0}";
        check(lumivex::deviceJson(compact, n, noInterfaces) == json, "JSON differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingListener listener;
    lumivex::DiscoveryRun run(table, listener);
    run.start();
    Millis now{0};
    run.requestSent(now);
    std::size_t p = 0;
    while (!run.finished() && p + 4 <= size) {
        now += Millis{data[p] | (data[p + 1] << 8)};
        const std::size_t length = std::min<std::size_t>(data[p + 2] + data[p + 3], size - p - 4);
        const std::uint8_t* bytes = data + p + 4;
        p += 4 + length;
        // The driver ticks at every deadline that passes before a datagram.
        while (!run.finished() && run.deadline() <= now) {
            run.tick(run.deadline());
        }
        if (run.wantsDatagrams()) {
            run.datagramReceived({bytes, length}, now);
        }
    }
    while (!run.finished()) {
        run.tick(run.deadline());
    }

    compareWithReferenceModel(data, size);
    check(table.count() <= lumivex::DeviceLimit, "table over its limit");
    check(listener.started == 1 && listener.ended == 1 && listener.failed == 0, "the run ends once");
    check(listener.endedWith == &table, "the run ends with another table");
    for (std::size_t n = 0; n < table.count(); ++n) {
        check(table.deviceCaption(n).size() <= 80, "caption longer than 80 bytes");
        check(table.deviceUrl(n).empty() || isDottedUrl(table.deviceUrl(n)), "url is not http:// and four numbers");
    }
    return 0;
}
