// Background places: the tile arithmetic of the view, and the tile files of the last five keywords
// read back by an independent Python reader of the file format.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "../net/NetPeer.h"
#include "../net/PlaceTestUtil.h"
#include "CPoiBkgDataCache.h"
#include "HexText.h"
#include "CSearchEngine.h"
#include "cJSON.h"

namespace {

using placetest::Wide;

// Built on the first call and shared by later ones. The file test asserts that it loaded before it
// converts any Chinese text.
CodePageEnv& Codes()
{
    static CodePageEnv env;
    return env;
}

TEST(PoiBackgroundTest, TileArithmetic)
{
    struct Case {
        int level;
        double v;
        int size, tile;
    };
    // The tile size is 256 at level 18, doubles for each level below and halves for each level
    // above: level 10 gives 256 * 2^8 = 65536. Then 1e6 / 65536 is 15.26, cut to tile 15, while
    // -100 / 64 is -1.56, cut to -1 and lowered to -2.
    const Case cases[] = {
        {18, 0, 256, 0},          {18, 255.9, 256, 0},     {18, 256, 256, 1},
        {18, -1, 256, -1},        {18, -256, 256, -2},     // truncation, then one less below zero
        {10, 1e6, 65536, 15},     {3, 12e6, 8388608, 1},   {19, 300, 128, 2},
        {20, -100, 64, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(CSearchEngine::BkgTileSize(c.level), c.size);
        EXPECT_EQ(CSearchEngine::BkgTileOf(c.v, c.size), c.tile);
    }
}

// The bounds lie half the width and height either side of the centre, in the centre's own units,
// so a test can work out by hand which tiles a view covers.
CMapStatus View(int level, double cx, double cy, double w, double h)
{
    CMapStatus st;
    // Rounding would turn level 16 into 17 and halve the tile size from 1024 to 512, so the extra
    // 0.6 makes the counts below depend on truncation.
    st.fLevel = (float)level + 0.6f;  // the level is truncated
    st.ptCenter.x = (int)cx;
    st.ptCenter.y = (int)cy;
    int x0 = (int)(cx - w / 2), x1 = (int)(cx + w / 2), y0 = (int)(cy - h / 2), y1 = (int)(cy + h / 2);
    // The corners go round the rectangle, so neighbours in the array share an edge.
    st.ptBound[0].x = x0; st.ptBound[0].y = y0;
    st.ptBound[1].x = x0; st.ptBound[1].y = y1;
    st.ptBound[2].x = x1; st.ptBound[2].y = y1;
    st.ptBound[3].x = x1; st.ptBound[3].y = y0;
    return st;
}

TEST(PoiBackgroundTest, ViewTilesAreListedOnceAndHugeViewsNotAtAll)
{
    CSearchEngine engine;
    // x runs from 0 to 2000 and y from 500 to 1500. Divided by 1024 and cut, both give tiles 0 and
    // 1, hence four tiles.
    CMapStatus st = View(16, 1000, 1000, 2000, 1000);  // T = 1024: columns 0..1, rows 0..1
    engine.CalPOIBkgQurry(st);
    engine.CalPOIBkgURLArr(st);
    // GetBKGData points this at the engine's own list. The later size checks use the same pointer
    // and see each new listing without asking again.
    CPoiBkgTiles* tiles = nullptr;
    engine.GetBKGData(&tiles);
    ASSERT_EQ(tiles->GetSize(), 4);
    EXPECT_EQ((*tiles)[0].key1, 16);
    // Listed tiles are not listed again while the view stays.
    engine.CalPOIBkgURLArr(st);
    EXPECT_EQ(tiles->GetSize(), 0);
    // A new query resets them.
    engine.CalPOIBkgQurry(st);
    engine.CalPOIBkgURLArr(st);
    EXPECT_EQ(tiles->GetSize(), 4);
    // A keyword never cached: every view tile is missing.
    int missing = -1;
    CVString kw = Wide("火锅");
    engine.GetPoiBkgDataFromCache(kw, missing);
    EXPECT_EQ(missing, 4);
    EXPECT_EQ(engine.GetBKGData(&tiles), 0);
    // More than 100 tiles: the state map is emptied and nothing is listed.
    CMapStatus huge = View(18, 0, 0, 256 * 12, 256 * 12);
    // Both axes run from -1536 to 1536 with tiles of 256. By the rule below zero, -1536 falls in
    // tile -7 and 1536 in tile 6, so the view needs 14 * 14 = 196 tiles.
    engine.CalPOIBkgQurry(huge);
    engine.CalPOIBkgURLArr(huge);
    EXPECT_EQ(tiles->GetSize(), 0);
    EXPECT_EQ(engine.BkgStateCount(), 0);
}

void AddTile(CPoiBkgTiles& list, int c, int r, int places);

// Each value comes from the column and the index, so a reader's output can be predicted: the
// second place of column 3 has uid u3_1, x -1199999 and y 400003. With no places the tile is only
// a key, which serves both as an empty tile and as a question to the cache.
tag_PoiBkgDataElem Tile(int c, int r, int places)
{
    tag_PoiBkgDataElem t;
    t.key1 = 17;
    t.key2 = c;
    t.key3 = r;
    for (int i = 0; i < places; ++i) {
        tag_PoiBkgBaseData p;
        placetest::SetField(p.name, "火锅" + std::to_string(i));
        snprintf(p.uid, sizeof p.uid, "u%d_%d", c, i);
        placetest::SetField(p.addr, "中心路");
        snprintf(p.tel, sizeof p.tel, "010-%d", i);
        // A negative x checks that the sign survives the file.
        p.x = -1200000 + i;
        p.y = 400000 + c;
        t.pois.Add(p);
    }
    return t;
}

void AddTile(CPoiBkgTiles& list, int c, int r, int places)
{
    tag_PoiBkgDataElem t = Tile(c, r, places);
    list.Add(t);
}

TEST(PoiBackgroundTest, FilesHoldTheFormatAndTheSixthKeywordDropsTheOldest)
{
    ASSERT_TRUE(Codes().Loaded());
    TempDir dir;
    CPoiBkgDataCache cache;
    cache.SetFolder(CVString((dir.Path() + "/").c_str()));
    CPoiBkgTiles tiles;
    AddTile(tiles, 3, 4, 2);
    // A tile without places is stored too, so that a known empty tile can be told from one never
    // fetched.
    AddTile(tiles, 3, 5, 0);
    CVString kw = Wide("火锅");
    CPoiBkgTiles none;
    // An empty list is refused and uses up no file number: the next add still gets number 0.
    EXPECT_EQ(cache.AddPoiBkgDataToCache(kw, none), 0);
    ASSERT_EQ(cache.AddPoiBkgDataToCache(kw, tiles), 1);
    std::string path = dir.Path() + "/POIBKGDATA0.TMP";
    ChildProcess py;
    ASSERT_TRUE(py.Start({"python3", SourceDir() + "/tests/services/bkg_file.py", path}));
    std::string line;
    ASSERT_TRUE(py.ReadLine(line, 5000));
    cJSON* root = cJSON_Parse(line.c_str());
    ASSERT_NE(root, nullptr) << line;
    ASSERT_EQ(cJSON_GetArraySize(root), 2);
    cJSON* first = cJSON_GetArrayItem(root, 0);
    EXPECT_EQ(cJSON_GetObjectItem(first, "count")->valueint, 2);
    cJSON* place = cJSON_GetArrayItem(cJSON_GetObjectItem(first, "places"), 1);
    EXPECT_STREQ(cJSON_GetObjectItem(place, "name")->valuestring, Hex("火锅1").c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(place, "uid")->valuestring, Hex("u3_1").c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(place, "addr")->valuestring, Hex("中心路").c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(place, "tel")->valuestring, Hex("010-1").c_str());
    EXPECT_EQ(cJSON_GetObjectItem(place, "x")->valueint, -1199999);
    EXPECT_EQ(cJSON_GetObjectItem(place, "y")->valueint, 400003);
    // The first tile holds two places, so the second tile's offset is 644: 4 plus 320 for each
    // place.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(root, 1), "offset")->valueint, 4 + 2 * 320);
    cJSON_Delete(root);

    // Read back: both tiles found (the empty one too), a third missing.
    CPoiBkgTiles ask;
    AddTile(ask, 3, 4, 0);
    AddTile(ask, 3, 5, 0);
    AddTile(ask, 9, 9, 0);
    CPoiBkgTiles missing;
    // The asked tiles carry keys only. Found ones get their places filled in where they stand, the
    // others go to the missing list, and the result is 1 although one tile is missing.
    EXPECT_EQ(cache.GetPoiBkgData(kw, ask, missing), 1);
    ASSERT_EQ(ask[0].pois.GetSize(), 2);
    EXPECT_EQ(ask[0].pois[1].x, -1199999);
    EXPECT_EQ(ask[1].pois.GetSize(), 0);
    ASSERT_EQ(missing.GetSize(), 1);
    EXPECT_EQ(missing[0].key2, 9);

    // Five more keywords: the first one's file goes, the numbers wrap from 4 to 0.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(cache.AddPoiBkgDataToCache(Wide("词" + std::to_string(i)), tiles), 1);
    EXPECT_EQ(cache.GetCount(), 5);
    EXPECT_TRUE(cache.GetFilePath(kw).IsEmpty());
    // The first keyword had number 0 and the next four took 1 to 4, so the sixth goes back to 0
    // and takes over the path of the dropped one.
    EXPECT_EQ(placetest::Utf8(cache.GetFilePath(Wide("词5"))), path);
    EXPECT_EQ(cache.GetPoiBkgData(kw, ask, missing), 0);
    // The list held one tile from the previous call. Three entries rather than four show that old
    // ones are not kept beside the new.
    EXPECT_EQ(missing.GetSize(), 3);
    cache.RemoveAllCache();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ReadFileBytes(dir.Path() + "/POIBKGDATA" + std::to_string(i) + ".TMP").empty());
}

}  // namespace
