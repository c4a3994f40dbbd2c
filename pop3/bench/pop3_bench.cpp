// Fetching a maildrop of 1,000 messages of 4 KiB (log in, LIST, RETR of every message, QUIT)
// with 1 and 8 concurrent sessions, from Pellar and, side by side, from Dovecot's POP3 server;
// and the memory both hold for as many idle logged-in sessions as setup's session limit lets in.
// Runs build/bin/pellar (build it first) or $QV_BIN/pellar; Dovecot only when it is installed and
// the benchmark runs as root.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchServers.h"
#include "Pop3Client.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::pellar::bench;

constexpr int kMessages = 1000;
constexpr std::size_t kMessageSize = 4096;
// As many idle sessions as the installed session limit lets in (the same number for Dovecot).
int IdleSessionCount() {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return kMaxThreads * static_cast<int>(processors > 0 ? processors : 1);
}

// One whole session; false when anything was refused or cut short.
bool FetchAll(int port) {
    CPop3Client client(port);
    if (!client.Ok() || !client.Login(kUser, kPassword) || client.MultiLine("LIST") < 0) {
        return false;
    }
    for (int i = 1; i <= kMessages; ++i) {
        if (client.MultiLine("RETR " + std::to_string(i)) < static_cast<long long>(kMessageSize)) {
            return false;
        }
    }
    return client.Command("QUIT");
}

void Fetch(benchmark::State& state, const CBenchServer* server) {
    const int sessions = static_cast<int>(state.range(0));
    if (server->Port() == 0) {
        state.SkipWithError("server not available");
        return;
    }
    for (auto _ : state) {
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(sessions));
        for (int s = 0; s < sessions; ++s) {
            threads.emplace_back([&] {
                if (!FetchAll(server->Port())) ++failures;
            });
        }
        for (auto& thread : threads) thread.join();
        if (failures.load() != 0) {
            state.SkipWithError("a session failed");
            return;
        }
    }
    const int64_t messages = state.iterations() * sessions * kMessages;
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(messages * static_cast<int64_t>(kMessageSize));
}

void IdleSessions(benchmark::State& state, const CBenchServer* server) {
    if (server->Port() == 0) {
        state.SkipWithError("server not available");
        return;
    }
    const long before = ProcessTreePssKib(server->Pid());
    std::vector<std::unique_ptr<CPop3Client>> clients;
    for (auto _ : state) {
        for (int i = 0; i < IdleSessionCount(); ++i) {
            clients.push_back(std::make_unique<CPop3Client>(server->Port()));
            if (!clients.back()->Login(kUser, kPassword)) {
                state.SkipWithError("login refused");
                return;
            }
        }
    }
    const long during = ProcessTreePssKib(server->Pid());
    state.counters["pss_before_MiB"] = static_cast<double>(before) / 1024;
    state.counters["pss_idle_MiB"] = static_cast<double>(during) / 1024;
    state.counters["sessions"] = IdleSessionCount();
    state.counters["KiB_per_session"] = static_cast<double>(during - before) / IdleSessionCount();
}

fs::path MakeTempDir(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / stem).string() + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Pellar from build/bin beside build/bench, unless QV_BIN names another folder.
    const char* bin = std::getenv("QV_BIN");
    const fs::path program =
        (bin ? fs::path(bin)
             : fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin") /
        "pellar";
    const fs::path pellarRoot = MakeTempDir("pellar-bench");
    const fs::path dovecotRoot = MakeTempDir("dovecot-bench");
    {
        const CPellarServer pellar(pellarRoot, program, kMessages, kMessageSize);
        const CDovecotServer dovecot(dovecotRoot, kMessages, kMessageSize);
        const std::pair<std::string, const CBenchServer*> servers[] = {{"pellar", &pellar},
                                                                       {"dovecot", &dovecot}};
        for (const auto& [name, server] : servers) {
            benchmark::RegisterBenchmark((name + "/fetch_1000x4KiB").c_str(), Fetch, server)
                ->Arg(1)
                ->Arg(8)
                ->ArgName("sessions")
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/idle_sessions").c_str(), IdleSessions, server)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    fs::remove_all(pellarRoot);
    fs::remove_all(dovecotRoot);
    return 0;
}
