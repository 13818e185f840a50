#pragma once
// Running the independent Python readers and writers kept beside the cursor tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cursor_test {

// Runs python3 on a script of the tests' source folder with the arguments; returns its exit code and
// collects what it printed.
inline int RunScript(const std::string& script, const std::vector<std::string>& arguments, std::string* output = nullptr) {
    const char* sourceDir = std::getenv("TARVELIX_TEST_SOURCE");
    EXPECT_NE(sourceDir, nullptr) << "run through ctest, which sets TARVELIX_TEST_SOURCE";
    if (!sourceDir)
        return -1;
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string command = std::string(python) + " -B '" + (std::filesystem::path(sourceDir) / script).string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    else if (status != 0)
        ADD_FAILURE() << script << ": " << text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace cursor_test
