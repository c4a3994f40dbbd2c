// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace qv::sortwell::testing {

// Each object owns one freshly made directory. Copying is deleted so that exactly one destructor
// removes it.
class CTempDir {
  public:
    CTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sortwell-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside the buffer itself, which is why the pattern is a
        // writable string passed by data().
        path_ = ::mkdtemp(pattern.data());
    }
    ~CTempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Sub only builds a path inside the directory and creates nothing.
    std::string Sub(const std::string& name) const { return (path_ / name).string(); }
    std::string MakeDir(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return Sub(name);
    }
    // Replaces any file of that name; binary mode keeps "\r\n" exactly as given.
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
        return Sub(name);
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path path_;
};

}  // namespace qv::sortwell::testing
