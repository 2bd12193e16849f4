// The engine's readers, grids and thinning against the sample-data generator, which was written
// from the formats independently: every generated tile decodes alike, mutated records are accepted
// and decoded alike, tile keys and their texts agree on random queries, and thinning agrees on long
// lines near the world's edge.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "CVString.h"
#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVDCPhone.h"
#include "CZVDTLableMerger.h"
#include "CZVMTDouglas.h"
#include "EntityDump.h"
#include "MapgenPeer.h"
#include "ZVIDGrids.h"

namespace {

std::string Join(const std::vector<std::string>& files)
{
    // Each path gets a leading space and single quotes, so the result can be appended straight to
    // a shell command; a path must not itself contain a single quote.
    std::string s;
    for (const std::string& f : files)
        s += " '" + f + "'";
    return s;
}

// Reads every file with the engine and compares with the generator's reader (one run for all);
// with a request level, both thin what they read as a map layer gets it (the row from the name).
void CompareReaders(const std::vector<std::string>& files, int screen, int* accepted, int level = -1)
{
    std::string thin = level < 0 ? "" : " --level " + std::to_string(level);
    JsonPtr theirs = ParseJson(Mapgen("read --list" + Join(files) + " --screen " + std::to_string(screen) + thin));
    ASSERT_TRUE(theirs);
    // Answers are paired with files by position alone, so the sizes must match before the loop
    // walks both lists in step.
    ASSERT_EQ(cJSON_GetArraySize(theirs.get()), (int)files.size());
    // The screen type is set for the whole class, not for one entity, and outlasts this call; the
    // tests set it to 0 when they finish.
    CZVDCPhone::SetScreenType(screen);
    const cJSON* item = theirs->child;
    for (size_t i = 0; i < files.size(); ++i, item = item->next) {
        std::vector<unsigned char> bytes = ReadFileVector(files[i]);
        CZVDBEntiy e;
        uint32_t got = e.Read((const char*)bytes.data(), (uint32_t)bytes.size());
        int ok = cJSON_GetObjectItem((cJSON*)item, "ok")->valueint;
        // Refusal is a valid outcome as long as both sides refuse. The generator's error text is
        // looked up only in that case, and such files are not counted in accepted.
        ASSERT_EQ(got != 0, ok != 0) << files[i] << ": "
                                     << (ok ? "" : cJSON_GetObjectItem((cJSON*)item, "error")->valuestring);
        if (!ok)
            continue;
        ++*accepted;
        // An accepted record must be reported as read to its full length; the same number is
        // passed on to the dump below.
        EXPECT_EQ(got, bytes.size());
        if (level >= 0) {
            std::string name = files[i].substr(files[i].rfind('/') + 1);
            // The row is the second and third characters of the file name: a name starting with
            // "105" gives "05", row 5.
            int row = std::stoi(name.substr(1, 2));
            CZVDBID key;
            key.m_cRow = (int8_t)row;
            key.m_cRowLow = (int8_t)gZVMDLayer[row][0];
            key.m_cDataLevel = (int8_t)gZVMDLayer[row][2];
            // The key is the only way the requested level reaches Rare, so it has to be complete
            // and set on the copy before the thinning call.
            key.m_cReqLevel = (int8_t)level;
            CZVDBEntiy copy(e);  // thinning works on copies, never on what was read
            copy.SetID(key);
            CZVDBBuffer scratch;
            ASSERT_EQ(copy.Rare(&scratch), 1);
            e = copy;
        }
        JsonPtr mine = ParseJson(DumpEntity(e, got));
        ASSERT_TRUE(mine);
        // Left out of the comparison: the generator's description may carry "nibbles" members that
        // the engine's dump need not match.
        std::string diff = JsonDiff(mine.get(), item, {"nibbles"});
        ASSERT_EQ(diff, "") << files[i];
    }
}

TEST(GeneratedCity, EveryTileDecodesAsTheGeneratorDumpsIt)
{
    const std::string& dir = CityDir();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> files = TileFiles(dir);
    // Keeps the test from passing on a city that came out nearly empty.
    ASSERT_GT(files.size(), 100u);
    for (int screen : {1, 2}) {
        int accepted = 0;
        CompareReaders(files, screen, &accepted);
        // CompareReaders skips a file that both sides refuse, so this count is what proves that no
        // generated tile was refused.
        EXPECT_EQ(accepted, (int)files.size());
    }
    CZVDCPhone::SetScreenType(0);
}

TEST(GeneratedCity, OneEntityReadingTileAfterTileDecodesEachAsAFreshOne)
{
    // An entity reuses its memory from read to read: tiles of every size, refused mutants in
    // between and copies taken along the way must all come out as a fresh entity reads them. The
    // reused one is made for the first tile (as the loader makes them, with room for it), so the
    // others are read in its room or beyond it; each tile read into an entity made for it comes
    // out the same too.
    const std::string& dir = CityDir();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> files = TileFiles(dir);
    CZVDCPhone::SetScreenType(2);
    std::mt19937 rng(7);
    // Entities from NewFor are given back through VDelete, so the pointer carries its own deleter
    // instead of the default delete.
    auto madeFor = [](const std::vector<unsigned char>& bytes) {
        return std::unique_ptr<CZVDBEntiy, void (*)(CZVDBEntiy*)>(
            CZVDBEntiy::NewFor((const char*)bytes.data(), (uint32_t)bytes.size()), [](CZVDBEntiy* e) { VDelete(e); });
    };
    auto reusedBlock = madeFor(ReadFileVector(files[0]));
    ASSERT_NE(reusedBlock, nullptr);
    CZVDBEntiy& reused = *reusedBlock;
    std::vector<std::unique_ptr<CZVDBEntiy>> copies;
    std::vector<std::string> copied;
    std::vector<uint32_t> lengths;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < files.size(); ++i) {
            // The first pass takes the files in name order, the second draws them at random from a
            // fixed seed, so the reused entity meets other successions of tile sizes while a
            // failure can still be repeated.
            const std::string& f = files[pass == 0 ? i : rng() % files.size()];
            std::vector<unsigned char> bytes = ReadFileVector(f);
            std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + (long)(bytes.size() * 2 / 3));
            // The result is ignored because a cut record may still be accepted; either way, the
            // full read that follows must not show any trace of it.
            if (i % 7 == 3)  // most cut records are refused part way through
                reused.Read((const char*)cut.data(), (uint32_t)cut.size());
            CZVDBEntiy fresh;
            uint32_t n = (uint32_t)bytes.size();
            ASSERT_EQ(fresh.Read((const char*)bytes.data(), n), n) << f;
            ASSERT_EQ(reused.Read((const char*)bytes.data(), n), n) << f;
            ASSERT_EQ(DumpEntity(reused, n), DumpEntity(fresh, n)) << f;
            auto made = madeFor(bytes);
            ASSERT_NE(made, nullptr);
            ASSERT_EQ(made->Read((const char*)bytes.data(), n), n) << f;
            ASSERT_EQ(DumpEntity(*made, n), DumpEntity(fresh, n)) << f;
            // The copy is taken from the reused entity but its expected text from the fresh one.
            // Copies are compared only after all reads are done, so one that still shared memory
            // with the reused entity would show later content.
            if (i % 31 == 0) {
                copies.push_back(std::make_unique<CZVDBEntiy>(reused));
                copied.push_back(DumpEntity(fresh, n));
                lengths.push_back(n);
            }
        }
    }
    for (size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(DumpEntity(*copies[k], lengths[k]), copied[k]) << k;
    CZVDCPhone::SetScreenType(0);
}

TEST(GeneratedCity, ThinnedTilesMatchTheGeneratorsThinning)
{
    const std::string& dir = CityDir();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> files = TileFiles(dir);
    for (int row : {0, 1, 2, 5}) {
        std::vector<std::string> ofRow;
        char prefix[8];
        // Row 5 gives "/105". The search starts at the last slash, so only the start of the file
        // name can match, not a folder name further up.
        snprintf(prefix, sizeof prefix, "/1%02d", row);
        for (const std::string& f : files)
            if (f.find(prefix, f.rfind('/')) != std::string::npos)
                ofRow.push_back(f);
        ASSERT_FALSE(ofRow.empty()) << row;
        // Both ends of the row's level range are tried: column 0 holds its lowest level and column
        // 1 its highest.
        for (int level : {gZVMDLayer[row][0], gZVMDLayer[row][1]}) {
            SCOPED_TRACE(level);
            int accepted = 0;
            CompareReaders(ofRow, 2, &accepted, level);
            EXPECT_EQ(accepted, (int)ofRow.size());
        }
    }
    CZVDCPhone::SetScreenType(0);
}

TEST(GeneratedCity, MutatedRecordsAreAcceptedAndDecodedAlike)
{
    const std::string& dir = CityDir();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> files = TileFiles(dir);
    std::string out = TempFolder("mapdata_mutants");
    std::mt19937 rng(24);
    std::vector<std::string> mutants;
    // MAPDATA_MUTANTS=N runs a longer comparison by hand.
    const int count = getenv("MAPDATA_MUTANTS") ? atoi(getenv("MAPDATA_MUTANTS")) : 1500;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> r = ReadFileVector(files[rng() % files.size()]);
        if (r.empty())
            continue;
        int edits = 1 + (int)(rng() % 3);
        // A cut at position 0 empties the record, and the next edit would then take a remainder by
        // zero; the size check ends the edits there.
        for (int k = 0; k < edits && !r.empty(); ++k) {
            size_t at = rng() % r.size();
            switch (rng() % 6) {
            case 0: r[at] ^= (unsigned char)(1u << (rng() % 8)); break;
            case 1: r[at] = (rng() & 1) ? 0xFF : 0x00; break;
            case 2: r.resize(at); break;
            case 3: r.insert(r.begin() + (long)at, (unsigned char)rng()); break;
            case 4: r.erase(r.begin() + (long)at); break;
            default:  // a small count or length: the fields the reader trusts most
                // Clearing the next byte as well makes a little-endian 16-bit field read as 0 to
                // 7, not just its low byte.
                r[at] = (unsigned char)(rng() % 8);
                if (at + 1 < r.size())
                    r[at + 1] = 0;
                break;
            }
        }
        std::string path = out + "/m" + std::to_string(i) + ".bin";
        WriteFileBytes(path, r.data(), r.size());
        mutants.push_back(path);
    }
    int accepted = 0;
    // The paths travel on the generator's command line, so they go in groups of at most 500: 1200
    // mutants would run as 500, 500 and 200.
    for (size_t from = 0; from < mutants.size(); from += 500) {
        std::vector<std::string> batch(mutants.begin() + (long)from,
                                       mutants.begin() + (long)std::min(mutants.size(), from + 500));
        CompareReaders(batch, 2, &accepted);
    }
    // Both sides must have seen accepted and refused records.
    EXPECT_GT(accepted, 100);
    // Together with the check above this needs at least 202 mutants, so a smaller MAPDATA_MUTANTS
    // cannot pass.
    EXPECT_LT(accepted, (int)mutants.size() - 100);
    CZVDCPhone::SetScreenType(0);
}

std::string KeyJson(const CZVDBID& k)
{
    // The two texts come from different functions for each kind of key; a key that is neither map
    // nor satellite is written with the ITS pair.
    CVString cid, rid;
    if (k.m_ulType == ZVDB_KIND_MAP) {
        k.GetMapCID(cid);
        k.GetMapRID(rid);
    } else if (k.m_ulType == ZVDB_KIND_SATELLITE) {
        k.GetDOMCID(cid);
        k.GetDOMRID(rid);
    } else {
        k.GetITSCID(cid);
        k.GetITSRID(rid);
    }
    // Narrows each unit to one char, which is enough for plain ASCII texts and keeps them valid
    // inside the JSON string.
    auto text = [](const CVString& s) {
        std::string out;
        for (int i = 0; i < s.GetLength(); ++i)
            out += (char)s[i];
        return out;
    };
    auto n = [](int64_t v) { return std::to_string(v); };
    return "{\"version\":" + n(k.m_ulVersion) + ",\"traffic_a\":" + n(k.m_ulTrafficA) + ",\"traffic_b\":" +
           n(k.m_ulTrafficB) + ",\"kind\":" + n(k.m_ulType) + ",\"rec_kind\":" + n(k.m_ucRecType) + ",\"cls\":" +
           n(k.m_cClass) + ",\"row\":" + n(k.m_cRow) + ",\"row_low\":" + n(k.m_cRowLow) + ",\"data_level\":" +
           n(k.m_cDataLevel) + ",\"req_level\":" + n(k.m_cReqLevel) + ",\"view_level\":" + n(k.m_cViewLevel) +
           ",\"bset\":" + n(k.m_nBlockSet) + ",\"block\":" + n(k.m_nBlock) + ",\"parcel\":" + n(k.m_nParcel) +
           ",\"entity\":" + n(k.m_nEntity) + ",\"col\":" + n(k.m_nColumn) + ",\"line\":" + n(k.m_nLine) +
           ",\"bound\":[" + n(k.m_rcBound.left) + "," + n(k.m_rcBound.top) + "," + n(k.m_rcBound.right) + "," +
           n(k.m_rcBound.bottom) + "],\"cid\":\"" + text(cid) + "\",\"rid\":\"" + text(rid) + "\"}";
}

// The queries' row resolution, over a world of the caller's choosing (an offline package's bound).
int QueryInWorld(int kind, unsigned short level, CVRect* rect, unsigned short up, const CVRect& world,
                 CZVDBIDArray& keys)
{
    // The array is shared by all queries, so it is emptied first; the early returns below then
    // leave no keys from the query before.
    keys.SetSize(0, 16);
    int rows = kind == 0 ? ZVMD_ROWS : kind == 1 ? ZVDD_ROWS : ZVID_ROWS;
    auto at = [&](int r, int c) { return kind == 0 ? gZVMDLayer[r][c] : kind == 1 ? gZVDDLayer[r][c] : gZVIDLayer[r][c]; };
    if (!rect || rect->IsRectEmpty())
        return 0;
    int row = -1;
    // Takes the first row whose range, column 0 to column 1 inclusive, contains the level; a level
    // outside all ranges ends with no keys.
    for (int r = 0; r < rows && row < 0; ++r)
        if (at(r, 0) <= level && at(r, 1) >= level)
            row = r;
    if (row < 0 || row + up >= rows)
        return 0;
    int j = row + up;
    // Map rows reached through up are refused when the level lies more than 4 above the row's
    // highest: with a highest level of 12, level 16 still passes and 17 does not.
    if (kind == 0 && up > 0 && level > at(j, 1) + 4)
        return 0;
    // A query on its own row keeps the level asked for; one moved by up is answered at the highest
    // level of the row it lands on.
    int req = up == 0 ? level : at(j, 1);
    // The map grid gets a pointer to the row's columns from 3 on, while the other two grids take
    // columns 3 and 4 as separate values.
    if (kind == 0)
        return CZVMDID_GetID(level, rect, j, at(j, 0), at(j, 2), req, world, &gZVMDLayer[j][3], keys);
    if (kind == 1)
        return CZVDDID_GetID(level, rect, j, at(j, 0), at(j, 2), req, world, at(j, 3), at(j, 4), keys);
    return CZVIDID_GetID(level, rect, j, at(j, 0), at(j, 2), req, world, at(j, 3), at(j, 4), keys);
}

TEST(GeneratedCity, GridsMatchTheGeneratorsGridCode)
{
    std::mt19937 rng(102);
    const char* kinds[3] = {"map", "dom", "its"};
    std::string batch = "[";
    std::string mine = "[";
    CZVDBIDArray keys;
    for (int q = 0; q < 400; ++q) {
        int kind = (int)(rng() % 3);
        unsigned short level = (unsigned short)(2 + rng() % 20);
        // About 3 queries in 16 get a non-zero up; the rest stay on the row their level selects.
        unsigned short up = (unsigned short)(rng() % 4 == 0 ? rng() % 4 : 0);
        // Rectangles from part of a tile to 40 tiles a side (past the cut at 100 keys), anywhere in
        // and past the world.
        int64_t side = (1LL << (26 - std::min<int>(level, 19))) * (1 + (int64_t)(rng() % 40));
        int64_t x = (int64_t)(rng() % (1u << 27)) - (1LL << 26), y = (int64_t)(rng() % (1u << 27)) - (1LL << 26);
        int64_t w = 1 + (int64_t)(rng() % (uint64_t)side), h = 1 + (int64_t)(rng() % (uint64_t)side);
        auto clamp = [](int64_t v) { return (int32_t)std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)); };
        // CVRect takes left, top, right, bottom, and y grows upwards here, so the top is y + h.
        CVRect rect(clamp(x), clamp(y + h), clamp(x + w), clamp(y));
        CVRect world = ZVWorldRect();
        if (rng() % 3 == 0) {  // an offline package's bound: a square of 2^k units on a grid cell
            int64_t ws = 1LL << (14 + rng() % 8);
            // The corner falls on multiples of 1/64 of the side, from -32 sides to just under 32.
            // With the largest side, 2^21, that spans the same -2^26 to 2^26 as x and y above.
            int64_t wl = ((int64_t)(rng() % 4096) - 2048) * ws / 64, wb = ((int64_t)(rng() % 4096) - 2048) * ws / 64;
            world = CVRect((int32_t)wl, (int32_t)(wb + ws), (int32_t)(wl + ws), (int32_t)wb);
            // The corner starts between a quarter side before the package's edge and three
            // quarters into it, so the rectangle can hang over the bound on either side.
            int64_t rl = wl + (int64_t)(rng() % ws) - ws / 4, rb = wb + (int64_t)(rng() % ws) - ws / 4;
            rect = CVRect((int32_t)rl, (int32_t)(rb + std::min(h, ws)), (int32_t)(rl + std::min(w, ws)), (int32_t)rb);
        }
        char q1[512];
        snprintf(q1, sizeof q1, "%s{\"kind\":\"%s\",\"level\":%d,\"up\":%d,\"rect\":[%d,%d,%d,%d],\"world\":[%d,%d,%d,%d]}",
                 q ? "," : "", kinds[kind], level, up, rect.left, rect.top, rect.right, rect.bottom, world.left,
                 world.top, world.right, world.bottom);
        batch += q1;
        // The plain queries take no world argument, so a package's bound has to go through
        // QueryInWorld, which calls the grid functions directly.
        if (world == ZVWorldRect()) {
            if (kind == 0)
                CZVMDID_Query(level, &rect, keys, up);
            else if (kind == 1)
                CZVDDID_Query(level, &rect, keys, up);
            else
                CZVIDID_Query(level, &rect, keys, up);
        } else {
            QueryInWorld(kind, level, &rect, up, world, keys);
        }
        // A query without keys still writes an empty array, which keeps the answers aligned with
        // the batch by position.
        mine += q ? ",[" : "[";
        for (int i = 0; i < keys.GetSize(); ++i)
            mine += (i ? "," : "") + KeyJson(keys[i]);
        mine += "]";
    }
    batch += "]";
    mine += "]";
    std::string file = TempFolder("mapdata_grid") + "/batch.json";
    WriteFileText(file, batch);
    JsonPtr theirs = ParseJson(Mapgen("grid --batch '" + file + "'"));
    JsonPtr ours = ParseJson(mine);
    ASSERT_TRUE(theirs && ours);
    // Two lists of empty answers would compare equal, so enough queries must really have produced
    // keys.
    int nonEmpty = 0;
    for (const cJSON* a = ours->child; a; a = a->next)
        nonEmpty += a->child != nullptr;
    EXPECT_GT(nonEmpty, 100);
    EXPECT_EQ(JsonDiff(ours.get(), theirs.get()), "");
}

TEST(GeneratedCity, ThinningMatchesTheGeneratorOnLongLinesNearTheEdge)
{
    std::mt19937 rng(65535);
    std::string batch = "[";
    struct Line {
        // Coordinates lie flat, dims values per point: point i starts at index i * dims.
        std::vector<int32_t> pts;
        int bits, dims, tolerance;
    };
    std::vector<Line> lines;
    for (int shape = 0; shape < 6; ++shape) {
        Line l;
        // Shapes 0 to 3 use 32-bit values and 4 and 5 use 16-bit ones; odd shapes carry a third
        // value per point. Tolerances run 1, 16, 4096, then 9 for the rest.
        l.bits = shape < 4 ? 32 : 16;
        l.dims = shape % 2 ? 3 : 2;
        l.tolerance = shape == 0 ? 1 : (shape == 1 ? 16 : (shape == 2 ? 4096 : 9));
        // 65535 is the largest count a uint16_t can hold, so the 32-bit lines run at the limit of
        // the count passed to the thinning.
        int n = l.bits == 32 ? 65535 : 20000;
        for (int i = 0; i < n; ++i) {
            if (l.bits == 32) {
                // The angle covers two full turns over the line, which gives a long smooth wave
                // with random noise on top.
                double a = i * 3.14159 * 4 / n;
                // x climbs by 45 a point and peaks at 33503861, just short of 2^25 = 33554432.
                l.pts.push_back((1 << 25) - 3000000 + i * 45 + (int)(rng() % 400));
                l.pts.push_back((1 << 25) - 1500000 + (int)(1000000 * sin(a)) + (int)(rng() % 400));
            } else {
                l.pts.push_back((int16_t)(i % 2000 + (int)(rng() % 7)));
                l.pts.push_back((int16_t)((i * 37) % 1024 + (int)(rng() % 7)));
            }
            if (l.dims == 3)
                l.pts.push_back((int32_t)(rng() % 100));
        }
        lines.push_back(l);
        batch += std::string(shape ? "," : "") + "{\"bits\":" + std::to_string(l.bits) + ",\"count\":" +
                 std::to_string(n) + ",\"length\":" + std::to_string(n * l.dims * l.bits / 8) + ",\"tolerance\":" +
                 std::to_string(l.tolerance) + ",\"points\":[";
        for (size_t i = 0; i < l.pts.size(); ++i)
            batch += (i ? "," : "") + std::to_string(l.pts[i]);
        batch += "]}";
    }
    batch += "]";
    std::string file = TempFolder("mapdata_dp") + "/lines.json";
    WriteFileText(file, batch);
    JsonPtr theirs = ParseJson(Mapgen("dp '" + file + "'"));
    ASSERT_TRUE(theirs);
    CZVDBBuffer scratch;
    const cJSON* item = theirs->child;
    for (size_t s = 0; s < lines.size(); ++s, item = item->next) {
        Line& l = lines[s];
        uint16_t count = (uint16_t)(l.pts.size() / l.dims);
        uint32_t length = (uint32_t)(count * l.dims * l.bits / 8);
        std::string mine = "{\"result\":";
        int result;
        std::vector<int32_t> out;
        if (l.bits == 32) {
            result = CZVMTDouglas::DouglasPeucker(l.pts.data(), length, count, l.tolerance, &scratch);
            // The surviving points are read from the front of the same array, using the count as
            // it stands after the call.
            out.assign(l.pts.begin(), l.pts.begin() + count * l.dims);
        } else {
            // The 16-bit shapes need a real int16_t array. Narrowing loses nothing, since their
            // values stay below 2006.
            std::vector<int16_t> p16(l.pts.begin(), l.pts.end());
            result = CZVMTDouglas::DouglasPeucker(p16.data(), length, count, l.tolerance, &scratch);
            out.assign(p16.begin(), p16.begin() + count * l.dims);
        }
        mine += std::to_string(result) + ",\"count\":" + std::to_string(count) + ",\"length\":" +
                std::to_string(length) + ",\"points\":[";
        for (size_t i = 0; i < out.size(); ++i)
            mine += (i ? "," : "") + std::to_string(out[i]);
        mine += "]}";
        JsonPtr ours = ParseJson(mine);
        // A result of just the two end points would say little about which points are kept.
        EXPECT_GT(count, 2);
        EXPECT_EQ(JsonDiff(ours.get(), item), "") << "line " << s;
    }
}

// The merged labels of a view as the label query builds them, in the generator's JSON form.
std::string MergedLabels(const std::string& dir, unsigned short level, CVRect rect, unsigned short up)
{
    CZVDBIDArray keys;
    CZVMDID_Query(level, &rect, keys, up);
    // The merger is handed pointers to layers inside these entities, so they are kept until the
    // function returns. Being declared before the merger, they are also destroyed after it.
    std::vector<std::unique_ptr<CZVDBEntiy>> tiles;
    std::vector<std::vector<unsigned char>> records;
    CZVDTLableMerger merger;
    CZVDBBuffer scratch;
    merger.Init();
    for (int i = 0; i < keys.GetSize(); ++i) {
        CVString cid;
        keys[i].GetMapCID(cid);
        std::string name;
        for (int k = 0; k < cid.GetLength(); ++k)
            name += (char)cid[k];
        std::vector<unsigned char> r = ReadFileVector(dir + "/tiles/" + name + ".bin");
        // A key whose tile has no file is passed over; the view may reach beyond the generated
        // city.
        if (r.empty())
            continue;
        auto e = std::make_unique<CZVDBEntiy>();
        // This text is not JSON, so the caller's parse fails and its message shows these words.
        if (!e->Read((const char*)r.data(), (uint32_t)r.size()))
            return "read failed";
        e->SetID(keys[i]);
        CZVDBGeoLayer* layer = nullptr;
        if (e->GetLabel(ZVDB_GEO_BARCLABLE, layer))
            merger.AddBArcLable(&keys[i], layer, scratch);
        // Moving the pointer leaves the entity where it is on the heap, so the layer pointer given
        // to the merger stays valid.
        tiles.push_back(std::move(e));
    }
    std::string out = "[";
    CZVDBEntiy answer;
    // Must come before the next step, which takes the last key and would otherwise index at -1.
    if (keys.GetSize() == 0)
        return "[]";
    answer.SetID(keys[keys.GetSize() - 1]);
    if (!merger.GetMArcLable(&answer, scratch))
        return "[]";
    CZVDBGeoLayer* layer = nullptr;
    answer.GetLabel(ZVDB_GEO_MARCLABLE, layer);
    bool first = true;
    for (int s = 0; s < layer->GetSize(); ++s) {
        CZVDBGeoObjSet* set = layer->GetData()[s];
        for (int i = 0; i < set->GetData().GetSize(); ++i) {
            auto* m = static_cast<CZVDBGeoMArcLable*>(set->GetData()[i]);
            out += std::string(first ? "" : ",") + "{\"style\":" + std::to_string(set->GetStyle()) +
                   ",\"name\":" + JsonName(m->m_szName) + ",\"points\":[";
            // Cleared once for the whole answer and not per set, so commas also separate labels of
            // neighbouring sets.
            first = false;
            for (int p = 0; p < m->GetCount(); ++p)
                out += (p ? "," : "") + std::to_string(m->GetData()[p].x) + "," + std::to_string(m->GetData()[p].y) +
                       "," + std::to_string(m->GetData()[p].z);
            out += "]}";
        }
    }
    return out + "]";
}

TEST(GeneratedCity, MergedLabelsEqualTheGeneratorsRoads)
{
    const std::string& dir = CityDir();
    ASSERT_FALSE(dir.empty());
    // Only the bound is needed: the whole description is larger than the engine's parser takes.
    std::vector<unsigned char> text = ReadFileVector(dir + "/city.json");
    std::string json(text.begin(), text.end());
    size_t at = json.find("\"bound\"");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the text from the first '[' after the name to the first ']', both included; this
    // works because the bound is a flat array of four numbers.
    JsonPtr b = ParseJson(json.substr(json.find('[', at), json.find(']', at) - json.find('[', at) + 1));
    ASSERT_TRUE(b);
    CVRect bound(cJSON_GetArrayItem(b.get(), 0)->valueint, cJSON_GetArrayItem(b.get(), 1)->valueint,
                 cJSON_GetArrayItem(b.get(), 2)->valueint, cJSON_GetArrayItem(b.get(), 3)->valueint);
    CVPoint c = ZVRectCentre(bound);
    struct View {
        unsigned short level, up;
        CVRect rect;
    } views[] = {
        {16, 0, bound},                                              // past the cut at 100 keys
        {17, 0, CVRect(c.x - 3000, c.y + 3000, c.x + 3000, c.y - 3000)},
        {18, 0, CVRect(c.x - 1500, c.y + 1500, c.x + 1500, c.y - 1500)},
        {14, 0, bound},                                              // thinned, tolerance 4
        {13, 0, bound},                                              // thinned, tolerance 16
        {16, 1, bound},                                              // coarser row, at its level
        {12, 0, bound}, {11, 0, bound}, {10, 0, bound},
    };
    int total = 0;
    for (const View& v : views) {
        SCOPED_TRACE(v.level);
        char rect[96];
        snprintf(rect, sizeof rect, "%d,%d,%d,%d", v.rect.left, v.rect.top, v.rect.right, v.rect.bottom);
        // Both sides get the same folder, level, rectangle and up, so a difference can only come
        // from how the labels are built.
        JsonPtr theirs = ParseJson(Mapgen("labels --tiles '" + dir + "' --level " + std::to_string(v.level) +
                                          " --rect " + rect + " --up " + std::to_string(v.up) + " --city"));
        std::string mine = MergedLabels(dir, v.level, v.rect, v.up);
        JsonPtr ours = ParseJson(mine);
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(ours) << mine.substr(0, 200);
        // Equal sizes matter for the matching below: once each of our labels has found a partner
        // of its own, none of the generator's can be left over.
        ASSERT_EQ(cJSON_GetArraySize(ours.get()), cJSON_GetArraySize(theirs.get()));
        total += cJSON_GetArraySize(ours.get());
        // The same labels in any order (chains follow the key order).
        std::vector<bool> used(cJSON_GetArraySize(theirs.get()), false);
        for (const cJSON* a = ours->child; a; a = a->next) {
            bool found = false;
            int k = 0;
            for (const cJSON* t = theirs->child; t && !found; t = t->next, ++k) {
                // A matched label is marked as used, so two identical labels of ours need two on
                // the other side. The generator's "parts" members take no part in the comparison.
                if (!used[k] && JsonDiff(a, t, {"parts"}).empty())
                    used[k] = found = true;
            }
            ASSERT_TRUE(found) << cJSON_GetObjectItem((cJSON*)a, "style")->valueint;
        }
    }
    // Summed over all nine views, so a single view may have few labels but the test cannot pass on
    // empty answers.
    EXPECT_GT(total, 150);
}

}  // namespace
