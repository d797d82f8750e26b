// SPDX-License-Identifier: MIT
#include "watchchanges.h"

WatchChanges watchChangesOf(const lumivex::WatchCycle& watch, lumivex::SystemTime end,
                            const lumivex::InterfaceList& interfaces,
                            const std::function<void(const lumivex::WatchReportSink&)>& take,
                            const lumivex::WatchReportSink& tell) {
    // The ids known before the taking, in the watch's order, so the forgotten ones can be picked
    // out afterwards.
    std::vector<std::uint64_t> before;
    before.reserve(watch.devices().size());
    for (const lumivex::KnownDevice& known : watch.devices()) {
        before.push_back(known.id);
    }
    WatchChanges changes;
    // Lost reports take the end as their since; found ones with the same facts become returned;
    // any other report, new or with other facts, is answered with its record.
    take([&](const lumivex::WatchNews& news) {
        if (news.kind == lumivex::WatchEventKind::Lost) {
            changes.lost.push_back({news.id, end});
        } else if (news.kind == lumivex::WatchEventKind::Found && news.sameFacts) {
            changes.returned.push_back({news.id, news.device.arrival, end});
        } else {
            changes.answered.push_back({{news.id, news.device.record, news.device.arrival}, end});
        }
        if (tell) {
            tell(news);
        }
    });
    const std::vector<lumivex::KnownDevice>& after = watch.devices();
    // One walk in step: since the watch keeps its order and adds new devices last, each earlier id
    // is either the next kept device or forgotten; before 1, 2, 3 and after 1, 3, 7 forget 2.
    std::size_t kept = 0;
    for (const std::uint64_t id : before) {
        if (kept < after.size() && after[kept].id == id) {
            ++kept;
        } else {
            changes.forgotten.push_back(id);
        }
    }
    for (const lumivex::KnownDevice& known : after) {
        if (known.state == lumivex::DeviceState::Missing) {
            changes.missed.push_back(known.id);
        }
    }
    changes.interfaces = interfaces;
    changes.end = end;
    return changes;
}
