// Base64, the JX coder and the Switchboard scramblers.

#include "foundation/cc.h"

#include <array>
#include <vector>

#include "foundation/fn_messages.h"
#include "foundation/fn_random.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

const char* const base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char* const base62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

constexpr std::size_t kAlphabetSize = 64;
constexpr std::size_t kPageWidth = 76;

// Gathers the bytes in acc and takes them out six bits at a time, highest first. With the base64
// alphabet, the byte 41 hex gives index 16 and leaves the bits 01; filled up with zeros they give
// 16 again, so the result is QQ==.
AnsiString EncodeWith(const AnsiString& alphabet, const AnsiString& text) {
    AnsiString out;
    out.reserve((text.size() + 2) / 3 * 4);
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char byte : text) {
        acc = (acc << 8) | byte;
        bits += 8;
        while (bits > 5) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 0x3F];
        }
        // Bits already written are cleared, so acc stays small however long the text is.
        acc &= (1u << bits) - 1;
    }
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 0x3F];
    if (text.size() % 3 == 1) out += "==";
    if (text.size() % 3 == 2) out += "=";
    return out;
}

bool DecodeWith(const AnsiString& alphabet, const AnsiString& text, AnsiString& result) {
    result.clear();
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '=') continue;
        const std::size_t index = alphabet.find(c);
        if (index == AnsiString::npos) {
            LastJixError = FmtECode("CC-001", "Invalid string");
            return false;
        }
        acc = (acc << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits > 7) {
            bits -= 8;
            result += static_cast<char>((acc >> bits) & 0xFF);
            acc &= (1u << bits) - 1;
        }
    }
    // Bits left over here, fewer than eight, do not make up a byte and are dropped.
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hexadecimal digits at pos; -1 when they are not hexadecimal.
int HexPair(const AnsiString& s, std::size_t pos) {
    // Reads two characters without a length check, so pos + 1 must lie inside s.
    const int hi = HexDigit(s[pos]);
    const int lo = HexDigit(s[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

AnsiString Hex2(int value) {
    return IntToHex(static_cast<unsigned>(value & 0xFF), 2);
}

bool ScrambleError(const AnsiString& message) {
    LastJixError = FmtECode("CC-020", message);
    return false;
}

} // namespace

AnsiString Encode64(const AnsiString& text) {
    return EncodeWith(base64, text);
}

bool Decode64(const AnsiString& text, AnsiString& result) {
    return DecodeWith(base64, text, result);
}

void Encode64AsPage(const AnsiString& text, TStrings& lines) {
    const AnsiString coded = Encode64(text);
    detail::WithinUpdate(lines, [&] {
        for (std::size_t i = 0; i < coded.size(); i += kPageWidth)
            lines.Add(coded.substr(i, kPageWidth));
    });
}

AnsiString Encode64AsPage(const AnsiString& text) {
    TStringList lines;
    Encode64AsPage(text, lines);
    return lines.Text();
}

AnsiString EncodeJX(const AnsiString& text) {
    AnsiString pool = base64;
    AnsiString alphabet;
    alphabet.reserve(kAlphabetSize);
    // A picked character leaves the pool, so the finished alphabet holds each of the 64 characters
    // once and DecodeWith finds one index for it.
    while (!pool.empty()) {
        const std::size_t pick = static_cast<std::size_t>(Random(static_cast<int>(pool.size())));
        alphabet += pool[pick];
        pool.erase(pick, 1);
    }
    return alphabet + EncodeWith(alphabet, text);
}

bool DecodeJX(const AnsiString& text, AnsiString& result) {
    // EncodeJX turns an empty text into the alphabet alone, 64 characters, so a text of that
    // length or less decodes to an empty result with true.
    if (text.size() <= kAlphabetSize) {
        result.clear();
        return true;
    }
    return DecodeWith(text.substr(0, kAlphabetSize), text.substr(kAlphabetSize), result);
}

// The output is one filler letter, then for each character, last one first, two hexadecimal digits
// of its code less a key and two of filler, then the eight keys in pairs, each pair followed by a
// filler digit. Two characters make 1 + 8 + 12 = 21.
AnsiString Zashifruy1(const AnsiString& text) {
    if (text.empty()) return AnsiString();
    std::array<int, 8> key{};
    for (int& k : key)
        k = 1 + Random(9);
    AnsiString out(1, static_cast<char>('a' + Random(6)));
    out.reserve(1 + 4 * text.size() + 12);
    std::size_t n = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it, ++n) {
        // Hex2 keeps the low eight bits, so a code smaller than its key wraps round: 2 less 5
        // becomes FD.
        out += Hex2(static_cast<unsigned char>(*it) - key[n % 8]);
        out += Hex2('a' + Random(26));
    }
    for (std::size_t k = 0; k < 8; k += 2) {
        out += static_cast<char>('0' + key[k]);
        out += static_cast<char>('0' + key[k + 1]);
        out += static_cast<char>('0' + Random(9));
    }
    return out;
}

bool Rashifruy1(const AnsiString& text, AnsiString& result) {
    result.clear();
    if (text.empty()) return false;
    constexpr std::size_t kTail = 24;
    if (text.size() < kTail) return ScrambleError("Reply too short");
    // A reply is laid out unlike a request: its characters have no filler between them, and the
    // keys at the end are hexadecimal pairs in four groups of six digits.
    const std::size_t bodyLen = text.size() - kTail;
    if (bodyLen % 2 != 0) return ScrambleError("Odd reply length");
    // The tail: key 1, key 2, filler, key 3, key 4, filler ... each two hexadecimal digits.
    std::array<int, 8> key{};
    for (std::size_t k = 0; k < 8; ++k) {
        // For k = 3, the second key of the second group, this is 1 * 6 + 1 * 2 = 8 digits into the
        // tail.
        const std::size_t pos = bodyLen + (k / 2) * 6 + (k % 2) * 2;
        const int value = HexPair(text, pos);
        if (value < 0) return ScrambleError("Invalid key");
        key[k] = value - 65;
    }
    AnsiString plain;
    plain.reserve(bodyLen / 2);
    for (std::size_t n = 0; n * 2 < bodyLen; ++n) {
        const int value = HexPair(text, n * 2);
        if (value < 0) return ScrambleError("Invalid character code");
        plain += static_cast<char>((value + key[n % 8]) & 0xFF);
    }
    // The reply holds the text backwards. result is filled only now, so it stays empty after an
    // error.
    result.assign(plain.rbegin(), plain.rend());
    return true;
}
