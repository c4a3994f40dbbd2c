#include "service/Version.h"

#include <cstdio>

namespace qv {

std::string FormatVersion(const Version& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%04d.%d", v.major, v.minor, v.build, v.revision);
    return text;
}

}  // namespace qv
