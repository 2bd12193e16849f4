// Tile records into entities: one table of the size, nibble and failure rules, then the object
// fields, copies, thinning and the container operations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CZVDBArena.h"
#include "CZVDBBuffer.h"
#include "CZVDBEntiySet.h"
#include "CZVDBGeoBArcLable.h"
#include "CZVDBGeoBRegion2D.h"
#include "CZVDBGeoImage.h"
#include "CZVDBGeoMPointLable.h"
#include "CZVDCPhone.h"
#include "EntityDump.h"
#include "TileRecord.h"

namespace {

const Bytes kName = NameBytes(u"解放路");

TileLayer OneSet(int kind, std::vector<TileObject> objects, uint32_t style = 7)
{
    TileLayer l;
    l.kind = kind;
    TileSet s;
    s.style = style;
    s.objects = std::move(objects);
    l.sets.push_back(s);
    return l;
}

TileObject Obj(Bytes b) { return TileObject{std::move(b), {}}; }

uint32_t ReadRecord(CZVDBEntiy& e, const Bytes& r) { return e.Read((const char*)r.data(), (uint32_t)r.size()); }

CZVDBGeoObj* FirstObj(CZVDBEntiy& e)
{
    if (e.GetSize() < 1 || e.GetData()[0]->GetSize() < 1 || e.GetData()[0]->GetData()[0]->GetData().GetSize() < 1)
        return nullptr;
    return e.GetData()[0]->GetData()[0]->GetData()[0];
}

Bytes WithByte(Bytes r, size_t at, unsigned char v)
{
    r[at] = v;
    return r;
}

TEST(TileRecord, SizeNibbleAndFailureCases)
{
    CZVDCPhone::SetScreenType(2);
    const Bytes line9 = Line(0xFF, {{1, 2}, {3, 4}});
    Bytes line6 = line9;
    line6.resize(6);
    Bytes label66 = PointLabel(0xFF, 1, 2, 3, 4, 5, 0x80, Bytes(46, 'a'));
    Bytes label65 = PointLabel(0xFF, 1, 2, 3, 4, 5, 0x80, Bytes(45, 'a'));
    Bytes emptySet = BuildRecord({OneSet(4, {})});
    Bytes longBody = BuildRecord({OneSet(4, {Obj(line9)})});
    longBody.push_back(0);  // the last body now runs one byte past its objects
    Bytes shortTable = BuildRecord({OneSet(4, {Obj(line9)})});
    shortTable.resize(1 + 3 + 7);
    Bytes backwards = BuildRecord({OneSet(4, {Obj(line9)}), OneSet(4, {Obj(line9)})});
    backwards[1 + 6 + 8 + 4] = 2;  // the second body starts before the first
    const Bytes house = Building(12, 0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 9}});
    Bytes houseAndByte = house;
    houseAndByte.push_back(0);
    Bytes secondHousePastBody = BuildRecord({OneSet(8, {Obj(house), Obj(house)})});
    secondHousePastBody[1 + 3 + 8 + 2 + 2] = 19 + 4;  // the second size runs past the body's end
    // Runs of four-point buildings: one whose last house lacks a few bytes, one with a byte behind
    // it, one whose seventh size claims a fifth point (so the houses behind it no longer fit).
    const std::vector<TileObject> nineHouses(9, Obj(house));
    Bytes runCut = BuildRecord({OneSet(8, nineHouses)});
    runCut.resize(runCut.size() - 5);
    Bytes runAndByte = BuildRecord({OneSet(8, nineHouses)});
    runAndByte.push_back(0);
    Bytes runWithLongSize = BuildRecord({OneSet(8, nineHouses)});
    runWithLongSize[1 + 3 + 8 + 2 + 2 * 6] = 19 + 4;

    struct Case {
        const char* what;
        Bytes record;
        uint32_t result;  // 0 failure, else the record length
        std::function<void(CZVDBEntiy&)> check;
    } cases[] = {
        {"one zero byte", {0}, 1, [](CZVDBEntiy& e) { EXPECT_EQ(e.GetSize(), 0); }},
        {"layer kind 6", BuildRecord({OneSet(6, {})}), 0, nullptr},
        {"layer kind 10", BuildRecord({OneSet(10, {})}), 0, nullptr},
        {"set count 0", emptySet, 1,
         [](CZVDBEntiy& e) {
             ASSERT_EQ(e.GetSize(), 1);
             ASSERT_EQ(e.GetData()[0]->GetSize(), 1);
             EXPECT_EQ(e.GetData()[0]->GetData()[0]->GetData().GetSize(), 0);
         }},
        {"body longer than its objects", longBody, 0, nullptr},
        {"set table past the record", shortTable, 0, nullptr},
        {"body ending before its offset", backwards, 0, nullptr},
        {"heads past the record", {3, 1, 0, 4}, 0, nullptr},
        {"count with its top bit", {1, 0x00, 0x80, 4}, 1,
         [](CZVDBEntiy& e) {
             ASSERT_EQ(e.GetSize(), 1);
             EXPECT_EQ(e.GetData()[0]->GetSize(), 0);
             EXPECT_EQ(e.GetData()[0]->GetCount(), 0);
         }},
        {"count above the table", {1, 0xFF, 0x7F, 4}, 0, nullptr},
        {"line of 9 bytes", BuildRecord({OneSet(4, {Obj(line9)})}), 1,
         [](CZVDBEntiy& e) {
             auto* a = static_cast<CZVDBGeoBArc*>(FirstObj(e));
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->GetCount(), 2);
             EXPECT_EQ(a->GetLength(), 12u);
             EXPECT_EQ(a->GetData()[1].x, 3);
             EXPECT_EQ(a->GetData()[1].z, 0);
         }},
        {"line of 6 bytes", BuildRecord({OneSet(4, {Obj(line6)})}), 0, nullptr},
        {"four-point buildings", BuildRecord({OneSet(8, {Obj(house), Obj(house)})}), 1,
         [](CZVDBEntiy& e) {
             const CZVDBGeoObjList& l = e.GetData()[0]->GetData()[0]->GetData();
             ASSERT_EQ(l.GetSize(), 2);
             auto* b = static_cast<CZVDBGeoBRegion3D*>(l[1]);
             EXPECT_EQ(b->GetCount(), 4);
             EXPECT_EQ(b->GetLength(), 24u);
             EXPECT_EQ(b->GetHeight(), 12);
             EXPECT_EQ(b->GetData()[2].x, 9);
             EXPECT_EQ(b->GetData()[3].y, 9);
             EXPECT_EQ(b->GetData()[3].z, 12);
         }},
        {"building of 2 bytes", BuildRecord({OneSet(8, {Obj(Bytes(2, 0))})}), 0, nullptr},
        {"building with a byte past its points", BuildRecord({OneSet(8, {Obj(house), Obj(houseAndByte)})}), 0,
         nullptr},
        {"building past its body", secondHousePastBody, 0, nullptr},
        {"run of buildings cut by the record's end", runCut, 0, nullptr},
        {"run of buildings with a byte behind it", runAndByte, 0, nullptr},
        {"run of buildings broken by a longer size", runWithLongSize, 0, nullptr},
        {"run of nine four-point buildings", BuildRecord({OneSet(8, nineHouses)}), 1,
         [](CZVDBEntiy& e) {
             const CZVDBGeoObjList& l = e.GetData()[0]->GetData()[0]->GetData();
             ASSERT_EQ(l.GetSize(), 9);
             for (int i = 0; i < 9; ++i) {
                 auto* b = static_cast<CZVDBGeoBRegion3D*>(l[i]);
                 EXPECT_EQ(b->GetCount(), 4);
                 EXPECT_EQ(b->GetHeight(), 12);
                 EXPECT_EQ(b->GetData()[2].x, 9);
                 EXPECT_EQ(b->GetData()[3].z, 12);
             }
         }},
        {"point label of 66 bytes", BuildRecord({OneSet(3, {Obj(label66)})}), 1,
         [](CZVDBEntiy& e) {
             auto* p = static_cast<CZVDBGeoMPointLable*>(FirstObj(e));
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->m_szName[21], 0x6161);
             EXPECT_EQ(p->m_szName[22], 0);
         }},
        {"point label of 65 bytes", BuildRecord({OneSet(3, {Obj(label65)})}), 1,
         [](CZVDBEntiy& e) {
             auto* p = static_cast<CZVDBGeoMPointLable*>(FirstObj(e));
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->m_szName[21], 0x6161);
             EXPECT_EQ(p->m_szName[22], 0x0061);
         }},
        {"point label of 19 bytes", BuildRecord({OneSet(3, {Obj(Bytes(label65.begin(), label65.begin() + 19))})}), 0,
         nullptr},
        {"high nibble without bit 3", BuildRecord({OneSet(3, {Obj(PointLabel(0xFF, 1, 2, 3, 4, 5, 0x7F, kName))})}),
         1, [](CZVDBEntiy& e) { EXPECT_EQ(FirstObj(e), nullptr); }},
        {"road name longer than its object",
         BuildRecord({OneSet(5, {Obj(RoadLabelHead(0xFF, 0, 3, Bytes(4, 0)))})}), 0, nullptr},
        {"negative part count", BuildRecord({OneSet(5, {Obj(RoadLabelHead(0xFF, 0, -1, kName))})}), 0, nullptr},
        {"image over 2048 pixels", BuildRecord({OneSet(9, {Obj(Image(0xFF, 1, 2, 3, TinyPng(2049, 1)))})}), 0,
         nullptr},
        {"image not a PNG", BuildRecord({OneSet(9, {Obj(Image(0xFF, 1, 2, 3, Bytes(40, 7)))})}), 0, nullptr},
        {"image length past the object",
         BuildRecord({OneSet(9, {Obj(WithByte(Image(0xFF, 1, 2, 3, TinyPng(2, 2)), 8, 0x40))})}), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZVDBEntiy e;
        CZVDBID key;
        key.m_cRow = 4;
        e.SetID(key);
        uint32_t want = c.result ? (uint32_t)c.record.size() : 0;
        EXPECT_EQ(ReadRecord(e, c.record), want);
        EXPECT_EQ(e.GetID().m_cRow, 4);  // the key survives a failure
        if (!want) {
            EXPECT_EQ(e.GetSize(), 0);
        }
        if (c.check && want)
            c.check(e);
    }
}

TEST(TileRecord, PartOutsideTheRecordReleasesOnlyItsLabel)
{
    // The part's offset names a place past the end, or one whose offset + length wraps 32 bits to a
    // small number: the label stays in its set, empty, and the record still reads.
    const Bytes line = Line(0xFF, {{0, 0}, {1024, 0}});
    for (uint32_t offset : {0x7F000000u, 0xFFFFFFFCu}) {
        Bytes r = BuildRecord(
            {OneSet(4, {Obj(line)}), OneSet(5, {TileObject{RoadLabelHead(0xFF, 0, 1, kName), {{0, 0, 0}}}})});
        for (int i = 0; i < 4; ++i)
            r[r.size() - 6 + i] = (unsigned char)(offset >> (8 * i));
        CZVDBEntiy e;
        ASSERT_EQ(ReadRecord(e, r), r.size());
        auto* label = static_cast<CZVDBGeoBArcLable*>(e.GetData()[1]->GetData()[0]->GetData()[0]);
        EXPECT_EQ(label->GetPartCount(), 0);
        EXPECT_EQ(label->m_szName[0], 0);
    }
    // The same for a label without parts, and for parts of no bytes or of a length that is no whole
    // line, before and after a label that attaches.
    Bytes noParts = BuildRecord({OneSet(4, {Obj(line)}), OneSet(5, {Obj(RoadLabelHead(0xFF, 0, 0, kName))})});
    const TileObject good{RoadLabelHead(0xFF, 0, 1, kName), {{0, 0, 0}}};
    for (uint16_t length : {0, 8, 10}) {
        Bytes r = BuildRecord({OneSet(4, {Obj(line)}), OneSet(5, {good, good, good})});
        r[r.size() - 2] = (unsigned char)length;  // the third label's part
        r[r.size() - 1] = 0;
        for (const Bytes* record : {&r, &noParts}) {
            SCOPED_TRACE(length);
            CZVDBEntiy e;
            ASSERT_EQ(ReadRecord(e, *record), record->size());
            const CZVDBGeoObjList& labels = e.GetData()[1]->GetData()[0]->GetData();
            auto* last = static_cast<CZVDBGeoBArcLable*>(labels[labels.GetSize() - 1]);
            EXPECT_EQ(last->GetPartCount(), 0);
            EXPECT_EQ(last->m_szName[0], 0);
            if (record == &r) {
                auto* first = static_cast<CZVDBGeoBArcLable*>(labels[0]);
                ASSERT_EQ(first->GetPartCount(), 1);
                EXPECT_EQ(first->GetPart(0)->GetCount(), 2);
                EXPECT_EQ(first->GetPart(0)->GetData()[1].x, 1024);
                EXPECT_NE(first->m_szName[0], 0);
            }
        }
    }
}

TEST(TileRecord, ASizePastItsBodyReadsNothingBeyondIt)
{
    // A set read on its own from a body copied to exactly its length: a size that runs past the
    // body fails the set before a byte behind it is read or a point is written past the set's room
    // (the sanitizer build sees both).
    const std::vector<std::pair<int, Bytes>> kinds = {
        {4, Line(0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 9}})},
        {7, Surface(0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 9}})},
        {8, Building(12, 0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 9}})},
    };
    for (const auto& k : kinds) {
        for (uint32_t extra : {4u, 40u, 4000u}) {
            SCOPED_TRACE(k.first);
            SCOPED_TRACE(extra);
            const Bytes r = BuildRecord({OneSet(k.first, {Obj(k.second), Obj(k.second)})});
            std::vector<char> body(r.begin() + 1 + 3 + 8, r.end());
            const uint32_t size = (uint32_t)(k.second.size() + extra);
            body[4] = (char)(size & 0xFF);
            body[5] = (char)(size >> 8);
            CZVDBGeoObjSet alone;
            alone.Init((EZVDBGeoObjType)k.first);
            EXPECT_EQ(alone.Read(body.data(), (uint32_t)body.size()), 0u);
            EXPECT_EQ(alone.GetData().GetSize(), 0);
        }
    }
}

TEST(TileRecord, ObjectFields)
{
    CZVDCPhone::SetScreenType(1);
    const Bytes png = TinyPng(3, 2);
    TileLayer labels = OneSet(3, {Obj(PointLabel(0x80, -5, 70000, 0xBBBB, 0xAAAA, 9, 0x0D, kName))}, 11);
    TileLayer roads = OneSet(4, {Obj(Line(0xC0, {{0, 10}, {500, 10}, {1024, 20}}))});
    TileLayer names = OneSet(5, {TileObject{RoadLabelHead(0x40, 0x1234, 1, kName), {{1, 0, 0}}}});
    TileLayer areas = OneSet(7, {Obj(Surface(0xFF, {{0, 0}, {10, 0}, {10, 10}}))});
    TileLayer houses = OneSet(8, {Obj(Building(35, 0xF0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}))});
    TileLayer images = OneSet(9, {Obj(Image(0x01, 100, 200, 5, png))});
    Bytes r = BuildRecord({labels, roads, names, areas, houses, images});
    CZVDBEntiy e;
    ASSERT_EQ(ReadRecord(e, r), r.size());
    ASSERT_EQ(e.GetSize(), 6);

    auto* p = static_cast<CZVDBGeoMPointLable*>(e.GetData()[0]->GetData()[0]->GetData()[0]);
    EXPECT_EQ(p->m_ucLevelMask, 0x80);
    EXPECT_EQ(p->m_lX, -5);
    EXPECT_EQ(p->m_lY, 70000);
    uint32_t a = 0, b = 0;
    p->GetUID(a, b);
    EXPECT_EQ(a, 0xAAAAu);  // word B is stored first
    EXPECT_EQ(b, 0xBBBBu);
    EXPECT_EQ(p->m_usRank, 9);
    EXPECT_EQ(p->m_ucClass, 5);  // low nibble 0xD: bit 3 set, class 5
    EXPECT_EQ(p->m_ulStyle, 11u);
    EXPECT_EQ(p->m_szName[0], u'解');
    EXPECT_EQ(p->m_szName[3], 0);

    auto* n = static_cast<CZVDBGeoBArcLable*>(e.GetData()[2]->GetData()[0]->GetData()[0]);
    EXPECT_EQ(n->m_usAttr, 0x1234);
    EXPECT_EQ(n->m_ucLevelMask, 0x40);
    EXPECT_EQ(n->m_szName[2], u'路');
    ASSERT_EQ(n->GetPartCount(), 1);
    EXPECT_EQ(n->GetPart(0)->GetCount(), 3);
    EXPECT_EQ(n->GetPart(0)->GetData()[2].x, 1024);
    EXPECT_EQ(n->m_pPartTab, nullptr);
    EXPECT_NE(n->GetPart(0), e.GetData()[1]->GetData()[0]->GetData()[0]);  // its own copy

    auto* s = static_cast<CZVDBGeoBRegion2D*>(e.GetData()[3]->GetData()[0]->GetData()[0]);
    EXPECT_EQ(s->GetType(), 7);
    EXPECT_EQ(s->GetCount(), 3);
    EXPECT_EQ(s->GetData()[2].z, 0);

    auto* h = static_cast<CZVDBGeoBRegion3D*>(e.GetData()[4]->GetData()[0]->GetData()[0]);
    EXPECT_EQ(h->GetType(), 8);
    EXPECT_EQ(h->GetHeight(), 35);
    EXPECT_EQ(h->m_ucLevelMask, 0xF0);
    ASSERT_EQ(h->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h->GetData()[i].z, 35);

    auto* img = static_cast<CZVDBGeoImage*>(e.GetData()[5]->GetData()[0]->GetData()[0]);
    EXPECT_EQ(img->m_usX, 100);
    EXPECT_EQ(img->m_usY, 200);
    EXPECT_EQ(img->GetImageType(), 5);
    uint32_t w = 0, ht = 0, bits = 0;
    char* px = img->GetData(&w, &ht, &bits);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(ht, 2u);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(img->GetLength(), 18u);
    EXPECT_EQ((unsigned char)px[3 * 3 + 3 * 2 + 2], 3);  // pixel (2, 1): blue = x + y
    EXPECT_EQ(img->GetData(nullptr, &ht, &bits), nullptr);

    // With screen type 2 the same label reads the high nibble 0: not for this screen.
    CZVDCPhone::SetScreenType(2);
    CZVDBEntiy e2;
    ASSERT_EQ(ReadRecord(e2, r), r.size());
    EXPECT_EQ(e2.GetData()[0]->GetData()[0]->GetData().GetSize(), 0);
}

// A fresh object of a record kind, for reading one on its own.
std::unique_ptr<CZVDBGeoObj> NewOfKind(int kind)
{
    switch (kind) {
    case 3: return std::make_unique<CZVDBGeoMPointLable>();
    case 4: return std::make_unique<CZVDBGeoBArc>();
    case 5: return std::make_unique<CZVDBGeoBArcLable>();
    case 7: return std::make_unique<CZVDBGeoBRegion2D>();
    case 8: return std::make_unique<CZVDBGeoBRegion3D>();
    case 9: return std::make_unique<CZVDBGeoImage>();
    default: return nullptr;
    }
}

uint32_t LE(const Bytes& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint32_t)b[at + i] << (8 * i);
    return v;
}

TEST(TileRecord, SetsAndObjectsReadOnTheirOwnMatchTheEntitysRead)
{
    // An entity builds its objects in place in its arena; a set read on its own (on the heap) and
    // every object's own Read must come out the same. Runs of every length up to a few groups of four
    // points catch a decoder that writes past its points: heap blocks are cut to size, so the
    // sanitizer sees it.
    CZVDCPhone::SetScreenType(2);
    std::vector<TileObject> lines, surfaces, buildings, labels;
    for (int n = 0; n <= 9; ++n) {
        std::vector<std::pair<int, int>> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back({10 * i + n, 1000 - i});
        lines.push_back(Obj(Line((uint8_t)(0x10 + n), pts)));
        if (n >= 3)
            surfaces.push_back(Obj(Surface((uint8_t)(0x20 + n), pts)));
        buildings.push_back(Obj(Building((uint16_t)(7 * n), (uint8_t)(0x30 + n), pts)));
    }
    // Runs of four-point buildings of every length up to a few groups of four, between others.
    for (int run = 1; run <= 9; ++run) {
        for (int i = 0; i < run; ++i) {
            const int v = 10 * run + i;
            buildings.push_back(
                Obj(Building((uint16_t)(100 + v), (uint8_t)v, {{v, 1}, {v + 1, 2}, {v + 2, 3}, {v + 3, 900 - v}})));
        }
        buildings.push_back(Obj(Building(3, 0x0F, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}})));
    }
    for (size_t len : {0, 1, 7, 44, 45, 46, 60})
        labels.push_back(Obj(PointLabel(0xFF, (int)len, 2, 3, 4, 5, 0x80, Bytes(len, 'b'))));
    const std::vector<TileLayer> layers = {
        OneSet(4, lines),
        OneSet(7, surfaces),
        OneSet(8, buildings),
        OneSet(3, labels),
        OneSet(5, {TileObject{RoadLabelHead(0x40, 0x1234, 2, Bytes(5, 'c')), {{0, 0, 9}, {0, 0, 1}}}}),
        OneSet(9, {Obj(Image(0x01, 1, 2, 3, TinyPng(3, 2)))}),
    };
    const Bytes r = BuildRecord(layers);
    CZVDBEntiy e;
    ASSERT_EQ(ReadRecord(e, r), r.size());
    ASSERT_EQ(e.GetSize(), (int)layers.size());
    const size_t table = 1 + 3 * layers.size();
    for (size_t i = 0; i < layers.size(); ++i) {
        const int kind = layers[i].kind;
        SCOPED_TRACE(kind);
        const CZVDBGeoObjList& read = e.GetData()[(int)i]->GetData()[0]->GetData();
        const uint32_t start = LE(r, table + 8 * i + 4, 4);
        const uint32_t end = i + 1 < layers.size() ? LE(r, table + 8 * (i + 1) + 4, 4) : (uint32_t)r.size();
        CZVDBGeoObjSet alone;
        alone.Init((EZVDBGeoObjType)kind);
        ASSERT_EQ(alone.Read((const char*)r.data() + start, end - start), end - start);
        const uint32_t n = LE(r, start, 2);
        ASSERT_EQ(read.GetSize(), (int)n);
        ASSERT_EQ(alone.GetData().GetSize(), (int)n);
        size_t at = start + 2 + 2 * n;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t size = LE(r, start + 2 + 2 * k, 2);
            std::unique_ptr<CZVDBGeoObj> one = NewOfKind(kind);
            ASSERT_EQ(one->Read((const char*)r.data() + at, size), size) << k;
            at += size;
            CZVDBGeoObj* inSet = alone.GetData()[(int)k];
            if (kind == 5) {
                for (CZVDBGeoObj* o : {one.get(), inSet})
                    ASSERT_EQ(static_cast<CZVDBGeoBArcLable*>(o)->Attach((const char*)r.data(), (uint32_t)r.size()),
                              r.size());
            }
            const std::string want = DumpObject(kind, read[(int)k]);
            EXPECT_EQ(DumpObject(kind, inSet), want) << k;
            EXPECT_EQ(DumpObject(kind, one.get()), want) << k;
        }
    }
    // A set that fails part way ends what it had built (an image's pixels among them).
    const Bytes broken = BuildRecord({OneSet(9, {Obj(Image(0x01, 1, 2, 3, TinyPng(3, 2))), Obj(Bytes(5, 0))})});
    ASSERT_EQ(ReadRecord(e, broken), 0u);
    CZVDBGeoObjSet alone;
    alone.Init(ZVDB_GEO_IMAGE);
    const uint32_t start = LE(broken, 1 + 3 + 4, 4);
    EXPECT_EQ(alone.Read((const char*)broken.data() + start, (uint32_t)broken.size() - start), 0u);
    EXPECT_EQ(alone.GetData().GetSize(), 0);
}

TEST(TileRecord, NamesOfEveryLengthKeepTheirUnitsAndNothingElse)
{
    // Names are copied by the class of their length: every length up to past the field, against
    // units built here byte by byte (an odd last byte is a unit of its own, the rest of the field 0;
    // a point label's name too long for the field is cut to 22 units and terminated).
    CZVDCPhone::SetScreenType(2);
    std::vector<TileObject> points, roads;
    for (size_t len = 0; len <= 50; ++len) {
        Bytes name(len);
        for (size_t i = 0; i < len; ++i)
            name[i] = (uint8_t)(0x21 + 3 * i + len);
        points.push_back(Obj(PointLabel(0xFF, (int)len, 2, 3, 4, 5, 0x80, name)));
        roads.push_back(TileObject{RoadLabelHead(0xFF, 0, 1, name), {{1, 0, 0}}});
    }
    const Bytes r = BuildRecord({OneSet(3, points), OneSet(4, {Obj(Line(0xFF, {{0, 1}, {2, 3}}))}), OneSet(5, roads)});
    CZVDBEntiy e;
    ASSERT_EQ(ReadRecord(e, r), r.size());
    const CZVDBGeoObjList& p = e.GetData()[0]->GetData()[0]->GetData();
    const CZVDBGeoObjList& n = e.GetData()[2]->GetData()[0]->GetData();
    ASSERT_EQ(p.GetSize(), 51);
    ASSERT_EQ(n.GetSize(), 51);
    for (size_t len = 0; len <= 50; ++len) {
        SCOPED_TRACE(len);
        for (bool point : {true, false}) {
            const size_t kept = point ? (len > 45 ? 44 : len) : (len > 46 ? 46 : len);
            unsigned short want[ZVDB_NAME_UNITS] = {};
            for (size_t i = 0; i < kept; ++i)
                want[i / 2] |= (unsigned short)((0x21 + 3 * i + len) & 0xFF) << (8 * (i % 2));
            const unsigned short* got = point ? static_cast<CZVDBGeoMPointLable*>(p[(int)len])->m_szName
                                              : static_cast<CZVDBGeoBArcLable*>(n[(int)len])->m_szName;
            EXPECT_EQ(0, memcmp(got, want, sizeof want)) << (point ? "point label" : "road name");
        }
    }
}

TEST(TileRecord, CopiesOutliveTheirSource)
{
    CZVDCPhone::SetScreenType(2);
    TileLayer labels = OneSet(3, {Obj(PointLabel(0xFF, 1, 2, 3, 4, 5, 0x80, kName))});
    TileLayer roads = OneSet(4, {Obj(Line(0xFF, {{0, 10}, {500, 10}}))});
    TileLayer names = OneSet(5, {TileObject{RoadLabelHead(0xFF, 1, 1, kName), {{1, 0, 0}}}});
    TileLayer images = OneSet(9, {Obj(Image(0x01, 1, 2, 3, TinyPng(4, 4)))});
    Bytes r = BuildRecord({labels, roads, names, images});
    auto source = std::make_unique<CZVDBEntiy>();
    ASSERT_EQ(ReadRecord(*source, r), r.size());
    CZVDBEntiy copy(*source);
    CZVDBEntiy assigned;
    assigned.Add(*source->GetData()[2]);
    assigned = *source;
    CZVDBEntiySet set;
    CZVDBEntiy* owned = VNew<CZVDBEntiy>(*source);
    owned->m_id.m_rcBound.SetRect(0, 1024, 1024, 0);
    ASSERT_EQ(set.Add(owned), 1);
    CZVDBEntiySet setCopy(set);
    set.Release();
    source.reset();
    for (CZVDBEntiy* e : {&copy, &assigned, setCopy.GetData()[0]}) {
        ASSERT_EQ(e->GetSize(), 4);
        auto* n = static_cast<CZVDBGeoBArcLable*>(e->GetData()[2]->GetData()[0]->GetData()[0]);
        ASSERT_EQ(n->GetPartCount(), 1);
        EXPECT_EQ(n->GetPart(0)->GetData()[1].x, 500);
        auto* img = static_cast<CZVDBGeoImage*>(e->GetData()[3]->GetData()[0]->GetData()[0]);
        EXPECT_EQ(img->GetLength(), 48u);
        EXPECT_EQ(static_cast<CZVDBGeoMPointLable*>(e->GetData()[0]->GetData()[0]->GetData()[0])->m_szName[1],
                  u'放');
    }
}

TEST(TileRecord, ThinningByLevelBitAndTolerance)
{
    // Row 0 (levels 16-20, data level 18): level 16 uses bit 7, level 18 bit 5.
    CZVDBID key;
    key.m_cRowLow = 16;
    key.m_cDataLevel = 18;
    struct Case {
        int request;
        uint8_t bit;
        int tolerance;
    } cases[] = {{16, 0x80, 16}, {17, 0x40, 4}, {18, 0x20, 1}, {19, 0x10, 0}, {20, 0x08, 0}, {8, 0, 1024 * 1024}};
    for (const Case& c : cases) {
        key.m_cReqLevel = (int8_t)c.request;
        EXPECT_EQ(CZVDBEntiy::LevelBit(key), c.bit) << c.request;
        EXPECT_EQ(CZVDBEntiy::Tolerance(key), c.tolerance) << c.request;
    }

    TileLayer roads = OneSet(4, {Obj(Line(0xFF, {{0, 0}, {10, 1}, {20, 0}})), Obj(Line(0x00, {{0, 0}, {5, 5}})),
                                 Obj(Line(0x20, {{0, 0}, {10, 1}, {20, 0}})), Obj(Line(0x80, {{0, 0}, {10, 2}, {20, 0}}))});
    Bytes r = BuildRecord({roads});
    CZVDBBuffer scratch;
    struct Thin {
        int request;
        std::vector<int> counts;  // points per object, -1 when dropped
    } thins[] = {
        {18, {3, -1, 3, -1}},   // tolerance 1: a point at distance 1 stays
        {16, {2, -1, -1, 2}},   // tolerance 16
        {19, {3, -1, -1, -1}},  // above the data level nothing is simplified
    };
    for (const Thin& t : thins) {
        CZVDBEntiy e;
        ASSERT_EQ(ReadRecord(e, r), r.size());
        key.m_cReqLevel = (int8_t)t.request;
        e.SetID(key);
        EXPECT_EQ(e.Rare(nullptr), 0);
        ASSERT_EQ(e.Rare(&scratch), 1);
        CZVDBGeoObjList& objs = e.GetData()[0]->GetData()[0]->GetData();
        for (int i = 0; i < 4; ++i) {
            if (t.counts[i] < 0) {
                EXPECT_EQ(objs[i], nullptr) << t.request << " " << i;
            } else {
                ASSERT_NE(objs[i], nullptr) << t.request << " " << i;
            }
            if (objs[i]) {
                EXPECT_EQ(static_cast<CZVDBGeoBArc*>(objs[i])->GetCount(), t.counts[i]) << t.request << " " << i;
            }
        }
    }
}

TEST(TileRecord, LayerAndSetOperations)
{
    CZVDCPhone::SetScreenType(2);
    // Ranks 5, 9, 5: 9 first.
    TileLayer labels;
    labels.kind = 3;
    TileSet a, b;
    a.style = 1;
    b.style = 2;
    for (int rank : {5, 9, 5})
        a.objects.push_back(Obj(PointLabel(0xFF, rank, 0, 0, 0, (uint16_t)rank, 0x80, kName)));
    b.objects.push_back(Obj(PointLabel(0xFF, 1, 1, 0, 0, 7, 0x80, kName)));
    labels.sets = {a, b};
    Bytes r = BuildRecord({labels});
    CZVDBEntiy e;
    ASSERT_EQ(ReadRecord(e, r), r.size());
    CZVDBGeoLayer* layer = nullptr;
    ASSERT_EQ(e.GetLabel(ZVDB_GEO_MPOINTLABLE, layer), 1);
    layer->SRank();
    CZVDBGeoObjList& ranked = layer->GetData()[0]->GetData();
    EXPECT_EQ(static_cast<CZVDBGeoMPointLable*>(ranked[0])->m_usRank, 9);
    EXPECT_EQ(static_cast<CZVDBGeoMPointLable*>(ranked[2])->m_usRank, 5);

    // AML merges both sets into one; the objects keep their own styles.
    CZVDBGeoLayer merged;
    EXPECT_EQ(merged.AML(*layer->GetData()[0]), 0);  // kind not yet 3
    merged.SetType(ZVDB_GEO_MPOINTLABLE);
    ASSERT_EQ(merged.AML(*layer->GetData()[0]), 1);
    ASSERT_EQ(merged.AML(*layer->GetData()[1]), 1);
    ASSERT_EQ(merged.GetSize(), 1);
    EXPECT_EQ(merged.GetCount(), 1);
    CZVDBGeoObjList& all = merged.GetData()[0]->GetData();
    ASSERT_EQ(all.GetSize(), 4);
    EXPECT_EQ(static_cast<CZVDBGeoMPointLable*>(all[0])->m_ulStyle, 1u);
    EXPECT_EQ(static_cast<CZVDBGeoMPointLable*>(all[3])->m_ulStyle, 2u);
    EXPECT_EQ(all[0], ranked[0]);  // references

    // Add copies into the set of that kind and style, making it once.
    CZVDBGeoLayer added;
    EXPECT_EQ(added.Add(ZVDB_GEO_MPOINTLABLE, 4, all[0]), 1);
    EXPECT_EQ(added.Add(ZVDB_GEO_MPOINTLABLE, 4, all[1]), 1);
    EXPECT_EQ(added.Add(ZVDB_GEO_MPOINTLABLE, 5, all[2]), 1);
    EXPECT_EQ(added.Add(ZVDB_GEO_MPOINTLABLE, 5, nullptr), 0);
    ASSERT_EQ(added.GetSize(), 2);
    EXPECT_EQ(added.GetData()[0]->GetData().GetSize(), 2);
    EXPECT_NE(added.GetData()[0]->GetData()[0], all[0]);
    CZVDBGeoObjSet plain;
    plain.Init(ZVDB_GEO_MPOINT);
    CZVDBGeoMPoint point;
    EXPECT_EQ(plain.Add(&point), 0);  // kind 2 cannot be added

    // Entity lookups by kind.
    CZVDBEntiy mix;
    CZVDBGeoLayer roads, names;
    roads.SetType(ZVDB_GEO_BARC);
    names.SetType(ZVDB_GEO_MARCLABLE);
    mix.Add(roads);
    mix.Add(*layer);
    mix.AddHead(names);
    CZVDBGeoLayerList found;
    EXPECT_EQ(mix.GetLabel(found), 2);
    EXPECT_EQ(found[0]->GetType(), 6);
    EXPECT_EQ(mix.GetRoads(found), 3);
    EXPECT_EQ(mix.GetBacks(found), 4);
    CZVDBGeoObjSet** sets = nullptr;
    EXPECT_EQ(mix.GetLabel(ZVDB_GEO_MPOINTLABLE, sets), 2);
    EXPECT_EQ(mix.GetLabel(ZVDB_GEO_BARC, sets), 0);
}

TEST(TileArena, ChunksMergeOnResetAndFarTooMuchMemoryGoesBack)
{
    CZVDBArena a;
    // Aligned pieces; a run beyond the first chunk takes more chunks.
    std::vector<char*> got;
    for (int i = 0; i < 300; ++i) {
        char* p = (char*)a.Allocate(40);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        memset(p, i, 40);
        got.push_back(p);
    }
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(got[i][39], (char)i) << i;  // no piece overlaps another
    size_t held = a.GetCapacity();
    EXPECT_GE(held, 300u * 48);
    // The next use gets all of it in one chunk: as much again fits without a new chunk.
    a.Reset();
    ASSERT_NE(a.Allocate(300 * 48), nullptr);
    EXPECT_EQ(a.GetCapacity(), held);
    a.Reset(100);
    EXPECT_EQ(a.GetCapacity(), held);  // rewound, kept
    // A huge use followed by small expectations lets the memory go.
    a.Reset();
    ASSERT_NE(a.Allocate(1 << 20), nullptr);
    a.Reset(2000);
    EXPECT_LT(a.GetCapacity(), (size_t)(1 << 20));
    EXPECT_EQ(a.Allocate(SIZE_MAX - 8), nullptr);
}

TEST(TileArena, TheOwnersRoomComesFirstAndStaysTheOwners)
{
    alignas(16) static char room[2048];
    CZVDBArena a;
    a.UseRoom(room, sizeof room);
    a.Reset(1000);
    // Cut from the room, in order, while it holds.
    char* first = (char*)a.Allocate(1000);
    char* second = (char*)a.Allocate(1000);
    EXPECT_EQ(first, room);
    EXPECT_EQ(second, room + 1008);
    EXPECT_EQ(a.GetCapacity(), 0u);
    // Beyond it a chunk of the arena's own, at least as big as the room.
    char* third = (char*)a.Allocate(100);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third < room || third >= room + sizeof room);
    EXPECT_GE(a.GetCapacity(), sizeof room);
    memset(third, 1, 100);
    // A use expected to fit the room goes back to it and lets the chunk go; one that does not
    // fit takes a chunk of the size expected.
    a.Reset(2000);
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(a.Allocate(16), room);
    a.Reset(5000);
    char* big = (char*)a.Allocate(5000);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big < room || big >= room + sizeof room);
    EXPECT_GE(a.GetCapacity(), 5000u);
    // Without a room the arena is as before; freeing never touches the room.
    a.UseRoom(nullptr, 0);
    a.Reset(100);
    EXPECT_NE(a.Allocate(16), room);
    a.Free();
    EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST(TileArena, AnEntityMadeForItsRecordReadsItInItsOwnBlock)
{
    CZVDCPhone::SetScreenType(2);
    TileLayer labels = OneSet(3, {Obj(PointLabel(0xFF, 1, 2, 3, 4, 5, 0x80, kName))});
    TileLayer roads = OneSet(4, {Obj(Line(0xFF, {{0, 10}, {500, 10}})), Obj(Line(0xFF, {{1, 1}, {2, 2}}))});
    TileLayer names = OneSet(5, {TileObject{RoadLabelHead(0xFF, 1, 1, kName), {{1, 0, 0}}}});
    TileLayer houses = OneSet(8, {Obj(Building(12, 0xFF, {{0, 0}, {9, 0}, {9, 9}, {0, 9}}))});
    roads.sets.push_back(roads.sets[0]);
    const Bytes r = BuildRecord({labels, roads, names, houses});
    CZVDBEntiy plain;
    ASSERT_EQ(ReadRecord(plain, r), r.size());
    const std::string want = DumpEntity(plain, (uint32_t)r.size());

    // Made and read: one allocation, the entity's block; freed: one free.
    tagVMemUsage before = VMemRead(g_VMemCounters);
    CZVDBEntiy* e = CZVDBEntiy::NewFor((const char*)r.data(), (uint32_t)r.size());
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(ReadRecord(*e, r), r.size());
    tagVMemUsage read = VMemRead(g_VMemCounters);
    EXPECT_EQ(read.allocations - before.allocations, 1u);
    EXPECT_EQ(DumpEntity(*e, (uint32_t)r.size()), want);
    VDelete(e);
    tagVMemUsage freed = VMemRead(g_VMemCounters);
    EXPECT_EQ(freed.frees - read.frees, 1u);
    EXPECT_EQ(freed.inUse, before.inUse);

    // Made for a short record, it reads longer ones in chunks of its own and the short one again in
    // its room; what was added after a read goes with the next. Made for no record (or one whose
    // heads do not hold) it is a plain entity.
    const Bytes small = BuildRecord({labels});
    for (const Bytes* madeFor : {&small, &r, (const Bytes*)nullptr}) {
        std::unique_ptr<CZVDBEntiy, void (*)(CZVDBEntiy*)> m(
            madeFor ? CZVDBEntiy::NewFor((const char*)madeFor->data(), (uint32_t)madeFor->size())
                    : CZVDBEntiy::NewFor(nullptr, 0),
            [](CZVDBEntiy* x) { VDelete(x); });
        ASSERT_NE(m, nullptr);
        for (const Bytes* next : {&r, &small, &r}) {
            ASSERT_EQ(ReadRecord(*m, *next), next->size());
            CZVDBEntiy fresh;
            ASSERT_EQ(ReadRecord(fresh, *next), next->size());
            EXPECT_EQ(DumpEntity(*m, (uint32_t)next->size()), DumpEntity(fresh, (uint32_t)next->size()));
            CZVDBGeoObjSet* set = m->GetData()[0]->GetData()[0];
            EXPECT_EQ(set->Add(set->GetData()[0]), 1);
            EXPECT_EQ(m->Add(*m->GetData()[0]), 1);
        }
        EXPECT_EQ(m->Read((const char*)r.data(), 3), 0u);
        EXPECT_EQ(m->GetSize(), 0);
    }
    Bytes torn = r;
    torn.resize(5);
    CZVDBEntiy* bad = CZVDBEntiy::NewFor((const char*)torn.data(), (uint32_t)torn.size());
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(ReadRecord(*bad, torn), 0u);
    EXPECT_EQ(ReadRecord(*bad, r), r.size());
    VDelete(bad);
}

TEST(TileArena, ListsOfAReadEntityGrowAndTheEntityReadsAgain)
{
    CZVDCPhone::SetScreenType(2);
    TileLayer labels = OneSet(3, {Obj(PointLabel(0xFF, 1, 2, 3, 4, 5, 0x80, kName))});
    TileLayer roads = OneSet(4, {Obj(Line(0xFF, {{0, 10}, {500, 10}})), Obj(Line(0xFF, {{1, 1}, {2, 2}}))});
    TileLayer names = OneSet(5, {TileObject{RoadLabelHead(0xFF, 1, 1, kName), {{1, 0, 0}}}});
    Bytes r = BuildRecord({labels, roads, names});
    CZVDBEntiy e;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ReadRecord(e, r), r.size());
        ASSERT_EQ(e.GetSize(), 3);
        CZVDBGeoLayer* road = e.GetData()[1];
        CZVDBGeoObjSet* set = road->GetData()[0];
        CZVDBGeoObj* first = set->GetData()[0];
        // Entries change in place; then every list grows past what the read made.
        set->GetData()[1] = nullptr;
        EXPECT_EQ(set->Attach(first), 1);
        EXPECT_EQ(set->Add(first), 1);
        ASSERT_EQ(set->GetData().GetSize(), 4);
        EXPECT_EQ(set->GetData()[2], first);
        EXPECT_EQ(static_cast<CZVDBGeoBArc*>(set->GetData()[3])->GetData()[1].x, 500);
        EXPECT_EQ(road->Add(ZVDB_GEO_BARC, 99, first), 1);
        ASSERT_EQ(road->GetSize(), 2);
        EXPECT_EQ(e.Add(*road), 1);
        EXPECT_EQ(e.AddHead(*e.GetData()[0]), 1);
        ASSERT_EQ(e.GetSize(), 5);
        EXPECT_EQ(e.GetData()[4]->GetData()[1]->GetStyle(), 99u);
        auto* name = static_cast<CZVDBGeoBArcLable*>(e.GetData()[3]->GetData()[0]->GetData()[0]);
        ASSERT_EQ(name->GetPartCount(), 1);
        EXPECT_EQ(name->GetPart(0)->GetData()[1].x, 500);
        // A copy taken now outlives the next read.
        CZVDBEntiy copy(e);
        ASSERT_EQ(ReadRecord(e, r), r.size());
        ASSERT_EQ(copy.GetSize(), 5);
        CZVDBGeoObjList& copied = copy.GetData()[2]->GetData()[0]->GetData();
        ASSERT_EQ(copied.GetSize(), 3);  // copies leave out emptied entries
        EXPECT_EQ(static_cast<CZVDBGeoBArc*>(copied[2])->GetData()[1].x, 500);
        // A failed read in between leaves an empty entity that reads again.
        EXPECT_EQ(e.Read((const char*)r.data(), (uint32_t)r.size() - 3), 0u);
        EXPECT_EQ(e.GetSize(), 0);
    }
}

TEST(EntitySet, BoundGrowsAndEmptyBoundsAreRefused)
{
    CZVDBEntiySet set;
    CZVDBEntiy a, b, empty;
    a.m_id.m_rcBound.SetRect(0, 1024, 1024, 0);
    b.m_id.m_rcBound.SetRect(2048, 4096, 3072, 3072);
    EXPECT_EQ(set.IsValid(), 0);
    EXPECT_EQ(set.Attach(&a), 1);
    EXPECT_TRUE(set.GetBound() == CVRect(0, 1024, 1024, 0));
    EXPECT_EQ(set.Attach(&b), 1);
    EXPECT_TRUE(set.GetBound() == CVRect(0, 4096, 3072, 0));
    EXPECT_EQ(set.Attach(&empty), 0);
    EXPECT_EQ(set.Attach(nullptr), 0);
    EXPECT_EQ(set.MixBound(CVRect()), 0);
    CZVDBEntiy* owned = VNew<CZVDBEntiy>(a);
    EXPECT_EQ(set.InsertAt(5, owned), 0);
    EXPECT_EQ(set.InsertAt(0, owned), 1);
    EXPECT_EQ(set.GetData()[0], owned);
    EXPECT_EQ(set.GetData().GetSize(), 3);
    EXPECT_EQ(set.IsValid(), 1);
}

}  // namespace
