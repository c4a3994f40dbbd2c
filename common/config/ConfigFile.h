// CConfigFile: a configuration file ("Key: value" lines) loaded into a case-sensitive map.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Name of the environment variable that names the configuration directory.
inline constexpr const char* kConfigDirVariable = "MAILCONFIGDIR";

// The directory named by the variable (default MAILCONFIGDIR); empty when it is unset or empty.
std::string ConfigDirectory(const char* variable = kConfigDirVariable);

// Joins a directory and a file name with one "/".
std::string JoinPath(std::string_view directory, std::string_view name);

class CConfigFile {
  public:
    // Loads <dir>/<fileName> where <dir> is the value of the environment variable. False when
    // the variable is unset or the file cannot be loaded. The file is addressed by its full
    // path; the process's current directory is left alone.
    bool LoadFromConfigDir(const std::string& fileName, const char* variable = kConfigDirVariable);

    // Reads the file line by line into the map (existing entries stay unless overwritten).
    // The file is opened with a shared lock taken without waiting: a file that another process
    // holds for writing is not loaded. False when it cannot be opened or a read fails.
    bool Load(const std::string& path);

    // Adds the lines of a text by the file rules (comment only at the very first character,
    // split at the first ":", both sides trimmed, later key wins).
    void LoadFromText(std::string_view text);

    // The stored value (empty values included), or the default when the key is absent.
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;

    // The value converted by the atoi rules (0 when it has no digits), or the default.
    int GetInt(const std::string& key, int defaultValue) const;

    // Appends the pieces of GetString(key, default) between commas to the list, untrimmed;
    // an empty value gives one empty piece. The list is not cleared first.
    void GetList(const std::string& key, std::vector<std::string>& list,
                 const std::string& defaultValue = "") const;

    bool Has(const std::string& key) const { return values_.count(key) != 0; }

    // Every key the file set, in byte order.
    std::vector<std::string> Keys() const;

  private:
    void AddLine(std::string_view line);

    std::map<std::string, std::string> values_;
};

}  // namespace qv
