// CWireText: stored message bytes as they go on the wire after a "+OK" or a DATA. A stored LF
// without a CR before it and with a "." after it would end the message early for a peer that
// takes a bare LF as a line end, and the bytes after it would pass as replies or commands.
// Such places go out as CR LF with the dot doubled; all other bytes go out as stored, and a
// message without such a place is not copied.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class CWireText {
  public:
    explicit CWireText(std::string_view stored);
    // The view may point into the object itself: it is neither copied nor moved.
    CWireText(const CWireText&) = delete;
    CWireText& operator=(const CWireText&) = delete;

    std::string_view View() const { return view_; }

  private:
    std::string guarded_;
    std::string_view view_;
};

}  // namespace qv
