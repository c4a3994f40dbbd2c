// The keys of "logmere.cfg": the file every entry goes to, and where datagrams are received.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"
#include "log/ServiceLog.h"

namespace qv::logmere {

struct LogmereSettings {
    std::string target;  // "*.*": every entry to one file; relative paths below MAILCONFIGDIR
    int port = SyslogPort();
    std::string interface = "127.0.0.1";

    static LogmereSettings From(const CConfigFile& config);
    // Every key of "logmere.cfg" that Logmere reads.
    static std::vector<std::string_view> Keys();
};

}  // namespace qv::logmere
