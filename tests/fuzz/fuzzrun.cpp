// Feeds arbitrary sequences of datagrams, with arbitrary lengths and gaps,
// through a discovery run and its device table, and checks what the run
// lists against the table.
//
// Input: records of [gap low, gap high, length, extra length, bytes...]:
// the gap (0 to 65535 ms) passes on the test clock before the datagram, the
// length is length + extra length (0 to 510) so datagrams longer than the
// reply buffer occur too. A gap longer than the run's wait ends the run there.
#include "discoveryrun.h"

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

    check(table.count() <= lumivex::DeviceLimit, "table over its limit");
    check(listener.started == 1 && listener.ended == 1 && listener.failed == 0, "the run ends once");
    check(listener.endedWith == &table, "the run ends with another table");
    for (std::size_t n = 0; n < table.count(); ++n) {
        check(table.deviceCaption(n).size() <= 80, "caption longer than 80 bytes");
        check(isDottedUrl(table.deviceUrl(n)), "url is not http:// and four numbers");
    }
    return 0;
}
