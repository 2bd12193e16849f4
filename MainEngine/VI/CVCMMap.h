#ifndef MAINENGINE_VI_CVCMMAP_H
#define MAINENGINE_VI_CVCMMAP_H

// Code pages: GBK through the two table files "MP.dat" (GBK -> UTF-16) and "WP.dat"
// (UTF-16 -> GBK) of the module folder, UTF-8 by rule.
//
// Table file: four little-endian 16-bit header words (the third is the section count N), a
// directory of N {first code, count} pairs, then the values of every section in directory order.
// MP.dat codes are lead * 256 + trail and values UTF-16 units; WP.dat codes are units >= 0x80
// and values the GBK pair with the lead byte low. 0xFFFF is "none"; in WP.dat so is any value
// below 0x100 (it would be one byte, or carry a zero byte into the text).
//
// The global manager owns the one map; the conversions read it through CVGlobalMan. The tables
// are written only while loading at start-up and read without a lock afterwards.

#include <cstdint>

#include "CVString.h"

enum EVConversionType {
    VCONV_GBK_TO_UNICODE = 1,  // "MP.dat"
    VCONV_UNICODE_TO_GBK = 2   // "WP.dat"
};

struct tagVCMSection {
    unsigned short nFirstCode;
    unsigned short nCount;
    unsigned short* pValues;  // nCount values, null when nCount is 0
};

class CVCMMap {
public:
    static const unsigned short NO_VALUE = 0xFFFF;

    CVCMMap();
    virtual ~CVCMMap();

    // Loads folder + "MP.dat" and folder + "WP.dat" (folder ends with its separator).
    // 1 only when both files opened; a missing file leaves its table empty.
    int InitVCMMap(const unsigned short* folder);
    // Builds one table from a file image of size bytes. An image shorter than its directory and
    // values claim builds an empty table. Returns 1 (also for an unknown type, which changes nothing).
    int InitializeMapData(const unsigned char* data, uint32_t size, int type);
    // Index of the section of the chosen table that holds code, or -1.
    int FindSectionIndex(unsigned short code, int type) const;
    void ReleaseData(int type);

    // The value of code in the chosen table, NO_VALUE when it has none. Served from a page index
    // built from the sections when a table loads (one step per character instead of a search).
    unsigned short Lookup(unsigned short code, int type) const
    {
        const unsigned short* const* index =
            type == VCONV_GBK_TO_UNICODE ? m_pMBIndex : type == VCONV_UNICODE_TO_GBK ? m_pWBIndex : nullptr;
        return index ? index[code >> 8][code & 0xFF] : NO_VALUE;
    }

    // Header words and sections as loaded (for inspection; null sections when not loaded).
    const unsigned short* GetHeader(int type) const;
    const tagVCMSection* GetSections(int type) const;
    // The page index that Lookup reads (256 page pointers), null while the table is not loaded.
    const unsigned short* const* PageIndex(int type) const
    {
        return type == VCONV_GBK_TO_UNICODE ? m_pMBIndex : type == VCONV_UNICODE_TO_GBK ? m_pWBIndex : nullptr;
    }
    // The unit of every GBK byte pair at first byte * 256 + second byte, for the conversion's
    // block part: a lead byte's row is its page of "MP.dat" values; the row of any other first
    // byte holds what that byte gives alone (itself, U+20AC for 0x80, NO_VALUE for 0xFF),
    // whatever follows it. Null while "MP.dat" is not loaded (or when memory ran out).
    const unsigned short* PairTable() const { return m_pMBPairs; }
    // The GBK bytes of every unit, for the UTF-16 -> GBK conversion: first byte in the low half
    // and second in the high half, the unit itself for 1..0x7F, and 0 where the unit gives no
    // bytes (the zero unit, no value, or a value below 0x100). Null while "WP.dat" is not loaded
    // (or when memory ran out).
    const unsigned short* UnitBytesTable() const { return m_pWBBytes; }

private:
    unsigned short m_MBHeader[4];
    unsigned short m_WBHeader[4];
    tagVCMSection* m_pMBSections;
    tagVCMSection* m_pWBSections;
    // 256 pages of 256 values each, by the code's high byte; pages without a value share one page
    // of NO_VALUE. Null while the table is not loaded.
    const unsigned short** m_pMBIndex;
    const unsigned short** m_pWBIndex;
    // 65536 units; the rows of the lead bytes 0x81..0xFE are also their pages in m_pMBIndex.
    unsigned short* m_pMBPairs;
    // 65536 entries, built from m_pWBIndex.
    unsigned short* m_pWBBytes;
};

// Code page 0 is GBK through the global manager's map; any other value is UTF-8 (callers pass
// 65001). With a null out they only count; with an out they stop before anything would pass
// outSize. MultiByteToWideChar writes no terminating zero.
//
// UTF-8 in and out keep characters above U+FFFF whole: a 4-byte sequence becomes a surrogate
// pair and a pair becomes one 4-byte sequence. A lone surrogate unit has no UTF-8 form and is
// dropped. A GBK lead byte or UTF-8 sequence cut short by the length or a zero byte is dropped
// and ends the text; nothing past either is read.
int VUtil_MultiByteToWideChar(unsigned int codePage, const char* text, int length,
                              unsigned short* out, int outSize);
// length < 0 converts up to the zero unit. For UTF-8 the result is the bytes written plus 1
// (room for the terminator) when any were written, for GBK the bytes written. When outSize has
// room past the text a zero byte follows it; the faster parts' stores never leave other bytes
// there (past the terminator a byte is the caller's own or zero).
int VUtil_WideCharToMultiByte(unsigned int codePage, const unsigned short* text, int length,
                              char* out, int outSize, const char* defaultChar, int* usedDefault);

// UTF-8 bytes to a new zero-terminated GBK text in a counted block of m + 1 bytes (CVMem.h;
// the caller releases it with VFreeCounted); size receives m + 1. Null for null text, a length
// of 0 (or below) or no memory.
char* Utf8ToAnsic(const char* text, int length, int& size);
char* Utf8ToAnsic(const char* text, unsigned int length, unsigned int& size);

class CVUtil {
public:
    CVUtil() {}
    virtual ~CVUtil() {}
    int GetLastErrorNumber() { return 0; }
    void SetLastErrorNumber(int) {}
    CVString GetLastErrorInfo() { return CVString(); }
};

#endif
