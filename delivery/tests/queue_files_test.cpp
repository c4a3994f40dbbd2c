// Listing the queue's message files, moving a failed one into the error directory, and the
// stop signal that ends the idle sleep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FileMove.h"
#include "QueueScanner.h"
#include "StopSignal.h"
#include "TempDir.h"

namespace qv::sortwell {
namespace {

using test::TempDir;

// Only names ending exactly in ".eml" are kept. "x.EML" fails the case-sensitive match, the
// temporary names and "notes.txt" are skipped, and the directory "folder.eml" is left out despite
// its suffix. The result is sorted by name, so 0001 comes first although it was written second.
TEST(ListMessageFiles, ListsOnlyEmlFilesSortedByName) {
    TempDir dir;
    for (const char* name : {"202612071305090002.eml", "202612071305090001.eml", "notes.txt",
                             ".qv-new-abc123", "mail.eml.tmp", "x.EML"}) {
        dir.Write(name, "x");
    }
    dir.MakeDir("folder.eml");
    // The stale entry checks that the list is replaced, not appended to.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(ListMessageFiles(dir.Path(), names));
    EXPECT_EQ((std::vector<std::string>{"202612071305090001.eml", "202612071305090002.eml"}),
              names);
}

TEST(ListMessageFiles, FailsForAMissingDirectory) {
    TempDir dir;
    std::vector<std::string> names;
    EXPECT_FALSE(ListMessageFiles(dir / "missing", names));
    // The output stays empty after a failed listing.
    EXPECT_TRUE(names.empty());
}

TEST(MoveWithoutReplace, MovesIntoAFreeName) {
    TempDir dir;
    const std::string from = dir.Write("1.eml", "queued");
    const std::string to = dir.MakeDir("error") + "/1.eml";
    ASSERT_TRUE(MoveWithoutReplace(from, to));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ("queued", TempDir::Read(to));
}

TEST(MoveWithoutReplace, KeepsBothFilesWhenTheNameIsTaken) {
    TempDir dir;
    dir.MakeDir("error");
    const std::string from = dir.Write("1.eml", "queued");
    const std::string to = dir.Write("error/1.eml", "older");
    // A taken name makes the move fail rather than overwrite, and both files keep their contents.
    EXPECT_FALSE(MoveWithoutReplace(from, to));
    EXPECT_EQ("queued", TempDir::Read(from));
    EXPECT_EQ("older", TempDir::Read(to));
}

TEST(MoveWithoutReplace, FailsWithoutTheTargetDirectoryOrWhileAnotherHoldsTheFile) {
    TempDir dir;
    const std::string from = dir.Write("1.eml", "queued");
    EXPECT_FALSE(MoveWithoutReplace(from, dir / "missing/1.eml"));

    dir.MakeDir("error");
    const int holder = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An exclusive lock held through another descriptor blocks the move. Once that descriptor is
    // closed, the file is intact and the same move succeeds.
    ASSERT_EQ(0, ::flock(holder, LOCK_EX | LOCK_NB));
    EXPECT_FALSE(MoveWithoutReplace(from, dir / "error/1.eml"));
    ::close(holder);
    EXPECT_EQ("queued", TempDir::Read(from));
    EXPECT_TRUE(MoveWithoutReplace(from, dir / "error/1.eml"));
}

TEST(StopSignal, RequestEndsASleepInProgress) {
    CStopSignal stop;
    // Without a request, a sleep runs its full time and returns false.
    EXPECT_FALSE(stop.SleepFor(std::chrono::milliseconds(1)));
    bool woken = false;
    // If Request runs before the thread begins to sleep, that sleep still returns true at once, so
    // the test cannot hang for the hour.
    std::thread sleeper([&] { woken = stop.SleepFor(std::chrono::hours(1)); });
    stop.Request();
    sleeper.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(stop.IsRequested());
    EXPECT_TRUE(stop.SleepFor(std::chrono::hours(1)));  // once set, sleeps return at once
}

}  // namespace
}  // namespace qv::sortwell
