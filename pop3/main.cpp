// pellar: the POP3 service (command line -install, -uninstall, -debug, -?).
#include "PellarService.h"

int main(int argc, char** argv) {
    qv::pellar::CPellarService service;
    return qv::RunServiceMain(service, argc, argv);
}
