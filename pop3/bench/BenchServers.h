// The servers the POP3 benchmark compares: Pellar from build/bin and, where it is installed,
// Dovecot's POP3 server, each run from a private directory on a loopback port over the same
// messages; with the memory figures read from /proc.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "text/Format.h"

namespace qv::pellar::bench {

// MaxThreads as setup writes it: sessions for each processor.
inline constexpr int kMaxThreads = 4;

namespace fs = std::filesystem;

// The same account is used for both servers: Pellar reads it from the password file, and Dovecot
// from a static passdb.
inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "secret";
inline constexpr const char* kDovecot = "/usr/sbin/dovecot";

// Message i of the maildrop: exactly `size` bytes, header block and lines of 76 characters,
// the last line without a line end as the suite stores messages.
inline std::string MessageBytes(int i, std::size_t size) {
    std::string text = "From: sender" + std::to_string(i) +
                       "@example.org\r\nTo: alice@example.org\r\n"
                       "Subject: benchmark message " +
                       std::to_string(i) + "\r\n\r\n";
    while (text.size() < size) text += std::string(76, static_cast<char>('a' + i % 26)) + "\r\n";
    text.resize(size);
    // A cut that falls between CR and LF would leave a lone CR, so that CR becomes 'x'.
    if (text.back() == '\r') text.back() = 'x';
    return text;
}

// Binary mode keeps CR LF unchanged. Open or write errors are not reported.
inline void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
// back. The socket is closed before the server binds that port. 0 means no port was found.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// Up to 200 connects, 50 ms apart (about ten seconds). The first accepted connection proves the
// server is listening.
inline bool WaitForPort(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A server process of the benchmark; stopped with SIGTERM when the object goes.
class CChildProcess {
  public:
    // In the parent, pid_ holds the child, or is negative when fork fails, so the destructor skips
    // it. The child builds argv from its copy of args, sets MAILCONFIGDIR, sends stdout to
    // /dev/null and execs. It exits with 127 if exec fails, using _exit so the parent's copied
    // stdio buffers are not flushed twice.
    CChildProcess(std::vector<std::string> args, const std::string& configDir) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::setenv("MAILCONFIGDIR", configDir.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // waitpid reaps the child after SIGTERM, so no zombie is left and the port is free again.
    ~CChildProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Copies are deleted so that exactly one object signals and reaps each child.
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Proportional set size of a process and all its descendants, in KiB (shared pages counted
// once across them, so a forking server and a threaded one compare fairly).
inline long ProcessTreePssKib(pid_t root) {
    // Breadth-first walk: each pid's children are appended to tree and visited in turn. Only the
    // children of each process's main thread are read.
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        std::ifstream children("/proc/" + std::to_string(tree[i]) + "/task/" +
                               std::to_string(tree[i]) + "/children");
        for (pid_t child; children >> child;) tree.push_back(child);
    }
    long total = 0;
    for (const pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        // Only the exact key "Pss:" counts; keys such as "Pss_Anon:" differ. A process that has
        // already exited contributes nothing.
        for (std::string key; rollup >> key;) {
            long value = 0;
            if (key == "Pss:" && rollup >> value) total += value;
        }
    }
    return total;
}

// One server on the maildrop of `count` messages; Port() is 0 when it could not start.
class CBenchServer {
  public:
    virtual ~CBenchServer() = default;
    int Port() const { return port_; }
    // Returns -1 when no process was started.
    pid_t Pid() const { return process_ ? process_->Pid() : -1; }

  protected:
    int port_ = 0;
    std::unique_ptr<CChildProcess> process_;
};

class CPellarServer : public CBenchServer {
  public:
    // Builds spool/alice with a password file and count messages. It then writes pellar.cfg with
    // an absolute SpoolDir and starts the program with -debug, pointing it at root through
    // MAILCONFIGDIR.
    CPellarServer(const fs::path& root, const fs::path& program, int count, std::size_t size) {
        const fs::path account = root / "spool" / kUser;
        fs::create_directories(account);
        WriteFile(account / "password", std::string(kPassword) + "\r\n");
        for (int i = 1; i <= count; ++i) {
            WriteFile(account / Format("20261201%010d.eml", i), MessageBytes(i, size));
        }
        const int port = FreePort();
        // The session limit and listen queue as setup writes them.
        WriteFile(root / "pellar.cfg",
                  "Port:\t" + std::to_string(port) + "\nInterface:\t127.0.0.1\nMaxThreads:\t" +
                      std::to_string(kMaxThreads) + "\nBacklog:\t5\nSpoolDir:\t" +
                      (root / "spool").string() + "\n");
        process_ = std::make_unique<CChildProcess>(
            std::vector<std::string>{program.string(), "-debug"}, root.string());
        // port_ stays 0 unless the server accepts a connection within the wait.
        if (WaitForPort(port)) port_ = port;
    }
};

class CDovecotServer : public CBenchServer {
  public:
    CDovecotServer(const fs::path& root, int count, std::size_t size) {
        const passwd* nobody = ::getpwnam("nobody");
        // Dovecot is skipped when it is not executable, the process is not root, or there is no
        // "nobody" account. Port() then stays 0 and no process is started.
        if (::access(kDovecot, X_OK) != 0 || ::geteuid() != 0 || nobody == nullptr) return;
        const fs::path maildir = root / "Maildir";
        for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
        for (int i = 1; i <= count; ++i) {
            // Files go straight into cur with the ":2,S" maildir suffix, which marks them as seen.
            WriteFile(maildir / "cur" / (std::to_string(1000000 + i) + ".bench:2,S"),
                      MessageBytes(i, size));
        }
        fs::create_directories(root / "run");
        fs::create_directories(root / "state");
        const int port = FreePort();
        const std::string dir = root.string();
        WriteFile(root / "dovecot.conf",
                  "base_dir = " + dir + "/run\nstate_dir = " + dir +
                      "/state\n"
                      "log_path = " +
                      dir +
                      "/dovecot.log\nprotocols = pop3\nlisten = 127.0.0.1\n"
                      "ssl = no\ndisable_plaintext_auth = no\nmail_location = maildir:" +
                      dir +
                      "/Maildir\ndefault_internal_user = dovecot\ndefault_login_user = dovenull\n"
                      "default_process_limit = 1000\ndefault_client_limit = 4000\n"
                      "protocol pop3 {\n  mail_max_userip_connections = 1000\n}\n"
                      "passdb {\n  driver = static\n  args = password=" +
                      kPassword +
                      "\n}\n"
                      "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup home=" +
                      dir + "/home\n}\nservice pop3-login {\n  inet_listener pop3 {\n    port = " +
                      std::to_string(port) + "\n  }\n}\n");
        // The maildir is handed to nobody, the uid the static userdb gives the mail user.
        for (const auto& entry : fs::recursive_directory_iterator(maildir)) {
            ::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        }
        ::chown(maildir.c_str(), nobody->pw_uid, nobody->pw_gid);
        // Mode 0711 lets other users pass through root to the Maildir without listing it.
        fs::permissions(root,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // -F keeps Dovecot in the foreground, so the forked pid is the server itself and SIGTERM
        // reaches it.
        process_ = std::make_unique<CChildProcess>(
            std::vector<std::string>{kDovecot, "-F", "-c", (root / "dovecot.conf").string()}, dir);
        if (WaitForPort(port)) port_ = port;
    }
};

}  // namespace qv::pellar::bench
