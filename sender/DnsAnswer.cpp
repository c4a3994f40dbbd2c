// Walking a DNS answer with dn_skipname and dn_expand, never past the bytes received.
#include "DnsAnswer.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <resolv.h>

#include <algorithm>

namespace qv::sendle::dns {

// Clamped to 0..kAnswerSize, so a negative length from a failed query gives an empty answer, and a
// length past the buffer from a cut answer stops every walk at the buffer's end.
const unsigned char* Answer::End() const {
    return bytes + std::clamp(length, 0, kAnswerSize);
}

// Reads two bytes in network (big-endian) order; the caller must know that two bytes remain.
std::uint16_t Get16(const unsigned char* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// QDCOUNT, bytes 4 and 5 of the 12-byte header; AnswerCount reads ANCOUNT, the next two bytes.
int QuestionCount(const Answer& answer) {
    return Get16(answer.bytes + 4);
}

int AnswerCount(const Answer& answer) {
    return Get16(answer.bytes + 6);
}

// Each question is a name followed by QFIXEDSZ bytes of type and class, and both must fit before
// End().
const unsigned char* SkipQuestions(const Answer& answer) {
    if (answer.End() - answer.bytes < HFIXEDSZ) return nullptr;
    const unsigned char* at = answer.bytes + HFIXEDSZ;
    for (int i = QuestionCount(answer); i > 0; --i) {
        const int skip = dn_skipname(at, answer.End());
        if (skip < 0 || answer.End() - at < skip + QFIXEDSZ) return nullptr;
        at += skip + QFIXEDSZ;
    }
    return at;
}

// The fixed part after the owner name holds the type at offset 0, then class and TTL, then the
// data length at offset 8. On success `at` points to the next record.
bool NextRecord(const Answer& answer, const unsigned char*& at, Record& record) {
    const int nameLength = dn_skipname(at, answer.End());
    if (nameLength < 0) return false;
    at += nameLength;
    if (answer.End() - at < RRFIXEDSZ) return false;
    record.type = Get16(at);
    record.dataLength = Get16(at + 8);
    record.data = at + RRFIXEDSZ;
    if (answer.End() - record.data < record.dataLength) return false;
    at = record.data + record.dataLength;
    return true;
}

// dn_expand gets the start of the answer because compression pointers count from it.
bool ExpandName(const Answer& answer, const unsigned char* at, std::string& name) {
    char buffer[NS_MAXDNAME];
    if (dn_expand(answer.bytes, answer.End(), at, buffer, sizeof buffer) < 0) return false;
    name = buffer;
    return true;
}

// True only for the dotted four-part IPv4 form that inet_pton accepts for AF_INET.
bool IsDottedAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace qv::sendle::dns
