// Path tests shared by the programs.
#include "store/Directory.h"

#include <sys/stat.h>

namespace qv {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace qv
