// The message model's root: shared queries and the quoted-printable conversion.
#include "store/Message.h"

#include "net/LocalHostName.h"
#include "text/QuotedPrintable.h"
#include "text/TextCase.h"

namespace qv {

void CMessage::ConvertFromQuotedPrintable() {
    // The body is decoded in place, so no second copy of it is held during the conversion.
    QuotedPrintableDecodeInPlace(body_);
    MarkConvertedFromQuotedPrintable();
}

void CMessage::MarkConvertedFromQuotedPrintable() {
    // Each call appends another X-MIME-Autoconverted line, so converting twice leaves two.
    SetContentTransferEncoding("8bit");
    AddHeaderLine("X-MIME-Autoconverted: from quoted-printable to 8bit by " +
                  LocalCanonicalHostName());
}

bool CMessage::IsContentType(std::string_view text) const {
    // The comparison covers the whole field, so "text/plain; charset=x" does not equal
    // "text/plain".
    return EqualsNoCase(contentType_, text);
}

bool CMessage::IsTransferEncoding(std::string_view text) const {
    return EqualsNoCase(contentTransferEncoding_, text);
}

}  // namespace qv
