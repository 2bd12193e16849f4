/*
 * Builds a traffic event label from one JSON object and derives a key that identifies it. Read
 * takes the members in a fixed order, sends the position text through ParseGeo and ends with
 * MakeKey, which hashes the fields read so far. Read never sets m_ulCity, yet the key starts with
 * it, so the city has to be stored before Read is called. The label owns its shape array, and
 * copies duplicate it.
 */
#include "CZVDBGeoMEventLable.h"

#include <math.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "CVMem.h"
#include "CZVDCCfgFile.h"
#include "MD5.h"

namespace {

// A decimal fraction of at most PART_MAX characters, rounded half away from zero into 32 bits.
int RoundPart(const char* begin, size_t n, int32_t& out)
{
    if (n == 0 || n > CZVDBGeoMEventLable::PART_MAX)
        return 0;
    // strtod needs a terminated string, while the slice for x ends at a comma inside a longer
    // text.
    char text[CZVDBGeoMEventLable::PART_MAX + 1];
    memcpy(text, begin, n);
    text[n] = 0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // Only a missing number or a NaN fails; text after the number is ignored, so "12abc" gives 12.
    if (end == text || isnan(v))
        return 0;
    // 2.4 gives floor(2.9) = 2, and -2.5 gives -floor(3.0) = -3. The limits that follow also catch
    // infinity, which strtod accepts, before the cast.
    v = v < 0 ? -floor(-v + 0.5) : floor(v + 0.5);
    if (v > 2147483647.0)
        v = 2147483647.0;
    if (v < -2147483648.0)
        v = -2147483648.0;
    out = (int32_t)v;
    return 1;
}

cJSON* Member(cJSON* item, const char* key, int type)
{
    cJSON* m = cJSON_GetObjectItem(item, key);
    return m && m->type == type ? m : nullptr;
}

}  // namespace

// m_pShape has to be null before Release runs, because Release frees it; the copy constructor sets
// it for the same reason.
CZVDBGeoMEventLable::CZVDBGeoMEventLable() : m_pShape(nullptr)
{
    m_usType = ZVDB_GEO_MEVENTLABLE;
    Release();
}

CZVDBGeoMEventLable::CZVDBGeoMEventLable(const CZVDBGeoMEventLable& other) : CZVDBGeoObj(other), m_pShape(nullptr)
{
    CopyFrom(other);
}

CZVDBGeoMEventLable& CZVDBGeoMEventLable::operator=(const CZVDBGeoMEventLable& other)
{
    if (this != &other) {
        CZVDBGeoObj::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

CZVDBGeoMEventLable::~CZVDBGeoMEventLable()
{
    Release();
}

CZVDBGeoObj* CZVDBGeoMEventLable::CopyInto(void* place) const
{
    return ::new (place) CZVDBGeoMEventLable(*this);
}

// Must not be given the label itself, since Release clears the fields before they are copied;
// operator= tests for that. The shape count is taken over only with its array, so a failed
// allocation leaves a label without a shape.
void CZVDBGeoMEventLable::CopyFrom(const CZVDBGeoMEventLable& o)
{
    Release();
    m_ulCity = o.m_ulCity;
    m_ulTime = o.m_ulTime;
    m_strTitle = o.m_strTitle;
    m_strDes = o.m_strDes;
    m_lX = o.m_lX;
    m_lY = o.m_lY;
    m_usSpare = o.m_usSpare;
    if (o.m_pShape && o.m_usShapeCount > 0) {
        m_pShape = (int32_t*)CVMem::Allocate((size_t)o.m_usShapeCount * 2 * sizeof(int32_t));
        if (m_pShape) {
            memcpy(m_pShape, o.m_pShape, (size_t)o.m_usShapeCount * 2 * sizeof(int32_t));
            m_usShapeCount = o.m_usShapeCount;
        }
    }
    m_nType = o.m_nType;
    m_nStyle = o.m_nStyle;
    m_nStartTime = o.m_nStartTime;
    m_nEndTime = o.m_nEndTime;
    memcpy(m_szKey, o.m_szKey, sizeof(m_szKey));
}

int CZVDBGeoMEventLable::Init()
{
    Release();
    return 1;
}

void CZVDBGeoMEventLable::Release()
{
    m_ulCity = 0;
    m_ulTime = 0;
    m_strTitle.Empty();
    m_strDes.Empty();
    m_lX = 0;
    m_lY = 0;
    m_usSpare = 0;
    CVMem::Deallocate(m_pShape);
    m_pShape = nullptr;
    m_usShapeCount = 0;
    // -1 marks a type not yet read; Read stores 0 for a type text that is not a number.
    m_nType = -1;
    m_nStyle = 0;
    m_nStartTime = 0;
    m_nEndTime = 0;
    memset(m_szKey, 0, sizeof(m_szKey));
}

// Splits "kind|x,y": "1|12.5,-7.5" gives kind 1, x 13 and y -8. The kind must be a whole number
// with nothing after it. Any kind but 1 succeeds without looking at the coordinates and leaves x
// and y as they were.
int CZVDBGeoMEventLable::ParseGeo(const char* text, int& kind, int32_t& x, int32_t& y)
{
    if (!text)
        return 0;
    const char* bar = strchr(text, '|');
    if (!bar || bar == text || bar - text > PART_MAX)
        return 0;
    char head[PART_MAX + 1];
    memcpy(head, text, (size_t)(bar - text));
    head[bar - text] = 0;
    char* end = nullptr;
    long k = strtol(head, &end, 10);
    if (*end != 0 || k < -2147483647L || k > 2147483647L)
        return 0;
    kind = (int)k;
    if (kind != 1)
        return 1;
    const char* comma = strchr(bar + 1, ',');
    if (!comma)
        return 0;
    // Both parts go into locals first, so a bad y cannot leave a new x beside an old y.
    int32_t px, py;
    if (!RoundPart(bar + 1, (size_t)(comma - bar - 1), px) || !RoundPart(comma + 1, strlen(comma + 1), py))
        return 0;
    x = px;
    y = py;
    return 1;
}

// Returns 0, or -1 with the reason in error. It does not release first, and members are stored as
// they are found, so a failure part way leaves the earlier ones set.
int CZVDBGeoMEventLable::Read(cJSON* item, int& error)
{
    error = ERR_MALFORMED;
    if (!item || item->type != cJSON_Object)
        return -1;
    cJSON* m = Member(item, "title", cJSON_String);
    if (!m)
        return -1;
    m_strTitle = CZVDCCfgFile::GbkText(m->valuestring);
    if (!(m = Member(item, "des", cJSON_String)))
        return -1;
    m_strDes = CZVDCCfgFile::GbkText(m->valuestring);
    if (!(m = Member(item, "geo", cJSON_String)))
        return -1;
    int kind = 0;
    if (!ParseGeo(m->valuestring, kind, m_lX, m_lY))
        return -1;
    if (!(m = Member(item, "type", cJSON_String)))
        return -1;
    {
        char* end = nullptr;
        long t = strtol(m->valuestring, &end, 10);
        // The whole text must be a number in range: "12" gives 12, while "12a" and an empty text
        // give 0 without failing the read.
        m_nType = (end != m->valuestring && *end == 0 && t >= -2147483647L && t <= 2147483647L) ? (int32_t)t : 0;
    }
    if (!(m = Member(item, "style", cJSON_Number)))
        return -1;
    m_nStyle = m->valueint;
    if (!(m = Member(item, "starttime", cJSON_Number)))
        return -1;
    m_nStartTime = m->valueint;
    if (!(m = Member(item, "endtime", cJSON_Number)))
        return -1;
    m_nEndTime = m->valueint;
    if (!MakeKey()) {
        error = ERR_KEY;
        return -1;
    }
    error = 0;
    return 0;
}

// The key is the city, an underscore and the start of an MD5 text over position, shape count,
// type, style, times, title and description. m_ulTime is not hashed, so labels that differ only
// there share a key.
int CZVDBGeoMEventLable::MakeKey()
{
    char a[16];
    snprintf(a, sizeof(a), "%d_", (int)m_ulCity);
    char b[128];
    snprintf(b, sizeof(b), "%d,%d,%d,%d,%d,%d,%d", m_lX, m_lY, (int)m_usShapeCount, m_nType, m_nStyle,
             m_nStartTime, m_nEndTime);
    std::vector<unsigned char> bytes;
    // Each character becomes two bytes, low byte first, to match the 16-bit units of the texts
    // appended next: "5" becomes 0x35, 0x00.
    for (const char* p = b; *p; ++p) {
        bytes.push_back((unsigned char)*p);
        bytes.push_back(0);
    }
    const CVString* texts[2] = {&m_strTitle, &m_strDes};
    for (const CVString* t : texts) {
        for (int i = 0; i < t->GetLength(); ++i) {
            unsigned short u = (*t)[i];
            bytes.push_back((unsigned char)(u & 0xFF));
            bytes.push_back((unsigned char)(u >> 8));
        }
    }
    unsigned char digest[MD5::TEXT_SIZE] = {0};
    MD5::MD5Check(digest, bytes.data(), (unsigned int)bytes.size());
    size_t na = strlen(a);
    if (strlen((const char*)digest) != 32 || na >= KEY_BYTES)
        return 0;
    memset(m_szKey, 0, sizeof(m_szKey));
    memcpy(m_szKey, a, na);
    // The digest gets what the prefix leaves, less one byte for the closing zero: city 131 gives
    // "131_", so KEY_BYTES - 5 digest characters follow.
    memcpy(m_szKey + na, digest, KEY_BYTES - 1 - na);
    return 1;
}
