// The traffic event lists on real threads: the socket thread stores the lists of ever new cities
// (each twelfth one drops the oldest) while the loader thread reads the labels of lists it holds and
// the caller's thread asks for an event's details. A dropped list stays whole for its reader.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "CZVDBBuffer.h"
#include "CZVDEDataCfg.h"
#include "CZVIDDataEVT.h"
#include "../vi/CodePageEnv.h"
#include "TestTempDir.h"

namespace {

std::string Answer(int city, int labels)
{
    std::string c;
    for (int i = 0; i < labels; ++i)
        c += std::string(i ? "," : "") + "{\"title\":\"t\",\"des\":\"d" + std::to_string(i) + "\",\"geo\":\"1|" +
             std::to_string(city) + "," + std::to_string(i) +
             "\",\"type\":\"1\",\"style\":1,\"starttime\":1,\"endtime\":2}";
    return "{\"result\":\"0\",\"time\":1,\"city_code\":\"" + std::to_string(city) + "\",\"content\":[" + c + "]}";
}

}  // namespace

TEST(EventListsThreads, ATwelfthListArrivesWhileTheLoaderReads)
{
    CodePageEnv pages;
    ASSERT_TRUE(pages.Loaded());
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    buffer.Init(0x1000);
    CZVIDCache cache;
    cache.Init(10);
    CZVIDDataEVT evt;
    TestTempDir folder;
    ASSERT_EQ(evt.Init(CVString((folder.Path() + "/").c_str()), &cfg, &buffer, 10, &cache), 1);
    const int kCities = 120, kLabels = 20;
    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    std::thread socket([&] {
        for (int city = 1; city <= kCities; ++city) {
            std::string text = Answer(city, kLabels);
            int error = 0;
            // A busy array lock drops the answer; the engine asks again later, so the test does too.
            while (evt.RstParse(CVString(std::to_string(city).c_str()), &text[0], (unsigned)text.size(), error) != 0)
                std::this_thread::yield();
            stored = city;
        }
        done = true;
    });
    long readLabels = 0, badLists = 0;
    std::thread loader([&] {
        while (!done) {
            int newest = stored.load();
            for (int city = newest; city > 0 && city > newest - 11; --city) {
                CZVIDDataEVT::ElementPtr list = evt.Query(city);
                if (!list || !list->GetLock().Lock(0))
                    continue;
                std::this_thread::yield();  // the list may be dropped from the array meanwhile
                if (list->m_nCity != city || list->GetCount() != kLabels)
                    ++badLists;
                for (int i = 0; i < list->GetCount(); ++i)
                    readLabels += list->GetLabel(i)->m_lX == city && list->GetLabel(i)->m_lY == i;
                list->GetLock().Unlock();
            }
        }
    });
    std::thread caller([&] {
        while (!done) {
            CZVIDDataEVT::ElementPtr list = evt.Query(stored.load());
            std::string key;
            if (list && list->GetLock().Lock(0)) {
                if (list->GetCount() > 0)
                    key = list->GetLabel(0)->GetKey();
                list->GetLock().Unlock();
            }
            void* out = nullptr;
            if (!key.empty() && evt.OnCommand(402, (void*)key.c_str(), &out) == 1) {
                EXPECT_NE(out, nullptr);
            }
        }
    });
    socket.join();
    loader.join();
    caller.join();
    EXPECT_EQ(badLists, 0);
    EXPECT_GT(readLabels, 0);
    EXPECT_EQ(evt.GetListCount(), 11);
    EXPECT_FALSE(evt.Query(kCities - 11));
    EXPECT_TRUE(evt.Query(kCities - 10));
}
