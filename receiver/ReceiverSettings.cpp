// Reading the receiver's keys from "hollin.cfg".
#include "ReceiverSettings.h"

namespace qv::hollin {

namespace {

constexpr long long kBytesPerKb = 1024;

}  // namespace

ReceiverSettings ReceiverSettings::From(const CConfigFile& config) {
    ReceiverSettings s;
    s.backlog = config.GetInt("Backlog", s.backlog);
    s.maxThreads = config.GetInt("MaxThreads", s.maxThreads);
    config.GetList("AllowAccess", s.allowAccess, "0.0.0.0/0.0.0.0");
    config.GetList("AllowRelay", s.allowRelay, "127.0.0.1/255.255.255.255");
    s.alt251Reply = config.GetString("Alt251Reply");
    s.maxRecipients = config.GetInt("MaxRecipients", s.maxRecipients);
    s.checkSender = config.GetInt("CheckSender", s.checkSender);
    s.maxSizeKb = config.GetInt("MaxSize", s.maxSizeKb);
    s.queueDir = config.GetString("QueueDir", "/var/spool/quorvane/queue");
    s.maskDomain = config.GetString("MaskDomain");
    s.convertFromQp = config.GetInt("ConvertFromQP", s.convertFromQp);
    s.spoolDir = config.GetString("SpoolDir", "/var/spool/quorvane/spool");
    return s;
}

bool ReceiverSettings::IsOverSizeLimit(std::size_t size) const {
    if (maxSizeKb == 0) return false;
    if (maxSizeKb < 0) return true;
    return size >= static_cast<std::size_t>(maxSizeKb * kBytesPerKb);
}

std::size_t ReceiverSettings::ReaderSizeCap() const {
    if (maxSizeKb == 0) return 0;
    if (maxSizeKb < 0) return 1;
    return static_cast<std::size_t>(maxSizeKb * kBytesPerKb);
}

}  // namespace qv::hollin
