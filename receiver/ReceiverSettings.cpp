// Reading the receiver's keys from "hollin.cfg".
#include "ReceiverSettings.h"

#include "tls/ServerSettings.h"

namespace qv::hollin {

namespace {

constexpr long long kBytesPerKb = 1024;

// From and Keys both go through this one table, so a key added here is read and listed alike.
constexpr SettingKey<ReceiverSettings> kReceiverKeys[] = {
    {"AllowAccess", &ReceiverSettings::allowAccess},
    {"AllowRelay", &ReceiverSettings::allowRelay},
    {"Alt251Reply", &ReceiverSettings::alt251Reply},
    {"MaxRecipients", &ReceiverSettings::maxRecipients},
    {"CheckSender", &ReceiverSettings::checkSender},
    {"MaxSize", &ReceiverSettings::maxSizeKb},
    {"QueueDir", &ReceiverSettings::queueDir},
    {"MaskDomain", &ReceiverSettings::maskDomain},
    {"ConvertFromQP", &ReceiverSettings::convertFromQp},
    {"SpoolDir", &ReceiverSettings::spoolDir},
};

}  // namespace

ReceiverSettings ReceiverSettings::From(const CConfigFile& config) {
    return ReadServerSettings(config, kReceiverKeys);
}

std::vector<std::string_view> ReceiverSettings::Keys() {
    return ServerKeyNames(kReceiverKeys);
}

bool ReceiverSettings::IsOverSizeLimit(std::size_t size) const {
    if (maxSizeKb == 0) return false;
    if (maxSizeKb < 0) return true;
    // The product is taken in long long before the cast; MaxSize 1024 gives 1048576 bytes, and a
    // message of exactly that size is already refused because the test is >=.
    return size >= static_cast<std::size_t>(maxSizeKb * kBytesPerKb);
}

std::size_t ReceiverSettings::ReaderSizeCap() const {
    if (maxSizeKb == 0) return 0;
    // A negative MaxSize caps the readers at one byte, so almost nothing of a message that
    // IsOverSizeLimit will refuse anyway is held.
    if (maxSizeKb < 0) return 1;
    return static_cast<std::size_t>(maxSizeKb * kBytesPerKb);
}

}  // namespace qv::hollin
