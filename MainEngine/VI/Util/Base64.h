// Base64 (RFC 4648 alphabet, "=" padding) and the map service's compact geometry text ("geo-diff").
//
// Digits: 'A'..'Z' = 0..25, 'a'..'z' = 26..51, '0'..'9' = 52..61, '+' = 62, '/' = 63.
//
// A geometry text is either the point form, ".=" + 12 digits + ";" (one point, no MBR), or the full
// form "corner1|corner2|body": two 15-character point texts giving (min x, min y) and (max x, max y)
// and a geo-diff body. The body is a kind character ("." point, "-" line, "*" area) and then groups:
//   "=" + 12 digits   absolute point: x from digits 1..6, y from 7..12, 6 bits each, least
//                     significant first, summed in 32 bits (higher bits dropped)
//   8 digits          delta: dx from digits 1..4, dy from 5..8, 24 bits each; v > 2^23 means 2^23 - v
//   ";"               the current part ends and is added to the shape
// The current point starts at (0, 0) and carries over part ends; points after the last ";" are
// dropped. Coordinates are the shape's units (hundredths of a map unit).
#ifndef VI_UTIL_BASE64_H
#define VI_UTIL_BASE64_H

#include "CComplexPt.h"
#include "CVRect.h"

// Digit value 0..63; -1 for any other character.
int _char2num_(char c);
// 1 for an ASCII letter or digit, "+" or "/"; else 0.
int is_base64_char(unsigned char c);

// Reads an absolute point ("=" marker, not checked, then 12 digits) into pt: 0; -1 when s holds fewer
// than 13 characters; -10 - i for a bad x digit i, -20 - i for a bad y digit i. pt is untouched on
// failure.
int _decode_6byte_(const char* s, _VPoint& pt);
// Adds the delta of the 8 digits of s to pt (32-bit wrap): 0; -1 when s holds fewer than 8
// characters; -10 - i, -20 - i for a bad dx / dy digit i. pt is untouched on failure.
int _decode_4byte_(const char* s, _VPoint& pt);
// Appends the parts of a geo-diff body to shape: 1 success, 0 wrong kind or bad group (parts added
// before the fault stay), -1 for a null shape or a body shorter than 2 characters.
int decode_geo_diff(const char* body, CComplexPt* shape);

// Writes the Base64 form of the NUL-terminated text with padding and a closing NUL; out needs room
// for 4 * ceil(n / 3) + 1 characters. Does nothing when either pointer is null.
void encode(char* out, const char* text);
// Decodes up to the first "=" or non-Base64 character; writes the bytes without a terminator and
// returns their number; -1 when out is null, -2 when text is null. out needs 3 * (length / 4) + 2.
int decode(char* out, const char* text);

#endif
