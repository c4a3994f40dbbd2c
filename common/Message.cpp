// The message model's root: loading and saving message files, shared queries.
#include "Message.h"

namespace qv {

bool CMessage::Load(const std::string& path, CFileError* error) {
    (void)path, (void)error;
    return false;
}

bool CMessage::Save(const std::string& path, RenderMode mode, CFileError* error) const {
    (void)path, (void)mode, (void)error;
    return false;
}

void CMessage::ConvertFromQuotedPrintable() {}

bool CMessage::IsContentType(std::string_view text) const {
    return text.empty();
}
bool CMessage::IsTransferEncoding(std::string_view text) const {
    return text.empty();
}

}  // namespace qv
