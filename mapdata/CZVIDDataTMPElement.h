// CZVIDDataTMPElement: one traffic tile record decoded: its tags, arrival time, bound and road
// pieces (lines in tile units whose style value is the piece's base style plus its state).
// ReadShape takes the pieces from a shape record; ReadState adds the states of a record (the same
// shape record, or a later state-only refresh) to the pieces' style values.
//
// States are M values of 2 or 4 bits, packed from the most significant bits of each byte down.
//
// What it keeps safe: every length comes from the record and is checked against the bytes given in
// 64 bits; piece lengths that are negative or overrun the shape part, a body not consumed exactly,
// and a state part shorter than M values make the record invalid (-1, element released); a state
// record must match the shape's M and bound. No locks: an element belongs to the loader thread.
#ifndef MAPDATA_CZVIDDATATMPELEMENT_H
#define MAPDATA_CZVIDDATATMPELEMENT_H

#include <stdint.h>

#include "CVArray.h"
#include "CVRect.h"
#include "CZVDBGeoBArc.h"

class CZVIDDataTMPElement {
public:
    enum { RECORD_HEAD = 40 };

    CZVIDDataTMPElement();
    virtual ~CZVIDDataTMPElement();
    CZVIDDataTMPElement(const CZVIDDataTMPElement&) = delete;
    CZVIDDataTMPElement& operator=(const CZVIDDataTMPElement&) = delete;

    // 0, or -1 for an invalid record (the element is then released).
    int ReadShape(const char* record, unsigned int length, int& error);
    int ReadState(const char* record, unsigned int length, int& error);
    void Release();

    // The state part's head is sound: M at least 1, 2 or 4 bits, A holding M values, the parts
    // inside the length. For a record about to be stored.
    static int IsStateRecord(const unsigned char* record, uint32_t length);
    // The value of piece k in a packed state part of bits-wide values.
    static int StateAt(const unsigned char* states, int bits, int k);

    uint16_t m_usShapeTag;
    uint16_t m_usBits;
    uint32_t m_ulStateTag;
    uint32_t m_ulArrival;
    CVRect m_rcBound;        // left min x, top max y, right max x, bottom min y
    uint16_t m_usCount;      // M
    uint32_t m_ulShapeLen;   // B
    uint32_t m_ulStateLen;   // A
    void* m_pExtra;          // released with the element; nothing fills it
    CVArray<CZVDBGeoBArc*, CZVDBGeoBArc*&> m_aPieces;
    CZVDBGeoBArc* m_pBlock;  // the owned block of M pieces
};

#endif
