// Fuzz target for the HTTP response parser. The input is an answer; its first byte picks where the
// answer is split into pieces. The parser must never read or write out of bounds, and must give the
// same result for the whole answer and for the pieces: same status, flags, counts and body.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "CHttpResponse.h"

namespace {

struct Result {
    int rc, status, headerSeen, chunked, gzip, finished, length, state, error, received;
    std::string body;
};

Result Run(CHttpResponse& r, const uint8_t* data, size_t size, size_t step, size_t readSize)
{
    Result out{};
    unsigned char buf[4096];
    size_t at = 0;
    while (at < size) {
        size_t n = step ? (size - at < step ? size - at : step) : size - at;
        out.rc = r.AppendData(data + at, (int)n);
        at += n;
        for (int got; (got = r.ReadData(buf, (int)readSize)) > 0;)
            out.body.append((const char*)buf, (size_t)got);
        if (out.rc < 0)
            break;
    }
    out.status = r.GetStatusCode();
    out.headerSeen = r.IsHeaderFinished();
    out.chunked = r.IsChunked();
    out.gzip = r.IsGzip();
    out.finished = r.IsBodyReadFinished();
    out.length = r.GetContentLength();
    out.state = r.GetChunkState();
    out.error = r.GetChunkError();
    out.received = r.GetReceivedSize();
    CVString name("Content-Type"), value;
    r.GetHeader(name, value);
    return out;
}

bool Same(const Result& a, const Result& b)
{
    return a.rc == b.rc && a.status == b.status && a.headerSeen == b.headerSeen && a.chunked == b.chunked &&
           a.gzip == b.gzip && a.finished == b.finished && a.length == b.length && a.state == b.state &&
           a.error == b.error && a.received == b.received && a.body == b.body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t step = 1 + data[0] % 64;
    size_t readSize = 1 + data[0] / 4;
    ++data;
    --size;
    CHttpResponse whole;
    Result a = Run(whole, data, size, 0, sizeof(unsigned char[4096]));
    CHttpResponse pieces;
    Result b = Run(pieces, data, size, step, readSize);
    if (!Same(a, b))
        abort();
    // A reset parser parses the same bytes as a fresh one.
    pieces.Reset();
    Result c = Run(pieces, data, size, 0, 4096);
    if (!Same(a, c))
        abort();
    return 0;
}
