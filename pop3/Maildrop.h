// CMaildrop: what one POP3 session works on once logged in: the account directory and its
// message files, numbered from 1, with their deletion marks and the STAT, LIST and UIDL texts.
#pragma once

#include <string>
#include <vector>

#include "MaildropEntry.h"

namespace qv::pellar {

class CMaildrop {
  public:
    explicit CMaildrop(std::string spoolDir) : spoolDir_(std::move(spoolDir)) {}

    // Checks the password against the account's password file and lists its "*.eml" files.
    // Every failure is one false result; only the causes worth an administrator's look are
    // logged (a wrong password is not).
    bool Open(const std::string& userName, const std::string& password);

    // "+OK count total\r\n".
    std::string StatusText() const;
    // n != 0: the line of entry n or "-ERR mail n not available"; n == 0: the whole listing.
    std::string ListingText(int n) const;
    std::string UniqueIdText(int n) const;

    // Entry n for 1 <= n <= count, else nullptr. Marked entries stay in every count.
    CMaildropEntry* Entry(int n);
    const CMaildropEntry* Entry(int n) const;

    void ClearMarks();
    // Deletes every marked file (QUIT only).
    void CommitDeletions();
    // Forgets the entries and the account.
    void Release();

    int Count() const { return static_cast<int>(entries_.size()); }
    long long TotalSize() const;
    const std::string& AccountDirectory() const { return accountDir_; }

  private:
    bool ReadStoredPassword(const std::string& userName, std::string& stored) const;
    bool ListAccountDirectory();

    std::string spoolDir_;
    std::string userName_;
    std::string accountDir_;
    std::vector<CMaildropEntry> entries_;
};

}  // namespace qv::pellar
