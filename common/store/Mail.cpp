// CMail: parsing the header block of a message file into the model and rendering it back
// in the fixed order.
#include "store/Mail.h"

#include <unistd.h>

#include <array>

#include "accounts/AddressText.h"
#include "net/LocalHostName.h"
#include "text/Format.h"
#include "text/MailDate.h"

namespace qv {
namespace {

// Only CR LF ends a line in parsing. A bare LF stays inside the header line it occurs in.
constexpr std::string_view kCrLf = "\r\n";

// The value of a header line: the text after its first ":", trimmed; empty without ":".
std::string HeaderValue(std::string_view line) {
    // The first colon splits the line, so "Subject: Re: hi" gives "Re: hi".
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    return std::string(TrimWhite(line.substr(colon + 1)));
}

bool IsFoldingBlank(char c) {
    return c == ' ' || c == '\t';
}

// Appends "<name><value><suffix>\r\n" if the value is not empty.
void AppendField(std::string& out, std::string_view name, const std::string& value,
                 bool inBrackets = false) {
    // An empty field writes nothing, so a message without that field renders without the header.
    if (value.empty()) return;
    out += name;
    if (inBrackets) out += '<';
    out += value;
    if (inBrackets) out += '>';
    out += kCrLf;
}

// Unlike AppendField, this writes even an empty value, giving "X-Envelope-From: <>".
void AppendBracketLine(std::string& out, std::string_view name, const std::string& value) {
    out += name;
    out += '<';
    out += value;
    out += '>';
    out += kCrLf;
}

std::string NewMessageId(const std::tm& local) {
    // The pid takes at least four digits, so pid 42 becomes "0042". The id is stored without
    // brackets, and RenderHeaderBlock adds them.
    return FormatTimeDigits(local) + Format("%04ld", static_cast<long>(::getpid())) + "@" +
           LocalCanonicalHostName();
}

}  // namespace

CMail::CMail() : CMail(std::time(nullptr)) {}

// A later ParseHeaders overwrites these stamps only if the file has its own Message-ID or Date
// line, because fields are not cleared.
CMail::CMail(std::time_t now) {
    const std::tm local = LocalTime(now);
    SetMessageId(NewMessageId(local));
    SetDate(FormatDateField(local));
}

void CMail::ParseHeaders(std::string data) {
    const std::size_t bodyStart = ParseHeaderBlock(data);
    // The body is cut out of the buffer in place, so the message is held only once.
    data.erase(0, bodyStart);
    SetBody(std::move(data));
}

std::size_t CMail::ParseHeaderBlock(std::string_view data) {
    // A message that starts with CR LF has an empty header block, and its body starts at offset 2.
    if (data.starts_with(kCrLf)) return kCrLf.size();
    std::size_t lineStart = 0;
    std::size_t search = 0;
    for (;;) {
        // `search` moves past folds while `lineStart` stays, so a folded field is applied as one
        // line with its inner CR LF. For "Subject: a\r\n b\r\n\r\nbody", the fold at 12 is
        // skipped, "Subject: a\r\n b" is applied, and the result is 18.
        const auto end = data.find(kCrLf, search);
        if (end == std::string_view::npos) {
            // Text after the last CR LF is taken as a final header line, and there is no body.
            ApplyHeaderLine(data.substr(lineStart));
            return data.size();
        }
        const std::size_t next = end + kCrLf.size();
        // CR LF before a blank or tab folds: the next physical line continues this one.
        if (next < data.size() && IsFoldingBlank(data[next])) {
            search = next;
            continue;
        }
        ApplyHeaderLine(data.substr(lineStart, end - lineStart));
        if (data.substr(next).starts_with(kCrLf)) return next + kCrLf.size();
        // Data ending right after a header's CR LF has no empty line and an empty body.
        if (next == data.size()) return next;
        lineStart = search = next;
    }
}

// Matching is case-sensitive, so "message-id:" or "SUBJECT:" matches no rule and is kept as
// another header line. Repeated fields overwrite earlier values, except Received lines, which are
// appended in file order.
void CMail::ApplyHeaderLine(std::string_view line) {
    using Apply = void (*)(CMail&, std::string &&);
    struct Rule {
        std::string_view prefix;
        Apply apply;
    };
    // Matched case-sensitively by line start, first match wins; the order matters.
    static const std::array<Rule, 23> kRules = {{
        {"x-sender:", [](CMail& m, std::string&& v) { m.SetEnvelopeFrom(ExtractAddress(v)); }},
        {"X-Envelope-From:",
         [](CMail& m, std::string&& v) { m.SetEnvelopeFrom(ExtractAddress(v)); }},
        {"x-receiver:", [](CMail& m, std::string&& v) { m.SetEnvelopeTo(ExtractAddress(v)); }},
        {"X-Envelope-To:", [](CMail& m, std::string&& v) { m.SetEnvelopeTo(ExtractAddress(v)); }},
        {"Return-Path:", [](CMail& m, std::string&& v) { m.SetReturnPath(ExtractAddress(v)); }},
        {"Received:", [](CMail& m, std::string&& v) { m.received_.push_back(std::move(v)); }},
        {"Message-ID:", [](CMail& m, std::string&& v) { m.SetMessageId(ExtractAddress(v)); }},
        {"Message-Id:", [](CMail& m, std::string&& v) { m.SetMessageId(ExtractAddress(v)); }},
        {"From:", [](CMail& m, std::string&& v) { m.SetFrom(v); }},
        {"To:", [](CMail& m, std::string&& v) { m.SetTo(v); }},
        {"Organization:", [](CMail& m, std::string&& v) { m.SetOrganization(v); }},
        {"Subject:", [](CMail& m, std::string&& v) { m.SetSubject(v); }},
        {"Date:", [](CMail& m, std::string&& v) { m.SetDate(v); }},
        {"Return-Receipt-To:",
         [](CMail& m, std::string&& v) { m.returnReceiptTo_ = ExtractAddress(v); }},
        // This one is matched without its colon, so any header that begins so counts.
        {"Disposition-Notification-To",
         [](CMail& m, std::string&& v) { m.dispositionNotificationTo_ = ExtractAddress(v); }},
        {"MIME-Version:", [](CMail& m, std::string&& v) { m.SetMimeVersion(v); }},
        {"Content-Type:", [](CMail& m, std::string&& v) { m.SetContentType(v); }},
        {"Content-Transfer-Encoding:",
         [](CMail& m, std::string&& v) { m.SetContentTransferEncoding(v); }},
        {"Content-Language:", [](CMail& m, std::string&& v) { m.SetContentLanguage(v); }},
        {"References:", [](CMail& m, std::string&& v) { m.SetReferences(ExtractAddress(v)); }},
        {"In-Reply-To:", [](CMail& m, std::string&& v) { m.inReplyTo_ = ExtractAddress(v); }},
        {"Reply-To:", [](CMail& m, std::string&& v) { m.replyTo_ = ExtractAddress(v); }},
        {"Precedence:", [](CMail& m, std::string&& v) { m.precedence_ = std::move(v); }},
    }};
    for (const Rule& rule : kRules) {
        if (line.starts_with(rule.prefix)) {
            // Only the value after the first colon is passed on, and the header name is dropped.
            rule.apply(*this, HeaderValue(line));
            return;
        }
    }
    // Unmatched lines are stored whole, with their name and any folded CR LF, and rendered back
    // unchanged.
    AddHeaderLine(std::string(line));
}

// The output order is fixed whatever the order in the file. The other header lines go between
// Content-Language and References. The envelope lines appear in EnvelopeHeaders mode even when
// empty.
void CMail::RenderHeaderBlock(std::string& out, RenderMode mode) const {
    out.clear();
    if (mode == RenderMode::EnvelopeHeaders) {
        AppendBracketLine(out, "X-Envelope-From: ", envelopeFrom_);
        AppendBracketLine(out, "X-Envelope-To: ", envelopeTo_);
    } else if (mode == RenderMode::ReturnPathHeader) {
        AppendField(out, "Return-Path: ", returnPath_, true);
    }
    for (const std::string& value : received_) AppendField(out, "Received: ", value);
    // A stored id "x@h" is written as "Message-ID: <x@h>".
    AppendField(out, "Message-ID: ", GetMessageId(), true);
    AppendField(out, "From: ", GetFrom());
    AppendField(out, "Organization: ", GetOrganization());
    AppendField(out, "To: ", to_);
    AppendField(out, "Subject: ", GetSubject());
    AppendField(out, "Date: ", GetDate());
    AppendField(out, "Return-Receipt-To: ", returnReceiptTo_, true);
    AppendField(out, "Disposition-Notification-To: ", dispositionNotificationTo_, true);
    AppendField(out, "MIME-Version: ", GetMimeVersion());
    AppendField(out, "Content-Type: ", GetContentType());
    AppendField(out, "Content-Transfer-Encoding: ", GetContentTransferEncoding());
    AppendField(out, "Content-Language: ", GetContentLanguage());
    // The empty name writes each other header line exactly as stored.
    for (const std::string& line : GetOtherHeaders()) AppendField(out, "", line);
    AppendField(out, "References: ", GetReferences(), true);
    AppendField(out, "In-Reply-To: ", inReplyTo_, true);
    AppendField(out, "Reply-To: ", replyTo_, true);
    // Precedence is kept in the model but never written.
    out += kCrLf;
}

void CMail::Render(std::string& out, RenderMode mode) const {
    RenderHeaderBlock(out, mode);
    // One reserve before appending the body avoids repeated growth of `out` for a large body.
    out.reserve(out.size() + GetBody().size());
    out += GetBody();
}

void CMail::SetFrom(const std::string& value) {
    // Return-Path is taken from From only while empty. An earlier Return-Path line or envelope
    // sender keeps its value.
    CMessage::SetFrom(value);
    if (returnPath_.empty()) returnPath_ = ExtractAddress(value);
}

void CMail::SetTo(const std::string& value) {
    to_ = value;
    if (envelopeTo_.empty()) envelopeTo_ = ExtractAddress(value);
}

// The base SetFrom is used so that the derived override does not run its Return-Path filling
// again. An address "a@b" with no From yields From "<a@b>".
void CMail::SetEnvelopeFrom(const std::string& address) {
    envelopeFrom_ = address;
    if (returnPath_.empty()) returnPath_ = address;
    if (GetFrom().empty()) CMessage::SetFrom("<" + address + ">");
}

void CMail::SetEnvelopeTo(const std::string& address) {
    envelopeTo_ = address;
    // to_ is assigned directly, not through SetTo, so the envelope recipient just set is not
    // derived again from it.
    if (to_.empty()) to_ = "<" + address + ">";
}

void CMail::SetReturnPath(const std::string& address) {
    returnPath_ = address;
    if (GetFrom().empty()) CMessage::SetFrom("<" + address + ">");
}

void CMail::AddReceivedFirst(const std::string& value) {
    // Inserting at the front shifts the existing lines, so this line renders first among the
    // Received headers.
    received_.insert(received_.begin(), value);
}

}  // namespace qv
