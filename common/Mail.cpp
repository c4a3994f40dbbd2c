// CMail: parsing and rendering of message files.
#include "Mail.h"

namespace qv {

// The default constructor delegates with the current wall-clock time, so both constructors share
// one initialisation path. The second form lets a caller fix the time.
CMail::CMail() : CMail(std::time(nullptr)) {}
CMail::CMail(std::time_t now) {
    (void)now;
}
void CMail::ParseHeaders(std::string data) {
    (void)data;
}
void CMail::Render(std::string& out, RenderMode mode) const {
    (void)out, (void)mode;
}
void CMail::RenderHeaderBlock(std::string& out, RenderMode mode) const {
    (void)out, (void)mode;
}
// The qualified call runs the CMessage version directly, even if SetFrom is virtual, so it cannot
// dispatch back into this override.
void CMail::SetFrom(const std::string& value) {
    CMessage::SetFrom(value);
}
void CMail::SetTo(const std::string& value) {
    to_ = value;
}
void CMail::SetEnvelopeFrom(const std::string& address) {
    envelopeFrom_ = address;
}
void CMail::SetEnvelopeTo(const std::string& address) {
    envelopeTo_ = address;
}
void CMail::SetReturnPath(const std::string& address) {
    returnPath_ = address;
}
// Inserting at the front puts the most recently added Received value first in received_, shifting
// the existing entries back.
void CMail::AddReceivedFirst(const std::string& value) {
    received_.insert(received_.begin(), value);
}
void CMail::ApplyHeaderLine(const std::string& line) {
    (void)line;
}

}  // namespace qv
