// An outgoing message file: locked read, envelope from overrides or the file, DATA bytes, and
// its removal once sent or given up.
#include "MailFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "Output.h"
#include "SendleTexts.h"
#include "accounts/AddressText.h"
#include "config/ConfigFile.h"
#include "store/Directory.h"
#include "store/Mail.h"
#include "text/PathText.h"

namespace qv::sendle {

namespace {

constexpr std::size_t kStdinBlock = 256;
constexpr const char* kEndOfData = "\r\n.\r\n";

std::string ReadStandardInput() {
    std::string data;
    char block[kStdinBlock];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, block, sizeof block)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data.append(block, static_cast<std::size_t>(got));
    }
    return data;
}

// A file that is gone, or was unlinked by the run that held it while we waited for its
// lock, has been sent by that run.
bool IsGoneOrBusy(const CFileError& error) {
    return error.cause == FileErrorCause::SharingViolation ||
           error.cause == FileErrorCause::LockViolation ||
           error.cause == FileErrorCause::FileNotFound;
}

bool IsUnlinked(const CLockedFile& lock) {
    struct stat st {};
    return fstat(lock.Fd(), &st) == 0 && st.st_nlink == 0;
}

LoadResult ReadLockedMessage(const std::string& path, std::string& bytes, CLockedFile& lock) {
    CFileError error;
    if (!lock.OpenMessageForRead(path, ShareMode::Exclusive, &error)) {
        if (IsGoneOrBusy(error)) return LoadResult::InUse;
        PrintF(kTextCouldNotOpen, path);
        return LoadResult::Failed;
    }
    if (IsUnlinked(lock)) return LoadResult::InUse;
    if (!lock.ReadAll(bytes, &error)) {
        PrintF(kTextCouldNotOpen, path);
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

// A header value as one line: each CR LF that folds it (before a blank or tab) becomes one
// space, and blanks at both ends go.
std::string UnfoldHeaderValue(std::string_view value) {
    std::string line;
    line.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        const bool folds = value.substr(at).starts_with("\r\n") && at + 2 < value.size() &&
                           (value[at + 2] == ' ' || value[at + 2] == '\t');
        if (folds) {
            line += ' ';
            at += 2;
            continue;
        }
        line += value[at];
    }
    return std::string(TrimWhite(line));
}

// An address goes between the brackets of MAIL or RCPT as it stands, so a CR, LF or any other
// control character in it would end the command early or smuggle one in.
bool IsSendableEnvelope(const std::string& sender, const std::string& recipient) {
    if (HasControlCharacter(sender)) {
        PrintF(kTextControlInAddress, kTextSenderWord);
        return false;
    }
    if (HasControlCharacter(recipient)) {
        PrintF(kTextControlInAddress, kTextReceiverWord);
        return false;
    }
    return true;
}

void ApplyEnvelope(CMail& mail, std::string& sender, std::string& recipient) {
    if (!sender.empty()) {
        mail.SetEnvelopeFrom(sender);
        mail.SetFrom(sender);
    } else {
        sender = mail.GetEnvelopeFrom();
        if (sender.empty()) sender = UnfoldHeaderValue(mail.GetFrom());
    }
    if (!recipient.empty()) {
        mail.SetEnvelopeTo(recipient);
        mail.SetTo(recipient);
    } else {
        recipient = mail.GetEnvelopeTo();
    }
}

}  // namespace

LoadResult COutgoingMail::Load(const std::string& path, std::string sender, std::string recipient,
                               bool console) {
    path_ = path;
    try {
        std::string bytes;
        if (console) {
            bytes = ReadStandardInput();
        } else if (const LoadResult read = ReadLockedMessage(path, bytes, lock_);
                   read != LoadResult::Loaded) {
            return read;
        }
        CMail mail;
        mail.ParseHeaders(std::move(bytes));
        ApplyEnvelope(mail, sender, recipient);
        if (recipient.empty()) {
            Print(kTextNoReceiver);
            return LoadResult::Failed;
        }
        if (!IsSendableEnvelope(sender, recipient)) return LoadResult::Failed;
        mail.Render(data_, RenderMode::NoEnvelope);
        data_ += kEndOfData;
        sender_ = std::move(sender);
        recipient_ = std::move(recipient);
        return LoadResult::Loaded;
    } catch (const std::bad_alloc&) {
        return LoadResult::Failed;
    }
}

LoadResult COutgoingMail::LoadAndReport(const std::string& path, std::string sender,
                                        std::string recipient, bool console) {
    const LoadResult result = Load(path, std::move(sender), std::move(recipient), console);
    if (result == LoadResult::Failed) PrintF(kTextFatalLoad, path.c_str());
    if (result == LoadResult::InUse) PrintF(kTextSkipLocked, path.c_str());
    return result;
}

std::time_t COutgoingMail::FileTime() const {
    struct stat st {};
    if (fstat(lock_.Fd(), &st) != 0) return std::time(nullptr);
    return st.st_mtime;
}

void COutgoingMail::DeleteSent() {
    unlink(path_.c_str());
    lock_.Close();
}

bool COutgoingMail::MoveTo(const std::string& directory) {
    if (!RenameNoReplace(path_, JoinPath(directory, FileNameOf(path_)))) return false;
    SyncDirectory(directory);
    SyncDirectory(DirectoryOf(path_));
    lock_.Close();
    return true;
}

}  // namespace qv::sendle
