// The parts of a TOP answer cut out of a message's bytes: the header part and the first lines
// of the body, as views into the content (a large message is never copied for it).
#pragma once

#include <string_view>

namespace qv::pellar {

struct TopSlices {
    std::string_view header;  // everything before the first CR LF CR LF (all, if there is none)
    std::string_view body;    // the first lines of the body, the last without its line end
};

// Lines end with CR LF. A body of fewer than `lines` lines is taken whole, its last line end
// included. The answer is "+OK\r\n", header, CR LF CR LF, body, CR LF "." CR LF.
TopSlices SliceForTop(std::string_view content, int lines);

}  // namespace qv::pellar
