// The response parser on hand-made answers: status line, headers, plain and chunked bodies with
// trailers, and hostile framing. Every case must give the same result fed whole, split at every
// byte, and one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CHttpResponse.h"
#include "NetPeer.h"
#include "ResponseFeed.h"

namespace {

// Parses a table of raw answers and compares the result with the expected return code, fields,
// body and headers; the same bytes fed in other pieces then have only to match that first result.
// A row's chunkError stays 0 when the failure lies outside the chunk framing, while rc reports
// failures of both sorts. The two later tests work on one parser object: one walks through header
// lookup, partial reads, refused calls and a reset, the other leaves a large body undrained while
// it arrives.
struct Case {
    const char* name;
    std::string raw;
    int rc;
    int status;
    int finished;
    std::string body;
    int chunkError;
    std::vector<std::string> mustHaveHeaders;
};

// Ends with the blank line, so a row appends its first chunk size directly.
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A failing row still states what had been parsed by then: the chunk without its CR LF leaves
// hello in the body, and the answer with too much body counts as finished with abc although it
// returns -5. Expected header names are in lower case, as the parser gives them.
std::vector<Case> Cases()
{
    // The size rows pin two separate limits. Seventeen digits are refused with error 1 although
    // their value is 5, whereas sixteen digits pass that check and fail on their value with error
    // 4. The largest size taken is 7fffffff, or 2147483647, the maximum of a signed 32-bit
    // integer; 80000000 is one more.
    return {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello", 0, 200, 1, "hello",
         0, {"content-length: 5", "content-type: text/plain"}},
        {"plain, body still coming", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", 0, 200, 0, "hello", 0, {}},
        {"no length, no chunking: complete with its headers", "HTTP/1.1 204 No Content\r\nServer: t\r\n\r\n", 0, 204,
         1, "", 0, {"server: t"}},
        {"chunked", kChunkedHead + "5\r\nhello\r\n0\r\n\r\n", 0, 200, 1, "hello", 0, {"transfer-encoding: chunked"}},
        {"chunked with trailers, extensions, upper-case hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3;ext=1\r\nabc\r\nA\r\n0123456789\r\n"
         "0\r\nX-Trailer: t\r\nX-Two: 2\r\n\r\n",
         0, 200, 1, "abc0123456789", 0, {}},
        {"chunked, not yet complete", kChunkedHead + "5\r\nhel", 0, 200, 0, "hel", 0, {}},
        {"header without a space after the colon keeps its whole value",
         "HTTP/1.1 200 OK\r\nX-A:value\r\nX-B: \t spaced\r\nMiXeD-Case: V\r\nno colon line\r\n:leading\r\n"
         "Content-Length: 0\r\n\r\n",
         0, 200, 1, "", 0, {"x-a: value", "x-b: spaced", "mixed-case: V"}},
        {"status line without a second space", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 0, 0, 1, "", 0, {}},
        {"status digits read up to nine", "HTTP/1.1 1234567890 X\r\n\r\n", 0, 123456789, 1, "", 0, {}},
        {"range", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-20479/81234\r\nContent-Length: 3\r\n\r\nabc",
         0, 206, 1, "abc", 0, {}},
        {"gzip flag", "HTTP/1.1 200 OK\r\nContent-Encoding: x-GZIP\r\nContent-Length: 2\r\n\r\n\x1f\x8b", 0, 200, 1,
         "\x1f\x8b", 0, {}},
        {"largest chunk size accepted", kChunkedHead + "7fffffff\r\nab", 0, 200, 0, "ab", 0, {}},
        {"17 size digits", kChunkedHead + "00000000000000005\r\nhello\r\n0\r\n\r\n", -5, 200, 0, "", 1, {}},
        {"chunk size that overflows", kChunkedHead + "80000000\r\nab", -5, 200, 0, "", 4, {}},
        {"16 digits that overflow", kChunkedHead + "ffffffffffffffff\r\nab", -5, 200, 0, "", 4, {}},
        {"no size digits", kChunkedHead + "x\r\n", -5, 200, 0, "", 2, {}},
        {"chunk not followed by CR LF", kChunkedHead + "5\r\nhelloXY0\r\n\r\n", -5, 200, 0, "hello", 3, {}},
        {"bad Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", -5, 200, 0, "", 0, {}},
        {"negative Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -5, 200, 0, "", 0, {}},
        {"Content-Length that overflows", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", -5, 200, 0, "", 0,
         {}},
        {"more body than announced", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcd", -5, 200, 1, "abc", 0, {}},
        {"header block over the limit",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(CHttpResponse::HEADER_LIMIT, 'a') + "\r\n\r\n", -5, 200, 0, "",
         0, {}},
        {"trailer line over the limit",
         kChunkedHead + "1\r\na\r\n0\r\nX: " + std::string(CHttpResponse::TRAILER_LIMIT, 't') + "\r\n\r\n", -5, 200,
         0, "a", 6, {}},
    };
}

TEST(HttpResponse, CasesFedWholeSplitAndBytewise)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ParsedResponse whole = FeedWhole(c.raw);
        // These are EXPECT checks, so a row with a wrong field still goes through the split
        // comparisons below.
        EXPECT_EQ(whole.rc, c.rc);
        EXPECT_EQ(whole.status, c.status);
        EXPECT_EQ(whole.finished, c.finished);
        EXPECT_EQ(whole.body, c.body);
        EXPECT_EQ(whole.chunkError, c.chunkError);
        for (const std::string& h : c.mustHaveHeaders)
            EXPECT_NE(std::find(whole.headers.begin(), whole.headers.end(), h), whole.headers.end()) << h;

        ParsedResponse bytewise = FeedBytewise(c.raw);
        EXPECT_TRUE(bytewise == whole) << whole.Describe() << "\n" << bytewise.Describe();
        if (c.raw.size() > 4096)
            continue;  // the long ones are covered whole and byte by byte
        // Each split parses the answer anew, so the work grows with the square of its length.
        for (size_t k = 1; k < c.raw.size(); ++k) {
            CHttpResponse r;
            ParsedResponse split = FeedResponse(r, c.raw, {k});
            ASSERT_TRUE(split == whole) << "split at " << k << "\n" << whole.Describe() << "\n" << split.Describe();
        }
    }
}

TEST(HttpResponse, DetailsOfAParsedAnswer)
{
    ParsedResponse p = FeedWhole(
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-20479/81234\r\nContent-Encoding: gzip\r\n"
        "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(p.rangeStart, 0);
    EXPECT_EQ(p.rangeEnd, 20479);
    EXPECT_EQ(p.rangeTotal, 81234);
    EXPECT_EQ(p.gzip, 1);
    EXPECT_EQ(p.contentLength, 0);

    CHttpResponse r;
    std::string raw = "HTTP/1.1 200 OK\r\nETag: \"x\"\r\nContent-Length: 10\r\n\r\n0123456789";
    ASSERT_EQ(r.AppendData((const unsigned char*)raw.data(), (int)raw.size()), 0);
    CVString name("ETAG"), value;
    EXPECT_EQ(r.GetHeader(name, value), 1);
    EXPECT_EQ(NarrowText(name), "etag");  // the caller's name is lower-cased in place
    EXPECT_EQ(NarrowText(value), "\"x\"");
    CVString missing("Server");
    EXPECT_EQ(r.GetHeader(missing, value), 0);

    unsigned char buf[16];
    // Refused reads give -1 and take nothing: the next read still starts at the first byte.
    EXPECT_EQ(r.ReadData(nullptr, 4), -1);
    EXPECT_EQ(r.ReadData(buf, 0), -1);
    EXPECT_EQ(r.ReadData(buf, 3), 3);
    EXPECT_EQ(std::string((char*)buf, 3), "012");
    EXPECT_EQ(r.GetUnreadSize(), 7);
    // Asking for 16 gives the 7 bytes left. A drained body then gives 0, which differs from the -1
    // of a refused call.
    EXPECT_EQ(r.ReadData(buf, 16), 7);
    EXPECT_EQ(std::string((char*)buf, 7), "3456789");
    EXPECT_EQ(r.ReadData(buf, 16), 0);
    // Counts the bytes that arrived, so reading them does not lower it.
    EXPECT_EQ(r.GetReceivedSize(), 10);

    EXPECT_EQ(r.AppendData(buf, 0), -6);
    EXPECT_EQ(r.AppendBodyData(buf, -1), -6);
    // The headers are complete by now, so a further header byte is refused.
    EXPECT_EQ(r.AppendHeaderData('x'), -5);

    // Reset keeps the buffers and parses the next answer as a fresh object would.
    r.Reset();
    EXPECT_EQ(r.IsBodyReadFinished(), 0);
    // A length of -1 means that none has been seen, unlike the 0 above, which the answer had sent.
    EXPECT_EQ(r.GetContentLength(), -1);
    std::string next = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n";
    ParsedResponse again = FeedResponse(r, next, {});
    EXPECT_TRUE(again == FeedWhole(next)) << again.Describe();
    EXPECT_EQ(again.body, "ok");
}

TEST(HttpResponse, LargeChunkedBodyGrowsTheBuffer)
{
    std::string body;
    // The pattern repeats every 26 bytes and 8000 is no multiple of 26, so neighbouring chunks
    // start with different letters and swapped chunks would show.
    for (int i = 0; i < (1 << 20); ++i)
        body += (char)('a' + (i * 7) % 26);
    const std::string raw = kChunkedHead + ChunkedBody(body, 8000);
    CHttpResponse r;
    std::vector<size_t> cuts;
    for (size_t at = 21504; at < raw.size(); at += 21504)
        cuts.push_back(at);
    ParsedResponse p = FeedResponse(r, raw, cuts);  // drained only at the end
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.finished, 1);
    // Received bytes are body bytes; the size lines and line ends of the chunks are not counted.
    EXPECT_EQ(p.received, (int)body.size());
    EXPECT_TRUE(p.body == body);
}

}  // namespace
