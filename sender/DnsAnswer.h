// Walking a DNS answer of at most 512 bytes: the question section and the answer records.
#pragma once

#include <cstdint>
#include <string>

namespace qv::sendle::dns {

inline constexpr int kAnswerSize = 512;

struct Answer {
    unsigned char bytes[kAnswerSize] = {};
    int length = 0;  // as the resolver returned it (may exceed the buffer when cut)
    const unsigned char* End() const;
};

// One resource record: type and data (the owner name is skipped).
struct Record {
    int type = 0;
    int dataLength = 0;
    const unsigned char* data = nullptr;
};

std::uint16_t Get16(const unsigned char* at);

// The number of questions in the header, and the position after the question section, or
// nullptr when a question is malformed.
int QuestionCount(const Answer& answer);
const unsigned char* SkipQuestions(const Answer& answer);

int AnswerCount(const Answer& answer);

// Reads the record at `at` and moves past it; false at a malformed or cut record.
bool NextRecord(const Answer& answer, const unsigned char*& at, Record& record);

// The domain name at `at` (compression followed); false when it is malformed.
bool ExpandName(const Answer& answer, const unsigned char* at, std::string& name);

bool IsDottedAddress(const std::string& text);

}  // namespace qv::sendle::dns
