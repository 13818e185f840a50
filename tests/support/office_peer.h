#pragma once
// Independent readers of the office files the program writes: office_facts.py (openpyxl, python-docx,
// configparser, email) prints "key=value" facts, and LibreOffice headless converts a document to PDF
// whose text pdftotext reads back.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/smtp_peer.h"

namespace test_support {

inline std::string RunCapture(const std::string& cmd) {
    std::string all;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return all;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, got);
    ::pclose(p);
    return all;
}

// Every fact line of the file, in order; and the same as a map of key to value (the last one wins).
inline std::vector<std::string> OfficeFactLines(const std::string& file) {
    const std::string out =
        RunCapture(SystemPython() + " '" + SmtpScript("office_facts.py") + "' '" + file + "' 2>&1");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

inline std::map<std::string, std::string> OfficeFacts(const std::string& file) {
    std::map<std::string, std::string> facts;
    for (const std::string& line : OfficeFactLines(file)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return facts;
}

// The text LibreOffice puts into a PDF of the file (its own profile folder below work); "" when it
// could not convert.
inline std::string LibreOfficePdfText(const std::string& file, const std::filesystem::path& work) {
    const std::filesystem::path profile = work / "lo-profile";
    const std::filesystem::path out = work / "lo-out";
    std::filesystem::create_directories(out);
    const std::string cmd = "HOME='" + work.string() + "' soffice -env:UserInstallation=file://" + profile.string() +
                            " --headless --norestore --convert-to pdf --outdir '" + out.string() + "' '" + file +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "";
    const std::filesystem::path pdf = out / (std::filesystem::path(file).stem().string() + ".pdf");
    if (!std::filesystem::exists(pdf)) return "";
    return RunCapture("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

// The texts LibreOffice puts into PDFs of several files, converted in one run (its own profile folder
// below work); a file that could not be converted gives "".
inline std::vector<std::string> LibreOfficePdfTexts(const std::vector<std::string>& files,
                                                    const std::filesystem::path& work) {
    const std::filesystem::path profile = work / "lo-profile";
    const std::filesystem::path out = work / "lo-out";
    std::filesystem::create_directories(out);
    std::string cmd = "HOME='" + work.string() + "' soffice -env:UserInstallation=file://" + profile.string() +
                      " --headless --norestore --convert-to pdf --outdir '" + out.string() + "'";
    for (const std::string& f : files) cmd += " '" + f + "'";
    std::vector<std::string> texts;
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return std::vector<std::string>(files.size());
    for (const std::string& f : files) {
        const std::filesystem::path pdf = out / (std::filesystem::path(f).stem().string() + ".pdf");
        texts.push_back(std::filesystem::exists(pdf) ? RunCapture("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null")
                                                     : std::string());
    }
    return texts;
}

} // namespace test_support
