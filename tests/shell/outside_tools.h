#pragma once
// Reading outputs back with tools from outside the program (Python's standard library, pdftotext).

#include <cstdio>
#include <fstream>
#include <string>

// Runs the command and answers what it wrote to standard output.
inline std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// Runs a Python script (written to scriptPath) with the arguments; answers its standard output.
inline std::string RunPython(const std::string& scriptPath, const std::string& script, const std::string& args) {
    std::ofstream(scriptPath, std::ios::binary) << script;
    return RunTool("python3 '" + scriptPath + "' " + args);
}
