// The message model's root: loading and saving message files, shared queries and the
// quoted-printable conversion.
#include "store/Message.h"

#include <new>

#include "net/LocalHostName.h"
#include "store/LockedFile.h"
#include "store/MessageFile.h"
#include "text/PathText.h"
#include "text/QuotedPrintable.h"
#include "text/TextCase.h"

namespace qv {
namespace {}  // namespace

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
    return EqualsNoCase(contentType_, text);
}

bool CMessage::IsTransferEncoding(std::string_view text) const {
    return EqualsNoCase(contentTransferEncoding_, text);
}

}  // namespace qv
