// Order of mail exchangers: preference first, then the per-process tie-break weight.
#include <gtest/gtest.h>

#include "MxLookup.h"

namespace qv::sendle {
namespace {

TEST(SendleTieBreakWeight, IgnoresCaseAndStaysInAByte) {
    for (const int seed : {1, 77, 65535}) {
        const int w = TieBreakWeight("MX1.Example.TEST.", seed);
        EXPECT_EQ(w, TieBreakWeight("mx1.example.test.", seed));
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 255);
    }
    // Bytes above 127 count as negative numbers; the weight still stays in a byte.
    const int high = TieBreakWeight("\xe4\xf6\xfc.example.", 1234);
    EXPECT_GE(high, 0);
    EXPECT_LE(high, 255);
}

TEST(SendleTieBreakWeight, FollowsTheHash) {
    // seed 1, "a": ((1*2) ^ 97) % 2003 = 99.
    EXPECT_EQ(99, TieBreakWeight("a", 1));
    // seed 1000, "b": (2000 ^ 98) % 2003 = 1970 % 2003 = 1970; 1970 & 255 = 178.
    EXPECT_EQ(178, TieBreakWeight("b", 1000));
}

TEST(SendleTieBreakSeed, IsFixedForTheProcessAndNeverZero) {
    EXPECT_EQ(TieBreakSeed(), TieBreakSeed());
    EXPECT_GT(TieBreakSeed(), 0);
    EXPECT_LE(TieBreakSeed(), 0xffff);
}

TEST(SendleSortMxHosts, PreferenceThenWeight) {
    std::vector<MxHost> hosts = {
        {"c.", 20, 0}, {"b.", 10, 200}, {"a.", 10, 5}, {"z.", 65535, 0}, {"y.", 0, 255}};
    SortMxHosts(hosts);
    std::vector<std::string> names;
    names.reserve(hosts.size());
    for (const MxHost& h : hosts) names.push_back(h.name);
    EXPECT_EQ((std::vector<std::string>{"y.", "a.", "b.", "c.", "z."}), names);
}

}  // namespace
}  // namespace qv::sendle
