// Hop 1 of the installation check: every configuration file reads as "Key: value" lines with
// known keys, every directory it names exists, and secrets are kept from other users.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "ConfigLines.h"
#include "DeliverySettings.h"
#include "ExistingConfig.h"
#include "LogmereSettings.h"
#include "PellarSettings.h"
#include "ReceiverSettings.h"
#include "accounts/AccountList.h"
#include "store/Directory.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

// Name of the account whose directory CheckAccounts requires under the spool directory, whatever
// other accounts exist.
constexpr const char* kAdmin = "admin";
// Group and other permission bits together. A secret passes only when all six are clear: mode 0600
// passes, while 0640 fails on its group-read bit 040.
constexpr mode_t kOthersMask = S_IRWXG | S_IRWXO;

// One checking rule per configuration file, where `file` is a name relative to the configuration
// directory.
struct KnownKeys {
    const char* file;
    std::vector<std::string_view> keys;  // the keys the service reads
    bool selectors;                      // keys with a "." are log selectors ("*.*", "mail.info")
};

// The order matters because LoadFiles pairs entry i with slot i of its context array. The first
// three files load into context.hollin, context.sortwell and context.pellar. logmere.cfg meets the
// final nullptr slot and is only loaded and line-checked.
const KnownKeys kKnownKeys[] = {
    {"hollin.cfg", hollin::ReceiverSettings::Keys(), false},
    {"sortwell.cfg", sortwell::DeliverySettings::Keys(), false},
    {"pellar.cfg", pellar::PellarSettings::Keys(), false},
    {"logmere.cfg", qv::logmere::LogmereSettings::Keys(), true},
};

// The first problem found, as cause and fix; empty while there is none.
struct Problems {
    // `count` grows on every Add, while cause and fix keep the first problem. CheckConfiguration
    // fails when count is above zero, but reports only that first pair.
    std::string cause, fix;
    int count = 0;
    void Add(std::string newCause, std::string newFix) {
        // The post-increment makes this test true only on the first call.
        if (count++ == 0) {
            cause = std::move(newCause);
            fix = std::move(newFix);
        }
    }
};

// In a selector file, any key that contains a dot passes, so "mail.info" is known in logmere.cfg.
// Every other key must equal one of the listed keys exactly.
bool IsKnown(const KnownKeys& rule, std::string_view key) {
    if (rule.selectors && key.find('.') != key.npos) return true;
    return std::find(rule.keys.begin(), rule.keys.end(), key) != rule.keys.end();
}

// Each line that is neither empty nor a comment must be a "Key: value" line with a known key.
void CheckLines(const std::string& path, const KnownKeys& rule, Problems& problems) {
    // If the file cannot be opened here, the first getline fails and no line is reported.
    // LoadFiles has already loaded it with Load.
    std::ifstream file(path);
    std::string raw;
    // `number` counts every physical line, blank and comment lines too, so the number in a message
    // matches the line in an editor.
    for (int number = 1; std::getline(file, raw); ++number) {
        const std::string line = CConfigLines::Normalise(raw);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t colon = line.find(':');
        // No colon, or a colon in the first place (an empty key, as in ": 25"), makes the whole
        // line bad. Checking goes on with the next line.
        if (colon == line.npos || colon == 0) {
            problems.Add(Format(kTextCauseBadLine, rule.file, number, line), kTextFixBadLine);
            continue;
        }
        // The key is everything before the first colon. The value is not checked here.
        const std::string key = line.substr(0, colon);
        if (!IsKnown(rule, key)) {
            problems.Add(Format(kTextCauseUnknownKey, rule.file, number, key), kTextFixBadLine);
        }
    }
}

// Returns false only when hollin.cfg, sortwell.cfg or pellar.cfg fails to load. A missing
// logmere.cfg or an empty domain list only adds a problem. `files` counts every file that loaded,
// out of six candidates.
bool LoadFiles(CheckContext& context, Problems& problems, int& files) {
    CConfigFile* configs[] = {&context.hollin, &context.sortwell, &context.pellar, nullptr};
    bool all = true;
    for (std::size_t i = 0; i < std::size(kKnownKeys); ++i) {
        const KnownKeys& rule = kKnownKeys[i];
        const std::string path = context.dir + rule.file;
        CConfigFile scratch;
        // logmere.cfg goes into this local object, which is dropped at the end of the iteration.
        CConfigFile& config = configs[i] != nullptr ? *configs[i] : scratch;
        if (!config.Load(path)) {
            problems.Add(Format(kTextCauseMissingFile, rule.file), kTextFixMissingFile);
            // `all` turns false only for entries backed by a context slot.
            all = all && configs[i] == nullptr;
            continue;
        }
        ++files;
        CheckLines(path, rule, problems);
    }
    // sendle.cfg is optional: a failed load adds no problem and only leaves the count lower.
    if (context.sendle.Load(context.dir + "sendle.cfg")) ++files;
    ConfigSnapshot snapshot;
    if (snapshot.domains.Load(context.dir + "domains")) ++files;
    context.domains = snapshot.DomainList();
    // Whether the domains file is missing or lists nothing, the result is the same single problem.
    if (context.domains.empty()) problems.Add(kTextCauseNoDomain, kTextFixNoDomain);
    return all;
}

// `count` grows once per entry, present or not, so the figure shows how many paths were checked.
// Three of the paths come from context, which CheckConfiguration must fill before calling.
void CheckDirectories(const CheckContext& context, Problems& problems, int& count) {
    struct Named {
        const char* file;
        const char* key;
        std::string path;
    };
    const auto receiver = hollin::ReceiverSettings::From(context.hollin);
    const Named named[] = {
        {"sortwell.cfg", "QueueDir", context.queueDir},
        {"sortwell.cfg", "SpoolDir", context.spoolDir},
        {"sortwell.cfg", "OutgoingDir",
         sortwell::DeliverySettings::From(context.sortwell).outgoingDir},
        {"sortwell.cfg", "ErrorDir", context.errorDir},
        {"hollin.cfg", "QueueDir", receiver.queueDir},
        {"hollin.cfg", "SpoolDir", receiver.spoolDir},
        {"pellar.cfg", "SpoolDir", pellar::PellarSettings::From(context.pellar).spoolDir},
    };
    for (const Named& entry : named) {
        ++count;
        if (IsDirectory(entry.path)) continue;
        problems.Add(Format(kTextCauseMissingDir, entry.key, entry.path, entry.file),
                     Format(kTextFixMissingDir, entry.file));
    }
}

// A key file or password file: a regular file of root's that nobody else may read.
void CheckSecret(const std::string& what, const std::string& path, Problems& problems) {
    struct stat info {};
    // A missing or non-regular file is not reported here.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;  // hop 7 says so
    // The file passes only when owned by uid 0 with no group or other bits. A root-owned 0400 file
    // passes, and a user-owned 0600 file fails.
    if (info.st_uid == 0 && (info.st_mode & kOthersMask) == 0) return;
    // Masking with 07777 drops the file-type bits, so the message shows the permission bits with
    // setuid, setgid and sticky.
    problems.Add(
        Format(kTextCauseOpenSecret, what, path, static_cast<unsigned>(info.st_mode & 07777)),
        kTextFixOpenSecret);
}

void CheckAccount(const std::string& spoolDir, const std::string& name, Problems& problems) {
    const std::string dir = JoinPath(spoolDir, name);
    struct stat info {};
    // Anything that is not a directory is skipped without a problem.
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    // A world-writable account directory is reported, but its password file is still checked.
    if ((info.st_mode & S_IWOTH) != 0) {
        problems.Add(Format(kTextCauseWorldWritable, dir), kTextFixWorldWritable);
    }
    const std::string password = JoinPath(dir, "password");
    struct stat file {};
    // The file must be regular, carry the owner-read bit, and pass access(), which tests with the
    // process's real ids. A failure here skips the ownership check.
    const bool readable = stat(password.c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
                          (file.st_mode & S_IRUSR) != 0 && access(password.c_str(), R_OK) == 0;
    if (!readable) {
        problems.Add(Format(kTextCauseNoPasswordFile, name, password), kTextFixNoPasswordFile);
        return;
    }
    CheckSecret(name + "'s password file", password, problems);
}

int CheckAccounts(const CheckContext& context, Problems& problems) {
    int count = 0;
    const DirHandle dir = OpenDirectory(context.spoolDir);
    // An unreadable spool directory yields zero accounts and skips the admin test.
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The leading-dot test also drops "." and "..".
        if (name.empty() || name.front() == '.') continue;
        if (!IsDirectory(JoinPath(context.spoolDir, name))) continue;
        ++count;
        CheckAccount(context.spoolDir, name, problems);
    }
    // admin is looked up through AccountDirectory rather than the JoinPath used in the loop above.
    if (!IsDirectory(AccountDirectory(context.spoolDir, kAdmin))) {
        problems.Add(Format(kTextCauseNoAdmin, context.spoolDir), kTextFixNoAdmin);
    }
    return count;
}

// Empty TlsKey or DkimKey values are skipped. ConfigPath resolves relative values against the
// configuration directory.
void CheckKeyFiles(const CheckContext& context, Problems& problems) {
    const std::pair<const char*, const CConfigFile*> tls[] = {{"hollin.cfg", &context.hollin},
                                                              {"pellar.cfg", &context.pellar}};
    for (const auto& [file, config] : tls) {
        const std::string key = config->GetString("TlsKey");
        if (!key.empty())
            CheckSecret(std::string("TlsKey of ") + file, ConfigPath(context, key), problems);
    }
    const std::string dkim = context.sendle.GetString("DkimKey");
    if (!dkim.empty()) CheckSecret("DkimKey of sendle.cfg", ConfigPath(context, dkim), problems);
}

CheckEndpoint EndpointOf(const ListenSettings& settings) {
    std::string address = settings.interface;
    if (address.empty() || address == "0.0.0.0") address = "127.0.0.1";
    return {address, settings.port};
}

}  // namespace

HopResult CheckConfiguration(CheckContext& context) {
    if (!IsDirectory(context.dir)) {
        return HopFailed(Hop::Configuration, context.dir,
                         Format(kTextCauseNoDirectory, context.dir), kTextFixNoDirectory);
    }
    Problems problems;
    int files = 0;
    context.configured = LoadFiles(context, problems, files);
    // This early failure shows loaded files with zero accounts and zero directories, and skips
    // every later check here.
    if (!context.configured) {
        return HopFailed(Hop::Configuration, Format(kTextFigureConfiguration, files, 0, 0),
                         problems.cause, problems.fix);
    }
    // These copies must precede CheckDirectories and CheckAccounts, which read them from the
    // context.
    const auto delivery = sortwell::DeliverySettings::From(context.sortwell);
    context.queueDir = delivery.queueDir;
    context.spoolDir = delivery.spoolDir;
    context.errorDir = delivery.errorDir;
    context.smtp = EndpointOf(hollin::ReceiverSettings::From(context.hollin).listen);
    context.pop3 = EndpointOf(pellar::PellarSettings::From(context.pellar).listen);

    int directories = 0;
    CheckDirectories(context, problems, directories);
    const int accounts = CheckAccounts(context, problems);
    CheckKeyFiles(context, problems);
    const std::string figure = Format(kTextFigureConfiguration, files, accounts, directories);
    // All checks run before deciding, but only the first problem's cause and fix are returned.
    if (problems.count > 0) {
        return HopFailed(Hop::Configuration, figure, problems.cause, problems.fix);
    }
    return HopOk(Hop::Configuration, figure);
}

}  // namespace qv::setup
