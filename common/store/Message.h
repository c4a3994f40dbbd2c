// The message model's root: the header fields every message carries, the other header lines
// and the body, with loading and saving of message files (.eml). The model does not know the
// file writer: Load and Save are defined with it, in MessageFile.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/FileError.h"

namespace qv {

// What Render writes before the Received lines. The values are the file format's.
enum class RenderMode {
    NoEnvelope = 0,        // nothing (Sendle's DATA buffer)
    EnvelopeHeaders = 1,   // X-Envelope-From and X-Envelope-To, always
    ReturnPathHeader = 2,  // Return-Path, when that field is not empty
};

// Abstract: every message of the system is a CMail, which implements the conversions.
class CMessage {
  public:
    CMessage() = default;
    CMessage(const CMessage&) = default;
    CMessage(CMessage&&) = default;
    CMessage& operator=(const CMessage&) = default;
    CMessage& operator=(CMessage&&) = default;
    virtual ~CMessage() = default;

    // Fills the fields from a whole message (header block, empty line, body). Fields are
    // not cleared first. The data is taken by value so that a caller that moves its buffer
    // in (Load does) holds the message only once: the body is cut out of it in place.
    virtual void ParseHeaders(std::string data) = 0;

    // Replaces `out` with the header block in the fixed order, the empty line and the body.
    virtual void Render(std::string& out, RenderMode mode) const = 0;

    // Replaces `out` with the header block including the empty line that ends it, without
    // the body (Save writes the body from the message itself, so it is never copied).
    virtual void RenderHeaderBlock(std::string& out, RenderMode mode) const = 0;

    virtual void SetFrom(const std::string& value) { from_ = value; }

    // Reads the file under an exclusive lock and parses it. On an open failure the record,
    // if given, receives the cause; a read failure, or a file that does not fit in memory,
    // leaves the cause None.
    bool Load(const std::string& path, CFileError* error = nullptr);

    // Renders and writes the message as the whole content of `path`, creating or replacing
    // it. The new content appears atomically (temporary file in the same directory, fsync,
    // rename, fsync of the directory), so true means the file is on disk. A lock that another
    // opener holds on the existing file is a sharing violation and leaves that file as it is.
    // New files of the queue, spool, outgoing and error directories are written with
    // CPendingMessageFile (MessageFile.h) instead, which never replaces a file.
    bool Save(const std::string& path, RenderMode mode, CFileError* error = nullptr) const;

    // Decodes a quoted-printable body to 8 bit, sets the transfer encoding to "8bit" and adds
    // the "X-MIME-Autoconverted: from quoted-printable to 8bit by <host>" line.
    void ConvertFromQuotedPrintable();
    // The header side of that conversion alone, for a body decoded elsewhere: the transfer
    // encoding "8bit" and the X-MIME-Autoconverted line.
    void MarkConvertedFromQuotedPrintable();

    // Whole-value comparisons without regard to letter case (folding counts as characters).
    bool IsContentType(std::string_view text) const;
    bool IsTransferEncoding(std::string_view text) const;

    // Appends a whole header line, without its CR LF, to the other header lines.
    void AddHeaderLine(const std::string& line) { otherHeaders_.push_back(line); }

    void SetMessageId(const std::string& v) { messageId_ = v; }
    void SetSubject(const std::string& v) { subject_ = v; }
    void SetDate(const std::string& v) { date_ = v; }
    void SetOrganization(const std::string& v) { organization_ = v; }
    void SetReferences(const std::string& v) { references_ = v; }
    void SetMimeVersion(const std::string& v) { mimeVersion_ = v; }
    void SetContentType(const std::string& v) { contentType_ = v; }
    void SetContentTransferEncoding(const std::string& v) { contentTransferEncoding_ = v; }
    void SetContentLanguage(const std::string& v) { contentLanguage_ = v; }
    void SetBody(std::string body) { body_ = std::move(body); }

    const std::string& GetFrom() const { return from_; }
    const std::string& GetMessageId() const { return messageId_; }
    const std::string& GetSubject() const { return subject_; }
    const std::string& GetDate() const { return date_; }
    const std::string& GetOrganization() const { return organization_; }
    const std::string& GetReferences() const { return references_; }
    const std::string& GetMimeVersion() const { return mimeVersion_; }
    const std::string& GetContentType() const { return contentType_; }
    const std::string& GetContentTransferEncoding() const { return contentTransferEncoding_; }
    const std::string& GetContentLanguage() const { return contentLanguage_; }
    const std::vector<std::string>& GetOtherHeaders() const { return otherHeaders_; }
    const std::string& GetBody() const { return body_; }

  private:
    std::string from_;
    std::string messageId_;
    std::string subject_;
    std::string date_;
    std::string organization_;
    std::string references_;
    std::string mimeVersion_;
    std::string contentType_;
    std::string contentTransferEncoding_;
    std::string contentLanguage_;
    std::vector<std::string> otherHeaders_;
    std::string body_;
};

}  // namespace qv
