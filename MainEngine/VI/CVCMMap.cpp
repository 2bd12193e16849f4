#include "CVCMMap.h"

#include <climits>
#include <cstring>

#include "CVFile.h"
#include "CVGlobalMan.h"
#include "CVMem.h"

namespace {

inline unsigned Word(const unsigned char* p)
{
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

inline const CVCMMap* CurrentMap()
{
    CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
    return g ? g->m_pCMMap : nullptr;
}

void FreeSections(tagVCMSection*& sections, unsigned count)
{
    if (!sections)
        return;
    for (unsigned i = 0; i < count; ++i)
        CVMem::Deallocate(sections[i].pValues);
    CVMem::Deallocate(sections);
    sections = nullptr;
}

// Loads one table file into map; true when the file opened.
bool LoadTable(CVCMMap& map, const unsigned short* folder, const char* name, int type)
{
    CVString path(folder);
    path += name;
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return false;
    int32_t length = file.GetLength();
    if (length > 0) {
        unsigned char* image = (unsigned char*)CVMem::Allocate((size_t)length);
        if (image) {
            file.SeekToBegin();
            uint32_t got = file.Read(image, (uint32_t)length);
            map.InitializeMapData(image, got, type);
            CVMem::Deallocate(image);
        }
    }
    file.Close();
    return true;
}

}  // namespace

CVCMMap::CVCMMap() : m_pMBSections(nullptr), m_pWBSections(nullptr)
{
    memset(m_MBHeader, 0, sizeof m_MBHeader);
    memset(m_WBHeader, 0, sizeof m_WBHeader);
}

CVCMMap::~CVCMMap()
{
    ReleaseData(VCONV_GBK_TO_UNICODE);
    ReleaseData(VCONV_UNICODE_TO_GBK);
}

int CVCMMap::InitVCMMap(const unsigned short* folder)
{
    bool mb = LoadTable(*this, folder, "MP.dat", VCONV_GBK_TO_UNICODE);
    bool wb = LoadTable(*this, folder, "WP.dat", VCONV_UNICODE_TO_GBK);
    return mb && wb ? 1 : 0;
}

int CVCMMap::InitializeMapData(const unsigned char* data, uint32_t size, int type)
{
    if (type != VCONV_GBK_TO_UNICODE && type != VCONV_UNICODE_TO_GBK)
        return 1;
    ReleaseData(type);
    unsigned short* header = type == VCONV_GBK_TO_UNICODE ? m_MBHeader : m_WBHeader;
    tagVCMSection*& sections = type == VCONV_GBK_TO_UNICODE ? m_pMBSections : m_pWBSections;
    memset(header, 0, 4 * sizeof(unsigned short));
    if (!data || size < 8)
        return 1;
    for (int i = 0; i < 4; ++i)
        header[i] = (unsigned short)Word(data + 2 * i);
    unsigned n = header[2];
    if (n == 0)
        return 1;
    // The whole directory and every section's values must lie inside the image.
    uint64_t need = 8 + 4ull * n;
    if (need > size) {
        header[2] = 0;
        return 1;
    }
    for (unsigned i = 0; i < n; ++i)
        need += 2ull * Word(data + 8 + 4 * i + 2);
    if (need > size) {
        header[2] = 0;
        return 1;
    }
    sections = (tagVCMSection*)CVMem::Allocate(sizeof(tagVCMSection) * n);
    if (!sections) {
        header[2] = 0;
        return 1;
    }
    memset(sections, 0, sizeof(tagVCMSection) * n);
    for (unsigned i = 0; i < n; ++i) {
        sections[i].nFirstCode = (unsigned short)Word(data + 8 + 4 * i);
        sections[i].nCount = (unsigned short)Word(data + 8 + 4 * i + 2);
    }
    const unsigned char* values = data + 8 + 4 * n;
    for (unsigned i = 0; i < n; ++i) {
        unsigned count = sections[i].nCount;
        if (count == 0)
            continue;
        unsigned short* v = (unsigned short*)CVMem::Allocate(2 * (size_t)count);
        if (!v) {
            FreeSections(sections, n);
            header[2] = 0;
            return 1;
        }
        for (unsigned k = 0; k < count; ++k)
            v[k] = (unsigned short)Word(values + 2 * k);
        sections[i].pValues = v;
        values += 2 * count;
    }
    return 1;
}

int CVCMMap::FindSectionIndex(unsigned short code, int type) const
{
    const tagVCMSection* s;
    int n;
    if (type == VCONV_GBK_TO_UNICODE) {
        s = m_pMBSections;
        n = m_MBHeader[2];
    } else if (type == VCONV_UNICODE_TO_GBK) {
        s = m_pWBSections;
        n = m_WBHeader[2];
    } else {
        return -1;
    }
    if (!s || n == 0)
        return -1;
    unsigned c = code;
    if (c < s[0].nFirstCode || c > (unsigned)s[n - 1].nFirstCode + s[n - 1].nCount)
        return -1;
    if (c < (unsigned)s[0].nFirstCode + s[0].nCount)
        return 0;
    if (c >= s[n - 1].nFirstCode && c < (unsigned)s[n - 1].nFirstCode + s[n - 1].nCount)
        return n - 1;
    int low = 0, high = n - 1;
    while (low < high) {
        int middle = (low + high) / 2;
        if (c < s[middle].nFirstCode) {
            high = middle;
        } else {
            if (c < (unsigned)s[middle].nFirstCode + s[middle].nCount)
                return middle;
            low = middle + 1;
        }
    }
    return -1;
}

unsigned short CVCMMap::Lookup(unsigned short code, int type) const
{
    int i = FindSectionIndex(code, type);
    if (i < 0)
        return NO_VALUE;
    const tagVCMSection& s = (type == VCONV_GBK_TO_UNICODE ? m_pMBSections : m_pWBSections)[i];
    return s.pValues[code - s.nFirstCode];
}

void CVCMMap::ReleaseData(int type)
{
    if (type == VCONV_GBK_TO_UNICODE)
        FreeSections(m_pMBSections, m_MBHeader[2]);
    else if (type == VCONV_UNICODE_TO_GBK)
        FreeSections(m_pWBSections, m_WBHeader[2]);
}

const unsigned short* CVCMMap::GetHeader(int type) const
{
    if (type == VCONV_GBK_TO_UNICODE)
        return m_MBHeader;
    if (type == VCONV_UNICODE_TO_GBK)
        return m_WBHeader;
    return nullptr;
}

const tagVCMSection* CVCMMap::GetSections(int type) const
{
    if (type == VCONV_GBK_TO_UNICODE)
        return m_pMBSections;
    if (type == VCONV_UNICODE_TO_GBK)
        return m_pWBSections;
    return nullptr;
}

// ---- conversions ----

namespace {

int GbkToUnits(const unsigned char* p, int length, unsigned short* out, int outSize)
{
    const CVCMMap* map = out ? CurrentMap() : nullptr;
    int n = 0;
    int i = 0;
    while (i < length && p[i]) {
        unsigned b = p[i];
        unsigned unit;
        if (b < 0x80) {
            unit = b;
            ++i;
        } else if (b == 0x80) {
            unit = 0x20AC;
            ++i;
        } else if (b == 0xFF) {
            ++i;
            continue;
        } else {
            if (i + 1 >= length || p[i + 1] == 0)
                break;  // a lead byte without its trail: dropped
            unsigned code = (b << 8) | p[i + 1];
            i += 2;
            if (!out) {
                ++n;  // counted whether it maps or not
                continue;
            }
            unit = map ? map->Lookup((unsigned short)code, VCONV_GBK_TO_UNICODE) : CVCMMap::NO_VALUE;
            if (unit == CVCMMap::NO_VALUE)
                continue;
        }
        if (out) {
            if (n >= outSize)
                break;
            out[n] = (unsigned short)unit;
        }
        ++n;
    }
    return n;
}

int Utf8ToUnits(const unsigned char* p, int length, unsigned short* out, int outSize)
{
    int n = 0;
    int i = 0;
    while (length - i > 0 && p[i]) {
        unsigned b = p[i];
        int take = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
        if (take > length - i)
            break;  // cut short by the given length
        bool cut = false;
        for (int k = 1; k < take; ++k)
            if (p[i + k] == 0)
                cut = true;
        if (cut)
            break;  // cut short by the terminating zero
        const unsigned char* c = p + i;
        uint32_t value;
        switch (take) {
        case 1: value = b; break;
        case 2: value = ((b & 0x1F) << 6) | (c[1] & 0x3F); break;
        case 3: value = ((b & 0x0F) << 12) | ((c[1] & 0x3F) << 6) | (c[2] & 0x3F); break;
        case 4:
            value = ((b & 0x07) << 18) | ((c[1] & 0x3F) << 12) | ((c[2] & 0x3F) << 6) | (c[3] & 0x3F);
            break;
        case 5:
            value = ((uint32_t)(c[1] & 0x3F) << 18) | ((c[2] & 0x3F) << 12) | ((c[3] & 0x3F) << 6) |
                    (c[4] & 0x3F);
            break;
        default:
            value = ((uint32_t)(c[1] & 0x3F) << 24) | ((uint32_t)(c[2] & 0x3F) << 18) |
                    ((c[3] & 0x3F) << 12) | ((c[4] & 0x3F) << 6) | (c[5] & 0x3F);
            break;
        }
        i += take;
        if (take == 4 && value >= 0x10000 && value <= 0x10FFFF) {
            if (out) {
                if (n + 2 > outSize)
                    break;
                value -= 0x10000;
                out[n] = (unsigned short)(0xD800 | (value >> 10));
                out[n + 1] = (unsigned short)(0xDC00 | (value & 0x3FF));
            }
            n += 2;
            continue;
        }
        if (out) {
            if (n >= outSize)
                break;
            out[n] = (unsigned short)(value & 0xFFFF);
        }
        ++n;
    }
    return n;
}

int UnitsToGbk(const unsigned short* s, int length, unsigned char* out, int outSize)
{
    const CVCMMap* map = CurrentMap();
    int n = 0;
    for (int i = 0; (length < 0 || i < length) && s[i]; ++i) {
        unsigned u = s[i];
        if (u < 0x80) {
            if (out) {
                if (n >= outSize)
                    break;
                out[n] = (unsigned char)u;
            }
            ++n;
            continue;
        }
        unsigned v = map ? map->Lookup((unsigned short)u, VCONV_UNICODE_TO_GBK) : CVCMMap::NO_VALUE;
        // Values below 0x100 would be a single byte or carry a zero byte: no counterpart.
        if (v == CVCMMap::NO_VALUE || v < 0x100)
            continue;
        if (out) {
            if (n + 2 > outSize)
                break;
            out[n] = (unsigned char)(v & 0xFF);
            out[n + 1] = (unsigned char)(v >> 8);
        }
        n += 2;
    }
    return n;
}

int UnitsToUtf8(const unsigned short* s, int length, unsigned char* out, int outSize)
{
    int n = 0;
    for (int i = 0; (length < 0 || i < length) && s[i]; ++i) {
        uint32_t u = s[i];
        unsigned char bytes[4];
        int k;
        if (u < 0x80) {
            bytes[0] = (unsigned char)u;
            k = 1;
        } else if (u < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (u >> 6));
            bytes[1] = (unsigned char)(0x80 | (u & 0x3F));
            k = 2;
        } else if (u >= 0xD800 && u < 0xE000) {
            unsigned low = (u < 0xDC00 && (length < 0 || i + 1 < length)) ? s[i + 1] : 0;
            if (low < 0xDC00 || low >= 0xE000)
                continue;  // a lone surrogate has no UTF-8 form
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            bytes[0] = (unsigned char)(0xF0 | (cp >> 18));
            bytes[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = (unsigned char)(0x80 | (cp & 0x3F));
            k = 4;
            ++i;
        } else {
            bytes[0] = (unsigned char)(0xE0 | (u >> 12));
            bytes[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (u & 0x3F));
            k = 3;
        }
        if (out) {
            if (n + k > outSize)
                break;
            memcpy(out + n, bytes, (size_t)k);
        }
        n += k;
    }
    return n > 0 ? n + 1 : 0;
}

}  // namespace

int VUtil_MultiByteToWideChar(unsigned int codePage, const char* text, int length,
                              unsigned short* out, int outSize)
{
    if (!text || length <= 0)
        return 0;
    if (out && outSize <= 0)
        return 0;
    const unsigned char* p = (const unsigned char*)text;
    return codePage == 0 ? GbkToUnits(p, length, out, outSize) : Utf8ToUnits(p, length, out, outSize);
}

int VUtil_WideCharToMultiByte(unsigned int codePage, const unsigned short* text, int length,
                              char* out, int outSize, const char*, int*)
{
    if (!text || length == 0)
        return 0;
    if (out && outSize <= 0)
        return 0;
    unsigned char* o = (unsigned char*)out;
    return codePage == 0 ? UnitsToGbk(text, length, o, outSize) : UnitsToUtf8(text, length, o, outSize);
}

char* Utf8ToAnsic(const char* text, int length, int& size)
{
    if (!text || length <= 0)
        return nullptr;
    int units = VUtil_MultiByteToWideChar(65001, text, length, nullptr, 0);
    unsigned short* wide = (unsigned short*)VAllocCounted((uint32_t)units + 1, sizeof(unsigned short));
    if (!wide)
        return nullptr;
    units = VUtil_MultiByteToWideChar(65001, text, length, wide, units);
    int bytes = VUtil_WideCharToMultiByte(0, wide, units, nullptr, 0, nullptr, nullptr);
    char* gbk = (char*)VAllocCounted((uint32_t)bytes + 1, 1);
    if (gbk) {
        bytes = VUtil_WideCharToMultiByte(0, wide, units, gbk, bytes, nullptr, nullptr);
        gbk[bytes] = 0;
        size = bytes + 1;
    }
    VFreeCounted(wide);
    return gbk;
}

char* Utf8ToAnsic(const char* text, unsigned int length, unsigned int& size)
{
    int n = 0;
    char* gbk = Utf8ToAnsic(text, length > (unsigned)INT_MAX ? INT_MAX : (int)length, n);
    if (gbk)
        size = (unsigned)n;
    return gbk;
}
