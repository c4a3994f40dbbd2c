// The message model's root: loading and saving message files, shared queries and the
// quoted-printable conversion.
#include "store/Message.h"

#include <new>

#include "net/LocalHostName.h"
#include "store/LockedFile.h"
#include "store/MessageFile.h"
#include "text/QuotedPrintable.h"

namespace qv {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool CMessage::Load(const std::string& path, CFileError* error) {
    CLockedFile file;
    if (!file.OpenMessageForRead(path, ShareMode::Exclusive, error)) return false;
    // Past the open, failures leave the cause at None: the caller tries again later.
    try {
        std::string data;
        if (!file.ReadAll(data, nullptr)) return false;
        file.Close();
        ParseHeaders(std::move(data));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CMessage::Save(const std::string& path, RenderMode mode, CFileError* error) const {
    // The existing file's lock keeps a reader or writer elsewhere from losing it under them.
    CLockedFile existing;
    CFileError openError;
    if (!existing.OpenMessageForRead(path, ShareMode::Exclusive, &openError) &&
        openError.cause == FileErrorCause::SharingViolation) {
        if (error != nullptr) *error = openError;
        return false;
    }
    CPendingMessageFile file(DirectoryOf(path));
    return file.Write(*this, mode, error) && file.CommitReplacing(path, error);
}

void CMessage::ConvertFromQuotedPrintable() {
    QuotedPrintableDecodeInPlace(body_);
    MarkConvertedFromQuotedPrintable();
}

void CMessage::MarkConvertedFromQuotedPrintable() {
    SetContentTransferEncoding("8bit");
    AddHeaderLine("X-MIME-Autoconverted: from quoted-printable to 8bit by " +
                  LocalCanonicalHostName());
}

bool CMessage::IsContentType(std::string_view text) const {
    return EqualsIgnoringCase(contentType_, text);
}

bool CMessage::IsTransferEncoding(std::string_view text) const {
    return EqualsIgnoringCase(contentTransferEncoding_, text);
}

}  // namespace qv
