/*
 * Turns geometry text into the parts of a shape, and converts plain strings to and from Base64.
 * JsonToComplexPt splits the text at "|", reads the corner points and hands the last field to
 * decode_geo_diff, which walks the groups and moves one current point along: _decode_6byte_
 * replaces it, _decode_4byte_ shifts it. The shape's type must be set before decode_geo_diff runs,
 * because the body's kind character is checked against it.
 */
#include "Base64.h"

#include <stdint.h>
#include <string.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// True when s holds at least n characters before its terminator (reads at most n bytes).
bool HasChars(const char* s, size_t n)
{
    // Stopping at the terminator keeps a short text from being read past its end.
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '\0')
            return false;
    }
    return true;
}

const uint32_t kDeltaSignLimit = 8388608u;  // 2^23

// For example 5 stays 5, 8388608 stays positive, 8388609 gives -1 and 16777215, the largest
// four-digit value, gives -8388607.
int32_t DeltaValue(uint32_t v)
{
    // Above 2^23 a value stands for 2^23 - v, a negative delta down to -(2^23 - 1).
    return v > kDeltaSignLimit ? (int32_t)kDeltaSignLimit - (int32_t)v : (int32_t)v;
}

}  // namespace

int _char2num_(char c)
{
    unsigned char u = (unsigned char)c;
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

int is_base64_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

int _decode_6byte_(const char* s, _VPoint& pt)
{
    if (!s || !HasChars(s, 13))
        return -1;
    // Six digits carry 36 bits, so each sum is built in 64 bits and cut to its low 32 when stored.
    // The digits "BAAAAA" give 1 and "ABAAAA" give 64.
    uint64_t x = 0, y = 0;
    for (int i = 0; i < 6; ++i) {
        int d = _char2num_(s[1 + i]);
        if (d < 0)
            return -10 - i;
        x |= (uint64_t)d << (6 * i);
    }
    for (int i = 0; i < 6; ++i) {
        int d = _char2num_(s[7 + i]);
        if (d < 0)
            return -20 - i;
        y |= (uint64_t)d << (6 * i);
    }
    pt.x = (int32_t)(uint32_t)x;
    pt.y = (int32_t)(uint32_t)y;
    return 0;
}

int _decode_4byte_(const char* s, _VPoint& pt)
{
    if (!s || !HasChars(s, 8))
        return -1;
    // Four digits fill exactly 24 bits, so 32-bit sums are wide enough here.
    uint32_t dx = 0, dy = 0;
    for (int i = 0; i < 4; ++i) {
        int d = _char2num_(s[i]);
        if (d < 0)
            return -10 - i;
        dx |= (uint32_t)d << (6 * i);
    }
    for (int i = 0; i < 4; ++i) {
        int d = _char2num_(s[4 + i]);
        if (d < 0)
            return -20 - i;
        dy |= (uint32_t)d << (6 * i);
    }
    pt.x = VWrapAdd(pt.x, DeltaValue(dx));
    pt.y = VWrapAdd(pt.y, DeltaValue(dy));
    return 0;
}

int decode_geo_diff(const char* body, CComplexPt* shape)
{
    if (!shape || !body)
        return -1;
    size_t len = strlen(body);
    if (len < 2)
        return -1;
    int type = shape->GetType();
    char kind = body[0];
    bool match = (type == VECTOR_TYPE_LINE && kind == '-') || (type == VECTOR_TYPE_POINT && kind == '.') ||
                 (type >= VECTOR_TYPE_AREA && kind == '*');
    if (!match)
        return 0;

    _VPoint current{0, 0};
    CVPointArray working;
    size_t pos = 1;
    while (pos < len) {
        char c = body[pos];
        // Neither "=" nor ";" is a Base64 digit, so a group's first character settles its form.
        // Anything else is read as a delta and fails there if it is no digit.
        if (c == '=') {
            if (len - pos < 13 || _decode_6byte_(body + pos, current) != 0)
                return 0;
            pos += 13;
            working.SetAtGrow(working.GetSize(), current);
        } else if (c == ';') {
            // AddPart copies the points, so working can be emptied and reused. An empty part is
            // added too, as for two ";" in a row.
            if (!shape->AddPart(&working))
                return 0;
            working.RemoveAll();
            pos += 1;
        } else {
            if (len - pos < 8 || _decode_4byte_(body + pos, current) != 0)
                return 0;
            pos += 8;
            working.SetAtGrow(working.GetSize(), current);
        }
    }
    return 1;
}

int CComplexPt::JsonToComplexPt(char* text, EVECTORTYPE type)
{
    if (!text)
        return 0;
    // Clean resets the type to 0, so the new type has to be stored after it. A later failure
    // leaves the old parts gone and the new type in place.
    Clean();
    m_type = (unsigned char)type;

    // Fields end at the next "|" or at the end of the text.
    const char* fields[3];
    size_t lengths[3];
    int count = 0;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (count < 3) {
                fields[count] = start;
                lengths[count] = (size_t)(p - start);
            }
            // Counting goes on past three without storing, so surplus separators cannot overrun
            // the arrays and the text is refused at the end.
            ++count;
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }

    if (count == 1) {
        if (type != VECTOR_TYPE_POINT)
            return 0;
        _VPoint pt;
        // The + 1 skips the kind character and puts "=" at index 0, where _decode_6byte_ expects
        // its marker; 14 is kind, marker and 12 digits.
        if (lengths[0] < 14 || _decode_6byte_(text + 1, pt) != 0)
            return 0;
        CVPointArray one;
        one.SetAtGrow(0, pt);
        return AddPart(&one);
    }
    if (count == 3) {
        if (lengths[0] != 15 && lengths[1] != 15)
            return 0;
        _VPoint lo, hi;
        if (lengths[0] < 14 || _decode_6byte_(fields[0] + 1, lo) != 0)
            return 0;
        m_mbr.xmin = lo.x;
        m_mbr.ymin = lo.y;
        if (lengths[1] < 14 || _decode_6byte_(fields[1] + 1, hi) != 0)
            return 0;
        m_mbr.xmax = hi.x;
        m_mbr.ymax = hi.y;
        // The third field is the last, so it ends at the text's own terminator and can be passed
        // on as a string. A result of -1 for a too short body reaches the caller unchanged.
        return decode_geo_diff(fields[2], this);
    }
    return 0;
}

void encode(char* out, const char* text)
{
    if (!out || !text)
        return;
    // Read as unsigned, since a sign-extended byte above 0x7F would set bits belonging to its
    // neighbours.
    const unsigned char* in = (const unsigned char*)text;
    size_t n = strlen(text);
    size_t i = 0;
    char* o = out;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8) | in[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // One leftover byte fills two digits, the second padded with four zero bits: "M" becomes
    // "TQ==".
    if (n - i == 1) {
        uint32_t v = (uint32_t)in[i] << 16;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        // Two leftover bytes fill three digits, the last padded with two zero bits: "Ma" becomes
        // "TWE=".
        uint32_t v = ((uint32_t)in[i] << 16) | ((uint32_t)in[i + 1] << 8);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    *o = '\0';
}

int decode(char* out, const char* text)
{
    if (!out)
        return -1;
    if (!text)
        return -2;
    unsigned char* o = (unsigned char*)out;
    uint32_t group = 0;
    int have = 0;
    int written = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p != '=' && is_base64_char(*p); ++p) {
        // The loop condition has already admitted the character, so _char2num_ cannot return -1
        // here.
        group = (group << 6) | (uint32_t)_char2num_((char)*p);
        if (++have == 4) {
            o[written++] = (unsigned char)(group >> 16);
            o[written++] = (unsigned char)(group >> 8);
            o[written++] = (unsigned char)group;
            group = 0;
            have = 0;
        }
    }
    // Two digits hold 12 bits, a byte plus four fill bits; three hold 18, two bytes plus two fill
    // bits. A single leftover digit has too few bits for a byte and yields nothing.
    if (have == 2) {
        o[written++] = (unsigned char)(group >> 4);
    } else if (have == 3) {
        o[written++] = (unsigned char)(group >> 10);
        o[written++] = (unsigned char)(group >> 2);
    }
    return written;
}
