// The byte form of a place inside the history, favourite and place-list files, and the place-info
// text (the extension map as a flat JSON object) that travels at its end.
//
// Every field is written and read one by one in little-endian order; nothing relies on the layout
// of the structures. Reading trusts nothing from the buffer: the counts must fit the buffer, the
// text fields get their last byte forced to zero, and the place-info text is only looked for
// inside the buffer.
#include <limits.h>
#include <string.h>

#include <new>

#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "HttpUrl.h"
#include "JsonStringText.h"
#include "PoiInfoBytes.h"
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

// ---- the place-info text ----
//
// Read with exactly the tree reader's grammar and results (see cJSON.h: GBK lead bytes take the
// byte after them, a backslash takes the next byte, the same escapes, nesting limit and lenient
// numbers and words) but without building a tree: a history load reads one such text per place,
// and a tree with its strings and conversions per member costs more than the rest of it. One
// pass checks the whole value, so a text the tree reader refuses still changes nothing; a second
// pass decodes each string member straight into the map through work buffers sized once, for the
// longest string of the text.

typedef const unsigned char* Cursor;

// Percent-decoding of UTF-8 bytes ("%XX" and '+'), in place; the decoded length.
int PercentDecode(unsigned char* b, int len)
{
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
    return out;
}

// True when every byte is printable or control ASCII (1..0x7F): such bytes are their own units in
// GBK and in UTF-8 alike.
bool PlainAscii(const unsigned char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (b[i] - 1u >= 0x7Fu)
            return false;
    }
    return true;
}

void Widen(const unsigned char* b, int n, unsigned short* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = b[i];
    out[n] = 0;
}

class PlaceText {
public:
    // n bytes from text, or fewer when a zero byte comes first: the end reads as a zero byte.
    PlaceText(const unsigned char* text, size_t n) : m_begin(text), m_end(text + n), m_longest(0) {}

    // 1 with the string members set in the map, in the text's order (a later member of the same
    // key replaces the earlier value), when the text starts with a JSON object the tree reader
    // accepts; else 0 with the map unchanged.
    int ApplyTo(CVMapStringToString& map)
    {
        Cursor start = Space(m_begin);
        if (At(start) != '{' || !Object(start, 1))
            return 0;
        Work work(m_longest);
        if (!work.Ready())
            return 0;
        Cursor p = Space(start + 1);
        if (At(p) == '}')
            return 1;
        for (;;) {
            Cursor key = Space(p);
            p = Space(String(key));
            Cursor value = Space(p + 1);
            p = Space(Value(value, 1));
            if (At(value) == '"')
                Set(map, work, key, value);
            if (At(p) != ',')
                return 1;
            ++p;
        }
    }

private:
    // Buffers for one member: its key and value bytes, the key's units, and the value's units,
    // UTF-8 form and decoded units. A string of s bytes decodes to at most s bytes; s GBK bytes give
    // at most s units, whose UTF-8 form is at most 3 s bytes and gives at most as many units.
    class Work {
    public:
        explicit Work(size_t s)
        {
            size_t bytes = 2 * (s + 1) + (3 * s + 2);
            size_t units = 2 * (s + 1) + (3 * s + 2);
            size_t need = bytes + 2 * units;
            m_block = need <= sizeof m_local ? m_local : new (std::nothrow) unsigned char[need];
            if (!m_block)
                return;
            unsigned short* u = (unsigned short*)m_block;
            keyUnits = u;
            valueUnits = u + (s + 1);
            decoded = u + 2 * (s + 1);
            keyBytes = m_block + 2 * units;
            valueBytes = keyBytes + (s + 1);
            utf8 = valueBytes + (s + 1);
        }
        ~Work()
        {
            if (m_block != m_local)
                delete[] m_block;
        }
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        bool Ready() const { return m_block != nullptr; }

        unsigned short *keyUnits = nullptr, *valueUnits = nullptr, *decoded = nullptr;
        unsigned char *keyBytes = nullptr, *valueBytes = nullptr, *utf8 = nullptr;

    private:
        alignas(unsigned short) unsigned char m_local[4096];
        unsigned char* m_block;
    };

    unsigned char At(Cursor p) const { return p < m_end ? *p : 0; }

    // Every byte that is 32 or less as a signed byte separates tokens, 0x80..0xFF included. A
    // failed step (null) stays failed.
    Cursor Space(Cursor p) const
    {
        unsigned char c;
        while (p && (c = At(p)) != 0 && (signed char)c <= 32)
            ++p;
        return p;
    }

    Cursor String(Cursor p)
    {
        if (!p || At(p) != '"')
            return nullptr;
        Cursor q = p + 1;
        unsigned char c;
        while ((c = At(q)) != 0 && c != '"') {
            if (c >= 0x80 || c == '\\') {
                if (At(q + 1) == 0)
                    return nullptr;
                q += 2;
            } else {
                ++q;
            }
        }
        if (c != '"')
            return nullptr;
        if ((size_t)(q - p - 1) > m_longest)
            m_longest = (size_t)(q - p - 1);
        return q + 1;
    }

    Cursor Number(Cursor p) const
    {
        if (At(p) == '-')
            ++p;
        if (At(p) == '0')
            ++p;
        if (At(p) >= '1' && At(p) <= '9') {
            while (At(p) >= '0' && At(p) <= '9')
                ++p;
        }
        if (At(p) == '.') {
            ++p;
            while (At(p) >= '0' && At(p) <= '9')
                ++p;
        }
        if (At(p) == 'e' || At(p) == 'E') {
            ++p;
            if (At(p) == '+' || At(p) == '-')
                ++p;
            while (At(p) >= '0' && At(p) <= '9')
                ++p;
        }
        return p;
    }

    bool Word(Cursor p, const char* rest) const
    {
        for (int i = 0; rest[i]; ++i) {
            if (At(p + 1 + i) != (unsigned char)rest[i])
                return false;
        }
        return true;
    }

    // depth: the arrays and objects around the value.
    Cursor Value(Cursor p, int depth)
    {
        if (!p)
            return nullptr;
        switch (At(p)) {
        case 'n':
            return Word(p, "ull") ? p + 4 : nullptr;
        case 'f':
            return Word(p, "alse") ? p + 5 : nullptr;
        case 't':
            return Word(p, "rue") ? p + 4 : nullptr;
        case '"':
            return String(p);
        case '[':
        case '{':
            if (depth >= CJSON_NESTING_LIMIT)
                return nullptr;
            return At(p) == '[' ? Array(p, depth + 1) : Object(p, depth + 1);
        default:
            if (At(p) == '-' || (At(p) >= '0' && At(p) <= '9'))
                return Number(p);
            return nullptr;
        }
    }

    Cursor Array(Cursor p, int depth)
    {
        p = Space(p + 1);
        if (At(p) == ']')
            return p + 1;
        p = Space(Value(p, depth));
        while (p && At(p) == ',')
            p = Space(Value(Space(p + 1), depth));
        return p && At(p) == ']' ? p + 1 : nullptr;
    }

    Cursor Member(Cursor p, int depth)
    {
        p = String(Space(p));
        if (!p)
            return nullptr;
        p = Space(p);
        if (At(p) != ':')
            return nullptr;
        p = Value(Space(p + 1), depth);
        return p ? Space(p) : nullptr;
    }

    Cursor Object(Cursor p, int depth)
    {
        p = Space(p + 1);
        if (At(p) == '}')
            return p + 1;
        p = Member(p, depth);
        while (p && At(p) == ',')
            p = Member(p + 1, depth);
        return p && At(p) == '}' ? p + 1 : nullptr;
    }

    // The bytes of the checked string at p, up to its first zero byte (where a C text would end).
    int Decode(Cursor p, unsigned char* out) const
    {
        unsigned char* o = jsontext::DecodeString(p, [this](Cursor c) { return At(c); }, out);
        int n = (int)(o - out);
        void* zero = memchr(out, 0, (size_t)n);
        return zero ? (int)((unsigned char*)zero - out) : n;
    }

    // Sets one string member: the key's GBK bytes as units, the value's GBK bytes as units taken
    // to UTF-8, percent-decoded and read back as UTF-8 (the conversions a stored value always had).
    void Set(CVMapStringToString& map, Work& w, Cursor key, Cursor value) const
    {
        int kn = Decode(key, w.keyBytes);
        const unsigned short* k = nullptr;
        if (kn > 0) {
            if (PlainAscii(w.keyBytes, kn)) {
                Widen(w.keyBytes, kn, w.keyUnits);
            } else {
                int u = VUtil_MultiByteToWideChar(0, (const char*)w.keyBytes, kn, w.keyUnits, kn + 1);
                w.keyUnits[u > 0 ? u : 0] = 0;
            }
            k = w.keyUnits;
        }
        map.SetAt(k, DecodedValue(w, Decode(value, w.valueBytes)));
    }

    // The stored value of vn GBK bytes in w.valueBytes; null for an empty one.
    static const unsigned short* DecodedValue(Work& w, int vn)
    {
        if (vn <= 0)
            return nullptr;
        int len;
        unsigned char* b = w.utf8;
        if (PlainAscii(w.valueBytes, vn)) {
            memcpy(b, w.valueBytes, (size_t)vn);
            len = vn;
        } else {
            int u = VUtil_MultiByteToWideChar(0, (const char*)w.valueBytes, vn, w.valueUnits, vn + 1);
            if (u <= 0)
                return nullptr;
            // The UTF-8 counts include room for a terminator.
            int room = VUtil_WideCharToMultiByte(65001, w.valueUnits, u, nullptr, 0, nullptr, nullptr);
            if (room <= 0)
                return nullptr;
            int written = VUtil_WideCharToMultiByte(65001, w.valueUnits, u, (char*)b, room, nullptr, nullptr);
            len = written > 0 ? written - 1 : 0;
            if (len > room)
                len = room;
        }
        int out = PercentDecode(b, len);
        if (out == 0)
            return nullptr;
        int units;
        if (PlainAscii(b, out)) {
            Widen(b, out, w.decoded);
            units = out;
        } else {
            units = VUtil_MultiByteToWideChar(65001, (const char*)b, out, w.decoded, out);
            if (units <= 0)
                return nullptr;
        }
        w.decoded[units] = 0;
        return w.decoded;
    }

    Cursor m_begin, m_end;
    size_t m_longest;  // raw bytes of the longest string seen by the check
};

}  // namespace

int ReadPlaceInfoText(const unsigned char* text, size_t n, CVMapStringToString& map)
{
    if (!text)
        return 0;
    return PlaceText(text, n).ApplyTo(map);
}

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
    return ReadPlaceInfoText((const unsigned char*)text, strlen(text), extMap);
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
    // The record's own fixed part is the least a buffer must hold; what this place held before has
    // no say in it (a place read again would refuse a smaller valid record).
    if (!buf || size < POI_FIXED_BYTES)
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

    // Sized first, so that running out of memory changes nothing: a new place (no entries yet) is
    // sized in place and emptied again on failure; other entries are read aside and put in at the
    // end.
    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&> asideClasses;
    CVArray<tag_BusLineInfo, tag_BusLineInfo&> asideLines;
    const bool inPlace = classes.GetSize() == 0 && passLines.GetSize() == 0;
    CVArray<tag_PoiClaInfo, tag_PoiClaInfo&>& newClasses = inPlace ? classes : asideClasses;
    CVArray<tag_BusLineInfo, tag_BusLineInfo&>& newLines = inPlace ? passLines : asideLines;
    newClasses.SetSize(n);
    newLines.SetSize(m);
    if (newClasses.GetSize() != n || newLines.GetSize() != m) {
        newClasses.SetSize(0);
        newLines.SetSize(0);
        return 0;
    }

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
    if (!inPlace) {
        classes = asideClasses;
        passLines = asideLines;
    }

    if (size <= used)
        return (int)used;
    // The place-info text has no terminator of its own: find the end of its object inside the
    // buffer and read exactly that.
    int extent = ObjectExtent(b + used, size - (int)used);
    if (extent == 0 || !ReadPlaceInfoText(b + used, (size_t)extent, extMap))
        return (int)used;
    return (int)(used + extent);
}
