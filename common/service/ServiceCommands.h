// The service command line's console actions: usage text, -install and -uninstall.
#pragma once

#include <chrono>
#include <cstdio>

#include "service/ServiceFrame.h"
#include "service/ServiceManager.h"

namespace qv {

// Banner and usage lines with the program file name.
void PrintUsage(const ServiceIdentity& identity, std::FILE* out);

// Registers the running program (its full path, MAILCONFIGDIR of this environment) as a
// service started on demand and prints the outcome; true when installed.
bool InstallService(const ServiceIdentity& identity, ISystemManager& manager, std::FILE* out);

// Stops the service if it runs (a "." per poll while it is stopping), removes it and prints
// the outcome; true when removed.
bool UninstallService(const ServiceIdentity& identity, ISystemManager& manager, std::FILE* out,
                      std::chrono::milliseconds pollInterval = std::chrono::seconds(1));

}  // namespace qv
