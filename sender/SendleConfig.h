// The optional "sendle.cfg" of the configuration directory: fallback over every exchanger,
// giving up on old or refused messages with a bounce, and DKIM signing. Without the file
// every setting is off and Sendle sends as it always has.
#pragma once

#include <string>

namespace qv::sendle {

inline constexpr const char* kSendleConfigFile = "sendle.cfg";

inline constexpr const char* kKeyTryAllExchangers = "TryAllExchangers";
inline constexpr const char* kKeyBounceAfterHours = "BounceAfterHours";
inline constexpr const char* kKeyDkimDomain = "DkimDomain";
inline constexpr const char* kKeyDkimSelector = "DkimSelector";
inline constexpr const char* kKeyDkimKey = "DkimKey";

struct CSendleConfig {
    // On a connection failure or a 4xx (or unreadable) reply, the next exchanger is tried.
    bool tryAllExchangers = false;
    // A message refused with 5xx, or still not sent this many hours after its file time, is
    // given up: a bounce to its sender, the file to the error directory. 0: never by age.
    int bounceAfterHours = 0;
    // BounceAfterHours is present: messages are given up at all (a 5xx refusal at once,
    // even when the age limit is 0).
    bool bounces = false;
    // Bounces go where the delivery agent looks: the queue and error directories of
    // "sortwell.cfg" (read only when messages are given up at all).
    std::string queueDir;
    std::string errorDir;
    std::string bounceDomain;  // the first local domain, else the host's name

    std::string dkimDomain;  // signing is on when domain, selector and key are all set
    std::string dkimSelector;
    std::string dkimKey;  // path of the PEM private key

    bool Signs() const { return !dkimDomain.empty() && !dkimSelector.empty() && !dkimKey.empty(); }
};

// Reads "sendle.cfg" from the configuration directory; an absent file gives the defaults.
CSendleConfig LoadSendleConfig();

}  // namespace qv::sendle
