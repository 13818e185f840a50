#pragma once
// A temporary folder for one test, removed with everything in it when the test ends. Path() ends in
// '/', so names can be appended directly.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_support {

class TTempFolder {
public:
    explicit TTempFolder(const std::string& prefix = "tarvelix") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category());
        fPath = pattern + "/";
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + name; }

private:
    std::string fPath;
};

// The whole content of a file (empty when it cannot be read).
inline std::string ReadWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace test_support
