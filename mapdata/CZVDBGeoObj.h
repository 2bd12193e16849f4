// CZVDBGeoObj: the base of every decoded geo object of a tile (points with labels, lines, road-name
// labels, surfaces, buildings, images, merged labels, traffic event labels), and CZVDBGeoObjBlock,
// the counted block in which a set keeps its objects together.
//
// An object owns its point or pixel array (the points of objects a set reads lie in that set's pool
// instead); every copy is deep and owns what it holds. Read decodes one object from exactly
// the bytes its set's size table gives and returns the bytes consumed (0 and a released object on
// failure); no reader trusts a count or length inside the bytes beyond the size it was given. Rare is
// the level thinning applied to the copies a layer receives, never to a stored tile.
//
// Beyond the engine's virtual slots (destructor, Read, Write, Rare) every leaf answers its size and
// copies itself into a given place, so that a container can copy a list of mixed leaves into one
// block. The leaves a tile record holds are also built in place (ReadInPlace; lines, surfaces and
// buildings BuildInPlace once their set has checked their sizes): the object is built once, with its
// decoded fields, in raw memory of its set's block, points in the set's pool;
// that is the whole cost of a tile read per object, so nothing is cleared or built twice there.
// Objects read so for an entity, images aside, hold nothing of their own (a road-name label's parts
// come from the same arena): their set ends them with its block and runs no destructors, so they may
// be changed in place (thinned, fields set) but never assigned over or read again (copy them out
// first). No locks: an object belongs to its set.
#ifndef MAPDATA_CZVDBGEOOBJ_H
#define MAPDATA_CZVDBGEOOBJ_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "CVMem.h"
#include "CVRect.h"
#include "CZVDBArena.h"
#include "CZVDBBase.h"

class CZVDBBuffer;

// The points of one set body (or of one road-name label's parts) as they are read: a bump cursor
// over room behind the objects' block, so that all the points of a read cost no allocation of their
// own. It owns nothing and lives only for the read; the objects whose points come from it do not
// free them, and every copy of such an object gets an array of its own. The room must hold count
// points and SLACK bytes more: the decoder writes 8 bytes a point.
//
// The cursor keeps no bound of its own: its room is sized from the very bytes the objects take
// their points from (a point is 4 of them, and no object takes more points than its size over 4),
// so the objects of one body can never take more than it holds. (A bound held next to the cursor
// was kept in memory by the compiler, a store and a load on every object of a tile.)
class CZVDBPointPool {
public:
    enum { SLACK = 2 };
    // Room for count points (and the slack) at memory, null for none.
    CZVDBPointPool(void* memory, size_t count) : m_pNext(count ? (_VPointS3*)memory : nullptr) {}
    // The room a pool of count points needs.
    static size_t Bytes(size_t count) { return count ? count * sizeof(_VPointS3) + SLACK : 0; }
    // count points, no more than the bytes they are decoded from allow (see above).
    _VPointS3* Take(size_t count)
    {
        _VPointS3* p = m_pNext;
        m_pNext += count;
        return p;
    }

private:
    _VPointS3* m_pNext;
};

// Kinds of geo objects; layer kinds use the same numbers.
enum EZVDBGeoObjType {
    ZVDB_GEO_NONE = -1,
    ZVDB_GEO_BPOINT = 1,
    ZVDB_GEO_MPOINT = 2,
    ZVDB_GEO_MPOINTLABLE = 3,
    ZVDB_GEO_BARC = 4,
    ZVDB_GEO_BARCLABLE = 5,
    ZVDB_GEO_MARCLABLE = 6,
    ZVDB_GEO_BREGION2D = 7,
    ZVDB_GEO_BREGION3D = 8,
    ZVDB_GEO_IMAGE = 9,
    ZVDB_GEO_MEVENTLABLE = 10,
};
typedef EZVDBGeoObjType EZVDBGeoLayerType;

// Units of the fixed name fields (46 bytes).
#define ZVDB_NAME_UNITS 23

static_assert(sizeof(_VPointS3) == 6, "tile points are three packed 16-bit values");

class CZVDBGeoObj : public CZVDBBase {
public:
    CZVDBGeoObj() : m_usType(0xFFFF), m_ucLevelMask(255), m_ucSpare(0) {}
    CZVDBGeoObj(const CZVDBGeoObj& other);
    CZVDBGeoObj& operator=(const CZVDBGeoObj& other);
    ~CZVDBGeoObj() override {}

    // Decodes one object from size bytes; the bytes consumed, 0 on failure. The base decodes nothing.
    virtual uint32_t Read(const char* bytes, uint32_t size);
    // No writer exists: 0.
    virtual uint32_t Write(const char* bytes, uint32_t size);
    // Thins the object's points with the squared tolerance; the base does nothing and returns 0.
    virtual int Rare(int tolerance, CZVDBBuffer* scratch);
    // Bytes the object takes in a block (sizeof of its class).
    virtual size_t GetObjSize() const;
    // Copy-constructs this object into place (GetObjSize bytes, zero-filled); the new object.
    virtual CZVDBGeoObj* CopyInto(void* place) const;

    // The kind's low byte as a signed byte (-1 until a leaf sets the kind).
    int GetType() const { return (int8_t)(m_usType & 0xFF); }
    uint8_t GetLevelMask() const { return m_ucLevelMask; }

    uint16_t m_usType;      // EZVDBGeoObjType
    uint8_t m_ucLevelMask;  // one bit per view level of the tile's row; 255 in a new object
    uint8_t m_ucSpare;

protected:
    // An object read in place: every field given, nothing cleared first.
    CZVDBGeoObj(uint16_t type, uint8_t levelMask) : m_usType(type), m_ucLevelMask(levelMask), m_ucSpare(0) {}
    // A fixed name field of ZVDB_NAME_UNITS units from bytes little-endian bytes (at most the field),
    // the rest of the field zero.
    static void SetName(unsigned short* field, const unsigned char* p, uint32_t bytes)
    {
        // Names are a few units long: a fixed-size clear and two fixed-size copies that may overlap
        // (chosen by the length's class, nearly always the same one) beat a loop whose end the
        // processor cannot foresee and two library calls.
        memset(field, 0, 2 * ZVDB_NAME_UNITS);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // An odd last byte is the low byte of a unit whose high byte stays 0.
        unsigned char* to = (unsigned char*)field;
        if (bytes >= 16) {
            memcpy(to, p, 16);
            if (bytes > 32)
                memcpy(to + 16, p + 16, 16);
            memcpy(to + bytes - 16, p + bytes - 16, 16);
        } else if (bytes >= 8) {
            memcpy(to, p, 8);
            memcpy(to + bytes - 8, p + bytes - 8, 8);
        } else if (bytes >= 4) {
            memcpy(to, p, 4);
            memcpy(to + bytes - 4, p + bytes - 4, 4);
        } else if (bytes) {
            to[0] = p[0];
            to[bytes / 2] = p[bytes / 2];
            to[bytes - 1] = p[bytes - 1];
        }
#else
        const uint32_t units = bytes / 2;
        for (uint32_t i = 0; i < units; ++i)
            field[i] = (unsigned short)(p[2 * i] | (p[2 * i + 1] << 8));
        if (bytes & 1)
            field[units] = p[bytes - 1];
#endif
    }
};

// The blocks in which a set keeps its objects: a read block holds objects of one kind built in place
// one after the other (in an arena, or on the heap), a copy block copies of mixed leaves at a fixed
// stride (a counted block whose objects end through their virtual destructors).
class CZVDBGeoObjBlock {
public:
    // Raw room for count objects of T and, behind them, tailBytes more (8-byte aligned, *tail): cut
    // from arena, or from the heap (FreeRoom gives that back). Null for count 0 or no memory.
    template <class T>
    static T* Room(uint32_t count, size_t tailBytes, void** tail, CZVDBArena* arena);
    static void FreeRoom(void* heapRoom);
    // count default objects of one record kind (3, 4, 5, 7, 8, 9) in a counted block (Delete frees
    // it); null for another kind, count 0 or no memory.
    static CZVDBGeoObj* NewOfKind(int kind, uint32_t count, size_t& stride);
    // Destroys the first count objects of a read block of that kind in place (no virtual calls).
    static void DestroyOfKind(int kind, CZVDBGeoObj* first, uint32_t count);
    // Copies of the count non-null objects of src, in order; null for none or no memory.
    static CZVDBGeoObj* NewCopies(CZVDBGeoObj* const* src, int count, size_t& stride);
    static CZVDBGeoObj* At(CZVDBGeoObj* first, size_t stride, uint32_t index)
    {
        return (CZVDBGeoObj*)((char*)first + stride * index);
    }
    static uint32_t Count(const CZVDBGeoObj* first);
    // Destroys every object of a counted block and frees it; null is allowed.
    static void Delete(CZVDBGeoObj* first, size_t stride);

private:
    static void* RawRoom(size_t bytes, CZVDBArena* arena)
    {
        return arena ? arena->Allocate(bytes) : CVMem::Allocate(bytes);
    }
};

template <class T>
T* CZVDBGeoObjBlock::Room(uint32_t count, size_t tailBytes, void** tail, CZVDBArena* arena)
{
    static_assert(alignof(T) <= 16, "objects keep their alignment in a block");
    static_assert(sizeof(T) % 8 == 0, "the tail starts 8-byte aligned");
    if (count == 0 || (size_t)count > (SIZE_MAX - tailBytes) / sizeof(T))
        return nullptr;
    const size_t body = (size_t)count * sizeof(T);
    char* block = (char*)RawRoom(body + tailBytes, arena);
    if (block && tail)
        *tail = tailBytes ? (void*)(block + body) : nullptr;
    return (T*)block;
}

#endif
