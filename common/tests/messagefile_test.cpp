// Message files on disk: Load and Save with their locks and error causes, new file names
// that never replace a file, the atomic writer, and the new-mail hook.
#include "store/MessageFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "store/LockedFile.h"
#include "store/Mail.h"
#include "store/NewMailHook.h"
#include "text/MailDate.h"

namespace qv {
namespace {

using test::TempDir;

// The body keeps "..dot" and has no final line end; the round-trip test below expects both back
// unchanged, so neither Save nor Load alters the body's lines.
const std::string kQueueFile =
    "X-Envelope-From: <s@a.org>\r\nX-Envelope-To: <r@b.org>\r\nMessage-ID: <id@h>\r\n"
    "From: <s@a.org>\r\nTo: <r@b.org>\r\nDate: d\r\n\r\nline 1\r\n..dot\r\nlast";

// Lists only the entries directly in dir, hidden temporary files included, sorted so that tests
// can compare against fixed vectors and spot leftovers.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Another process holding a file locked, as a service that is reading or writing it would.
class OtherProcessLock {
  public:
    // Two pipes: the child reports on "ready" whether it got the lock, then blocks on "release"
    // holding it, so the lock lives exactly as long as this object; the constructor returns only
    // after the child has answered.
    explicit OtherProcessLock(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
        // The lock must be taken by a separate process, because the code under test has to see it
        // as held by someone else.
        child_ = ::fork();
        if (child_ == 0) {
            ::close(release[1]);  // so that the parent's close ends the read below
            ::close(ready[0]);
            // An exclusive flock works on a read-only descriptor, so opening for reading is enough
            // and the file's bytes stay untouched.
            const int fd = ::open(path.c_str(), O_RDONLY);
            char byte = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        // If the child dies before writing, the read gets no byte, byte stays 0 and Locked()
        // reports false.
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        locked_ = byte == 'y';
        // The parent keeps only the write end of "release"; closing it in the destructor is what
        // lets the child go.
        releaseFd_ = release[1];
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(release[0]);
    }
    // Reaping the child here makes sure its lock is gone before the next test starts and leaves no
    // zombie behind.
    ~OtherProcessLock() {
        ::close(releaseFd_);  // the child's read returns and it exits
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    bool Locked() const { return locked_; }

  private:
    pid_t child_ = -1;
    int releaseFd_ = -1;
    bool locked_ = false;
};

// tm_mon counts from zero, so 11 is December; the fields read out as "20261207130509" in the names
// below.
std::tm Stamp() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// A name is the stamp as YYYYMMDDhhmmss, then the counter padded to at least four digits, then
// ".eml": 42 becomes "0042", while 12345 keeps all five digits and is not cut.
TEST(MessageFileName, TimeStampAndCounter) {
    EXPECT_EQ("202612071305090000.eml", MessageFileName(Stamp(), 0));
    EXPECT_EQ("202612071305090042.eml", MessageFileName(Stamp(), 42));
    EXPECT_EQ("2026120713050912345.eml", MessageFileName(Stamp(), 12345));
}

// Take returns the current value and then advances it; RaiseAbove(5) makes it 6, RaiseAbove(2)
// leaves it at 6, Raise adds one to reach 7, and Take hands out 7.
TEST(FileCounter, TakeRaiseAndRaiseAbove) {
    CFileCounter counter;
    EXPECT_EQ(0U, counter.Take());
    EXPECT_EQ(1U, counter.Current());
    counter.RaiseAbove(5);
    EXPECT_EQ(6U, counter.Current());
    counter.RaiseAbove(2);  // never lowers
    counter.Raise();
    EXPECT_EQ(7U, counter.Take());
}

// The single entry left afterwards shows that Save leaves no temporary file behind; Load then
// gives back the envelope recipient and the body as they were written.
TEST(MessageFile, SaveThenLoadKeepsTheMessageAndLeavesNoTemporaryFile) {
    TempDir dir;
    CMail mail;
    mail.ParseHeaders(kQueueFile);
    const std::string path = dir / "m.eml";
    ASSERT_TRUE(mail.Save(path, RenderMode::EnvelopeHeaders));
    EXPECT_EQ(kQueueFile, TempDir::Read(path));
    EXPECT_EQ(std::vector<std::string>{"m.eml"}, FilesIn(dir.Path()));

    CMail loaded;
    CFileError error;
    ASSERT_TRUE(loaded.Load(path, &error));
    EXPECT_EQ(FileErrorCause::None, error.cause);
    EXPECT_EQ("r@b.org", loaded.GetEnvelopeTo());
    EXPECT_EQ("line 1\r\n..dot\r\nlast", loaded.GetBody());
}

// The old content is longer than the new one, so the exact match proves nothing of it remains; the
// expected text also shows the NoEnvelope rendering adds a Date line taken from GetDate.
TEST(MessageFile, SaveReplacesAFileOfThatName) {
    TempDir dir;
    const std::string path = dir.Write("m.eml", "old content that is longer than the new one");
    CMail mail;
    mail.ParseHeaders("Message-ID: <i@h>\r\n\r\nnew");
    ASSERT_TRUE(mail.Save(path, RenderMode::NoEnvelope));
    EXPECT_EQ("Message-ID: <i@h>\r\nDate: " + mail.GetDate() + "\r\n\r\nnew", TempDir::Read(path));
}

// Both calls fail at once with SharingViolation instead of waiting for the lock, and the file and
// the directory are left exactly as they were.
TEST(MessageFile, LockedByAnotherProcessIsASharingViolationAndStaysUntouched) {
    TempDir dir;
    const std::string path = dir.Write("m.eml", kQueueFile);
    OtherProcessLock lock(path);
    ASSERT_TRUE(lock.Locked());

    CMail mail;
    mail.ParseHeaders("Subject: replacement\r\n\r\n");
    CFileError saveError;
    EXPECT_FALSE(mail.Save(path, RenderMode::EnvelopeHeaders, &saveError));
    EXPECT_EQ(FileErrorCause::SharingViolation, saveError.cause);

    CMail reader;
    CFileError loadError;
    EXPECT_FALSE(reader.Load(path, &loadError));
    EXPECT_EQ(FileErrorCause::SharingViolation, loadError.cause);

    EXPECT_EQ(kQueueFile, TempDir::Read(path));
    EXPECT_EQ(std::vector<std::string>{"m.eml"}, FilesIn(dir.Path()));
}

// Each bad path maps to its own cause: a missing file, a missing directory, a directory, a FIFO
// and a symlink are all refused, and the FIFO is refused without its open blocking.
TEST(MessageFile, OpenFailuresReportTheirCause) {
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo((dir / "fifo.eml").c_str(), 0600));
    const std::string target = dir.Write("elsewhere/target.eml", kQueueFile);
    ASSERT_EQ(0, ::symlink(target.c_str(), (dir / "link.eml").c_str()));
    struct Case {
        std::string path;
        FileErrorCause cause;
    };
    const Case loads[] = {
        {dir / "missing.eml", FileErrorCause::FileNotFound},
        {dir / "no-such-dir/m.eml", FileErrorCause::BadPath},
        {dir.Path(), FileErrorCause::AccessDenied},
        {dir / "fifo.eml", FileErrorCause::AccessDenied},  // refused, not waited on
        {dir / "link.eml", FileErrorCause::BadPath},       // a link is never followed
    };
    for (const Case& c : loads) {
        CMail mail;
        CFileError error;
        EXPECT_FALSE(mail.Load(c.path, &error)) << c.path;
        EXPECT_EQ(c.cause, error.cause) << c.path;
    }
    CMail mail;
    CFileError error;
    EXPECT_FALSE(mail.Save(dir / "no-such-dir/m.eml", RenderMode::EnvelopeHeaders, &error));
    EXPECT_EQ(FileErrorCause::BadPath, error.cause);
    // Load also works without a CFileError record and still reports failure through its return
    // value.
    EXPECT_FALSE(mail.Load(dir / "missing.eml"));  // no record given: no crash
}

// Starting from counter 7 while the name for 7 is taken, the save moves on to 8 rather than
// replacing the earlier file, and reports the name it chose through its last argument.
TEST(PendingMessageFile, ATakenNameTakesTheNextCounterValue) {
    TempDir dir;
    const std::string taken = dir.Write(MessageFileName(Stamp(), 7), "earlier mail");
    CMail mail;
    mail.ParseHeaders(kQueueFile);

    std::string name;
    ASSERT_TRUE(SaveNewMessageFile(mail, dir.Path(), RenderMode::EnvelopeHeaders, Stamp(), 7,
                                   nullptr, &name));
    EXPECT_EQ(MessageFileName(Stamp(), 8), name);
    EXPECT_EQ("earlier mail", TempDir::Read(taken));
    EXPECT_EQ(kQueueFile, TempDir::Read(dir / name));
    EXPECT_EQ(2U, FilesIn(dir.Path()).size());
}

// Write puts the message into a temporary file whose name has no ".eml" ending; Commit then gives
// it its final name. With the same stamp and counter 0 for both, the second object finds name 0
// taken and uses counter 1.
TEST(PendingMessageFile, CommittedFileStaysLockedUntilCloseAndCanBeWithdrawn) {
    TempDir dir;
    CMail mail;
    mail.ParseHeaders(kQueueFile);
    CPendingMessageFile first(dir.Path());
    CPendingMessageFile second(dir.Path());
    ASSERT_TRUE(first.Write(mail, RenderMode::EnvelopeHeaders));
    ASSERT_TRUE(second.Write(mail, RenderMode::EnvelopeHeaders));
    EXPECT_EQ(2U, FilesIn(dir.Path()).size());
    for (const auto& name : FilesIn(dir.Path())) EXPECT_FALSE(name.ends_with(".eml")) << name;

    ASSERT_TRUE(first.Commit(Stamp(), 0));
    ASSERT_TRUE(second.Commit(Stamp(), 0));
    EXPECT_EQ(MessageFileName(Stamp(), 0), first.FileName());
    EXPECT_EQ(1U, second.CounterUsed());
    EXPECT_EQ(dir / second.FileName(), second.Path());

    CMail reader;
    CFileError error;
    // After Commit the file stays locked by its writer, so a reader gets SharingViolation until
    // the object lets it go.
    EXPECT_FALSE(reader.Load(first.Path(), &error));
    EXPECT_EQ(FileErrorCause::SharingViolation, error.cause);

    // A later failure withdraws what was committed: nothing of the message remains.
    EXPECT_TRUE(first.Withdraw());
    EXPECT_TRUE(second.Withdraw());
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// An uncommitted temporary file is deleted along with its object; after the move only one object
// owns it, so it is deleted once and is still present while either one lives.
TEST(PendingMessageFile, AnUncommittedFileVanishesWithItsObject) {
    TempDir dir;
    CMail mail;
    {
        CPendingMessageFile file(dir.Path());
        ASSERT_TRUE(file.Write(mail, RenderMode::EnvelopeHeaders));
        CPendingMessageFile moved(std::move(file));
        EXPECT_EQ(1U, FilesIn(dir.Path()).size());
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty());

    // Writing into a missing directory fails with BadPath, and Commit after a failed Write fails
    // too.
    CPendingMessageFile nowhere(dir / "missing");
    CFileError error;
    EXPECT_FALSE(nowhere.Write(mail, RenderMode::EnvelopeHeaders, &error));
    EXPECT_EQ(FileErrorCause::BadPath, error.cause);
    EXPECT_FALSE(nowhere.Commit(Stamp(), 0));
}

// Only files named ".qv-new-…" that are old, unlocked and not symlinks are removed: the two aged
// dead ones count as 2, while the fresh one, other names, the live writer's file and the link all
// stay.
TEST(PendingMessageFile, StaleTemporaryFilesOfDeadWritersAreRemoved) {
    TempDir dir;
    // Sets access and modification times back by the given seconds; AT_SYMLINK_NOFOLLOW changes a
    // link's own times, not its target's.
    const auto age = [&](const std::string& name, int seconds) {
        const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                                   {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW));
    };
    for (const char* name :
         {".qv-new-dead01", ".qv-new-dead02", ".qv-new-fresh1", "old.eml", ".other-old"}) {
        dir.Write(name, "partial");
    }
    for (const char* name : {".qv-new-dead01", ".qv-new-dead02", "old.eml", ".other-old"}) {
        age(name, 3601);
    }
    // A writer that still runs holds its file locked, however long it has been open.
    CMail mail;
    CPendingMessageFile live(dir.Path());
    ASSERT_TRUE(live.Write(mail, RenderMode::EnvelopeHeaders));
    std::string liveName;
    for (const auto& name : FilesIn(dir.Path())) {
        // The live writer's file is the one temporary file whose content is not "partial".
        if (name.starts_with(".qv-new-") && TempDir::Read(dir / name) != "partial") liveName = name;
    }
    ASSERT_FALSE(liveName.empty());
    // Even at two hours old, this file must survive because its writer still holds it locked.
    age(liveName, 7200);
    // Neither a link of that name nor the file it points to is touched.
    const std::string target = dir.Write("elsewhere/keep", "data");
    age("elsewhere/keep", 7200);
    ASSERT_EQ(0, ::symlink(target.c_str(), (dir / ".qv-new-link01").c_str()));
    age(".qv-new-link01", 7200);

    EXPECT_EQ(2, RemoveStaleTemporaryFiles(dir.Path()));
    const std::vector<std::string> left = {".other-old", ".qv-new-fresh1", ".qv-new-link01",
                                           "elsewhere", "old.eml"};
    std::vector<std::string> expected = left;
    expected.push_back(liveName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FilesIn(dir.Path()));
    EXPECT_EQ("data", TempDir::Read(target));
    // A missing directory yields 0 removed instead of an error.
    EXPECT_EQ(0, RemoveStaleTemporaryFiles(dir / "missing"));
}

// A body of 8 MiB makes each write take long enough to overlap with the reader thread, which looks
// only at ".eml" names and reads each one under an exclusive lock.
TEST(PendingMessageFile, NoReaderEverSeesAPartialFile) {
    TempDir dir;
    CMail mail;
    mail.SetBody(std::string(8 << 20, 'x'));
    std::string expected;
    mail.Render(expected, RenderMode::EnvelopeHeaders);

    std::atomic<bool> done{false};
    std::atomic<int> complete{0};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        auto scan = [&] {
            for (const auto& name : FilesIn(dir.Path())) {
                if (!name.ends_with(".eml")) continue;
                std::string data;
                // A file still locked by its writer is skipped this round rather than counted.
                if (!ReadLockedFile(dir / name, ShareMode::Exclusive, data, nullptr)) continue;
                ++(data == expected ? complete : partial);
            }
        };
        while (!done) scan();
        // One last scan after done makes sure all six files are seen at least once, which is what
        // the count of at least 6 relies on.
        scan();
    });
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_TRUE(SaveNewMessageFile(mail, dir.Path(), RenderMode::EnvelopeHeaders, Stamp(), i));
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, partial.load());
    EXPECT_GE(complete.load(), 6);
}

// The fixture checks that running a hook never changes this process's current directory.
class NewMailHook : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(nullptr, ::getcwd(cwd_, sizeof cwd_)); }
    void TearDown() override {
        char now[PATH_MAX];
        ASSERT_NE(nullptr, ::getcwd(now, sizeof now));
        EXPECT_STREQ(cwd_, now) << "the process's current directory changed";
    }
    // Writes a shell script hook and gives its owner read, write and run permission.
    static void WriteHook(const TempDir& where, const std::string& dir, const std::string& body) {
        const std::string path = where.Write(dir + "/newmail.cmd", "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    TempDir dir_;
    char cwd_[PATH_MAX] = {};
};

// The hook exits with 3, yet the call succeeds, so the hook's exit status is not treated as
// failure; "ran" exists right after the call, which shows it waited, and its text shows the hook
// ran in the spool directory.
TEST_F(NewMailHook, RunsTheDirectorysHookInThatDirectoryAndWaits) {
    WriteHook(dir_, "spool", "pwd > ran\nexit 3\n");
    EXPECT_TRUE(RunNewMailHook(dir_ / "spool"));
    EXPECT_EQ(std::filesystem::canonical(dir_ / "spool").string() + "\n",
              TempDir::Read(dir_ / "spool/ran"));
}

// Without the run bit the script is still executed, handed to the shell as a file to read.
TEST_F(NewMailHook, AHookWithoutTheRunBitIsReadByTheShell) {
    const std::string path = dir_.Write("outgoing/newmail.cmd", "echo ran > ran\n");
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(RunNewMailHook(dir_ / "outgoing"));
    EXPECT_EQ("ran\n", TempDir::Read(dir_ / "outgoing/ran"));
}

// With no hook in the queue directory it is found through PATH; "$0.ran" puts the marker beside
// the script in bin.
TEST_F(NewMailHook, FallsBackToThePathSearch) {
    WriteHook(dir_, "bin", "pwd > \"$0.ran\"\n");
    std::filesystem::create_directory(dir_ / "queue");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_ / "bin:" + oldPath).c_str(), 1);
    const bool ran = RunNewMailHook(dir_ / "queue");
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "bin/newmail.cmd.ran"));
}

// With no hook anywhere the call still succeeds and writes nothing to stderr.
TEST_F(NewMailHook, NoHookAnywhereIsTheQuietNormalCase) {
    std::filesystem::create_directories(dir_ / "queue");
    std::filesystem::create_directories(dir_ / "emptybin");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_ / "emptybin").c_str(), 1);
    testing::internal::CaptureStderr();
    const bool ran = RunNewMailHook(dir_ / "queue");
    const std::string said = testing::internal::GetCapturedStderr();
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ("", said);
}

// A missing directory, or a plain file given as the directory, runs nothing and returns false.
TEST_F(NewMailHook, MissingDirectoryRunsNothing) {
    EXPECT_FALSE(RunNewMailHook(dir_ / "missing"));
    EXPECT_FALSE(RunNewMailHook(dir_.Write("plain-file", "")));
}

}  // namespace
}  // namespace qv
