/*
 * Decodes a tile record in two steps: ReadShape allocates and parses the pieces, then ReadState
 * adds a state to each piece's style value. Both go through ReadHead, which checks the lengths
 * before anything behind the head is touched. ReadState needs a successful ReadShape before it,
 * and a fresh one for every further call, since it adds to the values it finds.
 */
#include "CZVIDDataTMPElement.h"

#include "CVMem.h"
#include "ZVDBBytes.h"

namespace {

// The fixed head in front of two parts: a bytes of states start at byte 40, and b bytes of shape
// follow at 40 + a.
struct Head {
    uint16_t shapeTag, bits;
    uint32_t stateTag, arrival;
    int32_t minX, minY, maxX, maxY;
    uint16_t count;
    uint32_t a, b;
};

int ReadHead(const unsigned char* r, uint32_t length, Head& h)
{
    if (!r || length < CZVIDDataTMPElement::RECORD_HEAD)
        return 0;
    h.shapeTag = ZVGetLE16(r);
    h.bits = ZVGetLE16(r + 4);
    h.stateTag = ZVGetLE32(r + 6);
    h.arrival = ZVGetLE32(r + 10);
    h.minX = (int32_t)ZVGetLE32(r + 14);
    h.minY = (int32_t)ZVGetLE32(r + 18);
    h.maxX = (int32_t)ZVGetLE32(r + 22);
    h.maxY = (int32_t)ZVGetLE32(r + 26);
    h.count = ZVGetLE16(r + 30);
    h.a = ZVGetLE32(r + 32);
    h.b = ZVGetLE32(r + 36);
    // All bits set marks a part as absent; it counts as length 0 from here on.
    if (h.a == 0xFFFFFFFFu)
        h.a = 0;
    if (h.b == 0xFFFFFFFFu)
        h.b = 0;
    // Summed in 64 bits, as two 32-bit lengths could wrap and pass. A 100-byte record has room for
    // a = 20 and b = 40, and not a byte more.
    return (int64_t)CZVIDDataTMPElement::RECORD_HEAD + h.a + h.b <= (int64_t)length;
}

int StatesFit(const Head& h)
{
    if (h.count == 0 || h.a == 0 || (h.bits != 2 && h.bits != 4))
        return 0;
    // Compared in bits: 5 pieces of 2 bits need 10, so a = 1 (8 bits) fails and a = 2 passes.
    return (int64_t)h.a * 8 >= (int64_t)h.count * h.bits;
}

}  // namespace

CZVIDDataTMPElement::CZVIDDataTMPElement() : m_pExtra(nullptr), m_pBlock(nullptr)
{
    Release();
}

CZVIDDataTMPElement::~CZVIDDataTMPElement()
{
    Release();
}

void CZVIDDataTMPElement::Release()
{
    m_usShapeTag = 0;
    m_usBits = 0;
    m_ulStateTag = 0;
    m_ulArrival = 0;
    m_rcBound = CVRect();
    m_usCount = 0;
    m_ulShapeLen = 0;
    m_ulStateLen = 0;
    CVMem::Deallocate(m_pExtra);
    m_pExtra = nullptr;
    // The array points into the block, so it is emptied before the block is deleted.
    m_aPieces.RemoveAll();
    VDelete(m_pBlock);
    m_pBlock = nullptr;
}

int CZVIDDataTMPElement::StateAt(const unsigned char* states, int bits, int k)
{
    // For bits = 2 and k = 5 there are 4 values per byte, so byte 1 is read, shifted right by 4
    // and masked with 3. Callers must pass 2 or 4 bits, which StatesFit ensures.
    int perByte = 8 / bits;
    unsigned char byte = states[k / perByte];
    int shift = 8 - bits * (k % perByte + 1);
    return (byte >> shift) & ((1 << bits) - 1);
}

int CZVIDDataTMPElement::IsStateRecord(const unsigned char* record, uint32_t length)
{
    Head h;
    return ReadHead(record, length, h) && StatesFit(h);
}

int CZVIDDataTMPElement::ReadShape(const char* record, unsigned int length, int& error)
{
    Release();
    error = 0;
    const unsigned char* r = (const unsigned char*)record;
    Head h;
    // The shape part opens with a 2-byte length for each piece, so it must hold at least that
    // table.
    if (!ReadHead(r, length, h) || h.count == 0 || h.b == 0 || (int64_t)h.b < 2 * (int64_t)h.count) {
        error = 3;
        return -1;
    }
    m_pBlock = VNewArray<CZVDBGeoBArc>(h.count);
    if (!m_pBlock) {
        error = 3;
        return -1;
    }
    const unsigned char* shape = r + RECORD_HEAD + h.a;
    // Piece bodies start behind the table: with 3 pieces the first lies at 6, and if it is 50
    // bytes long the second lies at 56.
    int64_t at = 2 * (int64_t)h.count;
    for (int k = 0; k < h.count; ++k) {
        int16_t n = (int16_t)ZVGetLE16(shape + 2 * k);
        if (n <= 0 || at + n > (int64_t)h.b ||
            m_pBlock[k].Parser((const char*)shape + at, (uint32_t)n) != (uint32_t)n) {
            Release();
            error = 3;
            return -1;
        }
        at += n;
        CZVDBGeoBArc* piece = &m_pBlock[k];
        m_aPieces.Add(piece);
    }
    m_usShapeTag = h.shapeTag;
    m_usBits = h.bits;
    m_ulStateTag = h.stateTag;
    m_ulArrival = h.arrival;
    m_rcBound = CVRect(h.minX, h.maxY, h.maxX, h.minY);
    m_usCount = h.count;
    m_ulShapeLen = h.b;
    m_ulStateLen = h.a;
    return 0;
}

int CZVIDDataTMPElement::ReadState(const char* record, unsigned int length, int& error)
{
    error = 0;
    const unsigned char* r = (const unsigned char*)record;
    Head h;
    // StatesFit refuses a count of 0, so an element that holds no shape fails here too.
    if (!ReadHead(r, length, h) || !StatesFit(h) || h.count != m_usCount || m_aPieces.GetSize() != h.count ||
        CVRect(h.minX, h.maxY, h.maxX, h.minY) != m_rcBound) {
        Release();
        error = 3;
        return -1;
    }
    m_usBits = h.bits;
    m_ulStateTag = h.stateTag;
    m_ulArrival = h.arrival;
    m_ulStateLen = h.a;
    const unsigned char* states = r + RECORD_HEAD;
    for (int k = 0; k < h.count; ++k)
        m_aPieces[k]->m_ulAttr += (uint32_t)StateAt(states, h.bits, k);
    return 0;
}
