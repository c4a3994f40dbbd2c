// libFuzzer target: a whole POP3 session fed with the input as the client's bytes, against a
// spool with one account and a few messages (restored before every run).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Pop3Session.h"
#include "ScriptedSocket.h"
#include "accounts/LoginFailures.h"
#include "log/ServiceLog.h"

namespace {

namespace fs = std::filesystem;
using qv::pellar::CPop3Session;
using qv::test::CScriptedSocket;

constexpr const char* kSpoolPrefix = "pellar-fuzz-";

// libFuzzer may end the process without running exit handlers: spools of fuzzing processes that
// are gone are removed by the next one.
void RemoveStaleSpools() {
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kSpoolPrefix)) continue;
        const int pid = std::atoi(name.c_str() + std::strlen(kSpoolPrefix));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path());
    }
}

const fs::path& Spool() {
    static const fs::path spool = [] {
        RemoveStaleSpools();
        const fs::path path = fs::temp_directory_path() / (kSpoolPrefix + std::to_string(getpid()));
        fs::create_directories(path / "alice");
        std::ofstream(path / "alice/password") << "secret\r\n";
        qv::ServiceLog().SetCapture([](qv::LogLevel, const std::string&) {});
        ::setenv(qv::kLoginDelayVariable, "0", 1);  // failed logins are not slowed here
        return path;
    }();
    return spool;
}

// The messages a session may have deleted at its QUIT come back for the next run.
void RestoreMessages() {
    static const char* const kMessages[][2] = {
        {"1.eml", "Subject: one\r\n\r\na\r\nb\r\nc"},
        {"2.two.eml", "no header end"},
        {"3.eml", "H: x\r\n\r\n"},
    };
    for (const auto& [name, content] : kMessages) {
        const fs::path path = Spool() / "alice" / name;
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << content;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RestoreMessages();
    CScriptedSocket socket;
    // The first byte sets how the rest is cut into receives, so that lines split anywhere.
    const std::size_t piece = size > 0 ? data[0] % 64 + 1 : 1;
    for (std::size_t pos = 1; pos < size; pos += piece) {
        socket.AddChunk(
            std::string(reinterpret_cast<const char*>(data) + pos, std::min(piece, size - pos)));
    }
    CPop3Session(socket, Spool().string()).Run();
    return 0;
}
