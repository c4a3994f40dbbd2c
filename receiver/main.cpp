// hollin: the SMTP receiver service.
#include "HollinService.h"

int main(int argc, char** argv) {
    qv::hollin::CHollinService service;
    return qv::RunServiceMain(service, argc, argv);
}
