// Prints the unit file of a service as -install writes it, so that the installed units and
// the package carry the same text: unitfile <service> <description> <program path> <config dir>
#include <cstdio>

#include "service/ServiceManager.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: unitfile SERVICE DESCRIPTION PROGRAM CONFIGDIR\n", stderr);
        return 2;
    }
    const qv::UnitSpec spec{argv[1], argv[2], argv[3], argv[4], false};
    const std::string text = qv::UnitFileText(spec);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
