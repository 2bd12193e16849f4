// Download missions on real files in a temporary folder, and the mission queue.
#include <gtest/gtest.h>

#include "CZVDBMissionQueue.h"
#include "NetPeer.h"

namespace {

// Takes download missions through files on disk and through the queue. On disk, Recevied appends
// each chunk to a _seg file, and a call whose last argument is 1 turns that segment into the _svc
// file; Refresh picks up an existing segment and RmCache drops it. The queue hands out missions
// from its head, passes over the type given to SetOmit, and refuses unusable names on entry. The
// two helpers here fill a mission and drain a queue into text that a test can compare.
CZVDBMission Make(EZVDBMissionType type, const char* name, const char* url = "http://127.0.0.1:1/x")
{
    CZVDBMission m;
    m.m_eType = type;
    m.m_strName = name;
    m.m_strUrl = url;
    return m;
}

// Empties the queue as a side effect. Any hold-back is lifted first so that no mission stays
// behind, and each type is written as its number and a space: a hot city mission before a city
// mission gives "3 8 ".
std::string Types(CZVDBMissionQueue& q)
{
    std::string out;
    CZVDBMission m;
    q.SetOmit(EZVDB_MISSION_NONE);
    while (q.GetHead(m))
        out += std::to_string((int)m.m_eType) + " ";
    return out;
}

TEST(MissionTest, SegmentGrowsThenBecomesTheServiceFile)
{
    TempDir dir;
    CVString folder((dir.Path() + "/").c_str());
    CZVDBMission m = Make(EZVDB_MISSION_MAPSTYLE, "mapstyle");
    // An older service file is in place, so the final step is seen to replace it.
    ASSERT_TRUE(WriteFile(dir.Path() + "/mapstyle.sty_svc", "old"));
    EXPECT_EQ(0, m.Refresh(folder));  // no segment yet
    for (const char* chunk : {"abc", "defg", "h"})
        ASSERT_EQ(1, m.Recevied(folder, chunk, (int)strlen(chunk), 0));
    EXPECT_EQ("abcdefgh", ReadFileBytes(dir.Path() + "/mapstyle.sty_seg"));
    ASSERT_EQ(1, m.Refresh(folder));
    // The three chunks add up to 3 + 4 + 1 = 8 bytes.
    EXPECT_EQ(8, m.m_nReceived);
    // This closing call brings no data; it only turns the segment into the service file.
    ASSERT_EQ(1, m.Recevied(folder, nullptr, 0, 1));
    EXPECT_EQ("abcdefgh", ReadFileBytes(dir.Path() + "/mapstyle.sty_svc"));
    // The segment is gone after the move, so there is nothing left to resume.
    EXPECT_EQ(0, m.Refresh(folder));
    // A last call with no segment to move fails.
    EXPECT_EQ(0, m.Recevied(folder, nullptr, 0, 1));
    // RmCache deletes the segment only; a missing one is no error.
    ASSERT_EQ(1, m.Recevied(folder, "x", 1, 0));
    EXPECT_EQ(1, m.RmCache(folder));
    EXPECT_EQ(1, m.RmCache(folder));
    EXPECT_EQ("abcdefgh", ReadFileBytes(dir.Path() + "/mapstyle.sty_svc"));
}

TEST(MissionTest, FilesAreNamedOnlyForTypesWithFilesAndUsableNames)
{
    TempDir dir;
    CVString folder((dir.Path() + "/").c_str());
    struct Case {
        EZVDBMissionType type;
        const char* name;
        const char* file;  // null: refused
    } cases[] = {
        {EZVDB_MISSION_DIRECTORY, "DVDirectory", "DVDirectory.cfg"},
        {EZVDB_MISSION_HOTCITY, "DVHotcity", "DVHotcity.cfg"},
        {EZVDB_MISSION_ITSSTYLE, "trafficstyle", "trafficstyle.sty"},
        {EZVDB_MISSION_DOMSTYLE, "satellitestyle", "satellitestyle.sty"},
        {EZVDB_MISSION_CITY, "beijing", "beijing.dat"},
        {EZVDB_MISSION_MAPRES, "ResPack", "ResPack.rs"},
        {EZVDB_MISSION_VERSION, "DVVersion", nullptr},
        {EZVDB_MISSION_ITSEVENT, "131", nullptr},
        {EZVDB_MISSION_ITSBACK, "ITSBack", nullptr},
        {EZVDB_MISSION_CITY, "../beijing", nullptr},
        {EZVDB_MISSION_CITY, "bei/jing", nullptr},
        {EZVDB_MISSION_CITY, "bei\\jing", nullptr},
        {EZVDB_MISSION_CITY, "bei\njing", nullptr},
        {EZVDB_MISSION_CITY, "", nullptr},
    };
    for (const Case& k : cases) {
        CZVDBMission m = Make(k.type, k.name);
        // Data and the closing flag can come in one call, which leaves the service file ready at
        // once.
        EXPECT_EQ(k.file ? 1 : 0, m.Recevied(folder, "1234", 4, 1)) << k.name;
        // The segment has already been moved, so accepted names return 1 with nothing to delete,
        // while refused names return 0.
        EXPECT_EQ(k.file ? 1 : 0, m.RmCache(folder)) << k.name;
        if (k.file) {
            EXPECT_EQ("1234", ReadFileBytes(dir.Path() + "/" + k.file + "_svc")) << k.name;
        }
    }
    EXPECT_EQ(0, Make(EZVDB_MISSION_MAPSTYLE, "mapstyle").Recevied(CVString(), "1", 1, 0));
    // Validity: type, name and URL.
    EXPECT_EQ(1, Make(EZVDB_MISSION_ITSBACK, "ITSBack").IsValid());
    // A type without a file is still a valid mission, but it needs a URL.
    EXPECT_EQ(0, Make(EZVDB_MISSION_ITSBACK, "ITSBack", "").IsValid());
    EXPECT_EQ(0, Make(EZVDB_MISSION_NONE, "x").IsValid());
    EXPECT_EQ(0, Make(EZVDB_MISSION_CITY, "a/..").IsValid());
    CZVDBMission copy;
    copy = Make(EZVDB_MISSION_CITY, "shanghai");
    // Set after the assignment, so the copy constructor has to carry the progress along with the
    // type.
    copy.m_nReceived = 7;
    CZVDBMission second(copy);
    EXPECT_EQ(EZVDB_MISSION_CITY, second.m_eType);
    EXPECT_EQ(7, second.m_nReceived);
    second.Release();
    EXPECT_EQ(EZVDB_MISSION_NONE, second.m_eType);
    EXPECT_EQ(1, second.m_strName.IsEmpty());
}

TEST(MissionQueueTest, HeldBackTypesWaitInTheirOrder)
{
    CZVDBMissionQueue q;
    CZVDBMission m;
    EXPECT_EQ(0, q.GetHead(m));
    ASSERT_EQ(1, q.AddTail(Make(EZVDB_MISSION_CITY, "a")));
    ASSERT_EQ(1, q.AddTail(Make(EZVDB_MISSION_CITY, "b")));
    ASSERT_EQ(1, q.AddTail(Make(EZVDB_MISSION_MAPSTYLE, "mapstyle")));
    q.SetOmit(EZVDB_MISSION_CITY);
    ASSERT_EQ(1, q.GetHead(m));
    EXPECT_EQ(EZVDB_MISSION_MAPSTYLE, m.m_eType);
    // Only the two city missions remain and both are held back, so the queue gives nothing
    // although its count is 2.
    EXPECT_EQ(0, q.GetHead(m));
    EXPECT_EQ(2, q.GetCount());
    q.SetOmit(EZVDB_MISSION_NONE);
    ASSERT_EQ(1, q.GetHead(m));
    EXPECT_EQ(0, m.m_strName.Compare("a"));
    // Mission b is still queued, and the new one must come out before it.
    ASSERT_EQ(1, q.AddHead(Make(EZVDB_MISSION_HOTCITY, "DVHotcity")));
    EXPECT_EQ("3 8 ", Types(q));

    // Removal by type and by name; refused names never enter.
    for (EZVDBMissionType t : {EZVDB_MISSION_CITY, EZVDB_MISSION_DIRECTORY, EZVDB_MISSION_CITY, EZVDB_MISSION_CITY})
        q.AddTail(Make(t, "x"));
    // The queue was drained by Types, so it now holds three city missions and one directory
    // mission, all named x. One call removes all three cities, the repeat finds none, and the
    // directory is left for the removal by name.
    EXPECT_EQ(1, q.RemoveAt(EZVDB_MISSION_CITY));
    EXPECT_EQ(0, q.RemoveAt(EZVDB_MISSION_CITY));
    EXPECT_EQ(0, q.RemoveAt(CVString("nothing")));
    EXPECT_EQ(1, q.RemoveAt(CVString("x")));
    EXPECT_EQ(0, q.GetCount());
    EXPECT_EQ(0, q.AddTail(Make(EZVDB_MISSION_CITY, "../../etc/passwd")));
    EXPECT_EQ(0, q.AddHead(Make(EZVDB_MISSION_CITY, "a\\b")));
    CVArray<CZVDBMission, CZVDBMission&> many;
    // An empty array is refused, not treated as a success that adds nothing.
    EXPECT_EQ(0, q.AddTail(many));
    CZVDBMission one = Make(EZVDB_MISSION_CITY, "p"), two = Make(EZVDB_MISSION_DIRECTORY, "q");
    many.Add(one);
    many.Add(two);
    EXPECT_EQ(1, q.AddTail(many));
    CZVDBMission bad = Make(EZVDB_MISSION_CITY, "..");
    many.Add(bad);
    // One bad name refuses the whole array: p and q are not queued a second time, so the drain
    // below still gives "8 2 ".
    EXPECT_EQ(0, q.AddTail(many));
    EXPECT_EQ("8 2 ", Types(q));
}

}  // namespace
