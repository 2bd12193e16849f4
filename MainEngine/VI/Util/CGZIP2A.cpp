/*
 * Turns a gzip byte buffer into one zero-terminated block, appending the output of successive
 * members to the same growing buffer. Decode walks the input with a single position that
 * InflateMember moves past header, deflate data and trailer, so each step starts where the one
 * before stopped. Reserve enlarges the block under the output cap; length and capacity carry over
 * from member to member. When a member fails, Decode throws away the output of the earlier ones
 * too.
 */
#include "CGZIP2A.h"

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include "CVMem.h"

namespace {

const unsigned char GZ_ID1 = 0x1f;
const unsigned char GZ_ID2 = 0x8b;
const unsigned char GZ_CM_DEFLATE = 8;
const unsigned char GZ_FHCRC = 0x02;
const unsigned char GZ_FEXTRA = 0x04;
const unsigned char GZ_FNAME = 0x08;
const unsigned char GZ_FCOMMENT = 0x10;
// Bits 5 to 7 of the flag byte. A header with one of them set is refused, since it may announce a
// field this parser cannot skip.
const unsigned char GZ_FRESERVED = 0xE0;
const unsigned int GZ_FIXED_HEADER = 10;
const unsigned int GZ_TRAILER = 8;
const unsigned int INFLATE_STEP = 4096;  // output handed to inflate per call
const unsigned int GROW_UNIT = 1024;

uint32_t ReadLE32(const unsigned char* p)
{
    // Each byte is widened before the shift, as a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The bytes 78 56 34 12 (hex) give 0x12345678.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Skips a zero-terminated header field; 0 when the terminator is missing.
int SkipZeroTerminated(const unsigned char* in, unsigned int length, unsigned int& pos)
{
    while (pos < length) {
        if (in[pos++] == 0)
            return 1;
    }
    return 0;
}

}  // namespace

CGZIP2A::CGZIP2A(unsigned int maxOutput)
    : m_pData(nullptr), m_nLength(0), m_nCapacity(0), m_nMaxOutput(maxOutput)
{
}

CGZIP2A::~CGZIP2A() { Clear(); }

void CGZIP2A::Clear()
{
    CVMem::Deallocate(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

unsigned char* CGZIP2A::Detach()
{
    unsigned char* data = m_pData;
    m_pData = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
    return data;
}

int CGZIP2A::Reserve(unsigned long long needed)
{
    if (needed <= m_nCapacity)
        return 1;
    if (needed > m_nMaxOutput)
        needed = m_nMaxOutput;  // the caller probes beyond the cap itself
    // Doubling keeps a large body from costing a copy per step; sizes stay multiples of 1024.
    unsigned long long want = m_nCapacity < INFLATE_STEP ? INFLATE_STEP : 2ull * m_nCapacity;
    if (want < needed)
        want = needed;
    // Rounds up to a multiple of 1024, so 5000 becomes 5120. The cap is applied afterwards and may
    // itself be no such multiple.
    want = (want + GROW_UNIT - 1) / GROW_UNIT * GROW_UNIT;
    if (want > m_nMaxOutput)
        want = m_nMaxOutput;
    if (want <= m_nCapacity)
        return 0;
    // The extra byte leaves Decode room for the terminating zero even when data fills the
    // capacity. On failure the old block stays recorded, so Clear can still free it.
    void* grown = CVMem::Reallocate(m_pData, static_cast<unsigned long>(want + 1));
    if (grown == nullptr)
        return 0;
    m_pData = static_cast<unsigned char*>(grown);
    m_nCapacity = static_cast<unsigned int>(want);
    return 1;
}

int CGZIP2A::ParseHeader(const unsigned char* in, unsigned int length, unsigned int& pos)
{
    const unsigned int start = pos;
    // pos never passes length, so this subtraction cannot wrap, while pos + 10 could for a huge
    // length.
    if (length - pos < GZ_FIXED_HEADER)
        return 0;
    const unsigned char* h = in + pos;
    if (h[0] != GZ_ID1 || h[1] != GZ_ID2 || h[2] != GZ_CM_DEFLATE)
        return 0;
    const unsigned char flags = h[3];
    if (flags & GZ_FRESERVED)
        return 0;
    pos += GZ_FIXED_HEADER;  // magic, method, flags, mtime, extra flags, OS
    // The optional fields come in a fixed order (extra, name, comment, header CRC), so these
    // blocks must not be swapped.
    if (flags & GZ_FEXTRA) {
        if (length - pos < 2)
            return 0;
        unsigned int xlen = static_cast<unsigned int>(in[pos]) | (static_cast<unsigned int>(in[pos + 1]) << 8);
        pos += 2;
        if (length - pos < xlen)
            return 0;
        pos += xlen;
    }
    if ((flags & GZ_FNAME) && !SkipZeroTerminated(in, length, pos))
        return 0;
    if ((flags & GZ_FCOMMENT) && !SkipZeroTerminated(in, length, pos))
        return 0;
    if (flags & GZ_FHCRC) {
        if (length - pos < 2)
            return 0;
        // The checksum covers the header from its first byte up to, but not including, the two
        // stored bytes, which hold only its low 16 bits.
        uLong crc = crc32(0L, in + start, pos - start);
        unsigned int stored = static_cast<unsigned int>(in[pos]) | (static_cast<unsigned int>(in[pos + 1]) << 8);
        if ((crc & 0xFFFFu) != stored)
            return 0;
        pos += 2;
    }
    return 1;
}

int CGZIP2A::InflateMember(const unsigned char* in, unsigned int length, unsigned int& pos)
{
    if (!ParseHeader(in, length, pos))
        return 0;

    z_stream strm;
    memset(&strm, 0, sizeof(strm));
    // A negative window size selects raw deflate: ParseHeader has already consumed the gzip
    // header, and the trailer is checked below.
    if (inflateInit2(&strm, -MAX_WBITS) != Z_OK)
        return 0;
    strm.next_in = const_cast<Bytef*>(in + pos);
    strm.avail_in = length - pos;

    // m_nLength counts earlier members as well, whereas the size in the trailer concerns this
    // member alone.
    const unsigned int memberStart = m_nLength;
    uLong crc = crc32(0L, Z_NULL, 0);
    int ok = 0;
    for (;;) {
        if (m_nLength == m_nCapacity) {
            // One byte beyond the cap may be asked for, so that a stream that would produce more
            // than the cap is caught rather than cut short.
            if (m_nCapacity >= m_nMaxOutput) {
                // With a cap of 4096, a body of exactly 4096 bytes may still have its end marker
                // unread: the probe then reaches Z_STREAM_END with its byte unused and the member
                // passes. A body of 4097 bytes fills the probe byte and fails.
                unsigned char probe;
                int rc;
                do {
                    const uInt before = strm.avail_in;
                    strm.next_out = &probe;
                    strm.avail_out = 1;
                    rc = inflate(&strm, Z_NO_FLUSH);
                    if (rc != Z_OK || strm.avail_out != 1 || strm.avail_in == before)
                        break;  // output beyond the cap, an error, or no progress
                } while (strm.avail_in > 0);
                ok = (rc == Z_STREAM_END && strm.avail_out == 1);
                break;
            }
            if (!Reserve(static_cast<unsigned long long>(m_nLength) + INFLATE_STEP))
                break;
        }
        // At least 1 here, because Reserve succeeds only when capacity has grown past length. A
        // Z_BUF_ERROR below therefore means missing input, not missing room.
        unsigned int room = m_nCapacity - m_nLength;
        unsigned int step = room < INFLATE_STEP ? room : INFLATE_STEP;
        strm.next_out = m_pData + m_nLength;
        strm.avail_out = step;
        int rc = inflate(&strm, Z_NO_FLUSH);
        unsigned int produced = step - strm.avail_out;
        crc = crc32(crc, m_pData + m_nLength, produced);
        m_nLength += produced;
        if (rc == Z_STREAM_END) {
            ok = 1;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;  // corrupt data or no memory
        if (produced == 0 && strm.avail_in == 0)
            break;  // input ended inside the deflate data
        if (rc == Z_BUF_ERROR && produced == 0)
            break;
    }
    pos = length - strm.avail_in;
    inflateEnd(&strm);
    if (!ok)
        return 0;

    if (length - pos < GZ_TRAILER)
        return 0;
    const uint32_t storedCrc = ReadLE32(in + pos);
    const uint32_t storedSize = ReadLE32(in + pos + 4);
    pos += GZ_TRAILER;
    if (storedCrc != static_cast<uint32_t>(crc))
        return 0;
    if (storedSize != static_cast<uint32_t>(m_nLength - memberStart))
        return 0;
    return 1;
}

int CGZIP2A::Decode(const unsigned char* in, unsigned int length)
{
    Clear();
    if (in == nullptr || length == 0)
        return 0;
    unsigned int pos = 0;
    int members = 0;
    while (pos < length) {
        if (members > 0) {
            // Zero padding after the last member is tolerated; anything else must be a member.
            unsigned int rest = pos;
            // Zeros followed by another member leave pos at the first zero, so the header check
            // then rejects the body.
            while (rest < length && in[rest] == 0)
                ++rest;
            if (rest == length)
                break;
        }
        if (!InflateMember(in, length, pos)) {
            Clear();
            return 0;
        }
        ++members;
    }
    if (m_pData != nullptr && m_nCapacity - m_nLength > INFLATE_STEP) {
        // Give back what the doubling took beyond the data; keeping the larger block is harmless.
        void* fitted = CVMem::Reallocate(m_pData, static_cast<unsigned long>(m_nLength) + 1);
        if (fitted != nullptr) {
            m_pData = static_cast<unsigned char*>(fitted);
            m_nCapacity = m_nLength;
        }
    }
    // Null here only when the cap is 0; with any other cap the first member has reserved a block,
    // even for an empty body.
    if (m_pData == nullptr) {
        // An empty body still gets its buffer with the terminating zero.
        m_pData = static_cast<unsigned char*>(CVMem::Allocate(1));
        if (m_pData == nullptr)
            return 0;
    }
    m_pData[m_nLength] = 0;
    return 1;
}

int UncompressGzip(char* in, unsigned int length, char** out, unsigned int* outLength)
{
    if (in == nullptr || length == 0 || out == nullptr || outLength == nullptr)
        return 0;
    // The length must be read before Detach, which resets it to 0. After Detach the local decoder
    // no longer holds the block, so its destructor does not free what the caller receives.
    CGZIP2A gz;
    if (!gz.Decode(reinterpret_cast<const unsigned char*>(in), length))
        return 0;
    *outLength = gz.GetLength();
    *out = reinterpret_cast<char*>(gz.Detach());
    return 1;
}
