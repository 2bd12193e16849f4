// The city directory replaced while other threads read it, as the loader thread asks for traffic
// and satellite cover and the Java caller's thread looks cities up while the socket thread installs
// a downloaded directory: every reader sees the old records or the new ones, whole, and a record
// handed out before a replacement stays readable (the sanitizer builds catch a torn or freed read).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CZVDCDirectory.h"
#include "MapgenPeer.h"

TEST(DirectoryReplacement, ReadersSeeWholeRecordsWhileUpdatesInstallNewFiles)
{
    CodePageEnv env;
    ASSERT_TRUE(env.Loaded());
    std::string cfg = TempFolder("dirmt") + "/cfg/";
    mkdir(cfg.c_str(), 0755);
    Mapgen("cfg --out " + cfg);
    const std::string file = cfg + "DVDirectory.cfg";
    const std::vector<unsigned char> full = ReadFileVector(file);
    ASSERT_FALSE(full.empty());
    const std::string empty = "{\"fver\":1,\"dver\":9,\"cities\":[]}";

    CZVDCDirectory d;
    ASSERT_EQ(1, d.Init(CVString(cfg.c_str())));
    CZVDCDirectoryRecord* first = d.GetAt(131);
    ASSERT_NE(nullptr, first);
    const CVRect everywhere(-2000000000, 2000000000, 2000000000, -2000000000);

    std::atomic<bool> stop(false);
    std::atomic<int> torn(0), reads(0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                // Either file's records, whole: the city found is the one asked for.
                const CVString pinyin("yunhu");
                CZVDCDirectoryRecord* city = d.GetAt(131);
                if (city && (city->m_nId != 131 || city->m_strPinyin.Compare((const unsigned short*)pinyin) != 0))
                    ++torn;
                CZVDCDirectoryRecordPtrArray found;
                if (t == 0)
                    d.Query(1, 12, &everywhere, found);
                else
                    d.IsHasITS(12, &everywhere);
                for (int i = 0; i < found.GetSize(); ++i)
                    if (found[i]->m_nId <= 0)
                        ++torn;
                ++reads;
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        if (round % 2 == 0)
            WriteFileText(file + "_svc", empty);
        else
            WriteFileBytes(file + "_svc", full.data(), full.size());
        ASSERT_EQ(1, d.Update());
    }
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(3, d.DataVersion());  // the last file installed is the full one
    EXPECT_EQ(131, first->m_nId);   // handed out before every replacement, still readable
}
