/*
 * Takes an HTTP answer in pieces of arbitrary size and splits it into status, headers and body.
 * Bytes collect in the header buffer until the blank line, which triggers a single parse; its
 * outcome decides whether the body is decoded as chunks or checked against an announced length.
 * Decoded bytes wait in one buffer until ReadData takes them. The buffer and its counts are used
 * under m_bodyLock. A gzip body is only flagged, not unpacked. An object used for another answer
 * needs Reset first, because the parse state carries over.
 */
#include "CHttpResponse.h"

#include <stdint.h>
#include <string.h>

#include "CVMem.h"
#include "HttpUrl.h"
#include "VBytes.h"

namespace {

// Decimal digits at p (no sign); false when there is none or the value passes INT32_MAX.
bool ReadDecimal(const char* p, const char* end, int& value, const char** stop = nullptr)
{
    // The range test can follow the addition because v is at most 2147483647 before each step, and
    // ten times that fits easily in 64 bits. stop receives the first byte that is no digit, which
    // lets a caller tell 12 from 12x.
    long long v = 0;
    const char* q = p;
    while (q < end && *q >= '0' && *q <= '9') {
        v = v * 10 + (*q - '0');
        if (v > 0x7FFFFFFF)
            return false;
        ++q;
    }
    if (q == p)
        return false;
    value = (int)v;
    if (stop)
        *stop = q;
    return true;
}

}  // namespace

// The length and range fields start at -1 for "not given", since 0 is a valid length and a valid
// range start.
CHttpResponse::CHttpResponse()
    : m_bStatusSeen(0),
      m_bHeaderSeen(0),
      m_nStatus(0),
      m_bChunked(0),
      m_bGzip(0),
      m_nContentLength(-1),
      m_bBadLength(0),
      m_nRangeStart(-1),
      m_nRangeEnd(-1),
      m_nRangeTotal(-1),
      m_pBody(nullptr),
      m_nBodyCapacity(0),
      m_nUnread(0),
      m_nReceived(0),
      m_mapHeader(10),
      m_pHeaderText(nullptr),
      m_nHeaderCapacity(0),
      m_nHeaderLen(0),
      m_nChunkState(eChunkSize),
      m_nChunkDigits(0),
      m_nChunkLeft(0),
      m_nChunkError(0),
      m_bChunkDone(0),
      m_pTrailer(nullptr),
      m_nTrailerCapacity(0),
      m_nTrailerLen(0)
{
    memset(m_szChunkDigits, 0, sizeof(m_szChunkDigits));
    m_bodyLock.Create();
}

CHttpResponse::~CHttpResponse()
{
    CVMem::Deallocate(m_pBody);
    CVMem::Deallocate(m_pHeaderText);
    CVMem::Deallocate(m_pTrailer);
}

// Returns to the state before the first byte but keeps the allocated buffers, so the next answer
// can reuse them. Only the counts are cleared; old body bytes stay in memory but are no longer
// reachable through ReadData.
void CHttpResponse::Reset()
{
    m_bStatusSeen = 0;
    m_bHeaderSeen = 0;
    m_nStatus = 0;
    m_bChunked = 0;
    m_bGzip = 0;
    m_mapHeader.RemoveAll();
    m_nHeaderLen = 0;
    if (m_pHeaderText)
        m_pHeaderText[0] = 0;
    m_bodyLock.Lock();
    m_nUnread = 0;
    m_nReceived = 0;
    m_bodyLock.Unlock();
    memset(m_szChunkDigits, 0, sizeof(m_szChunkDigits));
    m_nChunkDigits = 0;
    m_nChunkLeft = 0;
    m_nChunkError = 0;
    m_bChunkDone = 0;
    m_nTrailerLen = 0;
    m_nContentLength = -1;
    m_bBadLength = 0;
    m_nRangeStart = m_nRangeEnd = m_nRangeTotal = -1;
    m_nChunkState = eChunkSize;
}

// Accepts a piece that ends anywhere, even inside a line, and one that holds the end of the
// headers together with the start of the body. used tells how many bytes the header took, and the
// rest goes on as body. A result of -6 means unusable arguments; other negative results come from
// the header or body step.
int CHttpResponse::AppendData(const unsigned char* data, int n)
{
    if (n < 1 || !data)
        return -6;
    int used = 0;
    if (!m_bHeaderSeen) {
        int r = AppendHeaderBytes(data, n, used);
        if (r < 0)
            return r;
    }
    if (used < n)
        return AppendBodyData(data + used, n - used);
    return 0;
}

int CHttpResponse::AppendHeaderData(char c)
{
    int used = 0;
    return AppendHeaderBytes((const unsigned char*)&c, 1, used);
}

// Copies header bytes until the blank line, and reports in used how many it took so that body
// bytes are left to the caller. Returns 0 both when more header is needed and when the header is
// complete; m_bHeaderSeen tells them apart.
int CHttpResponse::AppendHeaderBytes(const unsigned char* data, int n, int& used)
{
    used = 0;
    if (m_bHeaderSeen)
        return -5;
    while (used < n) {
        if (m_nHeaderLen >= HEADER_LIMIT)
            return -5;
        if (!m_pHeaderText) {
            m_pHeaderText = (char*)CVMem::Allocate(FIRST_HEADER_BUFFER);
            if (!m_pHeaderText)
                return -1;
            m_nHeaderCapacity = FIRST_HEADER_BUFFER;
        } else if (m_nHeaderLen + 1 >= m_nHeaderCapacity) {
            char* grown = (char*)CVMem::Reallocate(m_pHeaderText, (size_t)m_nHeaderCapacity * 2);
            if (!grown)
                return -1;
            m_pHeaderText = grown;
            m_nHeaderCapacity *= 2;
        }
        // Bytes that fit before the next growth or the limit, taken a line at a time; every line end
        // is looked at as if the bytes came one at a time.
        int room = m_nHeaderCapacity - 1 - m_nHeaderLen;
        // The run is cut at HEADER_LIMIT, so a header that has not ended by then is refused on the
        // next turn instead of growing without bound.
        if (room > HEADER_LIMIT - m_nHeaderLen)
            room = HEADER_LIMIT - m_nHeaderLen;
        if (room > n - used)
            room = n - used;
        char* t = m_pHeaderText;
        while (room > 0) {
            const unsigned char* src = data + used;
            const unsigned char* lf = (const unsigned char*)memchr(src, '\n', (size_t)room);
            // A run includes its LF, so the tests below see a line end as the last byte stored.
            // Without an LF it takes all the room there is.
            int run = lf ? (int)(lf - src) + 1 : room;
            memcpy(t + m_nHeaderLen, src, (size_t)run);
            m_nHeaderLen += run;
            used += run;
            room -= run;
            if (!lf)
                break;
            const char* e = t + m_nHeaderLen;
            // The first CR LF completes the status line, which is parsed at once so that the
            // status is known before the other headers arrive.
            if (!m_bStatusSeen && m_nHeaderLen >= 3 && e[-2] == '\r') {
                t[m_nHeaderLen] = 0;
                ParseStatusLine();
                m_bStatusSeen = 1;
            }
            // Looks for CR LF CR LF in the collected text rather than in the new piece, so a blank
            // line split over two pieces is still found.
            if (m_nHeaderLen >= 5 && e[-2] == '\r' && e[-3] == '\n' && e[-4] == '\r') {
                t[m_nHeaderLen] = 0;
                m_bHeaderSeen = 1;
                return ParseHeaders();
            }
        }
        t[m_nHeaderLen] = 0;
    }
    return 0;
}

// Reads the number between the first two spaces: HTTP/1.1 200 OK gives 200. The status stays 0
// when a space is missing or no digit follows the first one.
void CHttpResponse::ParseStatusLine()
{
    m_nStatus = 0;
    const char* end = m_pHeaderText + m_nHeaderLen;
    const char* sp = (const char*)memchr(m_pHeaderText, ' ', (size_t)m_nHeaderLen);
    if (!sp)
        return;
    const char* code = sp + 1;
    const char* sp2 = (const char*)memchr(code, ' ', (size_t)(end - code));
    if (!sp2)
        return;  // no reason phrase separator: no status code
    // Looks at nine characters at most, and nine digits cannot pass the int range.
    if (sp2 - code > 9)
        sp2 = code + 9;
    int v = 0;
    if (ReadDecimal(code, sp2, v))
        m_nStatus = v;
}

namespace {

// Compares the span without regard to ASCII case. lowerName must already be in lower case, since
// only the bytes of the span are folded.
bool NameIs(const char* p, const char* e, const char* lowerName)
{
    size_t n = strlen(lowerName);
    if ((size_t)(e - p) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)p[i];
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c + 32);
        if (c != (unsigned char)lowerName[i])
            return false;
    }
    return true;
}

// Finds the word at whatever position, so a list such as gzip, chunked also matches chunked.
bool SpanContainsNoCase(const char* p, const char* e, const char* lowerWord)
{
    size_t n = strlen(lowerWord);
    for (; (size_t)(e - p) >= n; ++p)
        if (NameIs(p, p + n, lowerWord))
            return true;
    return false;
}

// Zero-terminated units of the bytes [p, e): ASCII straight into the work array (lower-cased for
// names), anything else through the GBK conversion into text. Never null.
const unsigned short* UnitsOf(const char* p, const char* e, bool lower, CVArray<unsigned short, unsigned short>& work,
                              CVString& text)
{
    // The result may point into work or text, so it holds only until that buffer is used again. A
    // name and its value therefore need separate buffers when both are passed on together.
    static const unsigned short kEmpty[1] = {0};
    int n = (int)(e - p);
    bool ascii = true;
    // A zero byte also leaves the fast path, because the units are read as zero-terminated text
    // and would end there.
    for (int i = 0; i < n && ascii; ++i)
        ascii = (unsigned char)p[i] < 0x80 && p[i] != 0;
    if (!ascii) {
        text = HttpBytesToString(p, n);
        if (lower)
            text.MakeLower();
        const unsigned short* u = text;
        return u ? u : kEmpty;
    }
    // The work array only grows and is kept between lines, so most headers need no new allocation.
    if (work.GetSize() < n + 1)
        work.SetSize(n + 1);
    if (work.GetSize() < n + 1)
        return kEmpty;
    unsigned short* u = work.GetData();
    for (int i = 0; i < n; ++i) {
        unsigned short c = (unsigned char)p[i];
        u[i] = lower && c >= 'A' && c <= 'Z' ? (unsigned short)(c + 32) : c;
    }
    u[n] = 0;
    return u;
}

struct Span {
    const char* p = nullptr;
    const char* e = nullptr;
    bool Empty() const { return p == e; }
};

}  // namespace

// Runs once, when the blank line has arrived. It stores the lines in the map under lower-cased
// names and remembers where the values that steer the body lie, to read them after the loop. Lines
// without a colon, or with nothing before it, are skipped, and so is the blank line.
int CHttpResponse::ParseHeaders()
{
    const char* text = m_pHeaderText;
    const char* end = text + m_nHeaderLen;
    const char* p = (const char*)memchr(text, '\n', (size_t)m_nHeaderLen);
    if (!p)
        return 0;
    // Steps over the status line, which ParseStatusLine has already read.
    ++p;
    // The values of the headers that steer the parse; the last line of a name wins, as in the map.
    Span transfer, encoding, length, range;
    bool haveTransfer = false, haveEncoding = false, haveLength = false, haveRange = false;
    while (p < end) {
        const char* lf = (const char*)memchr(p, '\n', (size_t)(end - p));
        const char* next = lf ? lf + 1 : end;
        const char* lineEnd = lf ? lf : end;
        // The value ends at the first CR of the line, so the line ending never becomes part of it;
        // a line ended by LF alone works too.
        const char* cr = (const char*)memchr(p, '\r', (size_t)(lineEnd - p));
        if (cr)
            lineEnd = cr;
        const char* colon = (const char*)memchr(p, ':', (size_t)(lineEnd - p));
        if (colon && colon != p) {
            const char* v = colon + 1;
            while (v < lineEnd && (*v == ' ' || *v == '\t'))
                ++v;  // optional white space; a value written right after the colon stays whole
            CVString nameText, valueText;
            const unsigned short* name = UnitsOf(p, colon, true, m_aNameUnits, nameText);
            // A name that came out empty, for instance because its buffer could not be had, is not
            // stored.
            if (name[0]) {
                m_mapHeader.SetAt(name, UnitsOf(v, lineEnd, false, m_aValueUnits, valueText));
                Span span;
                span.p = v;
                span.e = lineEnd;
                if (NameIs(p, colon, "transfer-encoding")) {
                    transfer = span;
                    haveTransfer = true;
                } else if (NameIs(p, colon, "content-encoding")) {
                    encoding = span;
                    haveEncoding = true;
                } else if (NameIs(p, colon, "content-length")) {
                    length = span;
                    haveLength = true;
                } else if (NameIs(p, colon, "content-range")) {
                    range = span;
                    haveRange = true;
                }
            }
        }
        p = next;
    }

    if (haveTransfer && SpanContainsNoCase(transfer.p, transfer.e, "chunked"))
        m_bChunked = 1;
    if (haveEncoding && SpanContainsNoCase(encoding.p, encoding.e, "gzip"))
        m_bGzip = 1;
    // An empty length counts as not given and leaves m_nContentLength at -1, while a length that
    // is present but unreadable is an error.
    if (haveLength && !length.Empty()) {
        const char* b = length.p;
        const char* e = length.e;
        while (b < e && (*b == ' ' || *b == '\t'))
            ++b;
        while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
            --e;
        const char* stop = nullptr;
        int n = 0;
        // stop must reach the end of the trimmed value: 120 is taken, 12x or -5 is refused.
        // m_bBadLength also keeps IsBodyReadFinished from ever reporting such an answer as
        // complete.
        if (!ReadDecimal(b, e, n, &stop) || stop != e) {
            m_bBadLength = 1;
            return -5;  // not a length we can hold: the body cannot be delimited
        }
        m_nContentLength = n;
    }
    if (haveRange && !range.Empty()) {
        const char* b = range.p;
        const char* e = range.e;
        const char* sp = (const char*)memchr(b, ' ', (size_t)(e - b));
        if (sp) {
            int v = -1;
            m_nRangeStart = ReadDecimal(sp + 1, e, v) ? v : -1;
            const char* dash = (const char*)memchr(b, '-', (size_t)(e - b));
            if (dash) {
                m_nRangeEnd = ReadDecimal(dash + 1, e, v) ? v : -1;
                const char* slash = (const char*)memchr(b, '/', (size_t)(e - b));
                if (slash)
                    m_nRangeTotal = ReadDecimal(slash + 1, e, v) ? v : -1;
            }
        }
    }
    return 0;
}

// Makes room for more bytes behind the unread ones. Call it with m_bodyLock held, since it may
// move or free the buffer. With a capacity of 1000 and 900 unread, 50 more fit, 200 more double it
// to 2000, and 5000 more grow it to exactly 5900.
int CHttpResponse::EnsureBody(int more)
{
    if (!m_pBody) {
        m_pBody = (unsigned char*)CVMem::Allocate(FIRST_BODY_BUFFER);
        if (!m_pBody)
            return -1;
        m_nBodyCapacity = FIRST_BODY_BUFFER;
    }
    long long need = (long long)m_nUnread + more;
    if (need <= m_nBodyCapacity)
        return 0;
    long long grown = (long long)m_nBodyCapacity * 2;
    if (grown < need)
        grown = need;
    // Doubling may pass the int range although the need itself does not; the exact size is then
    // used.
    if (grown > 0x7FFFFFFF)
        grown = need;
    unsigned char* p = need > 0x7FFFFFFF ? nullptr : (unsigned char*)CVMem::Reallocate(m_pBody, (size_t)grown);
    if (!p) {
        // On failure the buffer is freed and the unread bytes are lost, so the caller must treat
        // the body as broken. Pointer, capacity and count are cleared together to stay consistent.
        CVMem::Deallocate(m_pBody);
        m_pBody = nullptr;
        m_nBodyCapacity = 0;
        m_nUnread = 0;
        return -1;
    }
    m_pBody = p;
    m_nBodyCapacity = (int)grown;
    return 0;
}

// Stores one piece of body under the lock and returns 0, or a negative code when it is refused.
// Chunked decoding is tested before the announced length, so a Content-Length sent along with it
// does not limit the data.
int CHttpResponse::AppendBodyData(const unsigned char* data, int n)
{
    if (n < 0)
        return -6;
    if (n == 0)
        return 0;
    if (!data)
        return -6;
    m_bodyLock.Lock();
    int r;
    if ((long long)m_nReceived + n > 0x7FFFFFFF) {
        r = -5;
    } else if (EnsureBody(n) < 0) {
        r = -1;
    } else if (m_bChunked) {
        r = DecodeChunked(data, n);
    } else {
        // Bytes past the announced length are refused: the answer is not what it claims to be.
        int take = n;
        // With 100 bytes announced and 90 received, a piece of 15 stores 10 and returns -5; the
        // bytes that belong to the answer stay readable.
        if (m_nContentLength >= 0 && (long long)m_nReceived + n > m_nContentLength)
            take = m_nContentLength - m_nReceived;
        memcpy(m_pBody + m_nUnread, data, (size_t)take);
        m_nUnread += take;
        m_nReceived += take;
        r = take < n ? -5 : 0;
    }
    m_bodyLock.Unlock();
    return r;
}

// Keeps the precise reason in m_nChunkError while the caller sees the same -5 as for other refused
// data.
int CHttpResponse::ChunkError(int code)
{
    m_nChunkError = code;
    return -5;
}

// A state machine whose position lives in members, so a piece may end at any byte and the next
// call goes on from there. Runs with m_bodyLock held and relies on EnsureBody having made room for
// n bytes. m_nChunkLeft serves twice: it gathers the size while digits are read, then counts down
// the data still to come.
int CHttpResponse::DecodeChunked(const unsigned char* data, int n)
{
    // Each state takes the whole run of bytes it can at once (digits, an extension up to its CR, a
    // chunk's data, a trailer line); the result is the same as feeding the bytes one at a time.
    const unsigned char* p = data;
    const unsigned char* const end = data + n;
    while (p < end) {
        switch (m_nChunkState) {
        case eChunkSize: {
            // The size is summed as its digits pass (they may be split over pieces); a value past
            // INT32_MAX leaves -1, refused once the digits end unless there are too many of them.
            int left = m_nChunkLeft;
            int digits = m_nChunkDigits;
            int h;
            while (p < end && (h = VHexDigitValue(*p)) >= 0) {
                if (digits >= MAX_SIZE_DIGITS) {
                    m_nChunkDigits = digits;
                    return ChunkError(eChunkErrTooManyDigits);
                }
                m_szChunkDigits[digits++] = (char)*p++;
                // The test comes before the multiplication so that left never overflows. For the
                // digits 1a, left goes 0, 1, 26; for 80000000 the last digit finds 0x8000000 above
                // the limit and left becomes -1.
                if (left >= 0)
                    left = left > (0x7FFFFFFF - h) / 16 ? -1 : left * 16 + h;
            }
            // Saved before the end-of-piece test, so a size split as 1 and a over two pieces still
            // gives 26.
            m_nChunkLeft = left;
            m_nChunkDigits = digits;
            if (p == end)
                return 0;  // the size may go on in the next piece
            if (digits == 0)
                return ChunkError(eChunkErrNoDigits);
            if (left < 0)
                return ChunkError(eChunkErrSizeOverflow);
            m_nChunkState = eChunkExtension;  // the byte is looked at again there
            if (*p == '\r') {
                // The usual size line has no extension: straight on to its LF and the data.
                ++p;
                m_nChunkState = eChunkSizeLF;
                if (p < end && *p == '\n') {
                    ++p;
                    m_nChunkState = m_nChunkLeft == 0 ? eChunkTrailer : eChunkData;
                }
            }
            break;
        }
        case eChunkExtension: {
            // An extension is skipped without being stored. If its CR is not in this piece the
            // state stays, and the search goes on in the next one.
            const unsigned char* cr = (const unsigned char*)memchr(p, '\r', (size_t)(end - p));
            if (!cr)
                return 0;
            p = cr + 1;
            m_nChunkState = eChunkSizeLF;
            break;
        }
        case eChunkSizeLF:
            if (*p++ == '\n')
                m_nChunkState = m_nChunkLeft == 0 ? eChunkTrailer : eChunkData;
            break;
        case eChunkData:
            // Loops over data and plain size lines, so that many small chunks in one piece do not
            // go back through the outer switch each time. Whenever something is incomplete or
            // unusual it leaves with the state set, and the outer loop takes over from there.
            for (;;) {
                int take = end - p < m_nChunkLeft ? (int)(end - p) : m_nChunkLeft;
                memcpy(m_pBody + m_nUnread, p, (size_t)take);
                m_nUnread += take;
                m_nReceived += take;
                m_nChunkLeft -= take;
                p += take;
                if (m_nChunkLeft > 0)
                    break;  // the piece is used up
                m_nChunkState = eChunkDataCR;
                // The state is already eChunkDataCR here, so leaving is right both when CR LF is
                // split over pieces and when it is missing.
                if (end - p < 2 || p[0] != '\r' || p[1] != '\n')
                    break;
                p += 2;  // the CR LF after the data, taken here when both are at hand
                memset(m_szChunkDigits, 0, sizeof(m_szChunkDigits));
                m_nChunkDigits = 0;
                m_nChunkState = eChunkSize;
                // A plain size line (digits, CR LF) that is whole in this piece is read here as well;
                // anything else is left untouched to the size state.
                const unsigned char* q = p;
                int v = 0;
                int h;
                // Counts in q and v only, leaving p and the members alone, so a size line that
                // proves incomplete can be read again from its first digit. The limits on digit
                // count and value match those of the size state, which then reports the error.
                while (q < end && q - p < MAX_SIZE_DIGITS && (h = VHexDigitValue(*q)) >= 0 && v <= (0x7FFFFFFF - h) / 16) {
                    v = v * 16 + h;
                    ++q;
                }
                if (q == p || end - q < 2 || q[0] != '\r' || q[1] != '\n')
                    break;
                m_nChunkDigits = (int)(q - p);
                memcpy(m_szChunkDigits, p, (size_t)m_nChunkDigits);
                p = q + 2;
                m_nChunkLeft = v;
                if (v == 0) {
                    m_nChunkState = eChunkTrailer;
                    break;
                }
                m_nChunkState = eChunkData;
            }
            break;
        case eChunkDataCR:
            if (*p != '\r')
                return ChunkError(eChunkErrNoCRLF);
            m_nChunkState = eChunkDataLF;
            ++p;
            break;
        case eChunkDataLF:
            if (*p != '\n')
                return ChunkError(eChunkErrNoCRLF);
            memset(m_szChunkDigits, 0, sizeof(m_szChunkDigits));
            m_nChunkDigits = 0;
            // Must be 0 before the next size line, because the size state adds its digits to what
            // m_nChunkLeft holds.
            m_nChunkLeft = 0;
            m_nChunkState = eChunkSize;
            ++p;
            break;
        case eChunkTrailer: {
            if (*p == '\r') {
                // A CR with no text before it is the blank line that ends the trailer; with text
                // before it, it only ends one trailer line.
                if (m_nTrailerLen == 0) {
                    m_nChunkState = eChunkFinalCR;  // the byte is looked at again there
                } else {
                    m_nTrailerLen = 0;  // trailer lines are read, not kept
                    m_nChunkState = eChunkTrailerLF;
                    ++p;
                }
                break;
            }
            const unsigned char* cr = (const unsigned char*)memchr(p, '\r', (size_t)(end - p));
            int run = (int)((cr ? cr : end) - p);
            // The limit applies to a single trailer line, as the length goes back to 0 at each
            // line end. What fits is stored first, and the line is refused only if something is
            // left over.
            int room = TRAILER_LIMIT - m_nTrailerLen;
            int take = run < room ? run : room;
            if (take > 0) {
                if (!m_pTrailer || m_nTrailerLen + take >= m_nTrailerCapacity) {
                    int cap = m_pTrailer ? m_nTrailerCapacity : 512;
                    // Grows until the text and its terminating zero fit, hence >= rather than >.
                    while (m_nTrailerLen + take >= cap)
                        cap *= 2;
                    char* grown = (char*)CVMem::Reallocate(m_pTrailer, (size_t)cap);
                    if (!grown)
                        return -5;
                    m_pTrailer = grown;
                    m_nTrailerCapacity = cap;
                }
                memcpy(m_pTrailer + m_nTrailerLen, p, (size_t)take);
                m_nTrailerLen += take;
                m_pTrailer[m_nTrailerLen] = 0;
                p += take;
            }
            if (take < run)
                return ChunkError(eChunkErrTrailerTooLong);
            break;
        }
        case eChunkTrailerLF:
            if (*p != '\n')
                return ChunkError(eChunkErrNoCRLF);
            m_nChunkState = eChunkFinalCR;
            ++p;
            break;
        case eChunkFinalCR:
            if (*p == '\r') {
                m_nChunkState = eChunkEnd;
                ++p;
            } else {
                m_nChunkState = eChunkTrailer;  // another trailer line; the byte is looked at there
            }
            break;
        case eChunkEnd:
            if (m_bChunkDone)
                return 0;
            if (*p == '\n') {
                // Done. Nothing after the final line belongs to this answer; it is ignored whether it
                // comes in this piece or a later one.
                m_bChunkDone = 1;
                return 0;
            }
            return ChunkError(eChunkErrNoCRLF);
        default:
            return ChunkError(eChunkErrBadState);
        }
    }
    return 0;
}

// Takes up to n bytes from the front of the buffer and moves the rest down, so unread data always
// starts at m_pBody. A result of 0 means nothing is waiting, not that the body has ended;
// IsBodyReadFinished tells that. m_nReceived stays as it is, because it is compared with the
// announced length.
int CHttpResponse::ReadData(unsigned char* buffer, int n)
{
    if (!buffer || n < 1)
        return -1;
    m_bodyLock.Lock();
    int take = 0;
    if (m_nUnread > 0 && m_pBody) {
        take = n < m_nUnread ? n : m_nUnread;
        memcpy(buffer, m_pBody, (size_t)take);
        m_nUnread -= take;
        // The two areas may overlap, so memmove is needed here rather than memcpy.
        if (m_nUnread > 0)
            memmove(m_pBody, m_pBody + take, (size_t)m_nUnread);
    }
    m_bodyLock.Unlock();
    return take;
}

// Judges what has arrived, not what has been read: it can return 1 while ReadData still has bytes
// to give. Without an announced length there is nothing to compare with, and the answer is 1 once
// the headers are in.
int CHttpResponse::IsBodyReadFinished()
{
    if (!m_bHeaderSeen || m_bBadLength)
        return 0;
    if (m_bChunked)
        return m_nChunkState == eChunkEnd;
    if (m_nContentLength == -1)
        return 1;
    m_bodyLock.Lock();
    int done = m_nReceived == m_nContentLength;
    m_bodyLock.Unlock();
    return done;
}

// Lower-cases the caller's name in place, because the map keys were stored in lower case. A caller
// that needs the original spelling must keep a copy.
int CHttpResponse::GetHeader(CVString& name, CVString& value)
{
    if (name.IsEmpty())
        return 0;
    name.MakeLower();
    return m_mapHeader.Lookup(name, value);
}

// Bytes waiting for ReadData. The number may already have changed when the caller uses it if
// another thread appends or reads.
int CHttpResponse::GetUnreadSize()
{
    m_bodyLock.Lock();
    int n = m_nUnread;
    m_bodyLock.Unlock();
    return n;
}

// Body bytes since the last Reset, after chunk decoding and including those already read, so the
// count does not fall when ReadData runs.
int CHttpResponse::GetReceivedSize()
{
    m_bodyLock.Lock();
    int n = m_nReceived;
    m_bodyLock.Unlock();
    return n;
}
