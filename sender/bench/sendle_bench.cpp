// Throughput of sendle in server mode: 1,000 outgoing files of 4 KiB over one connection to
// smtp-sink on loopback, unsigned and DKIM-signed in the same run, side by side with swaks
// sending the same messages to the same sink; and the cost of one DKIM signature.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Dkim.h"

// Passed to posix_spawnp, so each child inherits the environment, including MAILCONFIGDIR.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr std::size_t kMessageSize = 4096;

// A child process that is ended and reaped when the object goes.
class CChild {
  public:
    // The char pointers refer to the caller's strings, which live through the spawn. If the spawn
    // fails, pid_ is -1, so Wait returns -1 and the destructor does nothing.
    explicit CChild(const std::vector<std::string>& argv, bool quiet = true) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A child still running is sent SIGTERM and then reaped.
    ~CChild() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        Wait();
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    // The exit status, or -1 when the program did not run or end normally.
    int Wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        // Resetting pid_ means a second Wait or the destructor neither signals nor reaps again.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
};

// Binding to port 0 lets the kernel choose a loopback port, which getsockname reads back. The
// socket is then closed so smtp-sink can bind that port.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// It tries up to 200 times, 20 ms apart, so it gives up after about four seconds.
bool WaitForPort(int port) {
    for (int i = 0; i < 200; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// sendle is found relative to this program: /x/build/bench/sendle_bench gives /x/build/bin/sendle.
std::string SendlePath() {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "sendle")
        .string();
}

// The headers and a body filling the message to 4 KiB.
std::string Message(int i) {
    // Lines of 70 'x' and CR LF are added until the size reaches 4096, and the body is then cut so
    // headers and body come to exactly 4096 bytes.
    std::string headers = "Message-ID: <" + std::to_string(i) +
                          "@bench.test>\r\nFrom: ann@here.test\r\nTo: bob@there.test\r\n"
                          "Subject: message " +
                          std::to_string(i) + "\r\nDate: 12 Dec 2026 10:10:10 +0000\r\n\r\n";
    std::string body;
    while (headers.size() + body.size() < kMessageSize) body += std::string(70, 'x') + "\r\n";
    return headers + body.substr(0, kMessageSize - headers.size());
}

// Outgoing files (with envelope lines) and the same messages as swaks sends them, in a
// configuration directory with a DKIM key for here.test.
struct CFiles {
    // The process id in the directory name keeps separate runs apart. Waiting for openssl means
    // the key exists before any benchmark uses it.
    CFiles() : root(fs::temp_directory_path() / ("sendle-bench-" + std::to_string(getpid()))) {
        fs::create_directories(root / "outgoing");
        fs::create_directories(root / "plain");
        CChild({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                "-out", Key()})
            .Wait();
    }
    std::string Key() const { return (root / "dkim.pem").string(); }
    // sendle.cfg with the signing keys, or none.
    void Configure(bool sign) const {
        // The old file is removed first, so the unsigned case runs with no configuration file at
        // all.
        fs::remove(root / "sendle.cfg");
        if (!sign) return;
        std::ofstream(root / "sendle.cfg")
            << "DkimDomain: here.test\nDkimSelector: bench\nDkimKey: " << Key() << "\n";
    }
    ~CFiles() { fs::remove_all(root); }
    CFiles(const CFiles&) = delete;
    CFiles& operator=(const CFiles&) = delete;

    void WriteOutgoing() const {
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream(root / "outgoing" / (std::to_string(100000 + i) + ".eml"))
                << "X-Envelope-From: <ann@here.test>\r\nX-Envelope-To: <bob@there.test>\r\n"
                << Message(i);
        }
    }
    void WritePlain() const {
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream(root / "plain" / (std::to_string(i) + ".txt")) << Message(i);
        }
    }
    fs::path root;
};

// smtp-sink on a free loopback port: the receiving end of both benchmarks.
struct CSink {
    int port = FreePort();
    // port is declared before child, so it is set before the command line that uses it is built.
    CChild child{{"smtp-sink", "-u", "nobody", "127.0.0.1:" + std::to_string(port), "100"}};
    bool Started() const { return WaitForPort(port); }
};

// Argument 0: unsigned; 1: every message signed.
void BM_SendleOneConnection(benchmark::State& state) {
    CSink sink;
    if (!sink.Started()) {
        state.SkipWithError("smtp-sink did not start");
        return;
    }
    const int port = sink.port;
    const CFiles files;
    files.Configure(state.range(0) != 0);
    // Both sendle.cfg and the key are in files.root, so sendle looks there.
    setenv("MAILCONFIGDIR", files.root.c_str(), 1);
    for (auto _ : state) {
        // Writing the files is left out of the time, and each iteration starts with all 1000 files
        // present.
        state.PauseTiming();
        files.WriteOutgoing();
        state.ResumeTiming();
        // "-s" is the silent option.
        CChild sendle({SendlePath(), "127.0.0.1", (files.root / "outgoing" / "*.eml").string(),
                       "-p", std::to_string(port), "-s"});
        if (sendle.Wait() != 0) state.SkipWithError("sendle failed");
    }
    // Counting 1000 messages per iteration lets the report show messages per second.
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_SwaksOneConnectionPerMessage(benchmark::State& state) {
    CSink sink;
    if (!sink.Started()) {
        state.SkipWithError("smtp-sink did not start");
        return;
    }
    const int port = sink.port;
    const CFiles files;
    files.WritePlain();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            // With "@", swaks reads the message from the file, and each message costs one process
            // and one connection.
            std::string data = "@";
            data += (files.root / "plain" / (std::to_string(i) + ".txt")).string();
            CChild swaks({"swaks", "--server", "127.0.0.1", "--port", std::to_string(port),
                          "--from", "ann@here.test", "--to", "bob@there.test", "--data", data,
                          "--silent", "3"});
            if (swaks.Wait() != 0) state.SkipWithError("swaks failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// One signature (hashing, canonicalisation and RSA-2048) of a message whose body has the
// size given.
void BM_DkimSign(benchmark::State& state) {
    const CFiles files;
    qv::sendle::CDkimSigner signer("here.test", "bench");
    if (!signer.LoadKey(files.Key())) {
        state.SkipWithError("no key");
        return;
    }
    // It keeps the headers of Message(1) through the blank line, adds 72-byte lines until the
    // range is reached, and ends with the end-of-data line.
    std::string data = Message(1).substr(0, Message(1).find("\r\n\r\n") + 4);
    const std::string line = std::string(70, 'x') + "\r\n";
    while (data.size() < static_cast<std::size_t>(state.range(0))) data += line;
    data += "\r\n.\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(signer.Sign(data, 0));
}

// The work runs in child processes, so real time is measured, because this process's CPU time
// would miss it. The number of iterations is fixed because each one sends 1000 files.
BENCHMARK(BM_SendleOneConnection)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// Two body sizes, 2 KiB and 1 MiB, show the fixed RSA cost apart from the hashing cost that grows
// with size.
BENCHMARK(BM_DkimSign)->Arg(2 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwaksOneConnectionPerMessage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
