/*
 * Feeds the bytes of an answer to a CHttpResponse piece by piece and copies the resulting state
 * into a ParsedResponse, so that different ways of cutting the same bytes can be compared with ==.
 * FeedWhole and FeedBytewise both go through FeedResponse: the first appends once and reads the
 * body at the end, the second appends single bytes and reads after each.
 */
#include "ResponseFeed.h"

#include <algorithm>
#include <sstream>

std::string NarrowText(const CVString& s)
{
    std::string out;
    const unsigned short* u = s;
    // Each unit from 0x80 up becomes one '?', so a surrogate pair gives two.
    for (int i = 0; u && i < s.GetLength(); ++i)
        out += u[i] < 0x80 ? (char)u[i] : '?';
    return out;
}

bool ParsedResponse::operator==(const ParsedResponse& o) const
{
    return rc == o.rc && statusSeen == o.statusSeen && headerSeen == o.headerSeen && status == o.status &&
           chunked == o.chunked && gzip == o.gzip && finished == o.finished && contentLength == o.contentLength &&
           rangeStart == o.rangeStart && rangeEnd == o.rangeEnd && rangeTotal == o.rangeTotal &&
           chunkState == o.chunkState && chunkError == o.chunkError && received == o.received &&
           headers == o.headers && body == o.body;
}

std::string ParsedResponse::Describe() const
{
    std::ostringstream s;
    // Only the body's size is printed, so two unequal snapshots can read the same here when just
    // their body bytes differ.
    s << "rc=" << rc << " status=" << status << " seen=" << statusSeen << headerSeen << " chunked=" << chunked
      << " gzip=" << gzip << " finished=" << finished << " length=" << contentLength << " range=" << rangeStart
      << "-" << rangeEnd << "/" << rangeTotal << " chunk=" << chunkState << "/" << chunkError
      << " received=" << received << " body=" << body.size() << " headers:";
    for (const std::string& h : headers)
        s << " [" << h << "]";
    return s.str();
}

static void Drain(CHttpResponse& r, std::string& body)
{
    unsigned char buf[7000];
    for (int n; (n = r.ReadData(buf, sizeof(buf))) > 0;)
        body.append((const char*)buf, (size_t)n);
}

ParsedResponse FeedResponse(CHttpResponse& r, const std::string& raw, const std::vector<size_t>& cuts, bool drain)
{
    ParsedResponse p;
    size_t at = 0;
    std::vector<size_t> ends = cuts;
    // The end of raw closes the last piece: 10 bytes with cuts 3 and 7 are fed as 3, 4 and 3.
    ends.push_back(raw.size());
    for (size_t end : ends) {
        // A repeated cut, a cut at 0 or an empty raw would make an empty piece; those are skipped.
        if (end <= at)
            continue;
        int rc = r.AppendData((const unsigned char*)raw.data() + at, (int)(end - at));
        at = end;
        // Drained before the result is checked, so body bytes that came out of a failing piece are
        // kept.
        if (drain)
            Drain(r, p.body);
        if (rc < 0) {
            p.rc = rc;
            break;
        }
    }
    // Comes before the snapshot, so the fields below are read with the body already taken out,
    // whether or not drain was set.
    Drain(r, p.body);
    p.statusSeen = r.IsStatusLineSeen();
    p.headerSeen = r.IsHeaderFinished();
    p.status = r.GetStatusCode();
    p.chunked = r.IsChunked();
    p.gzip = r.IsGzip();
    p.finished = r.IsBodyReadFinished();
    p.contentLength = r.GetContentLength();
    p.rangeStart = r.GetRangeStart();
    p.rangeEnd = r.GetRangeEnd();
    p.rangeTotal = r.GetRangeTotal();
    p.chunkState = r.GetChunkState();
    p.chunkError = r.GetChunkError();
    p.received = r.GetReceivedSize();
    void* pos = r.GetHeaders().GetStartPosition();
    while (pos) {
        CVString k, v;
        r.GetHeaders().GetNextAssoc(pos, k, v);
        p.headers.push_back(NarrowText(k) + ": " + NarrowText(v));
    }
    // Sorted so that the comparison does not depend on the map's iteration order.
    std::sort(p.headers.begin(), p.headers.end());
    return p;
}

ParsedResponse FeedWhole(const std::string& raw)
{
    CHttpResponse r;
    return FeedResponse(r, raw, {});
}

ParsedResponse FeedBytewise(const std::string& raw)
{
    CHttpResponse r;
    std::vector<size_t> cuts;
    // Stops before raw.size(), which FeedResponse adds itself: 3 bytes give cuts 1 and 2, hence
    // three pieces.
    for (size_t i = 1; i < raw.size(); ++i)
        cuts.push_back(i);
    return FeedResponse(r, raw, cuts, true);
}
