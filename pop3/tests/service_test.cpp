// Pellar's reading of its configuration: where the account directories are looked for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PellarSettings.h"

namespace qv::pellar {
namespace {

// MAILCONFIGDIR is set so that relative SpoolDir values resolve beneath it. An empty configuration
// gives the default, and "../spool" is joined without being normalised. The variable is unset
// afterwards.
TEST(PellarSpoolDirectory, RelativeValuesAreTakenBelowTheConfigurationDirectory) {
    ::setenv("MAILCONFIGDIR", "/etc/quorvane", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"", "/var/spool/quorvane/spool"},
        {"SpoolDir: /srv/mail/spool", "/srv/mail/spool"},
        {"SpoolDir: spool", "/etc/quorvane/spool"},
        {"SpoolDir: ../spool", "/etc/quorvane/../spool"},
    };
    for (const auto& [text, expected] : cases) {
        CConfigFile config;
        config.LoadFromText(text);
        EXPECT_EQ(expected, PellarSettings::From(config).SpoolDirectory()) << text;
    }
    ::unsetenv("MAILCONFIGDIR");
}

}  // namespace
}  // namespace qv::pellar
