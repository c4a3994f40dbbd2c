// CPidFile: "<service>.pid" in the configuration directory, holding the process id while the
// service runs.
#pragma once

#include <string>

#include "config/ConfigFile.h"

namespace qv {

class CPidFile {
  public:
    // Creates <MAILCONFIGDIR>/<serviceName>.pid with the process id ("%d", no line end) and
    // keeps it open and locked against other writers. Without the directory, or when another
    // process holds the file, no PID file is made and nothing is reported.
    explicit CPidFile(const std::string& serviceName);
    CPidFile(const std::string& serviceName, const std::string& directory);
    // Closes and deletes the file (only one this object created).
    ~CPidFile();
    CPidFile(const CPidFile&) = delete;
    CPidFile& operator=(const CPidFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace qv
