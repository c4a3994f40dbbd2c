// Fuzz target: any bytes as a message file through ParseHeaders and Render in every mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/Mail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    qv::CMail mail(0);
    mail.ParseHeaders(input);
    for (const auto mode : {qv::RenderMode::NoEnvelope, qv::RenderMode::EnvelopeHeaders,
                            qv::RenderMode::ReturnPathHeader}) {
        std::string out;
        mail.Render(out, mode);
        // The body is carried byte for byte, after the header block.
        if (!out.ends_with(mail.GetBody())) std::abort();
        qv::CMail again(0);
        again.ParseHeaders(out);
        if (again.GetBody() != mail.GetBody()) std::abort();
    }
    return 0;
}
