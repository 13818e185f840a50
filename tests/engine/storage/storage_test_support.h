#pragma once
// Shared pieces of the storage tests: a temporary folder per test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/types.h"

class TTempFolder {
public:
    TTempFolder() {
        char pattern[] = "/tmp/tarvelix-storage-XXXXXX";
        fPath = mkdtemp(pattern);
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // A name inside the folder.
    AnsiString operator/(const AnsiString& name) const { return fPath + "/" + name; }
    const AnsiString& Path() const { return fPath; }

private:
    AnsiString fPath;
};

// Writes bytes to a file, replacing it.
void WriteWholeFile(const AnsiString& name, const std::string& content);
std::string ReadWholeFile(const AnsiString& name);
