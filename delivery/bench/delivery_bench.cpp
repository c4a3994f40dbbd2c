// Delivery throughput (10,000 queue files of 4 KiB to 100 accounts) next to the machine's rate
// of fsync'd file creation, and the latency from a queue file's appearance to its spool copy
// while the queue is idle.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DeliveryAgent.h"
#include "QueueScanner.h"
#include "SortwellService.h"
#include "StopSignal.h"
#include "service/ServiceFrame.h"
#include "store/Directory.h"

namespace qv::sortwell {
namespace {

namespace fs = std::filesystem;

constexpr int kAccounts = 100;
constexpr int kQueueFiles = 10000;
constexpr std::size_t kMessageSize = 4096;

// A configuration directory with queue, outgoing, error and 100 accounts, each with a
// do-nothing hook (the shell still runs for every copy, as it does in service).
class CBenchConfig {
  public:
    CBenchConfig() {
        std::string pattern = (fs::temp_directory_path() / "sortwell-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (const char* d : {"queue", "outgoing", "error"}) fs::create_directories(root_ / d);
        std::ofstream(root_ / "domains") << "example.org\n";
        std::ofstream(root_ / "aliases") << "";
        for (int i = 0; i < kAccounts; ++i) {
            const fs::path account = root_ / "spool" / ("user" + std::to_string(i));
            fs::create_directories(account);
            std::ofstream(account / "password") << "pw\n";
            std::ofstream(account / "config") << "SaveEnvelope: 0\n";
            std::ofstream(account / "newmail.cmd") << "#!/bin/sh\n";
            fs::permissions(account / "newmail.cmd", fs::perms::owner_all);
        }
        std::ofstream(root_ / "sortwell.cfg")
            << "QueueDir: " << Dir("queue") << "\nSpoolDir: " << Dir("spool")
            << "\nOutgoingDir: " << Dir("outgoing") << "\nErrorDir: " << Dir("error") << "\n";
        ::setenv("MAILCONFIGDIR", root_.c_str(), 1);
    }
    ~CBenchConfig() { fs::remove_all(root_); }
    CBenchConfig(const CBenchConfig&) = delete;
    CBenchConfig& operator=(const CBenchConfig&) = delete;

    std::string Dir(const char* name) const { return (root_ / name).string(); }

    // A queue file for account number `account`, placed by rename so it appears complete.
    void Queue(int index, int account) const {
        std::string text = "X-Envelope-From: <sender@remote.net>\r\nX-Envelope-To: <user" +
                           std::to_string(account) + "@example.org>\r\nSubject: bench\r\n\r\n";
        text.resize(kMessageSize, 'x');
        const fs::path temp = root_ / "queue" / (".q" + std::to_string(index));
        std::ofstream(temp, std::ios::binary) << text;
        fs::rename(temp, root_ / "queue" / (std::to_string(100000 + index) + ".eml"));
    }

  private:
    fs::path root_;
};

// The physical limit: a 4 KiB file written, fsync'd, renamed into place, directory fsync'd,
// as every copy of a delivery is.
void CreateSyncedFile(const std::string& dir, int n) {
    static const std::string block(kMessageSize, 'x');
    const std::string temp = dir + "/.tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    benchmark::DoNotOptimize(::write(fd, block.data(), block.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), (dir + "/" + std::to_string(n) + ".eml").c_str());
    SyncDirectory(dir);
}

// Files per second of CreateSyncedFile, measured over `count` files.
double SyncedCreationRate(const std::string& dir, int count) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n) CreateSyncedFile(dir, n);
    return count / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FsyncedFileCreation(benchmark::State& state) {
    CBenchConfig config;
    const std::string dir = config.Dir("outgoing");
    int n = 0;
    for (auto _ : state) CreateSyncedFile(dir, n++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FsyncedFileCreation)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One pass over 10,000 queue files, as the loop works off a burst.
void BM_DeliverBurst(benchmark::State& state) {
    CBenchConfig config;
    CConfigFile cfg;
    cfg.LoadFromConfigDir("sortwell.cfg");
    CAccountList accounts;
    CDomainList domains;
    CAliasList aliases(accounts);
    accounts.Load(config.Dir("spool"));
    domains.Load("domains", "MAILCONFIGDIR");
    aliases.Load("aliases", "MAILCONFIGDIR");
    const DeliverySettings settings = DeliverySettings::From(cfg);
    CDeliveryAgent agent(settings, accounts, domains, aliases);
    CStopSignal stop;
    CQueueScanner scanner(settings, agent, stop);
    // The disk's speed drifts with other load on the machine, so the limit is measured right
    // before and after the burst and the burst is reported as a share of it.
    constexpr int kReferenceFiles = 500;
    double limit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kQueueFiles; ++i) config.Queue(i, i % kAccounts);
        ::sync();
        limit += SyncedCreationRate(config.Dir("error"), kReferenceFiles);
        state.ResumeTiming();
        scanner.Scan();
        benchmark::DoNotOptimize(scanner.ProcessAll());
        state.PauseTiming();
        limit += SyncedCreationRate(config.Dir("error"), kReferenceFiles);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kQueueFiles);
    state.counters["limit_per_s"] = limit / (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DeliverBurst)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The running service with an idle queue: one file placed, waited for in the spool.
void BM_IdleLatency(benchmark::State& state) {
    CBenchConfig config;
    CSortwellService service;
    std::thread loop([&] { service.RunServiceBody(0, nullptr); });
    const fs::path spool = fs::path(config.Dir("spool")) / "user0";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int index = 0;
    double longest = 0;
    double shortest = 1e9;
    for (auto _ : state) {
        const auto before = std::distance(fs::directory_iterator(spool), {});
        const auto start = std::chrono::steady_clock::now();
        config.Queue(index++, 0);
        while (std::distance(fs::directory_iterator(spool), {}) == before) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        shortest = std::min(shortest, seconds);
        // Lets the loop fall idle again, at a point of its sleep that varies per iteration.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + 170 * (index % 7)));
    }
    service.StopServiceBody();
    loop.join();
    state.counters["min_ms"] = shortest * 1000;
    state.counters["max_ms"] = longest * 1000;
}
BENCHMARK(BM_IdleLatency)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::sortwell

BENCHMARK_MAIN();
