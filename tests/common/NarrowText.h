// An engine string of ASCII text as 8-bit text, each unit's low byte, for comparing it with a
// literal and for a failure's message (text beyond ASCII comes out mangled: compare it as
// UTF-16 instead).
// Utf8 gives any engine string or UTF-16 text (units below U+10000) as UTF-8, for names in
// messages and keys.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_NARROWTEXT_H
#define TESTS_COMMON_NARROWTEXT_H

#include <string>

#include "CVString.h"

inline std::string Narrow(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

// Appends one 16-bit unit (below U+10000) as UTF-8.
inline void AppendUtf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

inline std::string Utf8(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        AppendUtf8(out, (unsigned short)s[i]);
    return out;
}

// The same for UTF-16 text that never was an engine string, so that a comparison with what a
// peer received does not go through the engine's own converter.
inline std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        AppendUtf8(out, c);
    return out;
}

#endif
