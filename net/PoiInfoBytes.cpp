// The byte form of a place inside the history, favourite and place-list files, and the place-info
// text (the extension map as a flat JSON object) that travels at its end.
//
// Every field is written and read one by one in little-endian order; nothing relies on the layout
// of the structures. Reading trusts nothing from the buffer: the counts must fit the buffer, the
// text fields get their last byte forced to zero, and the place-info text is only looked for
// inside the buffer.
#include <limits.h>
#include <string.h>

#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "HttpUrl.h"
#include "ResultRecords.h"
#include "cJSON.h"
#include "VBytes.h"

namespace {

void PutI32(unsigned char* p, int32_t v)
{
    VPutLE32(p, (uint32_t)v);
}

int32_t GetI32(const unsigned char* p)
{
    return (int32_t)VGetLE32(p);
}

// A fixed text field copied as held; a read one keeps its last byte zero whatever the file says.
void PutText(unsigned char*& p, const char* field, size_t n)
{
    memcpy(p, field, n);
    p += n;
}

void GetText(const unsigned char*& p, char* field, size_t n)
{
    memcpy(field, p, n);
    field[n - 1] = 0;
    p += n;
}

// The stored position word: the coordinate in whole map units, negatives as 0.
uint32_t PositionWord(int32_t hundredths)
{
    int32_t units = hundredths / 100;
    return units < 0 ? 0u : (uint32_t)units;
}

// The number of GBK bytes of a text (unmapped characters are dropped by the conversion).
int GbkLength(const CVString& text)
{
    if (text.IsEmpty())
        return 0;
    return VUtil_WideCharToMultiByte(0, (const unsigned short*)text, text.GetLength(), nullptr, 0,
                                     nullptr, nullptr);
}

// Percent-decoding of a stored value: UTF-16 -> UTF-8, %XX and '+' decoded, back to UTF-16.
CVString DecodeValue(const CVString& value)
{
    const unsigned short* units = (const unsigned short*)value;
    int n = value.GetLength();
    int room = VUtil_WideCharToMultiByte(65001, units, n, nullptr, 0, nullptr, nullptr);
    if (room <= 0)
        return CVString();
    CVArray<unsigned char, unsigned char> bytes;
    bytes.SetSize(room + 1);
    if (bytes.GetSize() != room + 1)
        return CVString();
    int written = VUtil_WideCharToMultiByte(65001, units, n, (char*)bytes.GetData(), room, nullptr, nullptr);
    // The UTF-8 count includes room for a terminator.
    int len = written > 0 ? written - 1 : 0;
    if (len > room)
        len = room;
    unsigned char* b = bytes.GetData();
    int out = 0;
    for (int i = 0; i < len; ++i) {
        unsigned char c = b[i];
        if (c == '%' && i + 2 < len) {
            int hi = VHexDigitValue(b[i + 1]);
            int lo = VHexDigitValue(b[i + 2]);
            if (hi >= 0 && lo >= 0) {
                b[out++] = (unsigned char)(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        b[out++] = (c == '+') ? ' ' : c;
    }
    if (out == 0)
        return CVString();
    CVArray<unsigned short, unsigned short> wide;
    wide.SetSize(out + 1);
    if (wide.GetSize() != out + 1)
        return CVString();
    int w = VUtil_MultiByteToWideChar(65001, (const char*)b, out, wide.GetData(), out);
    if (w <= 0)
        return CVString();
    wide[w] = 0;
    return CVString(wide.GetData());
}

// The length of the JSON object that starts at text[0], looking at no more than size bytes; 0 when
// the bytes do not start with '{' or the object does not end inside them. Strings are skipped with
// the reader's rules: a backslash takes the next byte with it, and so does a byte of 0x80 or above
// (the lead byte of a two-byte character).
int ObjectExtent(const unsigned char* text, int size)
{
    if (size <= 0 || text[0] != '{')
        return 0;
    int depth = 0;
    bool inString = false;
    for (int i = 0; i < size; ++i) {
        unsigned char c = text[i];
        if (c == 0)
            return 0;
        if (inString) {
            if (c == '\\' || c >= 0x80)
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return 0;
}

}  // namespace

int tag_PoiInfo::SerialisePlaceInfo(CVString& out)
{
    if (extMap.IsEmpty())
        return 0;
    CVString text("{");
    void* pos = extMap.GetStartPosition();
    CVString key, value;
    while (pos) {
        extMap.GetNextAssoc(pos, key, value);
        // Keys come from the server: escaped, so a quote or backslash in one cannot break the
        // object that the history's answer cache keeps.
        text += "\"";
        text += JsonEscapeText(key);
        text += "\":\"";
        text += UrlEncode(value);
        text += "\",";
    }
    text.Delete(text.GetLength() - 1);
    text += "}";
    out = text;
    return 1;
}

int tag_PoiInfo::DeserialisePalceInfo(char* text)
{
    if (!text)
        return 0;
    cJSON* root = cJSON_Parse(text);
    if (!root)
        return 0;
    if (root->type != cJSON_Object) {
        cJSON_Delete(root);
        return 0;
    }
    for (cJSON* item = root->child; item; item = item->next) {
        if (item->type != cJSON_String)
            continue;
        CVString key(item->string);
        CVString value(item->valuestring);
        if (!value.IsEmpty())
            value = DecodeValue(value);
        extMap.SetAt(key, value);
    }
    cJSON_Delete(root);
    return 1;
}

int tag_PoiInfo::GetSize()
{
    long long size = POI_FIXED_BYTES + (long long)POI_CLA_BYTES * classes.GetSize() +
                     (long long)POI_BUSLINE_BYTES * passLines.GetSize();
    CVString info;
    if (SerialisePlaceInfo(info))
        size += GbkLength(info);
    return size > INT_MAX ? INT_MAX : (int)size;
}

int tag_PoiInfo::Write(char* buf, int size)
{
    int need = GetSize();
    if (!buf || size < need || need == INT_MAX)
        return 0;
    unsigned char* p = (unsigned char*)buf;
    _VPoint pos = geo.GetPartPt(0, 0);
    VPutLE32(p, PositionWord(pos.x));
    VPutLE32(p + 4, PositionWord(pos.y));
    p += 8;
    PutText(p, name, sizeof(name));
    PutI32(p, poiType);
    PutI32(p + 4, mappedType);
    PutI32(p + 8, spareType);
    p += 12;
    PutText(p, uid, sizeof(uid));
    PutI32(p, classes.GetSize());
    p += 4;
    for (int i = 0; i < classes.GetSize(); ++i) {
        PutI32(p, classes[i].code);
        p += 4;
        PutText(p, classes[i].text, sizeof(classes[i].text));
    }
    PutText(p, addr, sizeof(addr));
    PutText(p, tel, sizeof(tel));
    PutText(p, zip, sizeof(zip));
    PutI32(p, detailFlag);
    PutI32(p + 4, passLines.GetSize());
    p += 8;
    for (int i = 0; i < passLines.GetSize(); ++i) {
        PutText(p, passLines[i].addr, sizeof(passLines[i].addr));
        PutText(p, passLines[i].name, sizeof(passLines[i].name));
        PutText(p, passLines[i].uid, sizeof(passLines[i].uid));
    }
    PutI32(p, distance);
    p += 4;
    CVString info;
    if (SerialisePlaceInfo(info)) {
        int room = need - (int)(p - (unsigned char*)buf);
        int n = VUtil_WideCharToMultiByte(0, (const unsigned short*)info, info.GetLength(), (char*)p, room,
                                          nullptr, nullptr);
        p += n;
    }
    return (int)(p - (unsigned char*)buf);
}

int tag_PoiInfo::Read(char* buf, int size)
{
    if (!buf || size < GetSize())
        return 0;
    const unsigned char* b = (const unsigned char*)buf;
    // Both counts must be non-negative and their entries must lie inside the buffer.
    int32_t n = GetI32(b + 152);
    if (n < 0)
        return 0;
    long long afterClasses = 156LL + (long long)POI_CLA_BYTES * n;
    if (afterClasses + (POI_FIXED_BYTES - 156) > size)
        return 0;
    int32_t m = GetI32(b + afterClasses + 192);
    if (m < 0)
        return 0;
    long long used = POI_FIXED_BYTES + (long long)POI_CLA_BYTES * n + (long long)POI_BUSLINE_BYTES * m;
    if (used > size)
        return 0;

    // Sized first, so that running out of memory changes nothing.
    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&> newClasses;
    CVArray<tag_BusLineInfo, tag_BusLineInfo&> newLines;
    newClasses.SetSize(n);
    newLines.SetSize(m);
    if (newClasses.GetSize() != n || newLines.GetSize() != m)
        return 0;

    const unsigned char* p = b;
    _VPoint pt;
    pt.x = VScaleToStored((double)VGetLE32(p));
    pt.y = VScaleToStored((double)VGetLE32(p + 4));
    p += 8;
    geo = CComplexPt(pt);
    GetText(p, name, sizeof(name));
    poiType = GetI32(p);
    mappedType = GetI32(p + 4);
    spareType = GetI32(p + 8);
    p += 12;
    GetText(p, uid, sizeof(uid));
    p += 4;
    for (int i = 0; i < n; ++i) {
        newClasses[i].code = GetI32(p);
        p += 4;
        GetText(p, newClasses[i].text, sizeof(newClasses[i].text));
    }
    GetText(p, addr, sizeof(addr));
    GetText(p, tel, sizeof(tel));
    GetText(p, zip, sizeof(zip));
    detailFlag = GetI32(p);
    p += 8;
    for (int i = 0; i < m; ++i) {
        GetText(p, newLines[i].addr, sizeof(newLines[i].addr));
        GetText(p, newLines[i].name, sizeof(newLines[i].name));
        GetText(p, newLines[i].uid, sizeof(newLines[i].uid));
    }
    distance = GetI32(p);
    classes = newClasses;
    passLines = newLines;

    if (size <= used)
        return (int)used;
    // The place-info text has no terminator of its own: find the end of its object inside the
    // buffer and hand the parser a terminated copy of exactly that.
    int extent = ObjectExtent(b + used, size - (int)used);
    if (extent == 0)
        return (int)used;
    CVArray<char, char> text;
    text.SetSize(extent + 1);
    if (text.GetSize() != extent + 1)
        return (int)used;
    memcpy(text.GetData(), b + used, (size_t)extent);
    text[extent] = 0;
    if (!DeserialisePalceInfo(text.GetData()))
        return (int)used;
    return (int)(used + extent);
}
