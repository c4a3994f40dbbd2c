/*
 * Turns a version into dotted text, padding the minor and build numbers with zeros.
 */
#include "service/Version.h"

#include "text/Format.h"

namespace qv {

std::string FormatVersion(const Version& v) {
    // Minor pads to two digits and build to four, so {1, 5, 42, 0} gives "1.05.0042.0".
    return Format("%d.%02d.%04d.%d", v.major, v.minor, v.build, v.revision);
}

}  // namespace qv
