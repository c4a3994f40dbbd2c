// CMaildropEntry: one message file of a logged-in account, with its size from the listing,
// its deletion mark and, while it is being served, its content.
#pragma once

#include <memory>
#include <string>

namespace qv::pellar {

class CMaildropEntry {
  public:
    // The directory is shared by all entries of a maildrop (a session may list thousands).
    CMaildropEntry(std::shared_ptr<const std::string> directory, std::string fileName,
                   long long size)
        : directory_(std::move(directory)), fileName_(std::move(fileName)), size_(size) {}

    const std::string& FileName() const { return fileName_; }
    std::string Path() const;
    // Size in bytes as listed at login; it does not follow later changes of the file.
    long long Size() const { return size_; }

    bool IsMarked() const { return marked_; }
    void SetMark(bool marked) { marked_ = marked; }

    // The file name up to its first "."; a name without one gives "" and logs an error.
    std::string UniqueId() const;

    // Reads the whole file, under a shared lock, into the content. On failure the cause
    // is logged and the content keeps what it held.
    bool LoadContent();
    const std::string& Content() const { return content_; }
    // Frees the content, so that a session never keeps more than the message it serves.
    void ReleaseContent() { std::string().swap(content_); }

    // Deletes the file under its exclusive lock and forgets its name. A file that is gone or
    // in use stays as it is. False when it was not deleted.
    bool DeleteFile();

  private:
    std::shared_ptr<const std::string> directory_;
    std::string fileName_;  // empty once the file has been deleted
    long long size_;
    bool marked_ = false;
    std::string content_;
};

// True when the directory exists and can be entered; otherwise logs "Couldn't change the
// working drive and directory: %s!" with it.
bool EnterableDirectory(const std::string& directory);

}  // namespace qv::pellar
