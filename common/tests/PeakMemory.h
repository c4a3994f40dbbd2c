// The test process's resident size and its peak, for tests that bound the memory an
// operation needs: reset the peak, do the work, compare the peak with the size before.
#pragma once

#include <fstream>
#include <string>

namespace qv::test {

// ThreadSanitizer maps shadow memory for every byte the program touches, so under it a
// resident size says nothing about what the code holds.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizesTell = false;
#else
inline constexpr bool kResidentSizesTell = true;
#endif

// VmRSS or VmHWM of this process in bytes; -1 when /proc does not tell.
inline long long ResidentBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

// Starts a new peak at the current resident size.
inline bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

}  // namespace qv::test
