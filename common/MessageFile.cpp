// New message files: names, counter and the atomic durable writer.
#include "MessageFile.h"

namespace qv {

std::string MessageFileName(const std::tm& local, unsigned counter) {
    (void)local, (void)counter;
    return {};
}
void CFileCounter::RaiseAbove(unsigned used) {
    (void)used;
}
// The directory is taken by value and moved in, so a caller passing a temporary pays for no extra
// copy.
CPendingMessageFile::CPendingMessageFile(std::string directory)
    : directory_(std::move(directory)) {}
// The move constructor, move assignment and destructor are defaulted here, member by member. A
// moved-from object keeps whatever state its members' moves leave.
CPendingMessageFile::CPendingMessageFile(CPendingMessageFile&& other) noexcept = default;
CPendingMessageFile& CPendingMessageFile::operator=(CPendingMessageFile&& other) noexcept = default;
CPendingMessageFile::~CPendingMessageFile() = default;
bool CPendingMessageFile::Write(const CMessage&, RenderMode, CFileError*) {
    return false;
}
bool CPendingMessageFile::Commit(const std::tm&, unsigned, CFileError*) {
    return false;
}
bool CPendingMessageFile::Withdraw() {
    return false;
}
void CPendingMessageFile::Close() {}
void CPendingMessageFile::Abandon() {}
bool SaveNewMessageFile(const CMessage&, const std::string&, RenderMode, const std::tm&, unsigned,
                        CFileError*, std::string*) {
    return false;
}
bool SyncDirectory(const std::string&) {
    return false;
}

}  // namespace qv
