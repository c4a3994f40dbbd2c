// The one interface through which the suite changes the machine (service manager now; cron,
// environment file and reboot join it later), with a systemd implementation and a recording
// fake for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv {

// Environment overrides so that tests never touch the machine.
inline constexpr const char* kUnitDirVariable = "QV_UNIT_DIR";     // default /etc/systemd/system
inline constexpr const char* kSystemctlVariable = "QV_SYSTEMCTL";  // default "systemctl" on PATH

// State of an installed service as the service manager reports it.
enum class UnitState { Stopped, StartPending, Running, StopPending };

// A failure of a system step: code and text, shown to users as "%s (0x%x)".
struct SystemError {
    int code = 0;
    std::string text;
    std::string Format() const;  // "No such file or directory (0x2)"; empty when no text
};

// The error of the calling thread's last failed system call (errno).
SystemError LastSystemError();

// What -install (and the setup) register.
struct UnitSpec {
    std::string name;             // "Hollin" -> unit "Hollin.service"
    std::string displayName;      // Description=
    std::string programPath;      // absolute path of the executable, ExecStart=
    std::string configDir;        // Environment=MAILCONFIGDIR=... (omitted when empty)
    bool automaticStart = false;  // enable the unit (started at boot)
};

// The text of the unit file of a service: started on demand, restarted after a failure, and
// confined to what the service needs (Hollin, Sortwell, Pellar and Logmere each have their
// capabilities and directories; any other name gets none of either).
std::string UnitFileText(const UnitSpec& spec);

class ISystemManager {
  public:
    virtual ~ISystemManager() = default;

    // The service manager can be reached ("open the service control manager").
    virtual bool Open(SystemError& error) = 0;
    // Whether a unit of that name is installed ("open the service").
    virtual bool Exists(const std::string& name, SystemError& error) = 0;
    // Writes the unit file (fails if one exists) and reloads the manager.
    virtual bool Install(const UnitSpec& spec, SystemError& error) = 0;
    // Disables and deletes the unit file and reloads the manager; a missing unit fails.
    virtual bool Remove(const std::string& name, SystemError& error) = 0;
    // Asks the unit to start or stop without waiting for it.
    virtual bool Start(const std::string& name, SystemError& error) = 0;
    virtual bool Stop(const std::string& name, SystemError& error) = 0;
    // Current state; Stopped when the unit is unknown or the query fails.
    virtual UnitState Query(const std::string& name) = 0;
};

// systemd: unit files in $QV_UNIT_DIR (default /etc/systemd/system), commands run through
// $QV_SYSTEMCTL (default systemctl).
std::unique_ptr<ISystemManager> MakeSystemdManager();

// Records every call and answers from a table of installed units; changes nothing.
class CRecordingSystemManager : public ISystemManager {
  public:
    struct Unit {
        UnitSpec spec;
        UnitState state = UnitState::Stopped;
    };

    bool Open(SystemError& error) override;
    bool Exists(const std::string& name, SystemError& error) override;
    bool Install(const UnitSpec& spec, SystemError& error) override;
    bool Remove(const std::string& name, SystemError& error) override;
    bool Start(const std::string& name, SystemError& error) override;
    bool Stop(const std::string& name, SystemError& error) override;
    UnitState Query(const std::string& name) override;

    // Calls in order, e.g. "install Hollin", "stop Hollin", "query Hollin".
    std::vector<std::string> calls;
    std::vector<Unit> units;
    bool available = true;  // Open fails when false
    // A stopped unit answers StopPending to this many queries, then reaches stopOutcome.
    int stopPendingQueries = 0;
    UnitState stopOutcome = UnitState::Stopped;

  private:
    Unit* Find(const std::string& name);
};

}  // namespace qv
