// The POI, route and keyword history files against the Python peer (userfiles.py): files it writes
// are read as the formats say, files the engine writes read back there, and files that fail their
// checks are refused and set aside as ".bad" with their bytes intact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKeyWordsHisMan.h"
#include "CPOIHisMan.h"
#include "CRoadPathHisMan.h"
#include "HexText.h"
#include "CSysUserDataMan.h"
#include "CodePageEnv.h"
#include "FavPeer.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

using favpeer::Int;
using favpeer::Str;
using userfiles::Folder;
using userfiles::PlaceBytes;
using userfiles::Text;

// Builds the peer's description of one slot. The detail value 1 or 0 says whether the slot owns an
// entry in the separate details list. The uid is "uid-" and the name, so the slot "first" fits an
// answer cached for "uid-first".
std::string PoiSlotJson(const char* name, const std::string& key, int detail)
{
    return std::string("{\"kind\": 1, \"name\": \"") + name + "\", \"uid\": \"uid-" + name + "\", \"x\": 12.5, \"y\": -3.25, " +
           "\"cls\": 9, \"key\": \"" + key + "\", \"detail\": " + std::to_string(detail) + "}";
}

// A null array gives an empty list, so a field the peer did not report fails the comparison
// instead of crashing the test.
std::vector<int> IntList(cJSON* arr)
{
    std::vector<int> out;
    for (int i = 0; arr && i < cJSON_GetArraySize(arr); ++i)
        out.push_back(cJSON_GetArrayItem(arr, i)->valueint);
    return out;
}

class HistoryFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    std::string File(const char* name) const { return dir.Path() + "/" + name; }
    CVString Dir() const { return Folder(dir.Path()); }

    // An old POI history: version digits, count, records and 356-byte details, size adjusted by delta.
    void WriteOldPoi(int v0, int v1, int v2, int count, int complete, int delta)
    {
        std::string slots, details;
        for (int i = 0; i < count; ++i) {
            std::string n = "p" + std::to_string(i);
            slots += (i ? ", " : "") + PoiSlotJson(n.c_str(), "", 1);
            // Every slot gets a detail here, so slots and details run in step and the file length
            // depends on the count alone.
            details += std::string(i ? ", " : "") + "\"" + Hex(PlaceBytes(n.c_str(), 0, 0)) + "\"";
        }
        std::string json = "{\"version\": [" + std::to_string(v0) + "," + std::to_string(v1) + "," + std::to_string(v2) +
                           "], \"count\": " + std::to_string(count) + ", \"complete\": " + std::to_string(complete) +
                           ", \"slots\": [" + slots + "], \"details\": [" + details + "]}";
        ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"), json));
        std::string bytes = ReadFileBytes(File("poihis.dat"));
        // A positive delta appends zero bytes and a negative one cuts the end off. The header
        // still describes the full length, so the length is the only thing wrong with the file.
        if (delta > 0)
            bytes += std::string((size_t)delta, '\0');
        else if (delta < 0)
            bytes.resize(bytes.size() + delta);
        ASSERT_TRUE(WriteFile(File("poihis.dat"), bytes));
    }

    CodePageEnv env;
    TempDir dir;
};

TEST_F(HistoryFilesTest, OldPoiHistoryIsConvertedOnlyAtItsExactLength)
{
    struct Case {
        int version[3];
        int count, complete, delta;
        int accepted;
    } cases[] = {
        {{1, 5, 0}, 3, 1010, 0, 1},   // 4228 + 3 x 356 = 5296 bytes
        {{1, 5, 0}, 3, 1010, 1, 0},
        {{1, 5, 0}, 3, 1010, -1, 0},
        {{1, 5, 0}, 3, 0, 0, 0},      // an interrupted save
        {{1, 4, 9}, 0, 1010, 0, 1},
        {{1, 5, 1}, 3, 1010, 0, 1},   // same layout as 152 with 356-byte details: taken as it is
        {{1, 5, 1}, 3, 1010, 356, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version[2]) + " count " + std::to_string(c.count) + " delta " +
                     std::to_string(c.delta));
        // Files left by the previous case are removed, or an old ".bad" file could pass for the
        // one this case should produce.
        remove(File("poihis.dat").c_str());
        remove(File("poihis.dat.bad").c_str());
        if (c.version[2] == 1) {
            // Version 151 has the 50-slot layout: the peer writes it from the same description.
            std::string slots, details;
            for (int i = 0; i < c.count; ++i) {
                std::string n = "p" + std::to_string(i);
                slots += (i ? ", " : "") + PoiSlotJson(n.c_str(), "", 1);
                details += std::string(i ? ", " : "") + "\"" + Hex(PlaceBytes(n.c_str(), 0, 0)) + "\"";
            }
            ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                         "{\"version\": [1,5,1], \"slots\": [" + slots + "], \"details\": [" + details + "]}"));
            if (c.delta) {
                // The extra 356 bytes are exactly the length of one more detail. The file must
                // still be refused, since its three slots account for three details and no more.
                ASSERT_TRUE(WriteFile(File("poihis.dat"), ReadFileBytes(File("poihis.dat")) + std::string((size_t)c.delta, 'x')));
            }
        } else {
            WriteOldPoi(c.version[0], c.version[1], c.version[2], c.count, c.complete, c.delta);
        }
        if (c.version[1] == 5 && c.version[2] == 0 && c.delta == 0 && c.complete == 1010) {
            EXPECT_EQ(userfiles::FileSize(File("poihis.dat")), 5296);
        }
        // Kept for both outcomes: a refused file must reappear with these bytes under ".bad", and
        // one with last version digit 1 must still have them in place.
        std::string before = ReadFileBytes(File("poihis.dat"));
        CPOIHisMan his;
        EXPECT_EQ(his.POIHisManValid(Dir()), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(userfiles::Exists(File("poihis.dat")));
            EXPECT_TRUE(ReadFileBytes(File("poihis.dat.bad")) == before) << "the refused file keeps its bytes";
            continue;
        }
        EXPECT_FALSE(userfiles::Exists(File("poihis.dat.bad")));
        if (c.version[2] == 1) {
            EXPECT_TRUE(ReadFileBytes(File("poihis.dat")) == before) << "151 is left to the migration";
            continue;
        }
        cJSON* got = userfiles::ReadTree("poihis", File("poihis.dat"));
        ASSERT_TRUE(got);
        // A converted file carries version 1 5 2 and is at least 10468 bytes long, the size of an
        // empty history. The details must come through byte for byte, and the names must stay in
        // their slots.
        EXPECT_EQ(IntList(cJSON_GetObjectItem(got, "version")), (std::vector<int>{1, 5, 2}));
        EXPECT_EQ(Int(got, "count"), c.count);
        EXPECT_EQ(Int(got, "complete"), 1010);
        EXPECT_GE(Int(got, "size"), 10468);
        cJSON* details = cJSON_GetObjectItem(got, "details");
        ASSERT_EQ(cJSON_GetArraySize(details), c.count);
        for (int i = 0; i < c.count; ++i) {
            std::string n = "p" + std::to_string(i);
            EXPECT_EQ(cJSON_GetArrayItem(details, i)->valuestring, Hex(PlaceBytes(n.c_str(), 0, 0)));
            EXPECT_EQ(Str(cJSON_GetArrayItem(cJSON_GetObjectItem(got, "slots"), i), "name"), n);
        }
        cJSON_Delete(got);
    }
}

TEST_F(HistoryFilesTest, Version152IsAcceptedWithoutLengthCheckAndLeavesTheHistoryEmpty)
{
    ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                 "{\"slots\": [" + PoiSlotJson("a", "", 0) + "]}"));
    // The appended text makes the length wrong on purpose. This layout is accepted all the same,
    // unlike the older one, where a single extra byte is enough for a refusal.
    ASSERT_TRUE(WriteFile(File("poihis.dat"), ReadFileBytes(File("poihis.dat")) + "trailing"));
    std::string before = ReadFileBytes(File("poihis.dat"));
    CPOIHisMan his;
    EXPECT_EQ(his.POIHisManValid(Dir()), 1);
    tagCPOIInfo* first = nullptr;
    // The validity check loads nothing: the file holds one slot, but the manager reports none
    // until LoadPOIHisMan is called. The file itself is not rewritten either.
    EXPECT_EQ(his.GetPOIContent(first), 0);
    EXPECT_TRUE(ReadFileBytes(File("poihis.dat")) == before);
}

TEST_F(HistoryFilesTest, PoiHistoryFromThePeerLoadsAndItsSavesReadBackThere)
{
    std::string key = "900150983cd24fb0d6963f7d28e17f72";
    // The details list has entries for slots that own one and no gaps for the others. The second
    // slot has none, so d1 is the second detail in the file but belongs to the third slot.
    std::string d0 = Hex(PlaceBytes("first", 2, 1)), d1 = Hex(PlaceBytes("third", 0, 3));
    ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                 "{\"slots\": [" + PoiSlotJson("first", key, 1) + ", " + PoiSlotJson("second", "", 0) + ", " +
                                     PoiSlotJson("third", "", 1) + "], \"details\": [\"" + d0 + "\", \"" + d1 + "\"]}"));
    CPOIHisMan his;
    ASSERT_EQ(his.LoadPOIHisMan(Dir()), 1);
    tagCPOIInfo* slots = nullptr;
    ASSERT_EQ(his.GetPOIContent(slots), 3);
    EXPECT_EQ(CVString(slots[1].name).Compare("second"), 0);
    EXPECT_EQ(slots[0].x, 12.5);
    EXPECT_EQ(slots[0].y, -3.25);
    EXPECT_EQ(slots[0].classWord, 9u);
    ASSERT_TRUE(slots[0].detail && slots[2].detail);
    EXPECT_FALSE(slots[1].detail);
    EXPECT_EQ(slots[2].detail->passLines.GetSize(), 3);
    // The 32 digits of the key are held two to a 16-bit unit, which gives 16 units in memory. The
    // peer must still see all 32 digits after a save.
    EXPECT_EQ(slots[0].Key().GetLength(), 16);

    tagCPOIInfo added;
    added.SetName(Text("new one").GetBuffer());
    added.kind = 1;
    added.detail = new tag_PoiInfo;
    // The place goes in at index 1 and pushes the others back: first, new one, second, third.
    // Three of the four now own a detail, so the bytes of "third" move from the second to the
    // third entry of the details list.
    ASSERT_EQ(his.AddPOIInfo(&added, 1, 1), 1);
    cJSON* got = userfiles::ReadTree("poihis", File("poihis.dat"));
    ASSERT_TRUE(got);
    EXPECT_EQ(Int(got, "count"), 4);
    cJSON* s = cJSON_GetObjectItem(got, "slots");
    EXPECT_EQ(Str(cJSON_GetArrayItem(s, 0), "key"), key);
    EXPECT_EQ(Str(cJSON_GetArrayItem(s, 1), "name"), "new one");
    EXPECT_EQ(Str(cJSON_GetArrayItem(s, 3), "name"), "third");
    cJSON* details = cJSON_GetObjectItem(got, "details");
    ASSERT_EQ(cJSON_GetArraySize(details), 3);
    EXPECT_EQ(cJSON_GetArrayItem(details, 0)->valuestring, d0);
    EXPECT_EQ(cJSON_GetArrayItem(details, 2)->valuestring, d1);
    cJSON_Delete(got);
}

TEST_F(HistoryFilesTest, PlaceTextsSharedByRecordAndCachedAnswerFillTheMapAsReadingBothDoes)
{
    // The record's own place text and its cached answer: when they hold the same members the
    // answer is not parsed again; whatever they hold, the map must be what applying the record's
    // text and then the answer gives.
    struct Case {
        const char* own;
        const char* cached;
    } cases[] = {
        {"{\"a\":\"1\",\"b\":\"x%20y\"}", "{\"a\":\"1\",\"b\":\"x%20y\"}"},  // same bytes
        {"{\"a\":\"1\",\"b\":\"2\"}", "{\"b\":\"2\",\"a\":\"1\"}"},          // other order
        {"{\"a\":\"1\"}", "{\"a\":\"1\",\"c\":\"3\"}"},                         // one more
        {"{\"a\":\"1\",\"b\":\"2\"}", "{\"a\":\"9\",\"b\":\"2\"}"},          // another value
        {"{\"a\":\"1\",\"a\":\"2\"}", "{\"a\":\"2\",\"a\":\"1\"}"},          // a key twice
        {"{\"a\":\"1\",\"n\":\"2\"}", "{\"a\":\"1\",\"n\":2}"},                // a number
        {"{\"a\":\"\\u0041\"}", "{\"a\":\"\\u0041\"}"},                          // escapes
        {"{\"a\":\"1\",\"a\":\"2\"}", "{\"a\":\"1\",\"a\":\"2\"}"},          // a key twice, same bytes
        {"{\"o\":{\"k\":\"v\"},\"a\":\"1\"}", "{\"o\":{\"k\":\"v\"},\"a\":\"1\"}"},  // nested, same bytes
        {"{\"a\":\"1\",\"b\":\"\\\"\"}", "{\"b\":\"\\\"\",\"a\":\"1\"}"},    // an escape, other order
        {"{\"a\":\"x y\",\"b\":\"2\"}", "{\"b\":\"2\",\"a\":\"x y\"}"},      // a blank, other order
        {"{\"a\":\"1\",\"b\":\"2\"}", "{\"a\":\"1\",\"b\":\"2\""},            // cut
        {"{}", "{\"z\":\"26\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " / " + c.cached);
        // The answer cache is kept in files of its own beside the history. Removing them gives
        // each case an empty cache, so no answer of an earlier case can be found.
        CVFile::Remove(CVString(File("poicache.Index").c_str()));
        CVFile::Remove(CVString(File("poicache.dat").c_str()));
        CVString key;
        {
            // This manager exists just to store the answer and obtain its key. It is gone before
            // the history file is written and a second manager opens the folder.
            CPOIHisMan his;
            his.LoadPOIHisMan(Dir());
            ASSERT_EQ(his.GetCache().AddCache(CVString("uid-first"), (const unsigned char*)c.cached,
                                              (int)strlen(c.cached), key),
                      1);
            // The answer has to be saved, since it is a different manager that reads it back from
            // the files.
            ASSERT_EQ(his.GetCache().SaveCache(key), 1);
        }
        std::string digits;
        // A key unit packs two digits, the first in the low byte and the second in the high byte.
        // Taking them apart in that order turns 16 units back into the 32 digits the peer expects.
        for (int i = 0; i < key.GetLength(); ++i) {
            digits += (char)(key[i] & 0xFF);
            digits += (char)(key[i] >> 8);
        }
        // The record's own text is appended behind the bytes of the place and so forms the end of
        // the detail.
        std::string detail = PlaceBytes("first", 0, 0, false) + c.own;
        ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                     "{\"slots\": [" + PoiSlotJson("first", digits, 1) + "], \"details\": [\"" +
                                         Hex(detail) + "\"]}"));
        CPOIHisMan his;
        ASSERT_EQ(his.LoadPOIHisMan(Dir()), 1);
        tagCPOIInfo* slots = nullptr;
        ASSERT_EQ(his.GetPOIContent(slots), 1);
        ASSERT_TRUE(slots[0].detail);
        tag_PoiInfo expected;
        // DeserialisePalceInfo wants a writable char pointer, so it works on copies and the
        // literals of the table stay out of its reach.
        std::string own(c.own), cached(c.cached);
        // The order of these two calls is part of the rule under test: the record's text first,
        // the cached answer second. Swapping them could give another map where the texts disagree,
        // as with a being 1 in one and 9 in the other.
        expected.DeserialisePalceInfo(&own[0]);
        expected.DeserialisePalceInfo(&cached[0]);
        CVMapStringToString& got = slots[0].detail->extMap;
        // An equal count together with every expected pair being found makes the two maps equal.
        // Either check alone would miss a key too many or a wrong value.
        EXPECT_EQ(got.GetCount(), expected.extMap.GetCount());
        void* pos = expected.extMap.GetStartPosition();
        while (pos) {
            CVString k, v, mine;
            expected.extMap.GetNextAssoc(pos, k, v);
            ASSERT_TRUE(got.Lookup(k, mine));
            EXPECT_EQ(mine.Compare(v), 0);
        }
    }
}

TEST_F(HistoryFilesTest, MapMarkersOfTheManagersHistory)
{
    tagDataset none;
    uint32_t id = 7;
    // The callback is static and finds the history through the manager. Before one exists it still
    // returns 1 and adds no element.
    EXPECT_EQ(CPOIHisMan::GetPOIVectorDataCallBack(none, id), 1);  // no manager yet
    EXPECT_EQ(none.arrElements.GetSize(), 0);
    auto slot = [](const char* name, const char* x, const char* y) {
        // The coordinates are passed as text, so values such as 3e7 and 21474836.47 reach the file
        // exactly as they are written in the test.
        return std::string("{\"kind\": 1, \"name\": \"") + name + "\", \"uid\": \"\", \"x\": " + x +
               ", \"y\": " + y + ", \"cls\": 0, \"key\": \"\", \"detail\": 0}";
    };
    ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                 "{\"slots\": [" + slot("near", "12.5", "-3.257") + ", " + slot("east", "3e7", "-3e7") +
                                     ", " + slot("west", "-21474836.48", "21474836.47") + "], \"details\": []}"));
    // Init of the manager is what makes a history reachable for the callback. The history still
    // has to be loaded separately.
    CSysUserDataMan man;
    ASSERT_EQ(man.Init(Dir()), 1);
    ASSERT_EQ(man.GetPOIHisMan().LoadPOIHisMan(Dir()), 1);
    tagDataset data;
    ASSERT_EQ(CPOIHisMan::GetPOIVectorDataCallBack(data, id), 1);
    EXPECT_EQ(id, 7u);
    ASSERT_EQ(data.arrElements.GetSize(), 3);
    // Coordinates are multiplied by 100 and cut towards zero: 12.5 gives 1250, and -3.257 gives
    // -325, not -326. East would be 3000000000, beyond 32 bits, and stops at the limits. West
    // lands exactly on them, so it must come out without being clamped away.
    struct Want {
        const char* name;
        int32_t x, y;
    } want[] = {{"near", 1250, -325}, {"east", INT32_MAX, INT32_MIN}, {"west", INT32_MIN, 2147483647}};
    for (int i = 0; i < 3; ++i) {
        const CGeoElement& e = data.arrElements[i];
        EXPECT_EQ(e.m_attr.m_nIndex, i);
        EXPECT_EQ(e.m_attr.m_nDrawStyle, 6);
        EXPECT_EQ(e.m_attr.m_nKind, 1);
        EXPECT_EQ(e.m_attr.m_nIconStyle, 22);
        EXPECT_EQ(e.m_attr.m_nSecondIconStyle, 22);
        EXPECT_EQ(e.m_attr.m_strName.Compare(want[i].name), 0) << i;
        ASSERT_EQ(e.m_geo.GetPartSize(), 1);
        _VPoint p = e.m_geo.GetPartPt(0, 0);
        EXPECT_EQ(p.x, want[i].x) << i;
        EXPECT_EQ(p.y, want[i].y) << i;
    }
}

TEST_F(HistoryFilesTest, PoiFilesFailingTheirChecksAreSetAsideAndReplacedByAnEmptyOne)
{
    struct Case {
        const char* what;
        std::string json;
        // A cut to 40 bytes leaves less than a whole header, so none of the fields can be relied
        // on.
        long long cut;  // bytes to keep, -1 all
    } cases[] = {
        {"incomplete", "{\"complete\": 0, \"slots\": [" + PoiSlotJson("a", "", 0) + "]}", -1},
        {"count above 50", "{\"count\": 51, \"slots\": []}", -1},
        {"short header", "{\"slots\": []}", 40},
        {"L past the end", "{\"L\": 4000, \"slots\": [" + PoiSlotJson("a", "", 1) + "]}", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove(File("poihis.dat.bad").c_str());
        ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"), c.json));
        std::string before = ReadFileBytes(File("poihis.dat"));
        if (c.cut >= 0)
            before.resize((size_t)c.cut);
        ASSERT_TRUE(WriteFile(File("poihis.dat"), before));
        CPOIHisMan his;
        // Load reports 0 for a refused file but leaves a usable empty one in its place, marked
        // complete and with no detail bytes. The refused bytes are compared as they were written,
        // after any cut.
        EXPECT_EQ(his.LoadPOIHisMan(Dir()), 0);
        EXPECT_TRUE(ReadFileBytes(File("poihis.dat.bad")) == before);
        cJSON* got = userfiles::ReadTree("poihis", File("poihis.dat"));
        ASSERT_TRUE(got);
        EXPECT_EQ(Int(got, "complete"), 1010);
        EXPECT_EQ(Int(got, "L"), 0);
        cJSON_Delete(got);
    }
}

// A damaged detail costs only its own slot: the slots and every detail that reads whole stay,
// the original keeps its bytes under ".bad", and the rewritten file is whole. The damage is an
// absurd class count or a negative passing-line count, in each slot in turn.
TEST_F(HistoryFilesTest, ADamagedPoiDetailCostsOnlyItsSlot)
{
    // The four details differ in their counts and therefore in length. A wrong length taken for
    // the damaged one would shift the reading of those behind it.
    const std::vector<std::string> places = {PlaceBytes("first", 2, 1, true), PlaceBytes("second", 0, 3),
                                             PlaceBytes("third", 1, 0, true), PlaceBytes("fourth", 3, 2)};
    struct Damage {
        const char* what;
        // The first damage sets the count at bytes 152 to 155 to 0x007F7F7F. The second sets the
        // top byte of the passing-line count to 0x80, which makes it negative. Its place depends
        // on the class count, at 24 bytes a class: with 2 classes it is 156 + 48 + 192 + 3 = 399.
        void (*apply)(std::string& detail);
    } damages[] = {
        {"absurd class count", [](std::string& d) { d[152] = d[153] = d[154] = '\x7F'; d[155] = '\x00'; }},
        {"negative passing-line count", [](std::string& d) { d[156 + 24 * (unsigned char)d[152] + 192 + 3] = '\x80'; }},
    };
    for (const Damage& damage : damages) {
        // Damage in the first slot shows whether the following details are still found, damage in
        // the last whether the earlier ones are kept.
        for (size_t bad = 0; bad < places.size(); ++bad) {
            SCOPED_TRACE(std::string(damage.what) + " in detail " + std::to_string(bad));
            std::string slots, details;
            for (size_t i = 0; i < places.size(); ++i) {
                // The damage goes into a copy, so places keeps the intact bytes for the comparison
                // below.
                std::string d = places[i];
                if (i == bad)
                    damage.apply(d);
                slots += (i ? ", " : "") + PoiSlotJson(("p" + std::to_string(i)).c_str(), "", 1);
                details += std::string(i ? ", " : "") + "\"" + Hex(d) + "\"";
            }
            remove(File("poihis.dat.bad").c_str());
            ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"),
                                         "{\"slots\": [" + slots + "], \"details\": [" + details + "]}"));
            std::string before = ReadFileBytes(File("poihis.dat"));
            CPOIHisMan his;
            // The result 0 tells that something was wrong with the file, not that the history is
            // empty: all four slots are there.
            EXPECT_EQ(his.LoadPOIHisMan(Dir()), 0);
            tagCPOIInfo* got = nullptr;
            ASSERT_EQ(his.GetPOIContent(got), 4);
            for (size_t i = 0; i < places.size(); ++i) {
                EXPECT_EQ(got[i].detail == nullptr, i == bad) << i;
                if (got[i].detail && i != bad) {
                    // The kept details are written out again and compared with the bytes they came
                    // from, which shows more than a non-null pointer: a detail read from the wrong
                    // offset would fail here.
                    std::string again((size_t)got[i].detail->GetSize(), '\0');
                    ASSERT_EQ(got[i].detail->Write(&again[0], (int)again.size()), (int)again.size());
                    EXPECT_TRUE(again == places[i]) << "detail " << i << " reads back whole";
                }
            }
            EXPECT_TRUE(ReadFileBytes(File("poihis.dat.bad")) == before) << "the original keeps its bytes";
            CPOIHisMan reread;
            // The rewritten file must pass as complete. The damaged detail is simply absent in it,
            // so the next load has nothing left to report.
            EXPECT_EQ(reread.LoadPOIHisMan(Dir()), 1) << "the rewritten file is whole";
            ASSERT_EQ(reread.GetPOIContent(got), 4);
            for (size_t i = 0; i < places.size(); ++i)
                EXPECT_EQ(got[i].detail == nullptr, i == bad) << i;
        }
    }
}

TEST_F(HistoryFilesTest, PoiNamesRunsAndRestore)
{
    CPOIHisMan his;
    ASSERT_EQ(his.LoadPOIHisMan(Dir()), 1);  // creates the empty file
    EXPECT_EQ(userfiles::FileSize(File("poihis.dat")), 10468);
    // Each record goes in at index 0, so the newest comes first: n4, n3, n2, n1, n0. The indices
    // in the rename table count in that order.
    for (int i = 0; i < 5; ++i) {
        tagCPOIInfo r;
        std::string n = "n" + std::to_string(i);
        r.SetName(Text(n.c_str()).GetBuffer());
        ASSERT_EQ(his.AddPOIInfo(&r, 0, 1), 1);
    }
    tagCPOIInfo dup;
    dup.SetName(Text("n3").GetBuffer());
    // The name is looked for in the whole list, not just at the index given, so n3 is refused with
    // -2. The next call turns the check off and fails on its index instead, as 7 is past the count
    // of 5.
    EXPECT_EQ(his.AddPOIInfo(&dup, 0, 1), -2);
    EXPECT_EQ(his.AddPOIInfo(&dup, 7, 0), 0);  // index past the count

    CVString name20("abcdefghijklmnopqrst"), name21("abcdefghijklmnopqrstu");
    // The rows run in order and depend on it. The fifth renames n4 and returns 0, which is success
    // here, unlike the adds, where success is 1. The sixth repeats it and gets -2, because the
    // name is taken by then. Twenty characters are allowed, and twenty-one give -3.
    struct { int index; CVString name; int check; int result; } renames[] = {
        {0, name21, 1, -3}, {0, CVString(), 1, -3}, {0, Text("n1"), 1, -2}, {9, name20, 1, -1},
        {0, name20, 1, 0}, {0, name20, 1, -2},
    };
    // The empty name is passed as an empty literal, so that it is certain to be an empty string
    // and not a null pointer: the two have results of their own, -3 and -4.
    for (auto& r : renames)
        EXPECT_EQ(his.ModifyPOIName(r.index, r.name.IsEmpty() ? (const unsigned short*)u"" : (const unsigned short*)r.name,
                                    r.check),
                  r.result);
    EXPECT_EQ(his.ModifyPOIName(0, nullptr, 1), -4);
    tagCPOIInfo* slots = nullptr;
    his.GetPOIContent(slots);
    EXPECT_EQ(CVString(slots[0].name).Compare((const unsigned short*)name20), 0);

    // Order now: name20, n3, n2, n1, n0. A run from 3 reaching past the count removes n1 and n0.
    EXPECT_EQ(his.CleanPOIInfo(3, 10), 1);
    EXPECT_EQ(his.GetPOIContent(slots), 3);
    // The run removed n1 and n0, but just one place is held for Restore. It is n0, the last of the
    // run, and it comes back at the end. A second Restore has nothing to give and returns 0.
    EXPECT_EQ(his.Restore(), 1);
    ASSERT_EQ(his.GetPOIContent(slots), 4);
    EXPECT_EQ(CVString(slots[3].name).Compare("n0"), 0);
    EXPECT_EQ(his.Restore(), 0);  // nothing held any more
    EXPECT_EQ(his.CleanPOIInfo(4, 1), 0);

    // The peer counts four slots as well, so the restored place has reached the file and not just
    // the list in memory.
    cJSON* got = userfiles::ReadTree("poihis", File("poihis.dat"));
    ASSERT_TRUE(got);
    EXPECT_EQ(Int(got, "count"), 4);
    cJSON_Delete(got);
}

TEST_F(HistoryFilesTest, SavingIntoAMissingFileFailsAsBefore)
{
    CPOIHisMan poi;
    ASSERT_EQ(poi.LoadPOIHisMan(Dir()), 1);
    // The file disappears between the load and the save. The add must then report 0 and must not
    // create a new file.
    remove(File("poihis.dat").c_str());
    tagCPOIInfo r;
    r.SetName(Text("x").GetBuffer());
    EXPECT_EQ(poi.AddPOIInfo(&r, 0, 1), 0);
    EXPECT_FALSE(userfiles::Exists(File("poihis.dat")));
}

// Both ends are marked as points, with one coordinate set on each and no uid, so routes made here
// agree in everything but name and kind.
CNaviPathHis Route(const char* name, int kind)
{
    CNaviPathHis r;
    r.SetName(Text(name).GetBuffer());
    r.routeKind = kind;
    r.startByPoint = r.goalByPoint = 1;
    r.startX = 100;
    r.goalY = -200;
    return r;
}

TEST_F(HistoryFilesTest, BusDataBlockIsNamedByItsSlotAndReadsBackInThePeer)
{
    CRoadPathHisMan his;
    ASSERT_EQ(his.LoadRoadPathHisMan(Dir()), 1);
    CNaviPathHis car = Route("car", 0), foot = Route("foot", 2);
    ASSERT_EQ(his.AddNaviPath(&car), 1);
    CNaviPathHis bus = Route("bus", 1);
    bus.bus = new CBusInfo;
    bus.bus->legs.SetSize(2);
    for (int l = 0; l < 2; ++l) {
        bus.bus->legs[l].SetSize(3);
        for (int k = 0; k < 3; ++k) {
            COneRoute& line = bus.bus->legs[l][k];
            line.uids.SetSize(5);
            for (int u = 0; u < 5; ++u) {
                std::string id = "s" + std::to_string(l) + std::to_string(k) + std::to_string(u);
                CVString t(id.c_str());
                wcscpy(line.uids[u].uid, (const unsigned short*)t);
            }
        }
    }
    // The bus route is added at the front and then pushed to slot 1 by the foot route. Its block
    // must be named by the slot the route has when the file is saved, not by the one it had when
    // it was added.
    ASSERT_EQ(his.AddNaviPath(&bus), 1);
    ASSERT_EQ(his.AddNaviPath(&foot), 1);

    cJSON* got = userfiles::ReadTree("pathhis", File("pathhis.dat"));
    ASSERT_TRUE(got);
    EXPECT_EQ(IntList(cJSON_GetObjectItem(got, "version")), (std::vector<int>{3, 1, 0}));
    cJSON* slots = cJSON_GetObjectItem(got, "slots");
    ASSERT_EQ(cJSON_GetArraySize(slots), 3);
    cJSON* busSlot = cJSON_GetArrayItem(slots, 1);
    EXPECT_EQ(Str(busSlot, "name"), "bus");
    // The block follows the 64-byte header and the area of 20 slots of 680 bytes, which is there
    // even with three routes: 64 + 13600 = 13664. It takes 4 bytes for the leg count and, for each
    // leg, two 4-byte counts and 15 uids of 64 bytes: 4 + 2 * 968 = 1940.
    EXPECT_EQ(Int(busSlot, "busOffset"), 64 + 20 * 680);
    EXPECT_EQ(Int(busSlot, "busBytes"), 4 + 2 * (8 + 3 * 5 * 64));
    // An offset of 0 marks a route without bus data. No real block can have it, as the header lies
    // there.
    EXPECT_EQ(Int(cJSON_GetArrayItem(slots, 0), "busOffset"), 0);
    cJSON* legs = cJSON_GetObjectItem(cJSON_GetObjectItem(got, "bus"), "1");
    ASSERT_EQ(cJSON_GetArraySize(legs), 2);
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetArrayItem(cJSON_GetArrayItem(legs, 1), 2), 4)->valuestring, "s124");
    cJSON_Delete(got);

    CRoadPathHisMan again;
    ASSERT_EQ(again.LoadRoadPathHisMan(Dir()), 1);
    CNaviPathHis* rs = nullptr;
    ASSERT_EQ(again.GetNaviPathContent(rs), 3);
    ASSERT_TRUE(rs[1].bus);
    // The comparison runs between the route built in memory and the one loaded from the file, so a
    // bus block read back wrongly could show here as well.
    EXPECT_EQ(again.IsNaviPathExist(&bus), 1);
    CVString uid(rs[1].bus->legs[1][2].uids[4].uid);
    EXPECT_EQ(uid.Compare("s124"), 0);
}

TEST_F(HistoryFilesTest, RouteHistoryKeepsThePeerFilesVersionAndItsRules)
{
    std::string slots;
    // Twenty routes fill the history, so every add after the load meets the limit.
    for (int i = 0; i < 20; ++i)
        slots += std::string(i ? ", " : "") + "{\"name\": \"r" + std::to_string(i) + "\", \"kind\": 0}";
    ASSERT_TRUE(userfiles::Write("pathhis", File("pathhis.dat"), "{\"version\": [2,2,0], \"slots\": [" + slots + "]}"));
    CRoadPathHisMan his;
    ASSERT_EQ(his.LoadRoadPathHisMan(Dir()), 1);
    EXPECT_EQ(his.GetVersion(), 220);
    CNaviPathHis more = Route("more", 0), taken = Route("r5", 0);
    // The name is checked before the room: with a full history a new name gives -1, but a name
    // already stored gives -2 and not -1.
    EXPECT_EQ(his.AddNaviPath(&more), -1);
    EXPECT_EQ(his.AddNaviPath(&taken), -2);
    // A 25-character name cut to 20 that equals a stored one.
    ASSERT_EQ(his.ModifyNaviPathName(Text("r7").GetBuffer(), Text("abcdefghijklmnopqrst").GetBuffer()), 0);
    CNaviPathHis longName = Route("x", 0);
    CVString n25("abcdefghijklmnopqrstuvwxy");
    // 21 units are copied straight into the field, so the name arrives one over the limit of 20.
    // Cut to 20 it is the name r7 has just been given, which is why the add reports a duplicate.
    wcsncpy(longName.name, (const unsigned short*)n25, 21);
    EXPECT_EQ(his.AddNaviPath(&longName), -2);
    // A rename does not cut as an add does: 21 characters are refused with -3. A name that no
    // stored route carries gives -1.
    EXPECT_EQ(his.ModifyNaviPathName(Text("r8").GetBuffer(), Text("abcdefghijklmnopqrstu").GetBuffer()), -3);
    EXPECT_EQ(his.ModifyNaviPathName(Text("gone").GetBuffer(), Text("y").GetBuffer()), -1);

    // Two car routes that differ only in their start uid are equal when both starts are points.
    CNaviPathHis probe = Route("probe", 0);
    CNaviPathHis* rs = nullptr;
    his.GetNaviPathContent(rs);
    CVString uid("other");
    wcscpy(probe.startUid, (const unsigned short*)uid);
    probe.startX = probe.goalY = 0;
    EXPECT_EQ(his.IsNaviPathExist(&probe), 0);

    // The run starts at 18 and asks for three, but just the routes 18 and 19 are there. It is
    // shortened to those two, which leaves 18.
    EXPECT_EQ(his.CleanNaviPath(18, 3), 1);
    EXPECT_EQ(his.GetNaviPathContent(rs), 18);
    std::string bytes = ReadFileBytes(File("pathhis.dat"));
    // Removing routes does not shrink the file: the area of 20 slots stays, 64 + 20 * 680 = 13664
    // bytes at least.
    ASSERT_GE(bytes.size(), 64u + 20 * 680);
    EXPECT_EQ(bytes.substr(0, 3), std::string("\x02\x02\x00", 3)) << "the replaced file's version stays";
    // The two freed slots start at byte 64 + 18 * 680 = 12304 and must be zero over their 1360
    // bytes, so no removed route stays readable behind the count.
    EXPECT_EQ(bytes.substr(64 + 18 * 680, 2 * 680), std::string(2 * 680, '\0'));
    cJSON* got = userfiles::ReadTree("pathhis", File("pathhis.dat"));
    ASSERT_TRUE(got);
    EXPECT_EQ(Int(got, "count"), 18);
    cJSON_Delete(got);
}

TEST_F(HistoryFilesTest, DamagedBusBlocksAreRefusedWithoutReadingPastTheFile)
{
    ASSERT_TRUE(userfiles::Write("pathhis", File("pathhis.dat"),
                                 "{\"slots\": [{\"name\": \"b\", \"kind\": 1}], \"bus\": {\"0\": [[[\"a\", \"b\"]]]}}"));
    std::string good = ReadFileBytes(File("pathhis.dat"));
    // Byte 64 + 676 is the last 4-byte field of slot 0 and holds the offset of its bus block. The
    // block starts at 64 + 20 * 680 with the leg, line and uid counts. With 0x10000000 lines, 2
    // uids and 64 bytes each, the product is 2 to the power 35, whose low 32 bits are 0, so a size
    // worked out in 32 bits would look harmless.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"offset past the end", 64 + 676, 0x7FFFFFF0u},
        {"offset inside the slots", 64 + 676, 100},
        {"absurd legs", 64 + 20 * 680, 0xFFFFFFFFu},
        {"absurd lines", 64 + 20 * 680 + 4, 0x10000000u},
        {"absurd uids", 64 + 20 * 680 + 8, 0x01000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good file again, so exactly one field is wrong at a time.
        std::string bad = good;
        // The value is stored low byte first, as the file holds its numbers.
        for (int i = 0; i < 4; ++i)
            bad[c.at + i] = (char)((c.value >> (8 * i)) & 0xFF);
        ASSERT_TRUE(WriteFile(File("pathhis.dat"), bad));
        remove(File("pathhis.dat.bad").c_str());
        CRoadPathHisMan his;
        // The result 0 reports the damage, but the route itself is kept and loses nothing but its
        // bus data.
        EXPECT_EQ(his.LoadRoadPathHisMan(Dir()), 0);
        CNaviPathHis* rs = nullptr;
        ASSERT_EQ(his.GetNaviPathContent(rs), 1) << "the records stay";
        EXPECT_FALSE(rs[0].bus);
        EXPECT_TRUE(ReadFileBytes(File("pathhis.dat.bad")) == bad);
    }
}

TEST_F(HistoryFilesTest, KeywordFileBytesAfterTwoAdds)
{
    CKeyWordsHisMan kw;
    ASSERT_EQ(kw.LoadKeyWordsHisMan(Dir()), 1);  // missing: created
    ASSERT_EQ(kw.AddHotKeywords(Text("ab")), 1);
    // The blanks around the word are removed before it is stored, and the newest word comes first
    // in the file.
    ASSERT_EQ(kw.AddHotKeywords(Text(" c ")), 1);
    std::string b = ReadFileBytes(File("hotkey.dat"));
    // The 64-byte header is followed by 10 bytes of records. Each record is a 2-byte length in
    // units and then its units: 2 + 2 bytes for "c" and 2 + 4 for "ab".
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(b.substr(0, 4), std::string("\x03\x01\x00\x62", 4));
    // The first number is the length of the records, 10 bytes. The second is 0x3F2 = 1010, the
    // mark of a finished save that the place history uses too.
    EXPECT_EQ(b.substr(4, 8), std::string("\x0a\x00\x00\x00\xf2\x03\x00\x00", 8));
    EXPECT_EQ(b.substr(12, 52), std::string(52, '\0'));
    // The length is passed along because the bytes contain zeros, at which a plain literal would
    // end.
    EXPECT_EQ(b.substr(64), std::string("\x01\x00\x63\x00\x02\x00\x61\x00\x62\x00", 10));
    cJSON* got = userfiles::ReadTree("hotkey", File("hotkey.dat"));
    ASSERT_TRUE(got);
    cJSON* words = cJSON_GetObjectItem(got, "words");
    ASSERT_EQ(cJSON_GetArraySize(words), 2);
    EXPECT_STREQ(cJSON_GetArrayItem(words, 0)->valuestring, "c");
    cJSON_Delete(got);
}

TEST_F(HistoryFilesTest, KeywordsTrimCutDropAndSuggest)
{
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += std::string(i ? ", " : "") + "\"w" + std::to_string(i) + "\"";
    // The file is full with 100 words and carries a version other than the one a new file gets, so
    // a later save can show which of the two is written.
    ASSERT_TRUE(userfiles::Write("hotkey", File("hotkey.dat"), "{\"version\": [2,0,9], \"words\": [" + words + "]}"));
    CKeyWordsHisMan kw;
    ASSERT_EQ(kw.LoadKeyWordsHisMan(Dir()), 1);
    ASSERT_EQ(kw.GetCount(), 100);
    EXPECT_EQ(kw.AddHotKeywords(Text("   ")), 0);
    // A word already in the list is moved and not added, so even a full list loses nothing.
    EXPECT_EQ(kw.AddHotKeywords(Text("w50")), 1);  // moves to the front, drops nothing
    EXPECT_EQ(kw.GetCount(), 100);
    EXPECT_EQ(kw.GetAt(0).Compare("w50"), 0);
    // The 25 characters are cut to 20 and stored as a new word. The list is full, so w99 at its
    // end has to go and w98 becomes the last.
    EXPECT_EQ(kw.AddHotKeywords(Text("abcdefghijklmnopqrstuvwxy")), 1);  // drops the oldest
    EXPECT_EQ(kw.GetCount(), 100);
    EXPECT_EQ(kw.GetAt(0).Compare("abcdefghijklmnopqrst"), 0);
    EXPECT_EQ(kw.GetAt(99).Compare("w98"), 0);

    CVArray<CVString, CVString&> list;
    // At most five suggestions are returned, in the order of the list. For "w9" the matches from
    // w94 on are left out, and the empty prefix fits every word and gives the first five.
    struct { const char* prefix; std::vector<std::string> want; } cases[] = {
        {"", {"abcdefghijklmnopqrst", "w50", "w0", "w1", "w2"}},
        {"w9", {"w9", "w90", "w91", "w92", "w93"}},
        {"b", {}},
        {"w50", {"w50"}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(kw.GetHotKeywords(Text(c.prefix), list), (int)c.want.size()) << c.prefix;
        // The loop also stops at the size of the list, so a result that is too short fails on the
        // count and is not read past its end.
        for (size_t i = 0; i < c.want.size() && (int)i < list.GetSize(); ++i)
            EXPECT_EQ(list[(int)i].Compare(c.want[i].c_str()), 0) << c.prefix << " " << i;
    }
    std::string b = ReadFileBytes(File("hotkey.dat"));
    EXPECT_EQ(b.substr(0, 3), std::string("\x02\x00\x09", 3)) << "the replaced file's version stays";
    // Cleaning writes the file again, so the peer finds no words in it either.
    EXPECT_EQ(kw.CleanHotKeywords(), 1);
    cJSON* got = userfiles::ReadTree("hotkey", File("hotkey.dat"));
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(got, "words")), 0);
    cJSON_Delete(got);
}

// A damaged keyword file is set aside with its bytes; the records it still holds whole are kept:
// a record longer than the writer writes costs only itself, one running past the byte length (or
// the file) ends the walk and keeps what came before.
TEST_F(HistoryFilesTest, KeywordFilesFailingTheirChecksAreSetAsideAndKeepTheirIntactRecords)
{
    // The 26 letters and 6 digits make 32 units, one more than the longest record allowed.
    const std::string tooLong = "\"abcdefghijklmnopqrstuvwxyz012345\"";
    struct Case {
        const char* what;
        // The count in these descriptions is the byte length of the records. A count of 10 with
        // "ab" and "cde" covers the 2 + 4 bytes of "ab" but just 4 of the 8 bytes of "cde", so
        // "ab" alone is kept. Without the completion mark nothing is kept, not even a record that
        // looks whole.
        std::string json;
        std::vector<std::string> intact;
    } cases[] = {
        {"incomplete", "{\"complete\": 0, \"words\": [\"a\"]}", {}},
        {"length past the file", "{\"count\": 100, \"words\": [\"a\"]}", {"a"}},
        {"record longer than 31 units", "{\"words\": [" + tooLong + "]}", {}},
        {"record longer than 31 units among others", "{\"words\": [\"x\", " + tooLong + ", \"y\"]}", {"x", "y"}},
        {"record past the area", "{\"count\": 5, \"words\": [\"abc\"]}", {}},
        {"last record past the area", "{\"count\": 10, \"words\": [\"ab\", \"cde\"]}", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove(File("hotkey.dat.bad").c_str());
        ASSERT_TRUE(userfiles::Write("hotkey", File("hotkey.dat"), c.json));
        std::string before = ReadFileBytes(File("hotkey.dat"));
        CKeyWordsHisMan kw;
        // The result is 0 even when words were saved from the file, so a caller has to look at the
        // count to know what is there.
        EXPECT_EQ(kw.LoadKeyWordsHisMan(Dir()), 0);
        ASSERT_EQ(kw.GetCount(), (int)c.intact.size());
        for (size_t i = 0; i < c.intact.size(); ++i)
            EXPECT_EQ(kw.GetAt((int)i).Compare(c.intact[i].c_str()), 0) << i;
        EXPECT_TRUE(ReadFileBytes(File("hotkey.dat.bad")) == before);
        // A second manager loads the rewritten file without complaint and finds the same number of
        // words, which shows that they were saved and not just held in memory.
        CKeyWordsHisMan again;
        EXPECT_EQ(again.LoadKeyWordsHisMan(Dir()), 1) << "the rewritten file is whole";
        EXPECT_EQ(again.GetCount(), (int)c.intact.size());
        // A normal save after the rescue must write the history file alone. The bytes under ".bad"
        // have to outlast it, and the file then holds the kept words and the new one.
        ASSERT_EQ(kw.AddHotKeywords(Text("next")), 1);
        EXPECT_TRUE(ReadFileBytes(File("hotkey.dat.bad")) == before) << "a later save leaves it alone";
        cJSON* got = userfiles::ReadTree("hotkey", File("hotkey.dat"));
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(got, "words")), (int)c.intact.size() + 1);
        cJSON_Delete(got);
    }
}

}  // namespace
