// The traffic tile package and records (read against tools/mapgen's writer), the traffic tile stores
// over real files, and the traffic event labels and lists.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "CZVDBGeoMEventLable.h"
#include "CZVDEDataCfg.h"
#include "CZVIDBinaryPackage.h"
#include "CZVIDDataEVT.h"
#include "CZVIDDataTMP.h"
#include "CZVIDDataTMPElement.h"
#include "MapDataWords.h"
#include "MapgenPeer.h"
#include "ZVDBBytes.h"
#include "../vi/CodePageEnv.h"
#include "TestTempDir.h"

namespace {

// The fake time in seconds, shared by the tests below. Clock does not reset it, so a test that
// checks times or intervals sets it first.
uint32_t g_now = 100000;
uint32_t FakeNow() { return g_now; }

// Installs FakeNow for as long as the object lives. The destructor takes it out again, so that a
// later test without a Clock does not run on g_now.
struct Clock {
    Clock() { ZVSetTimeSource(FakeNow); }
    ~Clock() { ZVSetTimeSource(nullptr); }
};

// One record description for the peer: n pieces of two points each, styles 16, 32, ...
std::string RecordJson(int pieces, const std::vector<int>& states, int bits, bool shape = true,
                       bool withStates = true, int shapeTag = 7, int stateTag = 9)
{
    // Piece k gets the style 16 * (k + 1), whose low four bits are zero. A state of up to 15 can
    // then be added without running into the next piece's style: 16 + 15 = 31 is still below 32.
    std::string p = "[";
    for (int k = 0; k < pieces; ++k)
        p += (k ? "," : "") + std::string("[") + std::to_string(16 * (k + 1)) + ",[[1,2],[300," +
             std::to_string(40 + k) + "]]]";
    p += "]";
    // The states are written apart from the pieces, so their number has to be kept equal to
    // `pieces` by the caller.
    std::string s = "[";
    for (size_t k = 0; k < states.size(); ++k)
        s += (k ? "," : "") + std::to_string(states[k]);
    s += "]";
    return "{\"bound\":[1000,2000,9192,10192],\"pieces\":" + p + ",\"states\":" + s +
           ",\"bits\":" + std::to_string(bits) + ",\"shape_tag\":" + std::to_string(shapeTag) +
           ",\"state_tag\":" + std::to_string(stateTag) + ",\"shape\":" + (shape ? "true" : "false") +
           ",\"with_states\":" + (withStates ? "true" : "false") + "}";
}

std::string Package(const std::vector<std::string>& records, int interval, int announced = -1)
{
    // The records are JSON descriptions, not bytes; the peer encodes them and builds the table of
    // offsets. A negative `announced` is left out of the description.
    std::string r;
    for (size_t i = 0; i < records.size(); ++i)
        r += (i ? "," : "") + records[i];
    std::string desc = "{\"interval\":" + std::to_string(interval) + ",\"records\":[" + r + "]";
    if (announced >= 0)
        desc += ",\"announced\":" + std::to_string(announced);
    return MapgenTraffic("package", desc + "}");
}

CZVDBID TrafficKey(int col, int line)
{
    CZVDBID k;
    k.m_ulType = ZVDB_KIND_TRAFFIC;
    k.m_cReqLevel = 15;
    k.m_cViewLevel = 15;
    k.m_nColumn = col;
    k.m_nLine = line;
    k.m_rcBound = CVRect(col * 16384, (line + 1) * 16384, (col + 1) * 16384, line * 16384);
    return k;
}

// One attribute for each piece in record order: the bare style after ReadShape, the style plus the
// state after ReadState.
std::vector<uint32_t> Styles(const CZVIDDataTMPElement& e)
{
    std::vector<uint32_t> out;
    for (int k = 0; k < e.m_aPieces.GetSize(); ++k)
        out.push_back(e.m_aPieces[k]->m_ulAttr);
    return out;
}

// A null entity and one without exactly one layer both give an empty list. A test that expects
// styles therefore fails on the comparison instead of crashing.
std::vector<uint32_t> EntityStyles(const CZVDBEntiy* e)
{
    std::vector<uint32_t> out;
    if (!e || e->GetSize() != 1)
        return out;
    const CZVDBGeoLayer* l = e->GetData()[0];
    // A set's style is repeated for each item in it, so the list can be compared with one value
    // per piece even if pieces of equal style share a set.
    for (int s = 0; s < l->GetSize(); ++s)
        for (int k = 0; k < l->GetData()[s]->GetData().GetSize(); ++k)
            out.push_back(l->GetData()[s]->GetStyle());
    return out;
}

}  // namespace

// Covers the whole way of a sound record: the peer encodes it, ReadShape yields the pieces with
// their styles, and ReadState on the same element then adds one state to each piece.
TEST(TrafficRecord, StatesArePackedFromTheHighBitsAndAddedToTheStyles)
{
    // The first state sits in the highest bits of the byte. With 2 bits, 3, 0, 1, 2 is 11 00 01
    // 10, or 0xC6; with 4 bits, 5 and 10 give 0x5A. Three states of 2 bits leave the lowest two
    // bits zero: 01 10 11 00 is 0x6C.
    struct Case {
        int bits;
        std::vector<int> states;
        unsigned char first;
    } cases[] = {{2, {3, 0, 1, 2}, 0xC6}, {4, {5, 10}, 0x5A}, {2, {1, 2, 3}, 0x6C}};
    for (const Case& c : cases) {
        std::string r = MapgenTraffic("record", RecordJson((int)c.states.size(), c.states, c.bits));
        // The states begin right after the 40-byte head, so byte 40 must exist before it is looked
        // at.
        ASSERT_GT(r.size(), 41u);
        EXPECT_EQ((unsigned char)r[40], c.first) << c.bits;
        CZVIDDataTMPElement e;
        int error = 0;
        ASSERT_EQ(e.ReadShape(r.data(), (unsigned)r.size(), error), 0);
        EXPECT_EQ(e.m_usShapeTag, 7);
        // The description gives the bound as left, low y, right, high y. The rectangle has the
        // high y in second place, hence 10192 before 2000.
        EXPECT_EQ(e.m_rcBound, CVRect(1000, 10192, 9192, 2000));
        // ReadState needs the pieces that ReadShape left in the element, because it changes their
        // attributes in place.
        ASSERT_EQ(e.ReadState(r.data(), (unsigned)r.size(), error), 0);
        EXPECT_EQ(e.m_ulStateTag, 9u);
        std::vector<uint32_t> want;
        // For the first case this gives 16 + 3 = 19, 32 + 0 = 32, 48 + 1 = 49 and 64 + 2 = 66.
        for (size_t k = 0; k < c.states.size(); ++k)
            want.push_back(16 * (k + 1) + c.states[k]);
        EXPECT_EQ(Styles(e), want);
    }
}

// Each case breaks one rule of a sound record. The cases also pin down which of the two reads
// notices it, since the number of bits matters only to the states while the counts and lengths
// already matter to the shape.
TEST(TrafficRecord, UnsoundRecordsAreInvalid)
{
    const std::string good = MapgenTraffic("record", RecordJson(3, {1, 2, 3}, 2));
    ASSERT_GT(good.size(), 60u);
    // Both helpers take the record by value, so `good` stays intact for the next case. They write
    // the low byte first, as the record stores its numbers.
    auto put16 = [](std::string r, size_t at, uint16_t v) {
        r[at] = (char)(v & 0xFF);
        r[at + 1] = (char)(v >> 8);
        return r;
    };
    auto put32 = [](std::string r, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + i] = (char)((v >> (8 * i)) & 0xFF);
        return r;
    };
    // The length of the state part is at offset 32 and that of the shape part at 36. The state
    // part comes first, so the shape part, with the 16-bit length of its first piece, starts at 40
    // + a.
    uint32_t a = ZVGetLE32((const unsigned char*)good.data() + 32);
    size_t shape = 40 + a;
    struct Case {
        const char* what;
        std::string record;
        // Most cases fail in ReadShape. The wrong bit counts 0, 6 and 8 get through it, and
        // ReadState has to refuse them.
        bool shapeFails;  // else the states fail
    } cases[] = {
        {"0 bits", put16(good, 4, 0), false},
        {"6 bits", put16(good, 4, 6), false},
        {"8 bits", put16(good, 4, 8), false},
        {"no pieces", put16(good, 30, 0), true},
        {"more pieces than the state part holds", put16(put32(good, 32, 0), 30, 3), true},
        {"negative piece length", put16(good, shape, 0xFFF0), true},
        {"piece past the shape part", put16(good, shape, 400), true},
        {"piece body not consumed exactly", put16(good, shape, 10), true},
        {"parts past the record", put32(good, 36, 0x7FFFFFF0), true},
        {"cut short", good.substr(0, good.size() - 1), true},
        {"head only", good.substr(0, 39), true},
    };
    for (const Case& c : cases) {
        CZVIDDataTMPElement e;
        int error = 0;
        // The length 0x7FFFFFF0 in "parts past the record" no longer fits a signed 32-bit number
        // once the 40 bytes of the head are added, so a sum kept in one could turn negative and
        // pass a bounds check.
        int shapeRead = e.ReadShape(c.record.data(), (unsigned)c.record.size(), error);
        if (c.shapeFails) {
            EXPECT_EQ(shapeRead, -1) << c.what;
            // A failed read must not leave the pieces that were read before the fault, or a caller
            // could draw half a tile.
            EXPECT_EQ(e.m_aPieces.GetSize(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(shapeRead, 0) << c.what;
        EXPECT_EQ(e.ReadState(c.record.data(), (unsigned)c.record.size(), error), -1) << c.what;
        // The pieces were there after ReadShape; failing states take them away too, so no piece is
        // left with a bare style.
        EXPECT_EQ(e.m_aPieces.GetSize(), 0) << c.what;
    }
    // A state part shorter than M values: 5 pieces of 4 bits need 3 bytes.
    std::string r = MapgenTraffic("record", RecordJson(5, {1, 2, 3, 4, 5}, 4));
    CZVIDDataTMPElement e;
    int error = 0;
    ASSERT_EQ(e.ReadShape(r.data(), (unsigned)r.size(), error), 0);
    std::string shortStates = put16(r, 4, 4);
    // Five states of 4 bits are 20 bits, so 3 bytes. With the state length set to 2 the record is
    // no state record, although its bytes are otherwise unchanged.
    EXPECT_EQ(CZVIDDataTMPElement::IsStateRecord((const unsigned char*)put32(r, 32, 2).data(), (uint32_t)r.size()),
              0);
    // Writing 4 over the bit count that is already 4 leaves the record sound, so it is accepted
    // where the one with the short state length was not.
    EXPECT_EQ(CZVIDDataTMPElement::IsStateRecord((const unsigned char*)shortStates.data(), (uint32_t)r.size()), 1);
}

// Read is given the whole prefix received so far on each call, not just the new bytes. The test
// lets that prefix grow over the places where something becomes complete.
TEST(TrafficPackage, ReadsRecordsAsTheyCompleteAndOnlyForTheTilesAsked)
{
    std::string rec = MapgenTraffic("record", RecordJson(2, {1, 2}, 2));
    // The three records are equal to `rec`, so the size of `rec` tells where the first one ends
    // inside the package.
    std::string p = Package({RecordJson(2, {1, 2}, 2), RecordJson(2, {1, 2}, 2), RecordJson(2, {1, 2}, 2)}, 3);
    ASSERT_GT(p.size(), 38u + 12);
    CZVDBID ids[2] = {TrafficKey(1, 1), TrafficKey(2, 1)};
    CZVIDBinaryPackage pkg;
    pkg.SetRequest(ids, 2);
    // The head takes 38 bytes and the table of three 4-byte offsets another 12, so the first
    // record starts at byte 50.
    size_t firstEnd = 38 + 12 + rec.size();
    // One byte less than the head: the bytes are taken, but no record can be known yet.
    EXPECT_EQ(pkg.Read(p.data(), 37), 37u);
    EXPECT_EQ(pkg.IsHaveReadedData(), 0);
    // With the last byte of the first record still to come, nothing counts as complete. The next
    // call adds just that byte.
    pkg.Read(p.data(), (uint32_t)firstEnd - 1);
    EXPECT_EQ(pkg.m_nComplete, 0);
    pkg.Read(p.data(), (uint32_t)firstEnd);
    EXPECT_EQ(pkg.m_nComplete, 1);
    EXPECT_EQ(pkg.IsHaveReadedData(), 1);
    pkg.Read(p.data(), (uint32_t)p.size());
    // The first record was already counted by the call before, so the ones that this call
    // completed start at index 1.
    EXPECT_EQ(pkg.m_nFirstNew, 1);
    EXPECT_EQ(pkg.m_nComplete, 2);  // three records, two tiles asked
    EXPECT_EQ(pkg.m_sInterval, 3);

    // Each entry overwrites a few bytes of a sound package at `at`. The version is given with its
    // length because a plain literal would end at its zero byte, and the count 0xFFFF is -1 as a
    // signed 16-bit number.
    struct Bad {
        const char* what;
        size_t at;
        std::string bytes;
    } bad[] = {{"magic", 0, "ZORQB"}, {"version", 32, std::string("\x0b\x00", 2)},
               {"negative count", 36, std::string("\xff\xff", 2)}};
    for (const Bad& b : bad) {
        std::string d = p;
        d.replace(b.at, b.bytes.size(), b.bytes);
        CZVIDBinaryPackage q;
        q.SetRequest(ids, 2);
        q.Read(d.data(), (uint32_t)d.size());
        EXPECT_EQ(q.IsDamaged(), 1) << b.what;
        EXPECT_EQ(q.m_nComplete, 0) << b.what;
    }
    // An offset near 2^32 cannot wrap around into the received bytes.
    std::string d = p;
    // Bytes 38 to 41 are the first entry of the offset table, which becomes 0xFFFFFFFF.
    d[38] = d[39] = d[40] = d[41] = (char)0xFF;
    CZVIDBinaryPackage q;
    q.SetRequest(ids, 2);
    q.Read(d.data(), (uint32_t)d.size());
    // The other offsets are untouched, yet their records are not counted either: completion runs
    // in order and stops at the first record that is not there.
    EXPECT_EQ(q.m_nComplete, 0);
}

class TrafficStore : public ::testing::Test {
protected:
    // Counts the posts instead of sending them, so a test can tell an answer that stored something
    // from one that did not.
    struct Counting : CZVIDDataTMP {
        int posts = 0;
        void PostNewData() override { ++posts; }
    };
    void SetUp() override
    {
        dir = TempFolder("its_store") + "/";
        buffer.Init(0x10000);
        cache.Init(1);
        // The store gets pointers to the fixture's configuration, buffer and cache, not objects of
        // its own.
        ASSERT_EQ(store.Init(CVString(dir.c_str()), CVString(), &cfg, &buffer, &cache, 2, 2000, 1 << 20), 1);
    }
    // Stores an answer for the tiles; the number of records stored (0 or 1 as RstParse says).
    int Answer(const std::vector<CZVDBID>& tiles, const std::string& package)
    {
        // The request has to be set before parsing, because a record carries no tile key: record i
        // belongs to tiles[i].
        store.GetPackage().SetRequest(tiles.data(), (int)tiles.size());
        int error = 0;
        // RstParse takes a pointer to writable bytes, so it works on a copy and the caller can use
        // its package again.
        std::string copy = package;
        return store.RstParse((unsigned char*)&copy[0], (unsigned)copy.size(), error);
    }
    int Stored(CGridDataCache& c, const CZVDBID& k)
    {
        // Both stores file a tile under the same text key, so one key can be looked up in either.
        CVString cid;
        k.GetITSCID(cid);
        return c.IsExistGridDataCache(cid);
    }
    // Members are destroyed in reverse order: the store goes before the cache, buffer and
    // configuration it points to, and the clock goes last.
    Clock clock;
    std::string dir;
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    CZVIDCache cache;
    Counting store;
};

// Follows two tiles through the pair of stores: the first answer fills both, a later one brings
// states alone, and a query puts shape and states together depending on their age.
TEST_F(TrafficStore, ShapesThenStateRefreshesAfterTheInterval)
{
    // 300 seconds holds until an answer brings its own interval. The package gives minutes, so its
    // 3 becomes 180 below.
    EXPECT_EQ(store.OnITSIntervalGet(), 300);
    CZVDBID a = TrafficKey(10, 20), b = TrafficKey(11, 20);
    g_now = 100000;
    // a: shape with states; b: shape without states.
    ASSERT_EQ(Answer({a, b}, Package({RecordJson(2, {1, 2}, 2), RecordJson(2, {0, 0}, 2, true, false)}, 3)), 1);
    EXPECT_EQ(store.posts, 1);
    EXPECT_EQ(store.OnITSIntervalGet(), 180);
    EXPECT_EQ(Stored(store.GetShapeStore(), a), 1);
    EXPECT_EQ(Stored(store.GetStateStore(), a), 1);
    EXPECT_EQ(Stored(store.GetShapeStore(), b), 1);
    // The record of b has no states, so it goes into the shape store only.
    EXPECT_EQ(Stored(store.GetStateStore(), b), 0);

    CZVDBEntiy* ea = store.Query(&a);
    ASSERT_NE(ea, nullptr);
    // The styles 16 and 32 plus the states 1 and 2.
    EXPECT_EQ(EntityStyles(ea), (std::vector<uint32_t>{17, 34}));
    EXPECT_EQ(ea->m_id.m_ulVersion, 100000u);  // the arrival time stamped on receipt
    // A carries the state tag of the record and B its shape tag, so a change of states alone shows
    // in A.
    EXPECT_EQ(ea->m_id.m_ulTrafficA, 9u);
    EXPECT_EQ(ea->m_id.m_ulTrafficB, 7u);
    VDelete(ea);
    CZVDBEntiy* eb = store.Query(&b);
    ASSERT_NE(eb, nullptr);
    // A known shape without states still gives an entity, an empty one. Null is kept for a tile
    // whose shape is not there, as at the end of this test.
    EXPECT_EQ(eb->GetSize(), 0);  // shape, no state: nothing to draw
    EXPECT_EQ(eb->m_id.m_ulVersion, 0u);
    VDelete(eb);

    // After the interval the states come from the state store, which a state-only refresh replaced.
    g_now = 100000 + 200;
    // The record has no shape, new states and the state tag 10, and arrives 200 seconds after the
    // first, past the interval of 180.
    ASSERT_EQ(Answer({a}, Package({RecordJson(2, {3, 1}, 2, false, true, 7, 10)}, 3)), 1);
    EXPECT_EQ(store.posts, 2);
    // The states inside the shape record are now 250 seconds old and too old to use; those in the
    // state store are 50 seconds old. They give 16 + 3 = 19 and 32 + 1 = 33, with the refresh's
    // arrival time as the version.
    g_now = 100000 + 250;
    ea = store.Query(&a);
    ASSERT_NE(ea, nullptr);
    EXPECT_EQ(EntityStyles(ea), (std::vector<uint32_t>{19, 33}));
    EXPECT_EQ(ea->m_id.m_ulVersion, 100200u);
    EXPECT_EQ(ea->m_id.m_ulTrafficA, 10u);
    VDelete(ea);
    // The shape record kept its own states and time.
    CVString cid;
    a.GetITSCID(cid);
    int n = 0;
    // The store hands out a buffer that the caller has to give back with CVMem::Deallocate.
    unsigned char* shapeRecord = store.GetShapeStore().AskForGridDataCache(cid, n);
    ASSERT_NE(shapeRecord, nullptr);
    // The arrival time is at offset 10 of a stored record. It is still that of the first answer,
    // so the refresh did not write to the shape store.
    EXPECT_EQ(ZVGetLE32(shapeRecord + 10), 100000u);
    CVMem::Deallocate(shapeRecord);

    EXPECT_GT(store.OnTemporyGetSize(), 0);
    // Command 401 empties the shape store.
    EXPECT_EQ(store.OnCommand(401), 1);
    EXPECT_EQ(Stored(store.GetShapeStore(), a), 0);
    EXPECT_EQ(Stored(store.GetStateStore(), a), 1);  // the clean leaves the states
    // States alone cannot be drawn. The entity built for this tile a moment ago must not be
    // returned from memory either.
    EXPECT_EQ(store.Query(&a), nullptr);
}

// One bad record must not cost the sound ones in the same package, and a package refused as a
// whole must change nothing.
TEST_F(TrafficStore, BadRecordsAreNotStoredAndNothingIsPostedWithoutAnAdd)
{
    CZVDBID a = TrafficKey(1, 2), b = TrafficKey(2, 2);
    std::string bits6 = RecordJson(2, {1, 2}, 2);
    std::string p = Package({RecordJson(2, {1, 2}, 2), RecordJson(2, {1, 2}, 2)}, 3);
    // The second record's bits per state become 6: neither store takes it; the first is stored.
    uint32_t off = ZVGetLE32((const unsigned char*)p.data() + 42);
    p[off + 4] = 6;
    EXPECT_EQ(Answer({a, b}, p), 1);
    EXPECT_EQ(Stored(store.GetShapeStore(), b), 0);
    EXPECT_EQ(Stored(store.GetStateStore(), b), 0);
    EXPECT_EQ(store.posts, 1);
    std::string wrong = p;
    wrong[0] = 'X';
    // With the magic broken no record is read, so the result is 0 and the number of posts stays at
    // 1.
    EXPECT_EQ(Answer({a, b}, wrong), 0);
    EXPECT_EQ(store.posts, 1);
    // A stored shape that no longer reads is removed when it is asked for.
    CVString cid;
    b.GetITSCID(cid);
    unsigned char junk[48] = {0};
    // The bytes go straight into the store, past the checks of RstParse. All zeros mean a piece
    // count of 0, which ReadShape refuses.
    store.GetShapeStore().AddToGridDataCache(cid, junk, sizeof(junk), 1);
    EXPECT_EQ(store.Query(&b), nullptr);
    // Had the bad entry stayed, the tile would go on counting as stored and each query would fail
    // on it again.
    EXPECT_EQ(Stored(store.GetShapeStore(), b), 0);
}

// Sound items check the position and the length of the key, malformed ones the result -1 with
// error 3.
TEST(EventLabel, ReadsPositionKeyAndRefusesMalformedItems)
{
    CodePageEnv pages;
    ASSERT_TRUE(pages.Loaded());
    // Coordinates are rounded to the nearest integer, halves away from zero: 100.5 gives 101,
    // -20.5 gives -21 and -0.5 gives -1. A position marked "0|" is accepted but leaves 0, 0. The
    // type has to be a string, though not a numeric one, while the style has to be a number.
    struct Case {
        const char* json;
        int result, error;
        int32_t x, y;
    } cases[] = {
        {R"({"title":"a","des":"b","geo":"1|100.5,-20.5","type":"2","style":3,"starttime":5,"endtime":6})", 0, 0, 101,
         -21},
        {R"({"title":"a","des":"b","geo":"0|100.5,-20.5","type":"2","style":3,"starttime":5,"endtime":6})", 0, 0, 0, 0},
        {R"({"title":"a","des":"b","geo":"1|-0.5,0.49","type":"x","style":3,"starttime":5,"endtime":6})", 0, 0, -1, 0},
        {R"({"title":"a","des":"b","geo":"1|100","type":"2","style":3,"starttime":5,"endtime":6})", -1, 3, 0, 0},
        {R"({"title":"a","des":"b","geo":"100,5","type":"2","style":3,"starttime":5,"endtime":6})", -1, 3, 0, 0},
        {R"({"title":"a","des":"b","geo":"1|12345678901234567890123456789012,1","type":"2","style":3,"starttime":5,"endtime":6})",
         -1, 3, 0, 0},
        {R"({"title":"a","des":"b","geo":"1|100,5","type":"2","style":3,"starttime":5})", -1, 3, 0, 0},
        {R"({"title":"a","des":"b","geo":"1|100,5","type":"2","style":"3","starttime":5,"endtime":6})", -1, 3, 0, 0},
        {R"({"title":"a","geo":"1|100,5","type":"2","style":3,"starttime":5,"endtime":6})", -1, 3, 0, 0},
        {R"({"title":"a","des":"b","geo":"1|100,5","type":2,"style":3,"starttime":5,"endtime":6})", -1, 3, 0, 0},
        {R"([1])", -1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        cJSON* j = cJSON_Parse(c.json);
        CZVDBGeoMEventLable label;
        // A start value that Read does not produce here, so the sound cases show that success sets
        // the error to 0 as well.
        int error = -7;
        // For the array case the item inside is passed, a bare number, as a list with a wrong
        // element would hand it over.
        int r = label.Read(j && j->type == cJSON_Array ? cJSON_GetArrayItem(j, 0) : j, error);
        EXPECT_EQ(r, c.result) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
        if (r == 0) {
            EXPECT_EQ(label.m_lX, c.x) << c.json;
            EXPECT_EQ(label.m_lY, c.y) << c.json;
            // The length is the same with no city set here and with 131 in the next test, so the
            // digest is cut to what the city part leaves.
            EXPECT_EQ(strlen(label.GetKey()), 31u) << c.json;
        }
        cJSON_Delete(j);
    }
}

// The key is compared with one worked out by the peer from the same fields, so both sides must
// agree on rounding, field order and text encoding.
TEST(EventLabel, KeyIsTheCityAndTheDigestOfTheFieldsInUtf16)
{
    CodePageEnv pages;
    ASSERT_TRUE(pages.Loaded());
    // The JSON texts are GBK, as the event list hands them over; these are ASCII and two GBK characters.
    const char* json = "{\"title\":\"\xCA\xC2\xB9\xCA\",\"des\":\"road 5\",\"geo\":\"1|12587008.5,3248128.25\","
                       "\"type\":\"2\",\"style\":3,\"starttime\":1700000000,\"endtime\":1700003600}";
    cJSON* j = cJSON_Parse(json);
    CZVDBGeoMEventLable label;
    // The city is not part of the item. It must be set before Read, which builds the key with it.
    label.m_ulCity = 131;
    int error = 0;
    ASSERT_EQ(label.Read(j, error), 0);
    // The peer gets the values as Read should see them: x rounded up from 12587008.5, y down from
    // 3248128.25, and the GBK title as the two Unicode characters it stands for.
    std::string want = MapgenTraffic(
        "key", "{\"city\":131,\"x\":12587009,\"y\":3248128,\"n\":0,\"type\":2,\"style\":3,\"start\":1700000000,"
               "\"end\":1700003600,\"title\":\"\\u4e8b\\u6545\",\"des\":\"road 5\"}");
    EXPECT_EQ(std::string(label.GetKey()), want);
    EXPECT_EQ(std::string(label.GetKey()).substr(0, 4), "131_");
    EXPECT_EQ(strlen(label.GetKey()), 31u);
    CZVDBGeoMEventLable other;
    other.m_ulCity = 131;
    std::string changed(json);
    // A single character of the description differs, which has to be enough for another key.
    changed.replace(changed.find("road 5"), 6, "road 6");
    cJSON* k = cJSON_Parse(changed.c_str());
    ASSERT_EQ(other.Read(k, error), 0);
    // The JSON tree goes before the key is used, so the label must hold its own copy of what it
    // needs.
    cJSON_Delete(k);
    EXPECT_STRNE(other.GetKey(), label.GetKey());
    CZVDBGeoMEventLable copy(label);
    // Releasing the original must leave the copy whole, so the copy cannot share its text with it.
    label.Release();
    EXPECT_STREQ(copy.GetKey(), want.c_str());
    EXPECT_EQ(copy.m_strDes.GetLength(), 6);
    cJSON_Delete(j);
}

class EventLists : public ::testing::Test {
protected:
    struct Counting : CZVIDDataEVT {
        int posts = 0;
        void PostNewData() override { ++posts; }
    };
    void SetUp() override
    {
        ASSERT_TRUE(pages.Loaded());
        buffer.Init(0x1000);
        cache.Init(10);
        ASSERT_EQ(evt.Init(CVString((folder.Path() + "/").c_str()), &cfg, &buffer, 10, &cache), 1);
    }
    // Builds a list answer with distinct titles and positions for each label. The texts are UTF-8
    // here, while a label reads GBK, so the list has to convert them before it reads the labels.
    static std::string Answer(int city, int time, int labels, const char* interval = nullptr, int badAt = -1)
    {
        std::string c;
        for (int i = 0; i < labels; ++i) {
            if (i)
                c += ",";
            // Puts a bare number in place of one label, so that the labels before it are sound and
            // parsing fails midway.
            if (i == badAt) {
                c += "7";
                continue;
            }
            c += "{\"title\":\"t" + std::to_string(i) + "\",\"des\":\"\xe4\xba\x8b\",\"geo\":\"1|" +
                 std::to_string(1000 + i) + ",2000\",\"type\":\"1\",\"style\":1,\"starttime\":1,\"endtime\":2}";
        }
        // The result, the city and the interval are strings while the time is a number; the
        // malformed answers of the next test play on these types.
        std::string s = "{\"result\":\"0\",\"time\":" + std::to_string(time) + ",\"city_code\":\"" +
                        std::to_string(city) + "\",\"content\":[" + c + "]";
        if (interval)
            s += std::string(",\"Interval\":\"") + interval + "\"";
        return s + "}";
    }
    // The text is taken by value because RstParse wants writable bytes. The city that was asked
    // for is passed apart from the one named in the answer.
    int Store(int city, std::string text, int* error = nullptr)
    {
        int e = 0;
        int r = evt.RstParse(CVString(std::to_string(city).c_str()), &text[0], (unsigned)text.size(), e);
        if (error)
            *error = e;
        return r;
    }
    TestTempDir folder;
    CodePageEnv pages;
    CZVDEDataCfg cfg;
    CZVDBBuffer buffer;
    CZVIDCache cache;
    Counting evt;
};

TEST_F(EventLists, NewUnchangedAndMalformedAnswers)
{
    Clock clock;
    g_now = 5000;
    EXPECT_EQ(evt.OnEVTIntervalGet(), 300);
    // The interval "4" is in minutes and becomes 240 seconds.
    ASSERT_EQ(Store(132, Answer(132, 77, 3, "4")), 0);
    EXPECT_EQ(evt.OnEVTIntervalGet(), 240);
    EXPECT_EQ(evt.posts, 1);
    // The pointer is kept across the next answers, so the checks below see what happens to this
    // very list.
    CZVIDDataEVT::ElementPtr list = evt.Query(132);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->m_ulEventTime, 77u);
    EXPECT_EQ(list->m_ulReceived, 5000u);

    g_now = 6000;
    // Result "1" means nothing new: it counts as success, but keeps the labels and the old time of
    // receipt and posts nothing.
    EXPECT_EQ(Store(132, "{\"result\":\"1\"}"), 0);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->m_ulReceived, 5000u);
    EXPECT_EQ(evt.posts, 1);

    int error = 0;
    // Two labels are sound before the bad one at index 2. They must not remain, and the earlier
    // three are gone as well: the stored list is emptied in place.
    EXPECT_EQ(Store(132, Answer(132, 78, 4, nullptr, 2), &error), -1);
    EXPECT_EQ(error, 3);
    EXPECT_EQ(list->GetCount(), 0);  // no partial list behind
    EXPECT_EQ(evt.posts, 1);
    // In turn: an error result, a result that is a number instead of a string, text that is no
    // JSON, and a time that is a string.
    const char* broken[] = {"{\"result\":\"-1\"}", "{\"result\":0}", "not json", "{\"result\":\"0\",\"time\":\"1\"}"};
    for (const char* b : broken) {
        EXPECT_EQ(Store(133, b, &error), -1) << b;
        EXPECT_EQ(error, 3) << b;
    }
    // A city whose answers were all refused gets no list, not an empty one.
    EXPECT_FALSE(evt.Query(133));
}

TEST_F(EventLists, DetailsByKeyAndATwelfthCityDropsTheOldest)
{
    ASSERT_EQ(Store(131, Answer(131, 1, 2)), 0);
    CZVIDDataEVT::ElementPtr first = evt.Query(131);
    ASSERT_TRUE(first);
    std::string key = first->GetLabel(1)->GetKey();
    void* out = nullptr;
    // Command 402 looks a label up by its key. The result belongs to the list, so nothing is freed
    // here.
    EXPECT_EQ(evt.OnCommand(402, (void*)key.c_str(), &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(((CZVDBGeoMEventLable*)out)->GetKey(), key.c_str());
    EXPECT_EQ(((CZVDBGeoMEventLable*)out)->m_lX, 1001);
    // The misses are a key one character short, one with no city before the underscore, and one
    // whose city has no list.
    std::string shorter = key.substr(0, 30);
    const char* misses[] = {shorter.c_str(), "_23456789012345678901234567890", "9999_5678901234567890123456789012"};
    for (const char* m : misses)
        EXPECT_EQ(evt.OnCommand(402, (void*)m, &out), 0) << m;
    // Command 404 returns the refresh interval, still 300 since the answer carried none.
    EXPECT_EQ(evt.OnCommand(404, nullptr, nullptr), 300);
    EXPECT_EQ(evt.OnCommand(405, nullptr, nullptr), 0);

    // Ten more cities besides 131 make eleven lists, which all still fit.
    for (int city = 1; city <= 10; ++city)
        ASSERT_EQ(Store(city, Answer(city, 1, 1)), 0);
    EXPECT_EQ(evt.GetListCount(), 11);
    // This lookup does not save 131 from being dropped by the next answer: the order is that of
    // storing, not of last use.
    EXPECT_TRUE(evt.Query(131));
    ASSERT_EQ(Store(11, Answer(11, 1, 1)), 0);
    EXPECT_EQ(evt.GetListCount(), 11);
    EXPECT_FALSE(evt.Query(131));
    EXPECT_TRUE(evt.Query(1));
    EXPECT_TRUE(evt.Query(11));
    // The dropped list stays whole for the reader that held it.
    EXPECT_EQ(first->GetCount(), 2);
    EXPECT_STREQ(first->GetLabel(1)->GetKey(), key.c_str());
}
