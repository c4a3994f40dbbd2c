// sortwell: the delivery agent service (queue directory to spool, outgoing or error).
#include "SortwellService.h"
#include "service/ServiceFrame.h"

int main(int argc, char** argv) {
    qv::sortwell::CSortwellService service;
    return qv::RunServiceMain(service, argc, argv);
}
