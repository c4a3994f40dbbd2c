// The message model's root: shared queries and the quoted-printable conversion.
#include "store/Message.h"

#include "net/LocalHostName.h"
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

}  // namespace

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
