// The message buffer: its bytes survive every growth, from the heap into a mapping and on.
#include <gtest/gtest.h>

#include <string>

#include "store/MessageBuffer.h"

namespace qv {
namespace {

TEST(MessageBuffer, KeepsItsBytesThroughEveryGrowth) {
    CMessageBuffer buffer;
    std::string expected;
    // Pieces of changing length with changing bytes, to past three times the mapping bound.
    for (std::size_t i = 0; expected.size() < 3 * CMessageBuffer::kMappedFrom; ++i) {
        const std::string piece(1 + i * 37 % 9000, static_cast<char>('a' + i % 26));
        buffer.Append(piece);
        expected += piece;
        ASSERT_EQ(expected.size(), buffer.Size());
    }
    EXPECT_TRUE(buffer.View() == expected);

    // Cut and widened again: the cut bytes come back as NUL.
    buffer.Resize(10);
    buffer.Resize(12);
    EXPECT_EQ(expected.substr(0, 10) + std::string(2, '\0'), buffer.View());
    buffer.Append("tail");
    EXPECT_EQ(16U, buffer.Size());
}

TEST(MessageBuffer, MovesLeaveTheSourceEmptyAndClearGivesTheMemoryBack) {
    for (const std::size_t size : {std::size_t{100}, 2 * CMessageBuffer::kMappedFrom}) {
        CMessageBuffer first(std::string(size, 'x'));
        CMessageBuffer second(std::move(first));
        EXPECT_TRUE(first.Empty());
        EXPECT_EQ(size, second.Size());
        first = std::move(second);
        EXPECT_TRUE(second.Empty());
        EXPECT_EQ(std::string(size, 'x'), first.View());
        first.Clear();
        EXPECT_TRUE(first.Empty());
        EXPECT_EQ(nullptr, first.Data());
        first.Append("again");
        EXPECT_EQ("again", first.View());
        second.Append("reused");  // a moved-from buffer is an empty one
        EXPECT_EQ("reused", second.View());
    }
}

}  // namespace
}  // namespace qv
