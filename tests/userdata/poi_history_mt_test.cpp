// The POI history's map markers read on a loader thread while the Java caller's thread adds,
// removes and reloads records: every read sees the history whole (each marker a known record with
// its own position), and ThreadSanitizer finds no race between the two.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "CPOIHisMan.h"
#include "CSysUserDataMan.h"
#include "CodePageEnv.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

// Record i is named "place<i>" and stands at (i, -i).
tagCPOIInfo Record(int i)
{
    tagCPOIInfo r;
    r.kind = 1;
    CVString name(("place" + std::to_string(i)).c_str());
    r.SetName((const unsigned short*)name);
    r.x = i;
    r.y = -i;
    return r;
}

TEST(PoiHistoryThreads, MarkersReadOnTheLoaderThreadSeeTheHistoryWhole)
{
    CodePageEnv codes;
    ASSERT_TRUE(codes.Loaded());
    TempDir dir;
    CVString folder = userfiles::Folder(dir.Path());
    CSysUserDataMan man;
    ASSERT_EQ(man.Init(folder), 1);
    CPOIHisMan& his = man.GetPOIHisMan();
    ASSERT_EQ(his.LoadPOIHisMan(folder), 1);

    std::atomic<bool> done(false);
    std::atomic<int> reads(0), bad(0);
    std::thread loader([&] {
        while (!done.load()) {
            tagDataset data;
            uint32_t id = 0;
            CPOIHisMan::GetPOIVectorDataCallBack(data, id);
            for (int k = 0; k < data.arrElements.GetSize(); ++k) {
                const CGeoElement& e = data.arrElements[k];
                int i = -1;
                char name[32] = {0};
                for (int u = 0; u < e.m_attr.m_strName.GetLength() && u < 31; ++u)
                    name[u] = (char)e.m_attr.m_strName[u];
                if (sscanf(name, "place%d", &i) != 1 || e.m_geo.GetPartSize() != 1)
                    ++bad;
                else if (e.m_geo.GetPartPt(0, 0).x != i * 100 || e.m_geo.GetPartPt(0, 0).y != -i * 100)
                    ++bad;
            }
            ++reads;
        }
    });
    // Adds at the front, removes runs, reloads from the file.
    for (int round = 0; round < 60; ++round) {
        tagCPOIInfo r = Record(round);
        EXPECT_EQ(his.AddPOIInfo(&r, 0, 1), 1) << round;
        if (round % 7 == 6) {
            tagCPOIInfo* first = nullptr;
            EXPECT_EQ(his.CleanPOIInfo(0, his.GetPOIContent(first) / 2), 1);
        }
        if (round % 5 == 4) {
            EXPECT_EQ(his.LoadPOIHisMan(folder), 1);
        }
    }
    while (reads.load() < 20)
        std::this_thread::yield();
    done = true;
    loader.join();
    EXPECT_EQ(bad.load(), 0) << "markers of a history caught half-changed";
}

}  // namespace
