// The service waits and the unit installation against the recording fake's virtual clock.
#include <gtest/gtest.h>

#include "RecordingSetupSystem.h"
#include "ServiceControl.h"

namespace qv::setup {
namespace {

TEST(ServiceControl, StopWaitsThroughStopPendingUntilStopped) {
    CRecordingSetupSystem system;
    system.services.AddUnit("Hollin", UnitState::Running);
    system.services.stopPendingQueries = 5;
    EXPECT_TRUE(StopServiceAndWait(system, "Hollin"));
    EXPECT_EQ(QueryServiceState(system, "Hollin"), UnitState::Stopped);
    EXPECT_GE(system.slept, kFirstWait);
    EXPECT_LT(system.slept, kLongestWait);
}

TEST(ServiceControl, WaitsEndAfterTheLongestWaitOrAFailedRequest) {
    CRecordingSetupSystem system;
    system.services.AddUnit("Hollin", UnitState::Running);
    system.services.stopOutcome = UnitState::Running;  // the unit refuses to stop
    EXPECT_FALSE(StopServiceAndWait(system, "Hollin"));
    EXPECT_GE(system.slept, kLongestWait);
    EXPECT_LT(system.slept, kLongestWait + kFirstWait);

    EXPECT_FALSE(StartServiceAndWait(system, "Missing"));  // not installed: start fails at once
    system.services.available = false;
    EXPECT_EQ(QueryServiceState(system, "Hollin"), UnitState::Stopped);
}

TEST(ServiceControl, RemoveOfAMissingUnitSucceedsAndInstallRetriesWhileTheNameIsTaken) {
    CRecordingSetupSystem system;
    SystemError error;
    EXPECT_TRUE(RemoveService(system, "Hollin", error));
    EXPECT_TRUE(system.events.empty());

    EXPECT_TRUE(InstallService(system, "Hollin", "/opt/qv/hollin", "Quorvane SMTP Server",
                               "/opt/qv/", error));
    const auto slept = system.slept;
    // A unit of that name that does not go away: retried until the longest wait is over.
    EXPECT_FALSE(InstallService(system, "Hollin", "/opt/qv/hollin", "Quorvane SMTP Server",
                                "/opt/qv/", error));
    EXPECT_GE(system.slept - slept, kLongestWait);
    EXPECT_FALSE(error.text.empty());
}

}  // namespace
}  // namespace qv::setup
