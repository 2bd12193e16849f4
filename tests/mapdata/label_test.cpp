// Road-name label merging: linking rules, chain and record limits, thinning, names.
#include <gtest/gtest.h>

#include <memory>

#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVDTLableMerger.h"
#include "TileRecord.h"

namespace {

typedef std::vector<std::pair<int, int>> Pts;

// One label of a tile: a name, a style and the polylines it runs along. The mask has one bit per
// level at which the label is shown; 0xFF sets all eight.
struct RoadName {
    std::u16string name;
    uint32_t style;
    std::vector<Pts> parts;
    uint8_t mask = 0xFF;
};

// A tile of lines, one per part, and the road-name labels naming them.
Bytes RoadTile(const std::vector<RoadName>& roads)
{
    TileLayer lines;
    lines.kind = 4;
    lines.sets.resize(1);
    // The list holds a copy of the line layer, so the lines added below must go to layers[0];
    // changing the local variable would have no effect on the record.
    std::vector<TileLayer> layers{lines};
    TileLayer names;
    names.kind = 5;
    for (const RoadName& r : roads) {
        TileSet set;
        set.style = r.style;
        // The part count is stored in a signed byte, so one label can carry at most 127 parts.
        // Longer roads have to be split over several labels.
        TileObject label{RoadLabelHead(r.mask, 0, (int8_t)r.parts.size(), NameBytes(r.name)), {}};
        for (const Pts& p : r.parts) {
            // The reference is layer 0, set 0 and the index the line is about to get, so it must
            // be taken before the line is appended.
            label.parts.push_back({0, 0, (int)layers[0].sets[0].objects.size()});
            layers[0].sets[0].objects.push_back(TileObject{Line(0xFF, p), {}});
        }
        set.objects.push_back(label);
        names.sets.push_back(set);
    }
    // The names go in after the lines, because the references written above name layer 0 as the
    // line layer.
    layers.push_back(names);
    return BuildRecord(layers);
}

// A merged label copied into plain values, so a test can compare it after the merger's output has
// been reset.
struct Label {
    uint32_t style;
    std::u16string name;
    std::vector<std::pair<int, int>> points;
};

// Feeds tiles to the merger and reads the merged labels back. Records carry their names as
// pointers, so the keys and the decoded tiles are kept for as long as the fixture lives. They are
// held by unique_ptr, so their addresses stay the same when the vectors grow.
class Merge {
public:
    // Tile i of row 0 lies at x = 1024 i; request level 18 unless said.
    void AddTile(int i, const std::vector<RoadName>& roads, int request = 18)
    {
        auto key = std::make_unique<CZVDBID>();
        key->m_cRow = 0;
        key->m_cRowLow = 16;
        key->m_cDataLevel = 18;
        key->m_cReqLevel = (int8_t)request;
        key->m_rcBound.SetRect(1024 * i, 1024, 1024 * (i + 1), 0);
        auto e = std::make_unique<CZVDBEntiy>();
        Bytes r = RoadTile(roads);
        // Read returns the number of bytes it used; anything short of the whole record means that
        // the tile was built wrongly.
        ASSERT_EQ(e->Read((const char*)r.data(), (uint32_t)r.size()), r.size());
        CZVDBGeoLayer* layer = nullptr;
        ASSERT_EQ(e->GetLabel(ZVDB_GEO_BARCLABLE, layer), 1);
        merger.AddBArcLable(key.get(), layer, scratch);
        keys.push_back(std::move(key));
        tiles.push_back(std::move(e));
    }
    std::vector<Label> Labels()
    {
        out.Init();
        // The output takes the key of the tile added last, so at least one AddTile must come
        // before this call.
        out.SetID(*keys.back());
        std::vector<Label> labels;
        if (!merger.GetMArcLable(&out, scratch))
            return labels;
        CZVDBGeoLayer* layer = nullptr;
        EXPECT_EQ(out.GetLabel(ZVDB_GEO_MARCLABLE, layer), 1);
        for (CZVDBGeoObjSet* set : std::vector<CZVDBGeoObjSet*>(layer->GetData().GetData(),
                                                                layer->GetData().GetData() + layer->GetSize())) {
            for (int i = 0; i < set->GetData().GetSize(); ++i) {
                auto* m = static_cast<CZVDBGeoMArcLable*>(set->GetData()[i]);
                Label l{set->GetStyle(), std::u16string(), {}};
                // A name that fills its field has no terminator, so the loop is bounded by the
                // field size as well.
                for (int u = 0; u < ZVDB_NAME_UNITS && m->m_szName[u]; ++u)
                    l.name += (char16_t)m->m_szName[u];
                for (int p = 0; p < m->GetCount(); ++p)
                    l.points.push_back({m->GetData()[p].x, m->GetData()[p].y});
                labels.push_back(l);
            }
        }
        return labels;
    }

    CZVDTLableMerger merger;
    CZVDBBuffer scratch;
    std::vector<std::unique_ptr<CZVDBID>> keys;
    std::vector<std::unique_ptr<CZVDBEntiy>> tiles;
    CZVDBEntiy out;
};

// The first line ends at x = 1024, where tile 1 begins, so local (0, 512) of the second tile is
// the same map point. Joining 3 and 2 points there gives 4, with the junction kept once. A line
// drawn the other way meets the first one end to end and is not joined.
TEST(LabelMerge, NeighbouringPartsJoinOnceAtTheirJunction)
{
    struct Case {
        const char* what;
        RoadName second;
        size_t labels;
    } cases[] = {
        {"same name and style", {u"解放路", 5, {{{0, 512}, {1024, 512}}}}, 1},
        {"other style", {u"解放路", 6, {{{0, 512}, {1024, 512}}}}, 2},
        {"other name", {u"解放街", 5, {{{0, 512}, {1024, 512}}}}, 2},
        {"drawn the other way", {u"解放路", 5, {{{1024, 512}, {0, 512}}}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Merge m;
        m.AddTile(0, {{u"解放路", 5, {{{0, 512}, {512, 600}, {1024, 512}}}}});
        m.AddTile(1, {c.second});
        std::vector<Label> labels = m.Labels();
        ASSERT_EQ(labels.size(), c.labels);
        if (c.labels == 1) {
            EXPECT_EQ(labels[0].name, u"解放路");
            EXPECT_EQ(labels[0].style, 5u);
            std::vector<std::pair<int, int>> want{{0, 512}, {512, 600}, {1024, 512}, {2048, 512}};
            EXPECT_EQ(labels[0].points, want);
        }
    }
}

// The added record could link to r1 at both ends: its end is r1's start and its start is r1's end.
// Only the first link is made, since both would close a ring. r2 also ends at the added record's
// start, but it is left alone.
TEST(LabelMerge, AStartAndEndOnOneRecordLinkBeforeItOnly)
{
    auto rec = [](CVPoint s, CVPoint e) {
        CZVDTLableRecord r;
        r.m_ptStart = s;
        r.m_ptEnd = e;
        r.m_ulComputed = 1;
        return r;
    };
    // All three records share this pointer, so a name difference cannot be what keeps them apart.
    static const unsigned short name[ZVDB_NAME_UNITS] = {'a'};
    CZVDTLableRecord r1 = rec(CVPoint(0, 0), CVPoint(100, 0));
    CZVDTLableRecord r2 = rec(CVPoint(300, 300), CVPoint(100, 0));
    CZVDTLableRecord added = rec(CVPoint(100, 0), CVPoint(0, 0));
    r1.m_pName = r2.m_pName = added.m_pName = name;
    CZVDTLableTable table;
    EXPECT_EQ(table.Add(nullptr), 0);
    table.Add(&r1);
    table.Add(&r2);
    table.Add(&added);
    EXPECT_EQ(added.m_pNext, &r1);
    EXPECT_EQ(r1.m_pPrev, &added);
    EXPECT_EQ(r1.m_pNext, nullptr);
    EXPECT_EQ(added.m_pPrev, nullptr);  // the scan stopped before r2
    EXPECT_EQ(r2.m_pNext, nullptr);
    EXPECT_EQ(table.m_arRecords.GetSize(), 3);
}

TEST(LabelMerge, ChainsStopAt258PartsAndQueriesAt800)
{
    // 300 parts of one road, in three labels of 100 parts each, along x in one tile.
    Merge m;
    // Part k runs from x = 3k to 3k + 3, so each part starts where the one before ends. Without a
    // limit all 300 would form one chain.
    std::vector<RoadName> roads;
    for (int l = 0; l < 3; ++l) {
        RoadName r{u"长街", 9, {}};
        for (int k = 100 * l; k < 100 * (l + 1); ++k)
            r.parts.push_back({{3 * k, 10}, {3 * k + 3, 10}});
        roads.push_back(r);
    }
    m.AddTile(0, roads);
    std::vector<Label> labels = m.Labels();
    ASSERT_EQ(labels.size(), 1u);
    // 258 parts of two points with shared junctions give 259 points, the last at x = 774. The
    // other 42 parts do not start a second label.
    EXPECT_EQ(labels[0].points.size(), 259u);
    EXPECT_EQ(labels[0].points.back(), std::make_pair(258 * 3, 10));

    // 800 records fill the merger; the next tile's parts are dropped.
    Merge full;
    // Eight names of 100 parts each reach 800 exactly. The short upright lines share no end
    // points, so no two merge and the output must show 800 labels.
    std::vector<RoadName> many;
    for (int l = 0; l < 8; ++l) {
        RoadName r{u"路" + std::u16string(1, (char16_t)(u'a' + l)), 9, {}};
        for (int k = 0; k < 100; ++k)
            r.parts.push_back({{k, 10 * l}, {k, 10 * l + 5}});  // never meet
        many.push_back(r);
    }
    full.AddTile(0, many);
    EXPECT_EQ(full.merger.GetRecordCount(), 800);
    full.AddTile(1, {{u"后来", 4, {{{0, 0}, {10, 10}}}}});
    EXPECT_EQ(full.merger.GetRecordCount(), 800);
    std::vector<Label> all = full.Labels();
    EXPECT_EQ(all.size(), 800u);
    for (const Label& l : all)
        EXPECT_NE(l.name, u"后来");
}

TEST(LabelMerge, ThinnedTwoLevelsBelowTheDataLevelOnly)
{
    // The middle point lies 3 units (squared 9) off the chord.
    RoadName road{u"解放路", 5, {{{0, 500}, {500, 503}, {1000, 500}}}};
    // At request level 18 the middle point stays. At 16 its squared distance of 9 is below the
    // limit of 16, so only the two ends remain.
    for (int request : {18, 16}) {
        Merge m;
        m.AddTile(0, {road}, request);
        std::vector<Label> labels = m.Labels();
        ASSERT_EQ(labels.size(), 1u);
        // Level 16 at data level 18: t = 4, squared 16; one tile unit is one map unit here.
        EXPECT_EQ(labels[0].points.size(), request == 18 ? 3u : 2u) << request;
    }
    // A label whose level mask misses the level bit is not collected.
    Merge m;
    // The request below is for level 17, whose bit this mask lacks, so the merger has nothing to
    // give.
    road.mask = 0x80;  // level 16 only
    m.AddTile(0, {road}, 17);
    EXPECT_TRUE(m.Labels().empty());
}

TEST(LabelMerge, NamesCompareOverTheirFieldOnly)
{
    unsigned short a[ZVDB_NAME_UNITS + 1], b[ZVDB_NAME_UNITS + 1];
    for (int i = 0; i < ZVDB_NAME_UNITS; ++i)
        a[i] = b[i] = (unsigned short)(0x4E00 + i);
    a[ZVDB_NAME_UNITS] = 1;  // what follows a full field differs
    b[ZVDB_NAME_UNITS] = 2;
    EXPECT_EQ(ZVSameName(a, b), 1);
    // Cutting b at unit 22 makes it a proper prefix of a, and the two must then differ.
    b[22] = 0;
    EXPECT_EQ(ZVSameName(a, b), 0);
    a[22] = 0;
    a[21] = b[21] = 0;
    a[22] = 7;  // after the terminator nothing counts
    EXPECT_EQ(ZVSameName(a, b), 1);
}

}  // namespace
