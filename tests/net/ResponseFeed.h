// Feeding an answer to CHttpResponse in chosen pieces and taking a snapshot of everything it
// parsed, so that two ways of feeding the same bytes can be compared field by field.
#ifndef TESTS_NET_RESPONSEFEED_H
#define TESTS_NET_RESPONSEFEED_H

#include <string>
#include <vector>

#include "CHttpResponse.h"

struct ParsedResponse {
    int rc = 0;  // first negative result of AppendData, else 0
    int statusSeen = 0, headerSeen = 0, status = 0, chunked = 0, gzip = 0, finished = 0;
    int contentLength = -1, rangeStart = -1, rangeEnd = -1, rangeTotal = -1;
    int chunkState = 0, chunkError = 0, received = 0;
    std::vector<std::string> headers;  // "name: value", sorted
    std::string body;

    bool operator==(const ParsedResponse& o) const;
    std::string Describe() const;
};

// Feeds raw in pieces that end at each cut (sorted offsets inside raw), draining the body after
// every piece when drain is set, else once at the end. Stops at the first negative result.
ParsedResponse FeedResponse(CHttpResponse& r, const std::string& raw, const std::vector<size_t>& cuts,
                            bool drain = false);
ParsedResponse FeedWhole(const std::string& raw);
ParsedResponse FeedBytewise(const std::string& raw);

std::string NarrowText(const CVString& s);

#endif
