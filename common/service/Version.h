// Version numbers every program of the suite reports ("%d.%02d.%04d.%d").
#pragma once

#include <string>

namespace qv {

struct Version {
    int major;
    int minor;
    int build;
    int revision;
};

// The services and the wizard report 2.10.3332.1; Sendle reports 2.10.3333.1.
inline constexpr Version kSuiteVersion{2, 10, 3332, 1};
inline constexpr Version kSendleVersion{2, 10, 3333, 1};

// "2.10.3332.1"
std::string FormatVersion(const Version& v);

}  // namespace qv
