// The list files of the configuration directory: "domains", "aliases" and "blocklist".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/AccountList.h"
#include "accounts/ListSnapshot.h"

namespace qv {

// Local domains, exactly as written (no trimming, no case folding).
struct DomainTable {
    std::vector<std::string> entries;
    // True for the empty domain or an entry equal to it (case-sensitive, whole string).
    bool IsLocalDomain(std::string_view domain) const;
};

// Alias key (bare local part, full address or "*@domain", lower case) -> account name.
struct AliasTable {
    std::map<std::string, std::string, std::less<>> targets;
    const std::string* Find(std::string_view key) const;
};

// Blocked sender addresses (lines with "@") and blocked hosts (all other lines), as written.
struct BlockTable {
    std::vector<std::string> senders;
    std::vector<std::string> hosts;
};

// Common part of the three list files: where the file is, and the published table.
// `Load(fileName, envVar)` resolves the configuration directory from the environment variable
// once; `LoadFile(path)` takes the full path. Reload reads the same file again into a new
// table and publishes it; a file that cannot be read publishes an empty table and returns
// false. No loader touches the process's current directory.
template <class Table>
class CListFile {
  public:
    bool Load(const std::string& fileName, const std::string& envVar);
    bool LoadFile(const std::string& path);
    bool Reload();

    std::shared_ptr<const Table> Snapshot() const { return table_.Get(); }
    const std::string& Path() const { return path_; }

    CListFile() = default;
    CListFile(const CListFile&) = delete;
    CListFile& operator=(const CListFile&) = delete;
    virtual ~CListFile() = default;

  protected:
    // Fills a fresh table from the file's text.
    virtual void Parse(std::string_view text, Table& table) const = 0;

  private:
    std::string path_;
    CListSnapshot<Table> table_;
};

class CDomainList : public CListFile<DomainTable> {
  public:
    bool IsLocalDomain(std::string_view domain) const;

  private:
    void Parse(std::string_view text, DomainTable& table) const override;
};

// Aliases need the account list: a target that is not an account is dropped. The account
// list must outlive this object and be loaded before it.
class CAliasList : public CListFile<AliasTable> {
  public:
    explicit CAliasList(const CAccountList& accounts) : accounts_(accounts) {}
    bool Lookup(std::string_view key, std::string* account = nullptr) const;

  private:
    void Parse(std::string_view text, AliasTable& table) const override;
    const CAccountList& accounts_;
};

class CBlockList : public CListFile<BlockTable> {
  public:
    bool IsBlockedSender(std::string_view address) const;
    bool IsBlockedHost(std::string_view host) const;

  private:
    void Parse(std::string_view text, BlockTable& table) const override;
};

}  // namespace qv
