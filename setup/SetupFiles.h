// File operations of the installation: whole-file writes that never leave a half-written
// file, DeleteTree and CopyToDirectory, and small readers.
#pragma once

#include <sys/types.h>

#include <string>

#include "service/ServiceManager.h"

namespace qv::setup {

class ISetupSystem;

// Writes the text to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a reader sees the old file or the new one, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode,
                         SystemError& error);

// Removes the directory with everything below it (symbolic links are removed, not followed).
// A missing directory is success. Leaves the directory first when it is the current one.
bool DeleteTree(const std::string& directory);

// Copies the file into the directory under its own name, replacing a file there (also a
// running program) and keeping the permission bits. Shows "Copy ..." in the status window.
// Copying a file onto itself copies nothing and succeeds.
bool CopyToDirectory(ISetupSystem& system, const std::string& source,
                     const std::string& targetDirectory);

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// The first line of a file without its line end ("" when missing or empty).
std::string ReadFirstLine(const std::string& path);

// Adds a final "/" unless the text already ends with one (an empty text stays empty).
std::string WithSlash(std::string text);
// Drops one final "/" (but keeps "/" itself).
std::string WithoutSlash(std::string text);

bool IsDirectory(const std::string& path);

// Whether two paths name the same file or directory (or would, once they exist).
bool SamePath(const std::string& a, const std::string& b);

}  // namespace qv::setup
