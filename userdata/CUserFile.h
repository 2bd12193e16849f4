// CUserFile: the file work shared by every user file of this folder: whole-file reads, rewrites that
// never leave a half-written target, the 64-byte header of the binary user files, and setting a
// refused file aside.
//
// Header (little-endian): 3 version digits, 'b', a u32 count (records, or bytes of the record area),
// the u32 completion word (1010 when the file is complete), 52 zero bytes; the body starts at 64.
//
// A rewrite writes the whole new image to a temporary file in the target's folder, flushes and
// syncs it, then renames it over the target and syncs the folder. The target is never removed
// first, so a crash, a kill or a failed rename leaves either the old file or the new one whole.
// A refused file is renamed to its name + ".bad" (an older ".bad" is replaced), so its bytes stay
// for inspection and no later save writes over them.
//
// Readers take the whole file into memory once and parse from there, so every length and count is
// checked against the real file size and nothing is allocated beyond it.
//
// Stateless; every call stands alone and may run on any thread (the callers have no lock).
#ifndef USERDATA_CUSERFILE_H
#define USERDATA_CUSERFILE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "CVString.h"

// Bytes of a whole file. Growing it leaves the new bytes uninitialised (a read fills them at once);
// writers that need zeroes ask for them.
template <class T>
struct CUninitAlloc : std::allocator<T> {
    template <class U>
    struct rebind {
        typedef CUninitAlloc<U> other;
    };
    CUninitAlloc() = default;
    template <class U>
    CUninitAlloc(const CUninitAlloc<U>&) {}
    template <class U>
    void construct(U* p) { ::new ((void*)p) U; }
    template <class U, class... A>
    void construct(U* p, A&&... args) { ::new ((void*)p) U(std::forward<A>(args)...); }
};
typedef std::vector<unsigned char, CUninitAlloc<unsigned char>> CUserBytes;

class CUserFile {
public:
    enum { HEADER_BYTES = 64, COMPLETE = 1010, MAX_READ = 64 * 1024 * 1024 };

    struct Header {
        unsigned char version[3];
        unsigned char mark;
        uint32_t count;
        uint32_t complete;
        int Number() const { return 100 * version[0] + 10 * version[1] + version[2]; }
    };

    // The whole file; 0 when it is missing, unreadable or above MAX_READ bytes.
    static int ReadAll(const CVString& path, CUserBytes& bytes);
    static int Exists(const CVString& path);
    // Writes the bytes to tmpPath (path + ".tmp" when empty), syncs it and renames it over path.
    // 1, or 0 with the old target untouched (the temporary file is removed).
    static int WriteAtomic(const CVString& path, const unsigned char* data, size_t n,
                           const CVString& tmpPath = CVString());
    // The version digits of an existing file; 0 when it is missing or shorter than a header's mark.
    static int ReadVersion(const CVString& path, unsigned char version[3]);
    // Renames path to path + ".bad"; 1 when it was renamed.
    static int SetAside(const CVString& path);

    // 0 when the bytes are shorter than a header.
    static int GetHeader(const CUserBytes& bytes, Header& out);
    static void PutHeader(unsigned char* p, const unsigned char version[3], uint32_t count, uint32_t complete);

    static uint32_t GetU32(const unsigned char* p);
    static void PutU32(unsigned char* p, uint32_t v);
    static double GetF64(const unsigned char* p);
    static void PutF64(unsigned char* p, double v);
    // n UTF-16 units, little-endian; a read field keeps its last unit zero.
    static void GetUnits(const unsigned char* p, unsigned short* units, int n);
    static void PutUnits(unsigned char* p, const unsigned short* units, int n);
    // n units and a terminating zero unit (units holds n + 1).
    static void GetUnitText(const unsigned char* p, unsigned short* units, int n);
};

#endif
