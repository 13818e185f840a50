/*
 * Helpers that move whole files between disk and a string, in binary mode so bytes pass through
 * unchanged; opening and writing errors are not reported.
 */
#include "storage_test_support.h"

#include <fstream>
#include <iterator>

void WriteWholeFile(const AnsiString& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
}

std::string ReadWholeFile(const AnsiString& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
