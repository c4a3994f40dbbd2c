// The maildrop of a session: login against the password file, the listing of the account
// directory, the STAT, LIST and UIDL texts, deletion marks and their commit.
#include "Maildrop.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "PellarTexts.h"
#include "accounts/AccountList.h"
#include "accounts/AddressText.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "store/Directory.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::pellar {
namespace {

bool IsMessageFileName(std::string_view name) {
    return name.size() >= 4 && name.substr(name.size() - 4) == ".eml";
}

}  // namespace

bool CMaildrop::Open(const std::string& userName, const std::string& password) {
    if (userName.empty()) {
        ServiceLog().LogError(kLogNoUserName);
        return false;
    }
    userName_ = userName;
    accountDir_ = qv::AccountDirectory(spoolDir_, userName);
    std::string stored;
    if (!ReadStoredPassword(userName, stored)) return false;
    // A password file whose first line is blank opens no account, not one for any client
    // that sends an empty password.
    if (stored.empty() || stored != password) return false;
    return ListAccountDirectory();
}

bool CMaildrop::ReadStoredPassword(const std::string& userName, std::string& stored) const {
    if (accountDir_.empty()) {
        ServiceLog().LogError(kLogNoAccountDirectory);
        return false;
    }
    // The scrambling key is the name as sent, in lower case.
    switch (ReadAccountPassword(accountDir_, ToLowerAscii(userName), stored)) {
        case PasswordFileResult::Ok:
            return true;
        case PasswordFileResult::NoDirectory:
            ServiceLog().LogError(kLogNoAccountDirectory);
            return false;
        case PasswordFileResult::NoPasswordFile:
            ServiceLog().LogError(kLogNoPasswordFile);
            return false;
        case PasswordFileResult::NoPassword:
            return false;
    }
    return false;
}

bool CMaildrop::ListAccountDirectory() {
    const DirHandle dir = OpenDirectory(accountDir_);
    if (!dir) {
        ServiceLog().LogError(kLogUnknownAccount);
        return false;
    }
    const auto directory = std::make_shared<const std::string>(accountDir_);
    std::vector<CMaildropEntry> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!IsMessageFileName(name)) continue;
        struct stat info {};
        // lstat: a symbolic link is not a message of the maildrop, whatever it points to.
        if (::lstat(JoinPath(accountDir_, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;  // gone meanwhile, or not a file
        }
        try {
            found.emplace_back(directory, name, static_cast<long long>(info.st_size));
        } catch (const std::bad_alloc&) {
            ServiceLog().LogError(kLogNoMemoryForAccount);
        }
    }
    // Numbered in name order, which is the order of arrival, so that every session of the
    // same account numbers the same files alike.
    std::sort(found.begin(), found.end(), [](const CMaildropEntry& a, const CMaildropEntry& b) {
        return a.FileName() < b.FileName();
    });
    entries_.reserve(entries_.size() + found.size());
    std::move(found.begin(), found.end(), std::back_inserter(entries_));
    return true;
}

long long CMaildrop::TotalSize() const {
    long long total = 0;
    for (const auto& entry : entries_) total += entry.Size();
    return total;
}

std::string CMaildrop::StatusText() const {
    return Format(kReplyStatus, Count(), TotalSize());
}

std::string CMaildrop::ListingText(int n) const {
    if (n != 0) {
        const CMaildropEntry* entry = Entry(n);
        return entry ? Format(kReplyStatus, n, entry->Size()) : Format(kReplyNotAvailable, n);
    }
    std::string text = Format(kReplyListingHead, Count(), TotalSize());
    for (int i = 1; i <= Count(); ++i) text += Format(kReplyListingLine, i, Entry(i)->Size());
    return text += kReplyListEnd;
}

std::string CMaildrop::UniqueIdText(int n) const {
    if (n != 0) {
        const CMaildropEntry* entry = Entry(n);
        return entry ? Format(kReplyUniqueId, n, entry->UniqueId()) : Format(kReplyNotAvailable, n);
    }
    std::string text = kReplyUniqueIdHead;
    for (int i = 1; i <= Count(); ++i) {
        text += Format(kReplyUniqueIdLine, i, Entry(i)->UniqueId());
    }
    return text += kReplyListEnd;
}

CMaildropEntry* CMaildrop::Entry(int n) {
    return const_cast<CMaildropEntry*>(std::as_const(*this).Entry(n));
}

const CMaildropEntry* CMaildrop::Entry(int n) const {
    return n >= 1 && n <= Count() ? &entries_[static_cast<std::size_t>(n - 1)] : nullptr;
}

void CMaildrop::ClearMarks() {
    for (auto& entry : entries_) entry.SetMark(false);
}

void CMaildrop::CommitDeletions() {
    for (auto& entry : entries_) {
        if (entry.IsMarked()) entry.DeleteFile();
    }
}

void CMaildrop::Release() {
    entries_.clear();
    accountDir_.clear();
    userName_.clear();
}

}  // namespace qv::pellar
