// The city directory, hot cities, downloaded cities, later-download list and the version answer, read
// from the generator's files and from hostile ones in real folders, with the GBK tables loaded.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../vi/CodePageEnv.h"
#include "CVFile.h"
#include "CZVDEDataCfg.h"
#include "MapgenPeer.h"

namespace {

// Converts to UTF-8 (code page 65001) so that gtest can compare and print the text. The last
// counted byte is taken as the terminator and dropped, so a count of 1 or less gives an empty
// string.
std::string Utf8(const CVString& s)
{
    char out[512] = {0};
    int n = VUtil_WideCharToMultiByte(65001, (const unsigned short*)s, s.GetLength(), out, sizeof out - 1, nullptr,
                                      nullptr);
    return n > 1 ? std::string(out, (size_t)n - 1) : std::string();
}

// The length passed leaves out the terminator; the zeroed array supplies it. At most 255 units are
// written, so the last of the 256 stays zero.
CVString Text(const char* utf8)
{
    unsigned short units[256] = {0};
    VUtil_MultiByteToWideChar(65001, utf8, (int)strlen(utf8), units, 255);
    return CVString(units);
}

// Any failure of stat counts as absent, not just a missing file.
bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Gives a test its own cfg folder, filled by the generator, and an empty vmp folder. Both paths
// end in a slash because the tests append file names to them directly.
class CityRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // tables.
        ASSERT_TRUE(env.Loaded());
        dir = TempFolder("cityrec");
        cfg = dir + "/cfg/";
        vmp = dir + "/vmp/";
        mkdir(cfg.c_str(), 0755);
        mkdir(vmp.c_str(), 0755);
        // The folder has to exist by now, as the generator is told to write into it.
        Mapgen("cfg --out " + cfg);
    }
    CVString Cfg() const { return CVString(cfg.c_str()); }
    CVString Vmp() const { return CVString(vmp.c_str()); }

    CodePageEnv env;
    std::string dir, cfg, vmp;
};

// Walks one generated directory through loading, lookup by id and pinyin, text search and the
// collecting of children. The ids and counts expected here come from the generator's sample files.
TEST_F(CityRecordsTest, DirectorySkipsBadRecordsAndFindsByIdPinyinAndText)
{
    CZVDCDirectory d;
    ASSERT_EQ(1, d.Init(Cfg()));
    EXPECT_EQ(1, d.FormatVersion());
    EXPECT_EQ(3, d.DataVersion());
    // national, province, flat province, beijing; the record with "bb" as text is gone
    ASSERT_EQ(4, d.Records().GetSize());
    // GetAt and Records().GetSize() count differently: the size covers the top level, while GetAt
    // also finds children such as 131.
    CZVDCDirectoryRecord* prov = d.GetAt(100);
    ASSERT_TRUE(prov);
    // only the demo city and its neighbour survive: no "cl", "v" as text, a pinyin that is a path
    ASSERT_EQ(2, prov->m_aChildren.GetSize());
    EXPECT_EQ(131, prov->m_aChildren[0]->m_nId);
    EXPECT_EQ("云湖市", Utf8(prov->m_aChildren[0]->m_strName));
    EXPECT_EQ(nullptr, d.GetAt(133));
    EXPECT_EQ(nullptr, d.GetAt(135));
    ASSERT_TRUE(d.GetAt(200));
    EXPECT_EQ(0, d.GetAt(200)->m_aChildren.GetSize());  // "c" not an array: kept, no children
    // Both lookups must give the very same record, not a copy. The pinyin lookup respects case,
    // unlike Find below.
    EXPECT_EQ(d.GetAt(131), d.GetAt(CVString("yunhu")));
    EXPECT_EQ(nullptr, d.GetAt(CVString("YUNHU")));

    CZVDCDirectoryRecordArray* all = d.Find(CVString());
    EXPECT_EQ(4, all->GetSize());
    CZVDCDirectoryRecordArray* r = d.Find(CVString("BEI"));
    ASSERT_EQ(1, r->GetSize());
    EXPECT_EQ(300, (*r)[0].m_nId);
    // Compares pointers: the lower case spelling must be answered with the same array as "BEI".
    EXPECT_EQ(r, d.Find(CVString("bei")));
    // the province matches by name and comes once, with its children; they are not listed again
    r = d.Find(Text("云"));
    ASSERT_EQ(1, r->GetSize());
    EXPECT_EQ(100, (*r)[0].m_nId);
    EXPECT_EQ(2, (*r)[0].m_aChildren.GetSize());
    r = d.Find(CVString("jk"));  // short spelling of a child
    ASSERT_EQ(1, r->GetSize());
    EXPECT_EQ(132, (*r)[0].m_nId);

    // Port fills the array with pointers to the province's children, here 131 and 132, and refuses
    // a null array with 0.
    CZVDCDirectoryRecordPtrArray leaves;
    ASSERT_EQ(1, prov->Port(&leaves));
    ASSERT_EQ(2, leaves.GetSize());
    EXPECT_EQ(131, leaves[0]->m_nId);
    EXPECT_EQ(0, prov->Port(nullptr));
}

// Runs one table of queries against city 131 and its province 100, then asks the three IsHas
// shortcuts about the city and its neighbour.
TEST_F(CityRecordsTest, RectangleQueriesByLevelClassAndStrictOverlap)
{
    CZVDCDirectory d;
    ASSERT_EQ(1, d.Init(Cfg()));
    CZVDCDirectoryRecord* city = d.GetAt(131);
    ASSERT_TRUE(city);
    const CVRect b = city->m_rcBound;
    // Top is greater than bottom in these rectangles, so moving into the city from its top edge
    // means subtracting.
    const CVRect inside(b.left + 10, b.top - 10, b.left + 20, b.top - 20);
    const CVRect touching(b.left - 100, b.top - 10, b.left, b.top - 20);  // shares the left edge only
    // In a row, result is what Query returns and count how many records it adds; firstId is not
    // looked at when count is 0.
    struct Case {
        int type;
        unsigned short level;
        const CVRect* rect;
        int result;
        int count;
        int firstId;
    } cases[] = {
        {1, 12, &inside, 1, 1, 131},       // fine level: the province passes to its cities
        {1, 10, &inside, 1, 1, 100},       // coarse level: the province itself, no descent
        {16, 10, &inside, 1, 1, 131},      // traffic switches to cities at 10
        {256, 13, &inside, 1, 1, 100},     // satellite at 14
        {256, 14, &inside, 1, 1, 131},
        {16, 9, &inside, 0, 0, 0},
        {256, 20, &inside, 0, 0, 0},
        {1, 21, &inside, 0, 0, 0},
        {1, 12, nullptr, 0, 0, 0},
        {-1, 12, &inside, 0, 0, 0},
        {1, 12, &touching, 0, 0, 0},
        {2, 12, &inside, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh array per case, so that the count holds this query's records alone.
        CZVDCDirectoryRecordPtrArray r;
        EXPECT_EQ(c.result, d.Query(c.type, c.level, c.rect, r)) << c.type << "/" << c.level;
        // Must be fatal: with a wrong count, reading r[0] below could go past the end.
        ASSERT_EQ(c.count, r.GetSize()) << c.type << "/" << c.level;
        if (c.count) {
            EXPECT_EQ(c.firstId, r[0]->m_nId);
        }
    }
    // Levels 12 and 15 lie where the table above already reaches the cities, so the answer depends
    // on the city's own flags and not on the province.
    EXPECT_TRUE(d.IsHasMap(12, &inside));
    EXPECT_TRUE(d.IsHasDOM(15, &inside));
    EXPECT_TRUE(d.IsHasITS(12, &inside));
    // the neighbour has traffic flags 2 and no satellite images
    const CVRect next(b.right + 10, b.top - 10, b.right + 20, b.top - 20);
    // The rectangle starts 10 units past the city's right edge, which places it in the neighbour.
    // That it has a map there shows the two refusals come from the flags and not from a miss.
    EXPECT_FALSE(d.IsHasITS(12, &next));
    EXPECT_FALSE(d.IsHasDOM(15, &next));
    EXPECT_TRUE(d.IsHasMap(12, &next));
}

// Covers Init on damaged, tiny and missing files, then a chain of Update calls on one directory
// object. The steps build on each other: the file and records left by one are the start of the
// next.
TEST_F(CityRecordsTest, DirectoryFilesAndReplacements)
{
    const std::string file = cfg + "DVDirectory.cfg";
    // Kept in memory because the cases below overwrite the file; it is later offered again as the
    // good download.
    const std::vector<unsigned char> generated = ReadFileVector(file);
    ASSERT_FALSE(generated.empty());
    // Most rows change one thing in the accepted last row: another format version, a data version
    // given as text, or cities given as an object. An empty cities array is valid and loads zero
    // records.
    struct Case {
        std::string text;
        int result;
        int records;
    } cases[] = {
        {"x", 0, 0},
        {"{\"fver\":2,\"dver\":1,\"cities\":[]}", 0, 0},
        {"{\"fver\":1,\"dver\":\"1\",\"cities\":[]}", 0, 0},
        {"{\"fver\":1,\"dver\":1,\"cities\":{}}", 0, 0},
        {"[1]", 0, 0},
        {"{\"fver\":1,\"dver\":1,\"cities\":[]}", 1, 0},
    };
    for (const Case& c : cases) {
        WriteFileText(file, c.text);
        CZVDCDirectory d;
        EXPECT_EQ(c.result, d.Init(Cfg())) << c.text;
        EXPECT_EQ(c.records, d.Records().GetSize());
    }
    // The last row was a valid file, so it must still be there after Init.
    EXPECT_TRUE(Exists(file));
    WriteFileText(file, "x");
    CZVDCDirectory d;
    EXPECT_EQ(0, d.Init(Cfg()));
    EXPECT_FALSE(Exists(file));  // shorter than 2 bytes: deleted
    // Makes sure the file is missing for the next step even if the expectation above failed, since
    // EXPECT does not stop the test.
    CVFile::Remove(CVString(file.c_str()));
    EXPECT_EQ(1, d.Init(Cfg()));  // missing: empty, no failure

    // Update: missing _svc 1; a wrong format version stays; a good one replaces the file and, at
    // once, the records in use (a search of the old records is not answered again).
    EXPECT_EQ(1, d.Update());
    WriteFileText(file + "_svc", "{\"fver\":3}");
    EXPECT_EQ(0, d.Update());
    EXPECT_TRUE(Exists(file + "_svc"));
    // Searches while the directory is still empty. The same search must find one record after the
    // good update, which shows that the old answer was not kept.
    EXPECT_EQ(0, d.Find(CVString("yun"))->GetSize());
    WriteFileBytes(file + "_svc", generated.data(), generated.size());
    EXPECT_EQ(1, d.Update());
    EXPECT_FALSE(Exists(file + "_svc"));
    EXPECT_EQ(3, d.DataVersion());
    EXPECT_EQ(4, d.Records().GetSize());
    // This pointer is held across the next two updates: first to see that the record stays in
    // place, then to read it after it has left the directory.
    CZVDCDirectoryRecord* city = d.GetAt(131);
    ASSERT_NE(nullptr, city);
    EXPECT_EQ(1, d.Find(CVString("yun"))->GetSize());
    // A file whose format version passes but whose cities do not read is moved in; the records in
    // use stay.
    WriteFileText(file + "_svc", "{\"fver\":1,\"dver\":8,\"cities\":{}}");
    // The result 1 tells that the file was moved in, not that its records were read.
    EXPECT_EQ(1, d.Update());
    EXPECT_EQ(3, d.DataVersion());
    EXPECT_EQ(city, d.GetAt(131));
    // A record handed out before a replacement stays readable until Release.
    WriteFileText(file + "_svc", "{\"fver\":1,\"dver\":9,\"cities\":[]}");
    EXPECT_EQ(1, d.Update());
    EXPECT_EQ(9, d.DataVersion());
    // Version 9 has an empty list, so the lookup finds nothing although the old pointer can still
    // be read.
    EXPECT_EQ(nullptr, d.GetAt(131));
    EXPECT_EQ(131, city->m_nId);
    // Reading from disk again gives version 9 too, so the update replaced the file as well as the
    // records in memory. The old city pointer is not used after this.
    EXPECT_EQ(1, d.Init(Cfg()));
    EXPECT_EQ(9, d.DataVersion());
    CZVDBMission m;
    ASSERT_EQ(1, d.GetMission(m));
    EXPECT_EQ(EZVDB_MISSION_DIRECTORY, m.m_eType);
    // Find gives a position, so 0 or more means the text is in the address. The version sent is
    // the one in use, 9.
    EXPECT_GE(m.m_strUrl.Find("qt=vFile"), 0);
    EXPECT_GE(m.m_strUrl.Find("v=9"), 0);
}

// Counts file opens with inotify while a single Update runs, to prove that the download is not
// opened once for checking and again for loading.
TEST_F(CityRecordsTest, AnUpdateReadsTheDownloadedFileOnce)
{
    const std::string file = cfg + "DVDirectory.cfg";
    const std::vector<unsigned char> generated = ReadFileVector(file);
    ASSERT_FALSE(generated.empty());
    CZVDCDirectory d;
    ASSERT_EQ(1, d.Init(Cfg()));
    // Init and this write both open files in the folder, so they must come before the watch is
    // added or they would be counted.
    WriteFileBytes(file + "_svc", generated.data(), generated.size());
    // The kernel tells every open of a file in the folder.
    int watch = inotify_init1(IN_NONBLOCK);
    // The watch is non-blocking, so the read loop below ends when the queue is empty instead of
    // waiting for another event.
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, cfg.c_str(), IN_OPEN), 0);
    EXPECT_EQ(1, d.Update());
    EXPECT_EQ(4, d.Records().GetSize());
    int opens = 0;
    // The buffer is read through inotify_event pointers and therefore needs that type's alignment.
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while ((n = read(watch, events, sizeof events)) > 0) {
        for (char* at = events; at < events + n;) {
            const inotify_event* e = (const inotify_event*)at;
            // Matching the start of the name counts DVDirectory.cfg and its _svc form alike, so an
            // open before or after the move is seen. An event without a name has len 0 and is
            // skipped.
            if (e->len && std::string(e->name).rfind("DVDirectory.cfg", 0) == 0)
                ++opens;
            // Events vary in size: the fixed header is followed by len bytes of padded name, so
            // the step must include both.
            at += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_EQ(opens, 1);
}

// Goes through the holder's commands and checks that they hand out its own objects, and what they
// return for null output, unknown ids and absent downloads.
TEST_F(CityRecordsTest, HolderCommandsReachTheRecords)
{
    CZVDEDataCfg h;
    ASSERT_EQ(1, h.Init(Cfg(), Vmp(), CVString((dir + "/tmp/").c_str())));
    void* out = nullptr;
    EXPECT_EQ(0, h.OnCommand(109, nullptr, nullptr));
    ASSERT_EQ(1, h.OnCommand(109, nullptr, &out));
    // Command 109 hands out the address of the holder's member, so the pointer is valid no longer
    // than the holder.
    EXPECT_EQ(&h.m_directory, out);
    ASSERT_EQ(1, h.OnHotcityGetAll(&out));
    EXPECT_EQ(2, static_cast<CZVDCDirectoryRecordArray*>(out)->GetSize());
    EXPECT_EQ(4, h.m_hotcity.DataVersion());
    int id = 132;
    ASSERT_EQ(1, h.OnDircityIDQuery(&id, &out));
    EXPECT_EQ(h.m_directory.GetAt(132), out);
    id = 999;
    // An unknown id is still a successful call; the miss shows as a null output, which replaces
    // the pointer left by the query before.
    ASSERT_EQ(1, h.OnDircityIDQuery(&id, &out));
    EXPECT_EQ(nullptr, out);
    CVString text("yun");
    ASSERT_EQ(1, h.OnDircitySearch(&text, &out));
    ASSERT_EQ(1, static_cast<CZVDCDirectoryRecordArray*>(out)->GetSize());  // the province, with its cities
    EXPECT_EQ(2, (*static_cast<CZVDCDirectoryRecordArray*>(out))[0].m_aChildren.GetSize());
    EXPECT_EQ(0, h.OnDircitySearch(&text, nullptr));
    for (int cmd : {103, 104, 105, 106, 107, 110})
        EXPECT_EQ(1, h.OnCommand(cmd, nullptr, nullptr)) << cmd;  // nothing downloaded: nothing to swap
    // The number after the last one used above is refused with 0.
    EXPECT_EQ(0, h.OnCommand(111, nullptr, nullptr));
}

// A downloaded hot city list is in use as soon as command 104 installs it; the array handed to
// Java before (command 101) stays readable until Release, and a list that does not read is moved
// in while the one in use stays.
TEST_F(CityRecordsTest, AnInstalledHotCityListIsInUseAtOnce)
{
    CZVDEDataCfg h;
    ASSERT_EQ(1, h.Init(Cfg(), Vmp(), CVString((dir + "/tmp/").c_str())));
    void* out = nullptr;
    ASSERT_EQ(1, h.OnHotcityGetAll(&out));
    CZVDCDirectoryRecordArray* before = static_cast<CZVDCDirectoryRecordArray*>(out);
    ASSERT_EQ(2, before->GetSize());
    // Copied by value now, so that the old array can be compared with it after three installs.
    const int firstId = (*before)[0].m_nId;
    const std::string file = cfg + "DVHotcity.cfg";
    const std::vector<unsigned char> directory = ReadFileVector(cfg + "DVDirectory.cfg");
    // The rows run in order on one holder: the second expects version 5 and no records because the
    // first one installed them.
    struct Case {
        std::string text;
        int dver;
        int records;
    } cases[] = {
        {"{\"fver\":1,\"dver\":5,\"cities\":[]}", 5, 0},
        {"{\"fver\":1,\"dver\":6,\"cities\":{}}", 5, 0},  // moved in, not read: the list in use stays
        {std::string(directory.begin(), directory.end()), 3, 4},  // the directory's file: another list
    };
    for (const Case& c : cases) {
        // A new download is written for every row, since the command moves the one before away.
        WriteFileText(file + "_svc", c.text);
        EXPECT_EQ(1, h.OnCommand(104, nullptr, nullptr)) << c.text;
        EXPECT_FALSE(Exists(file + "_svc"));
        EXPECT_EQ(c.dver, h.m_hotcity.DataVersion()) << c.text;
        ASSERT_EQ(1, h.OnHotcityGetAll(&out));
        EXPECT_EQ(c.records, static_cast<CZVDCDirectoryRecordArray*>(out)->GetSize()) << c.text;
    }
    // The array from before the loop and the current one must be different objects, or the old
    // contents could not have survived.
    EXPECT_NE(before, out);
    ASSERT_EQ(2, before->GetSize());
    EXPECT_EQ(firstId, (*before)[0].m_nId);
    // the next start reads the installed file
    ASSERT_EQ(1, h.m_hotcity.Init(Cfg()));
    // Version 3 with 4 records are the values of the last row, so the file on disk matches what
    // was in use.
    EXPECT_EQ(3, h.m_hotcity.DataVersion());
    EXPECT_EQ(4, h.m_hotcity.GetData()->GetSize());
}

// Builds a downloaded city whose bounds run from 0 to 100 both ways, with top 100 and bottom 0.
// Size is the full size and ratio the percentage already present.
CZVDCUserdatRecord City(int id, const char* pinyin, int state, int size, int ratio)
{
    CZVDCUserdatRecord r;
    r.m_local.m_nId = id;
    r.m_local.m_strPinyin = pinyin;
    r.m_local.m_cState = (signed char)state;
    r.m_local.m_nSize = size;
    r.m_local.m_nRatio = ratio;
    // Copied after the local half is filled, so both halves start equal; a test that needs them to
    // differ changes one afterwards.
    r.m_server = r.m_local;
    r.m_rcBound = CVRect(0, 100, 100, 0);
    return r;
}

// Four independent parts share one object: the total size, the states after start-up, the choice
// by level and rectangle, and the version in a download address.
TEST_F(CityRecordsTest, DownloadedCitiesSizesQueriesAndStartUp)
{
    CZVDCUserdat u;
    ASSERT_EQ(1, u.Init(Vmp()));
    // The size is the sum of size times ratio over 100: 1000 at 100 and 3000 at 50 give 1000 +
    // 1500 = 2500. Two full cities of 2000000000 would make 4000000000, past the int range, so the
    // sum stops at 2147483647.
    struct Case {
        std::vector<CZVDCUserdatRecord> records;
        int size;
    } sizes[] = {
        {{City(2, "a", 4, 1000, 100), City(3, "b", 1, 3000, 50)}, 2500},
        {{City(2, "a", 3, 100, 33)}, 33},
        {{City(2, "a", 4, 2000000000, 100), City(3, "b", 4, 2000000000, 100)}, 2147483647},
        {{}, 0},
    };
    for (const Case& c : sizes) {
        u.m_aRecords.SetSize(0);
        // The case is const, so a copy is taken to give Add a record it may change.
        for (CZVDCUserdatRecord r : c.records)
            u.m_aRecords.Add(r);
        EXPECT_EQ(c.size, u.GetDataSize());
    }

    u.m_aRecords.SetSize(0);
    // States 1 and 2 are expected to become 3 and the others to stay as they are. The ids 10 to 16
    // follow the order of the array.
    int states[] = {1, 2, 4, 5, 6, 7, 8};
    for (int i = 0; i < 7; ++i) {
        CZVDCUserdatRecord r = City(10 + i, "c", states[i], 10, 0);
        u.m_aRecords.Add(r);
    }
    EXPECT_EQ(1, u.ChkMission());
    int after[] = {3, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(after[i], u.m_aRecords[i].m_local.m_cState);
    // The first call left no record in state 1 or 2, so a second one has nothing to change and
    // returns 0.
    EXPECT_EQ(0, u.ChkMission());
    CVString ids, versions;
    // The ids come out in array order, whatever the state of the record.
    ASSERT_EQ(1, u.GetDataCIDV(ids, versions));
    EXPECT_EQ("10,11,12,13,14,15,16", Utf8(ids));

    // level 10 and below: only the national package; above: only the cities
    u.m_aRecords.SetSize(0);
    // Both records have the same bounds and state, so the level alone can decide between them. The
    // city is added first, so order does not favour the national package.
    CZVDCUserdatRecord national = City(1, "quanguo", 4, 10, 100), city = City(131, "yunhu", 4, 10, 100);
    u.m_aRecords.Add(city);
    u.m_aRecords.Add(national);
    CVRect r(10, 50, 20, 40);
    for (int level : {10, 11}) {
        CVArray<CVString, CVString&> found;
        ASSERT_EQ(1, u.Query((unsigned short)level, &r, found));
        ASSERT_EQ(1, found.GetSize());
        EXPECT_EQ(level == 10 ? "quanguo" : "yunhu", Utf8(found[0]));
    }
    // Its left edge equals the cities' right edge at 100; touching is not overlap, so nothing is
    // found.
    CVRect edge(100, 50, 120, 40);
    CVArray<CVString, CVString&> none;
    EXPECT_EQ(0, u.Query(12, &edge, none));

    // missions: update flag 0 sends version "0", 1 the installed version
    CZVDCUserdatRecord m = City(131, "yunhu", 2, 10, 0);
    // The same record is asked twice, and m_nUpdate is the one field changed between the calls.
    m.m_local.m_nVersion = 5;
    CZVDBMission mission;
    ASSERT_EQ(1, m.GetMission(mission));
    EXPECT_GE(mission.m_strUrl.Find("v=0"), 0);
    m.m_local.m_nUpdate = 1;
    ASSERT_EQ(1, m.GetMission(mission));
    EXPECT_GE(mission.m_strUrl.Find("v=5"), 0);
    EXPECT_EQ("yunhu", Utf8(mission.m_strName));
}

// Saves one awkward record, checks the exact text on disk and reads it back. That text is then
// reused to build a list with three damaged copies next to the good one.
TEST_F(CityRecordsTest, DownloadedCityFileRoundTripsHostileNamesAndDropsBadRecords)
{
    CZVDCUserdat u;
    ASSERT_EQ(1, u.Init(Vmp()));
    CZVDCUserdatRecord r = City(131, "yunhu", 4, 1234, 100);
    // A quote, a backslash, a line feed, a control character and a tab would each break the JSON
    // if written as they are.
    r.m_local.m_strName = Text("云\"湖\\市\n\x01\t");
    r.m_local.m_strShort = CVString("y\"h");
    // Set on the server half alone, so that reading 7 back shows the two halves are stored
    // separately.
    r.m_server.m_nVersion = 7;
    r.m_rcBound = CVRect(-5, 20, 30, -40);
    u.m_aRecords.Add(r);
    ASSERT_EQ(1, u.Save());
    std::vector<unsigned char> bytes = ReadFileVector(vmp + "DVUserdat.cfg");
    ASSERT_FALSE(bytes.empty());
    // The file ends with a zero byte, which is cut off before the text is searched.
    EXPECT_EQ(0, bytes.back());
    std::string text(bytes.begin(), bytes.end() - 1);
    EXPECT_EQ(0u, text.find("[\r\n{\"ln\":\""));
    EXPECT_NE(std::string::npos, text.find("\\u000a\\u0001\\u0009\",\"lp\":\"yunhu\",\"lh\":\"y\\\"h\",\"li\":131,"));
    EXPECT_NE(std::string::npos, text.find("\"bl\":-5,\"bt\":20,\"br\":30,\"bb\":-40 }\r\n]"));
    EXPECT_FALSE(Exists(vmp + "DVUserdat.cfg.tmp"));

    // A second object has to take its records from the file, not from memory.
    CZVDCUserdat back;
    ASSERT_EQ(1, back.Init(Vmp()));
    ASSERT_EQ(1, back.m_aRecords.GetSize());
    const CZVDCUserdatRecord& b = back.m_aRecords[0];
    EXPECT_EQ(Utf8(r.m_local.m_strName), Utf8(b.m_local.m_strName));
    EXPECT_EQ("y\"h", Utf8(b.m_local.m_strShort));
    EXPECT_EQ(7, b.m_server.m_nVersion);
    EXPECT_EQ(-40, b.m_rcBound.bottom);
    EXPECT_EQ(4, b.m_local.m_cState);

    // A record without "bb", one whose pinyin would leave the folder, and one with a text id are
    // dropped; the good one stays. Removing the bad ones touches no file.
    std::string good(text.begin() + 3, text.end() - 3);
    // The text cut out above lacks the 3 bytes of "[\r\n" and the 3 of "\r\n]", which leaves one
    // bare record. The lambda copies it and replaces the first match. If the saved format no
    // longer held that text, replace would throw instead of quietly testing a good record.
    auto without = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        s.replace(at, from.size(), to);
        return s;
    };
    // From the vmp folder, the path "../cfg/keep" with .dat added leads to this file, so it would
    // vanish if the bad pinyin were used for removal.
    WriteFileText(cfg + "keep.dat", "x");
    std::string list = "[\r\n" + without(",\"bb\":-40", "") + ",\r\n" +
                       without("\"lp\":\"yunhu\"", "\"lp\":\"../cfg/keep\"") + ",\r\n" +
                       without("\"li\":131", "\"li\":\"131\"") + ",\r\n" + good + "\r\n]";
    WriteFileText(vmp + "DVUserdat.cfg", list);
    ASSERT_EQ(1, back.Init(Vmp()));
    // One of the four listed records is left, the unchanged one at the end.
    EXPECT_EQ(1, back.m_aRecords.GetSize());
    EXPECT_EQ(1, back.RemoveAll());
    EXPECT_TRUE(Exists(cfg + "keep.dat"));
    // RemoveAll has emptied the list, so the id is no longer found.
    EXPECT_EQ(0, back.RemoveAt(131));
}

// Checks the ids kept for later: what adding returns, the exact bytes of the file and how loosely
// typed ids are read.
TEST_F(CityRecordsTest, LaterDownloadList)
{
    CZVDCWifilog w;
    ASSERT_EQ(1, w.Init(Vmp()));
    CZVDCWifilogRecord a, b;
    a.m_nId = 7;
    b.m_nId = 8;
    // Add gives 0 for an id already listed; the two successful calls give 1 and 2, which match the
    // length of the list at that point.
    EXPECT_EQ(1, w.Add(a));
    EXPECT_EQ(0, w.Add(a));
    EXPECT_EQ(2, w.Add(b));
    // There is no Save call here: adding has already written the file.
    std::vector<unsigned char> bytes = ReadFileVector(vmp + "DVWifilog.cfg");
    EXPECT_EQ(std::string("[\r\n{\"i\":7},\r\n{\"i\":8}\r\n]") + '\0', std::string(bytes.begin(), bytes.end()));
    // The entry without "i" is dropped, and 6.9 loses its fraction to become 6.
    WriteFileText(vmp + "DVWifilog.cfg", "[{\"i\":\"5\"},{\"x\":1},{\"i\":6.9}]");
    ASSERT_EQ(1, w.Init(Vmp()));
    ASSERT_EQ(2, w.m_aRecords.GetSize());
    EXPECT_EQ(0, w.m_aRecords[0].m_nId);  // a text's integer value
    EXPECT_EQ(6, w.m_aRecords[1].m_nId);
    EXPECT_EQ(1, w.RemoveAll());
    bytes = ReadFileVector(vmp + "DVWifilog.cfg");
    // Clearing the list leaves a file with an empty array and its zero byte; it does not delete
    // the file.
    EXPECT_EQ(std::string("[\r\n]") + '\0', std::string(bytes.begin(), bytes.end()));
}

// Parses good, partial and broken answers and checks both outputs, the latest versions and the
// city list.
TEST_F(CityRecordsTest, VersionAnswers)
{
    // The date 4294967297 is 2^32 + 1 and must arrive as 1 in 32 bits. City 132 has no "ver", so
    // one city is expected.
    const std::string full =
        "{\"result\":{\"error\":0},\"content\":{\"v_dat\":5,\"v_msty\":6,\"v_isty\":7,\"v_ssty\":8,\"v_cdx\":9,"
        "\"v_hot\":10,\"v_rsc\":11,\"v_date\":4294967297},\"extend\":[{\"cityid\":131,\"size\":900,\"ver\":3},"
        "{\"cityid\":132,\"size\":1}]}";
    // A cities value of -1 means the list must be left alone. Without v_rsc and v_date the answer
    // still passes with zeros, but without v_hot it fails, and data is then 0 although v_dat was
    // 5: a refused answer stores nothing.
    struct Case {
        std::string text;
        int result;
        int data, res;
        uint32_t date;
        int cities;
    } cases[] = {
        {full, 0, 5, 11, 1, 1},
        {"{\"result\":{\"error\":0},\"content\":{\"v_dat\":5,\"v_msty\":6,\"v_isty\":7,\"v_ssty\":8,\"v_cdx\":9,"
         "\"v_hot\":10}}",
         0, 5, 0, 0, -1},
        {"{\"result\":{\"error\":0},\"content\":{\"v_dat\":5,\"v_msty\":6,\"v_isty\":7,\"v_ssty\":8,\"v_cdx\":9}}", -1, 0,
         0, 0, -1},
        {"{\"result\":{\"error\":1},\"content\":{}}", -1, 0, 0, 0, -1},
        {"{\"result\":{},\"content\":{}}", -1, 0, 0, 0, -1},
        {"{\"result\":{\"error\":0},\"content\":[]}", -1, 0, 0, 0, -1},
        {"{\"result\"", -1, 0, 0, 0, -1},
        {"", -1, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        CZVDCVersion v;
        CZVDCUserdatElementArray cities;
        // The marker element with id 77 tells an untouched list from one that was cleared or
        // refilled.
        CZVDCUserdatElement keep;
        keep.m_nId = 77;
        cities.Add(keep);
        EXPECT_EQ(c.result, v.RstParse(c.text.data(), (unsigned)c.text.size(), cities)) << c.text;
        EXPECT_EQ(c.data, v.m_rcdLatest.m_nData);
        EXPECT_EQ(c.res, v.m_rcdLatest.m_nMapRes);
        EXPECT_EQ(c.date, v.m_rcdLatest.m_nDate);
        if (c.cities < 0) {
            ASSERT_EQ(1, cities.GetSize());  // untouched without "extend"
            EXPECT_EQ(77, cities[0].m_nId);
        } else {
            ASSERT_EQ(c.cities, cities.GetSize());
            // The marker is gone, so a list in the answer replaces the old contents instead of
            // being added to them.
            EXPECT_EQ(131, cities[0].m_nId);
            EXPECT_EQ(900, cities[0].m_nSize);
            EXPECT_EQ(3, cities[0].m_nVersion);
            // The answer carries no state, and the element shows that as -1.
            EXPECT_EQ(-1, cities[0].m_cState);
        }
    }
}

}  // namespace
