// CHttpResponse: parses an HTTP/1.1 answer fed in pieces of any size (a piece may end anywhere,
// even inside CR LF CR LF or a chunk-size line) and collects the body, plain or chunked, into a
// growable buffer that the reading thread drains with ReadData.
//
// Everything read from the peer is bounded: the header block (HEADER_LIMIT bytes), every trailer
// line, the status code's digits, chunk sizes (they must fit a signed 32-bit value), Content-Length
// (a decimal that fits a signed 32-bit value), and a plain body never grows past its announced
// length. A violation fails the answer with -5; running out of memory gives -1.
//
// The body buffer, the unread and the received counts are guarded by the body lock: the socket
// thread fills them while the client's thread drains them. The rest is used by one thread.
#ifndef NET_CHTTPRESPONSE_H
#define NET_CHTTPRESPONSE_H

#include <string.h>

#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"

// Chunk decoder states.
enum {
    eChunkSize = 1,
    eChunkExtension = 2,
    eChunkSizeLF = 3,
    eChunkData = 4,
    eChunkDataCR = 5,
    eChunkDataLF = 6,
    eChunkEnd = 8,
    eChunkTrailer = 9,
    eChunkTrailerLF = 10,
    eChunkFinalCR = 11
};

// Chunk decoder error codes.
enum {
    eChunkErrTooManyDigits = 1,
    eChunkErrNoDigits = 2,
    eChunkErrNoCRLF = 3,
    eChunkErrSizeOverflow = 4,
    eChunkErrBadState = 5,
    eChunkErrTrailerTooLong = 6
};

class CHttpResponse {
public:
    enum {
        HEADER_LIMIT = 65536,     // bytes of status line plus headers
        TRAILER_LIMIT = 8192,     // bytes of one trailer line
        FIRST_BODY_BUFFER = 10240,
        FIRST_HEADER_BUFFER = 512,
        MAX_SIZE_DIGITS = 16
    };

    CHttpResponse();
    virtual ~CHttpResponse();
    CHttpResponse(const CHttpResponse&) = delete;
    CHttpResponse& operator=(const CHttpResponse&) = delete;

    // Feeds received bytes: 0, or the first negative result met (-6 for n below 1).
    int AppendData(const unsigned char* data, int n);
    // One byte of the status line and headers: 0, -5 when the headers are already complete or the
    // block passes HEADER_LIMIT (or a header is malformed), -1 when memory runs out.
    int AppendHeaderData(char c);
    // Body bytes (plain or chunked): 0, -5 on a framing error, -1 when memory runs out, -6 for n < 0.
    int AppendBodyData(const unsigned char* data, int n);
    // Moves up to n unread body bytes to buffer; -1 for a null buffer or n < 1; 0 when none.
    int ReadData(unsigned char* buffer, int n);
    int IsBodyReadFinished();
    // Lower-cases name in place and looks it up; 1 when present.
    int GetHeader(CVString& name, CVString& value);
    void Reset();

    int IsStatusLineSeen() const { return m_bStatusSeen; }
    int IsHeaderFinished() const { return m_bHeaderSeen; }
    int GetStatusCode() const { return m_nStatus; }
    // The status line names HTTP/1.1 (whose connections stay open unless the answer says "close").
    int IsVersion11() const
    {
        return m_bStatusSeen && m_nHeaderLen >= 8 && memcmp(m_pHeaderText, "HTTP/1.1", 8) == 0;
    }
    int IsChunked() const { return m_bChunked; }
    int IsGzip() const { return m_bGzip; }
    int GetContentLength() const { return m_nContentLength; }
    int GetRangeStart() const { return m_nRangeStart; }
    int GetRangeEnd() const { return m_nRangeEnd; }
    int GetRangeTotal() const { return m_nRangeTotal; }
    int GetUnreadSize();
    int GetReceivedSize();
    int GetChunkState() const { return m_nChunkState; }
    int GetChunkError() const { return m_nChunkError; }
    const CVMapStringToString& GetHeaders() const { return m_mapHeader; }
    // The raw status line and headers received so far (NUL-terminated).
    const char* GetHeaderText() const { return m_pHeaderText ? m_pHeaderText : ""; }
    int GetHeaderTextLength() const { return m_nHeaderLen; }

private:
    // Appends header bytes up to the end of the header block; used receives the count taken.
    int AppendHeaderBytes(const unsigned char* data, int n, int& used);
    void ParseStatusLine();
    int ParseHeaders();
    int DecodeChunked(const unsigned char* data, int n);
    int ChunkError(int code);
    int EnsureBody(int more);

    int m_bStatusSeen;
    int m_bHeaderSeen;
    int m_nStatus;
    int m_bChunked;
    int m_bGzip;
    int m_nContentLength;
    int m_bBadLength;  // a Content-Length that is no usable number: the body never completes
    int m_nRangeStart;
    int m_nRangeEnd;
    int m_nRangeTotal;

    unsigned char* m_pBody;
    int m_nBodyCapacity;
    int m_nUnread;
    int m_nReceived;
    CVMutex m_bodyLock;

    CVMapStringToString m_mapHeader;
    CVArray<unsigned short, unsigned short> m_aNameUnits;   // work room of the header parse
    CVArray<unsigned short, unsigned short> m_aValueUnits;
    char* m_pHeaderText;
    int m_nHeaderCapacity;
    int m_nHeaderLen;

    int m_nChunkState;
    char m_szChunkDigits[MAX_SIZE_DIGITS + 1];
    int m_nChunkDigits;
    int m_nChunkLeft;
    int m_nChunkError;
    int m_bChunkDone;  // the final LF was seen
    char* m_pTrailer;
    int m_nTrailerCapacity;
    int m_nTrailerLen;
};

#endif
