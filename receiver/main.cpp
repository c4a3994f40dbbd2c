// hollin: the SMTP receiver service.
#include <csignal>

#include "HollinService.h"

int main(int argc, char** argv) {
    // A file size limit must fail the write (and the message, with 452), not end the service.
    std::signal(SIGXFSZ, SIG_IGN);
    qv::hollin::CHollinService service;
    return qv::RunServiceMain(service, argc, argv);
}
