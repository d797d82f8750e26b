// SPDX-License-Identifier: MIT
// Feeds arbitrary device names through two searches of a watch and the
// exporter's rendering, and checks that the text is always valid exposition
// format: UTF-8, escaped label values, no character never shown raw, no
// series twice.
//
// Input: records of [length, flags, name bytes...]: the low two bits of the
// flags pick one of four addresses; bit 2 keeps the device out of the second
// search (so that it goes missing or lost).
#include "exposition.h"
#include "metricsnapshot.h"
#include "searchfixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<lumivex::test::FakeDevice> first;
    std::vector<lumivex::test::FakeDevice> second;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 2);
        const std::uint8_t flags = data[at + 1];
        lumivex::test::FakeDevice device{
            std::string(reinterpret_cast<const char*>(data + at + 2), std::min<std::size_t>(length, 64)),
            {10, 77, 1, static_cast<std::uint8_t>(flags & 3)}};
        at += 2 + length;
        first.push_back(device);
        if ((flags & 4) == 0) {
            second.push_back(device);
        }
    }
    lumivex::WatchCycle cycle({.lostAfter = 1, .forgetAfter = std::nullopt});
    lumivex::test::fakeSearch(cycle, first, 0);
    lumivex::test::fakeSearch(cycle, second, 5);
    const std::string text = lumivex::renderSnapshot(lumivex::buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5)));
    try {
        const std::vector<lumivex::test::Sample> samples = lumivex::test::readExposition(text);
        std::size_t up = 0;
        for (const lumivex::test::Sample& sample : samples) {
            up += sample.name == "lumivex_device_up" ? 1 : 0;
        }
        if (up > cycle.devices().size()) {
            std::fprintf(stderr, "more devices exported than known\n");
            std::abort();
        }
    } catch (const lumivex::test::ExpositionError& error) {
        std::fprintf(stderr, "invalid exposition: %s\n", error.what());
        std::abort();
    }
    return 0;
}
