// PID file: created with the process id, locked against writers, removed at the end.
#include "service/PidFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"

namespace qv {
namespace {

// The file is the given name plus ".pid" in the directory and holds the process id; it stays
// exclusively locked, so a non-blocking lock from another descriptor fails, and it is deleted when
// the object ends.
TEST(PidFile, HoldsTheProcessIdWhileItLivesAndIsRemovedAfterwards) {
    test::TempDir dir;
    const std::string path = dir / "Hollin.pid";
    {
        CPidFile pidFile("Hollin", dir.Path());
        ASSERT_TRUE(pidFile.IsOpen());
        EXPECT_EQ(path, pidFile.Path());
        EXPECT_EQ(std::to_string(::getpid()), test::TempDir::Read(path));  // no line end

        const int other = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        EXPECT_NE(0, ::flock(other, LOCK_EX | LOCK_NB));  // a second writer is refused
        ::close(other);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The second instance fails to open, and its destructor must neither delete nor empty the first
// instance's file.
TEST(PidFile, ASecondInstanceNeitherTruncatesNorDeletesTheFirstOnesFile) {
    test::TempDir dir;
    CPidFile first("Pellar", dir.Path());
    ASSERT_TRUE(first.IsOpen());
    {
        CPidFile second("Pellar", dir.Path());
        EXPECT_FALSE(second.IsOpen());
    }
    EXPECT_EQ(std::to_string(::getpid()), test::TempDir::Read(first.Path()));
}

// A missing directory and an empty directory string both leave the object unopened.
TEST(PidFile, WithoutAConfigDirectoryNoFileIsMade) {
    CPidFile missing("Sortwell", "/nonexistent/qv-dir");
    EXPECT_FALSE(missing.IsOpen());
    CPidFile noDirectory("Sortwell", "");
    EXPECT_FALSE(noDirectory.IsOpen());
}

}  // namespace
}  // namespace qv
