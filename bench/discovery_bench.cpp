// SPDX-License-Identifier: MIT
// Costs of the discovery core. Run: build/bench/discovery_bench
// Everything sent here goes to 127.0.0.1.
#include "discoveryrun.h"
#include "loopback.h"
#include "testbytes.h"
#include "blockingdriver.h"
#include "udpendpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace lumivex;
using Bytes = std::vector<std::uint8_t>;

// A reply of a realistic size: a name, an address and a few other fields.
ReplyBuffer deviceBuffer(std::uint32_t id) {
    const std::string name = "Bench-AP-" + std::to_string(id);
    Bytes fields = encodeField(NameFieldType, Bytes(name.begin(), name.end()));
    const auto append = [&fields](const Bytes& field) { fields.insert(fields.end(), field.begin(), field.end()); };
    append(encodeField(AddressFieldType,
                       Bytes{0,
                             0x11,
                             0x22,
                             0x33,
                             static_cast<std::uint8_t>(id >> 8),
                             static_cast<std::uint8_t>(id),
                             10,
                             static_cast<std::uint8_t>(id >> 16),
                             static_cast<std::uint8_t>(id >> 8),
                             static_cast<std::uint8_t>(id)}));
    append(encodeField(7, Bytes(32, 0x5A)));
    append(encodeField(9, Bytes{1, 2, 3, 4}));
    return testing::bufferWith(encodeReply(fields));
}

void BM_ParseReply(benchmark::State& state) {
    const ReplyBuffer buffer = deviceBuffer(1);
    CompactRecord record;
    for (auto _ : state) {
        record.read(buffer);
        benchmark::DoNotOptimize(record.bytes().data());
    }
}
BENCHMARK(BM_ParseReply);

void fill(DeviceTable& table, std::uint32_t devices) {
    table.clear();
    for (std::uint32_t id = 0; id < devices; ++id) {
        table.addReply(deviceBuffer(id));
    }
}

// A repeat of the last stored device: a plain scan would compare it with
// every stored record before finding it.
void BM_AddReplyRepeat(benchmark::State& state) {
    const auto stored = static_cast<std::uint32_t>(state.range(0));
    DeviceTable table;
    fill(table, stored);
    const ReplyBuffer repeat = deviceBuffer(stored - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.addReply(repeat));
    }
}
BENCHMARK(BM_AddReplyRepeat)->Arg(1)->Arg(11)->Arg(1024)->Arg(65536);

// A new device with N stored: it is looked up among them and kept. The
// table is refilled to N between iterations, outside the measured time.
void BM_AddReplyNew(benchmark::State& state) {
    const auto stored = static_cast<std::uint32_t>(state.range(0));
    DeviceTable table;
    const ReplyBuffer fresh = deviceBuffer(100000);
    for (auto _ : state) {
        fill(table, stored);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(table.addReply(fresh));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_AddReplyNew)->Arg(0)->Arg(11)->Arg(1023)->UseManualTime()->Iterations(3000);

// Counts the devices each run ends with.
class CountingListener : public SearchListener {
public:
    void searchStarted() override {}
    void searchFinished(const DeviceTable& devices) override { rows = devices.count(); }
    void searchFailed(const DeviceTable& devices, const SocketError&) override { rows = devices.count(); }
    std::size_t rows = 0;
};

// A whole run on a test clock: 1000 devices answer within a few
// milliseconds during the pause, then the run lists them.
void BM_RunThousandReplies(benchmark::State& state) {
    std::vector<Bytes> datagrams;
    for (std::uint32_t id = 0; id < 1000; ++id) {
        const ReplyBuffer buffer = deviceBuffer(id);
        datagrams.emplace_back(buffer.begin(), buffer.begin() + 4 + buffer[3]);
    }
    DeviceTable table;
    CountingListener view;
    for (auto _ : state) {
        DiscoveryRun run(table, view);
        run.start();
        run.requestSent(Millis{0});
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            run.datagramReceived(datagrams[i], Millis{static_cast<long>(i / 200)});
        }
        while (!run.finished()) {
            run.tick(std::max(run.deadline(), Millis{1000}));
        }
        if (view.rows != 1000) {
            state.SkipWithError("not every device was listed");
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RunThousandReplies)->Unit(benchmark::kMicrosecond);

// Datagrams per second on 127.0.0.1: a batch is queued at the receiving
// socket (outside the measured time), then read. The bare loop is the
// machine's limit for this kind of socket; compare it with the endpoint
// feeding a run.
constexpr int Batch = 256;

class LoopbackSender {
public:
    LoopbackSender() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    void sendBatch(std::uint16_t port, const ReplyBuffer& reply) {
        for (int i = 0; i < Batch; ++i) {
            testing::sendToLoopback(socket_, port, reply.data(), 4 + reply[3]);
        }
    }

private:
    FileDescriptor socket_;
};

// Big enough for a whole batch: the benchmark measures reading, not drops.
void widenReceiveQueue(int fd) {
    const int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void BM_BareReceiveLoop(benchmark::State& state) {
    const testing::LoopbackSocket receiver = testing::bindLoopback(SOCK_NONBLOCK);
    widenReceiveQueue(receiver.socket.fd());
    const std::uint16_t port = receiver.port;
    LoopbackSender sender;
    const ReplyBuffer reply = deviceBuffer(7);
    ReplyBuffer buffer{};
    for (auto _ : state) {
        state.PauseTiming();
        sender.sendBatch(port, reply);
        state.ResumeTiming();
        int read = 0;
        while (::recv(receiver.socket.fd(), buffer.data(), buffer.size(), 0) >= 0) {
            ++read;
        }
        if (read != Batch) {
            state.SkipWithError("datagrams lost on loopback");
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_BareReceiveLoop);

// The yardstick of the endpoint: the same socket kind (non-blocking, with
// IP_PKTINFO on) read in the same batches of ReceiveBatchSize with recvmmsg,
// each datagram with its sender and control message, and nothing done with them.
void BM_BareReceiveBatches(benchmark::State& state) {
    const testing::LoopbackSocket receiver = testing::bindLoopback(SOCK_NONBLOCK);
    widenReceiveQueue(receiver.socket.fd());
    const int on = 1;
    ::setsockopt(receiver.socket.fd(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    LoopbackSender sender;
    const ReplyBuffer reply = deviceBuffer(7);
    std::array<ReplyBuffer, ReceiveBatchSize> datagrams{};
    std::array<iovec, ReceiveBatchSize> payloads{};
    std::array<sockaddr_in, ReceiveBatchSize> senders{};
    alignas(cmsghdr) std::array<std::array<unsigned char, CMSG_SPACE(sizeof(in_pktinfo))>, ReceiveBatchSize> controls{};
    std::array<mmsghdr, ReceiveBatchSize> headers{};
    for (auto _ : state) {
        state.PauseTiming();
        sender.sendBatch(receiver.port, reply);
        state.ResumeTiming();
        int read = 0;
        for (;;) {
            for (unsigned n = 0; n < ReceiveBatchSize; ++n) {
                payloads[n] = iovec{datagrams[n].data(), datagrams[n].size()};
                headers[n].msg_hdr =
                    msghdr{&senders[n], sizeof senders[n], &payloads[n], 1, controls[n].data(), controls[n].size(), 0};
            }
            const int batch = ::recvmmsg(receiver.socket.fd(), headers.data(), ReceiveBatchSize, 0, nullptr);
            if (batch <= 0) {
                break;
            }
            read += batch;
        }
        if (read != Batch) {
            state.SkipWithError("datagrams lost on loopback");
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_BareReceiveBatches);

void BM_EndpointIntoRun(benchmark::State& state) {
    // The endpoint is the program's, pointed at a loopback port of its own:
    // its first send gives it the local port that the batches go to.
    const testing::LoopbackSocket sink = testing::bindLoopback();
    UdpEndpoint endpoint({"127.0.0.1", sink.port});
    widenReceiveQueue(endpoint.fd());
    endpoint.sendDatagram(DiscoveryRequest);
    LoopbackSender sender;
    const ReplyBuffer reply = deviceBuffer(7);
    DeviceTable table;
    CountingListener view;
    Millis now{0};
    const MonotonicClock clock = [&now] { return now; };
    for (auto _ : state) {
        state.PauseTiming();
        sender.sendBatch(endpoint.localPort(), reply);
        DiscoveryRun run(table, view);
        run.start();
        run.requestSent(now);
        run.tick(now + PauseAfterRequest);
        state.ResumeTiming();
        int read = 0;
        while (const int batch = readWaitingDatagrams(endpoint, run, clock)) {
            read += batch;
        }
        if (read != Batch) {
            state.SkipWithError("datagrams lost on loopback");
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_EndpointIntoRun);

}  // namespace

BENCHMARK_MAIN();
