// The body buffer is filled on the socket thread and drained on the client's thread at the same
// time: the drained bytes are the body, in order, and the counts stay consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "CHttpResponse.h"
#include "NetPeer.h"

TEST(HttpResponseThreads, FillAndDrainAtTheSameTime)
{
    const std::string body = PatternBytes(3 << 20, 21);
    const std::string raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + ChunkedBody(body, 5000);

    CHttpResponse r;
    std::atomic<int> rc{0};
    std::thread producer([&] {
        std::mt19937 rng(3);
        for (size_t at = 0; at < raw.size();) {
            size_t n = std::min<size_t>(1 + rng() % 21504, raw.size() - at);
            int got = r.AppendData((const unsigned char*)raw.data() + at, (int)n);
            if (got < 0) {
                rc = got;
                return;
            }
            at += n;
        }
    });
    std::string drained;
    unsigned char buf[3000];
    while (drained.size() < body.size() && rc.load() == 0) {
        int n = r.ReadData(buf, 1 + (int)(drained.size() % sizeof(buf)));
        if (n > 0)
            drained.append((const char*)buf, (size_t)n);
        EXPECT_GE(r.GetReceivedSize(), (int)drained.size());
        EXPECT_GE(r.GetUnreadSize(), 0);
    }
    producer.join();
    EXPECT_EQ(rc.load(), 0);
    EXPECT_EQ(r.IsBodyReadFinished(), 1);
    EXPECT_EQ(r.GetReceivedSize(), (int)body.size());
    EXPECT_TRUE(drained == body);
}
