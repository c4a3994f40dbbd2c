// sendle: sends message files by SMTP to a server or to each recipient's mail exchanger.
#include <string>
#include <vector>

#include "Sendle.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qv::sendle::RunSendle(args);
}
