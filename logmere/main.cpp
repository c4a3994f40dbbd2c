// Logmere: the suite's syslog collector service.
#include "LogmereService.h"

int main(int argc, char** argv) {
    qv::logmere::CLogmereService service;
    return qv::RunServiceMain(service, argc, argv);
}
