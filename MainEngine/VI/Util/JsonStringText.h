// JsonStringText: how the body of a JSON string becomes bytes, shared by the JSON reader (cJSON.cpp)
// and the place-text reader that checks and decodes without building a tree (net/PoiInfoBytes.cpp).
// Both must turn one string into the same bytes, or a place stored by one and read by the other
// would change its texts.
//
// The rules: a byte of 0x80 and above is a GBK lead byte and takes the byte after it along
// unchanged; "\b \f \n \r \t" become their control bytes; "\u" with up to four hexadecimal digits
// becomes the code point's UTF-8 bytes (fewer digits take what is there, none gives nothing; a
// high surrogate directly followed by an escaped low one becomes one 4-byte sequence); any other
// escaped byte stands for itself.
//
// The body must have been checked first (its closing quote found by the same lead-byte and
// backslash rules), so decoding stops at that quote. Bytes are read through at(p), which gives 0
// past the text's end, so a text without a terminator is read safely. No state, no locks.
#ifndef VI_UTIL_JSONSTRINGTEXT_H
#define VI_UTIL_JSONSTRINGTEXT_H

#include "VBytes.h"

namespace jsontext {

inline void PutUtf8(unsigned char*& out, unsigned long cp)
{
    if (cp < 0x80) {
        *out++ = (unsigned char)cp;
    } else if (cp < 0x800) {
        *out++ = (unsigned char)(0xC0 | (cp >> 6));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = (unsigned char)(0xE0 | (cp >> 12));
        *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    } else {
        *out++ = (unsigned char)(0xF0 | (cp >> 18));
        *out++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    }
}

// Up to four hexadecimal digits at q; how many were read. Hex digits are never the closing quote
// nor the end, so this cannot run past the string.
template <class At>
int ReadHex4(const unsigned char* q, At at, unsigned long* cp)
{
    int count = 0;
    unsigned long value = 0;
    for (; count < 4; ++count) {
        int h = VHexDigitValue(at(q + count));
        if (h < 0)
            break;
        value = value * 16 + (unsigned long)h;
    }
    *cp = value;
    return count;
}

// Decodes the checked string whose opening quote is at p into out (room for as many bytes as the
// body has); the end of what was written. No terminator is written.
template <class At>
unsigned char* DecodeString(const unsigned char* p, At at, unsigned char* out)
{
    const unsigned char* q = p + 1;
    for (;;) {
        unsigned char c = at(q);
        if (c == '"' || c == 0)
            return out;
        if (c >= 0x80) {
            *out++ = c;
            *out++ = at(q + 1);
            q += 2;
            continue;
        }
        if (c != '\\') {
            *out++ = c;
            ++q;
            continue;
        }
        unsigned char e = at(q + 1);
        q += 2;
        switch (e) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'u': {
            unsigned long cp;
            int digits = ReadHex4(q, at, &cp);
            q += digits;
            if (digits == 0)
                break;
            if (digits == 4 && cp >= 0xD800 && cp <= 0xDBFF && at(q) == '\\' && at(q + 1) == 'u') {
                unsigned long low;
                if (ReadHex4(q + 2, at, &low) == 4 && low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    q += 6;
                }
            }
            PutUtf8(out, cp);
            break;
        }
        default: *out++ = e; break;
        }
    }
}

}  // namespace jsontext

#endif
