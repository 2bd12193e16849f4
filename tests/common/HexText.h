// Bytes as lower-case hexadecimal text, two digits a byte: the form in which the Python peers
// take and give binary records, and in which a failure's message shows bytes.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_HEXTEXT_H
#define TESTS_COMMON_HEXTEXT_H

#include <string>

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

#endif
