// Icon fill-once across threads: the GL and loader threads may both be first to use an icon; both
// must see it decoded once and whole (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CMapResMan.h"
#include "StyleFixtures.h"

using namespace stylefix;

TEST(MapResThreads, TwoFirstUsesOfOneIconDecodeItOnce)
{
    CodePageEnv env;
    TempDir dir;
    Bytes png = GeneratorPng(20, 9, 32);
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(WriteFile(dir + "ResPack.rs", MakePackOf({{"MapRes/i.png", std::string(png.begin(), png.end())}}, 0, 1)));
    CMapResMan res;
    ASSERT_EQ(res.InitResPackFile(Text(dir.Path())), 1);

    const int rounds = 50;
    for (int round = 0; round < rounds; ++round) {
        tagMapDisIconStyle icon;
        icon.strName = "MapRes/i.png";
        std::atomic<int> ready{0};
        unsigned char* seen[2] = {nullptr, nullptr};
        unsigned int texWidth[2] = {0, 0};
        int result[2] = {0, 0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                result[t] = res.LoadIconImage(&icon);
                seen[t] = icon.pPixels;  // read after the call, as the layers do
                texWidth[t] = icon.nTexWidth;
            });
        for (std::thread& th : threads)
            th.join();
        ASSERT_EQ(result[0], 1);
        ASSERT_EQ(result[1], 1);
        ASSERT_NE(seen[0], nullptr);
        ASSERT_EQ(seen[0], seen[1]);
        ASSERT_EQ(texWidth[0], 32u);
        ASSERT_EQ(texWidth[1], 32u);
    }
}
