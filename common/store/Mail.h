// CMail: the message as the suite stores it, with envelope, Received lines and the remaining
// header fields; parsing and rendering of message files.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "store/Message.h"

namespace qv {

class CMail : public CMessage {
  public:
    // Stamps Message-ID ("<digits of local time><pid>@<canonical host>") and Date with the
    // current time.
    CMail();
    // The same with a given time (tests).
    explicit CMail(std::time_t now);

    void ParseHeaders(std::string data) override;
    // Fills the header fields from the header block at the start of `data` and returns the
    // offset at which the body begins (data.size() when there is no empty line). The body
    // is left where it is: a writer takes it from `data` (the receiver's copies).
    std::size_t ParseHeaderBlock(std::string_view data);
    void Render(std::string& out, RenderMode mode) const override;
    void RenderHeaderBlock(std::string& out, RenderMode mode) const override;

    // Sets From; fills an empty Return-Path with ExtractAddress(value).
    void SetFrom(const std::string& value) override;
    // Sets To; fills an empty envelope recipient with ExtractAddress(value).
    void SetTo(const std::string& value);
    // Sets the envelope sender; fills an empty Return-Path with it and an empty From with
    // "<address>".
    void SetEnvelopeFrom(const std::string& address);
    // Sets the envelope recipient; fills an empty To with "<address>".
    void SetEnvelopeTo(const std::string& address);
    // Sets Return-Path; fills an empty From with "<address>".
    void SetReturnPath(const std::string& address);

    void SetReplyTo(const std::string& v) { replyTo_ = v; }
    void SetReturnReceiptTo(const std::string& v) { returnReceiptTo_ = v; }
    void SetDispositionNotificationTo(const std::string& v) { dispositionNotificationTo_ = v; }
    void SetInReplyTo(const std::string& v) { inReplyTo_ = v; }
    void SetPrecedence(const std::string& v) { precedence_ = v; }

    // Puts a Received value before all others (the receiver's own line).
    void AddReceivedFirst(const std::string& value);

    const std::vector<std::string>& GetReceived() const { return received_; }
    const std::string& GetEnvelopeFrom() const { return envelopeFrom_; }
    const std::string& GetEnvelopeTo() const { return envelopeTo_; }
    const std::string& GetTo() const { return to_; }
    const std::string& GetReturnPath() const { return returnPath_; }
    const std::string& GetReplyTo() const { return replyTo_; }
    const std::string& GetReturnReceiptTo() const { return returnReceiptTo_; }
    const std::string& GetDispositionNotificationTo() const { return dispositionNotificationTo_; }
    const std::string& GetInReplyTo() const { return inReplyTo_; }
    const std::string& GetPrecedence() const { return precedence_; }

  private:
    void ApplyHeaderLine(std::string_view line);

    std::vector<std::string> received_;
    std::string envelopeFrom_;
    std::string envelopeTo_;
    std::string to_;
    std::string returnPath_;
    std::string replyTo_;
    std::string returnReceiptTo_;
    std::string dispositionNotificationTo_;
    std::string inReplyTo_;
    std::string precedence_;
};

}  // namespace qv
