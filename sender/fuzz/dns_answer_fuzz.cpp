// Fuzz target: walking arbitrary bytes as a DNS answer never reads outside them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "DnsAnswer.h"
#include "SmtpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv::sendle;
    // The same bytes are first scanned as an SMTP reply.
    CompleteReplyLength(std::string_view(reinterpret_cast<const char*>(data), size));

    dns::Answer answer;
    // At most kAnswerSize bytes are copied, and the stated length matches what was copied.
    const std::size_t used = std::min<std::size_t>(size, dns::kAnswerSize);
    std::memcpy(answer.bytes, data, used);
    answer.length = static_cast<int>(used);
    const unsigned char* at = dns::SkipQuestions(answer);
    if (at == nullptr) return 0;
    dns::Record record;
    std::string name;
    for (int left = dns::AnswerCount(answer); left > 0 && dns::NextRecord(answer, at, record);
         --left) {
        // Names are expanded at the start of each record's data and, when the data has at least
        // two bytes, two bytes in.
        if (record.dataLength >= 2) dns::ExpandName(answer, record.data + 2, name);
        dns::ExpandName(answer, record.data, name);
    }
    return 0;
}
