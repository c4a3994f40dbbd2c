// Helpers of the setup's unit tests: a temporary directory that removes itself, and small
// file readers and writers.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::setup::test {

class CTempDir {
  public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-setup-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // The directory with a final "/", as the setup passes directories around.
    std::string Dir() const { return path_.string() + "/"; }

  private:
    std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace qv::setup::test
