// The POI and route favourite stores on real files in a temporary folder: change states through
// adds, deletes, renames and synchronisation outcomes, each checked again after a reopen; limits;
// the stored bytes; the route answer cache and showing a stored route.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CPOIFavMan.h"
#include "CPathFavMan.h"
#include "CResultKeeper.h"
#include "CodePageEnv.h"
#include "FavPeer.h"
#include "NetPeer.h"
#include "RouteFixtures.h"
#include "RouteResult.h"
#include "UserFilesPeer.h"

namespace {

using favpeer::Place;
using favpeer::Route;

// Order and repeats go through unchanged, which lets a test pass an unsorted list with doubles
// such as 4, 1, 4 to Delete.
CVArray<int, int> Positions(std::initializer_list<int> list)
{
    CVArray<int, int> out;
    for (int p : list)
        out.Add(p);
    return out;
}

// Name, issync, action of the visible items in key-list order, then the pending names sorted (a
// reopen rebuilds the pending list from the stored states, not in its old order).
std::string State(CPOIFavMan& s)
{
    std::string out;
    CPOIFavMan::ItemList items;
    s.GetFavPoiGenInfo(items);
    for (int i = 0; i < items.GetSize(); ++i) {
        CVString n = items[i].Name();
        // Each 16-bit unit is narrowed to a char, which is enough for the ASCII names these tests
        // use.
        for (int k = 0; k < n.GetLength(); ++k)
            out += (char)n[k];
        out += "(" + std::to_string(items[i].issync) + "," + std::to_string(items[i].action) + ") ";
    }
    out += "|";
    std::vector<std::string> pending;
    // The pending list holds keys, so each one is read back through the store for its name. A key
    // that cannot be read adds nothing, and the comparison then fails on the missing name.
    for (int i = 0; i < s.Pending().GetSize(); ++i) {
        tagFavPoiInfo it;
        if (s.ReadItem(s.Pending()[i], it, 0)) {
            CVString n = it.Name();
            std::string name;
            for (int k = 0; k < n.GetLength(); ++k)
                name += (char)n[k];
            pending.push_back(name);
        }
    }
    std::sort(pending.begin(), pending.end());
    for (const std::string& n : pending)
        out += " " + n;
    return out;
}

// The stores write into the test's own temporary folder. The folder outlives a store object made
// in the test body, so a second store can open the same files.
class FavStoresTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    CVString Dir() const { return userfiles::Folder(dir.Path()); }
    CodePageEnv env;
    TempDir dir;
};

TEST_F(FavStoresTest, PlaceStatesHoldAcrossReopen)
{
    struct Step {
        const char* what;
        std::string expect;
    };
    auto poi = std::make_unique<CPOIFavMan>();
    ASSERT_EQ(poi->InitPOIFav(Dir()), 1);
    EXPECT_EQ(State(*poi), "|");
    // Each add goes to the front, so the key list reads e d c b a afterwards. The positions used
    // further down count in that order.
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        tagFavPoiInfo p = Place(n);
        ASSERT_EQ(poi->Add(p), 1);
    }
    tagFavPoiInfo dup = Place("c");
    EXPECT_EQ(poi->Add(dup), -2);

    // The service confirms b and d (cloud ids 20 and 40).
    for (int pos : {1, 3}) {
        tagFavPoiInfo it;
        ASSERT_TRUE(poi->ReadItem(poi->Keys()[pos], it, 1));
        // Position 1 is d and gets 10 * (5 - 1) = 40, position 3 is b and gets 10 * (5 - 3) = 20.
        // With issync 1 and action 3 both leave the pending list, where a, c and e remain.
        it.cloudId = 10 * (5 - pos);
        it.issync = 1;
        it.action = 3;
        ASSERT_EQ(poi->UpdateSyncData(it, 0), 1);
    }
    // The steps build on each other: each starts from the state the one before left on disk, and
    // its text is checked twice, in the live store and after a reopen. Their order can't be
    // changed without new expected texts.
    const Step steps[] = {
        {"confirmed", "e(0,0) d(1,3) c(0,0) b(1,3) a(0,0) | a c e"},
        // Positions come unsorted and twice: d (known to the service) and a (not known) go.
        {"delete", "e(0,0) c(0,0) b(1,3) | c d e"},
        {"rename", "e(0,0) c(0,0) bee(0,1) | bee c d e"},
        {"service delete", "e(0,0) c(0,0) bee(0,1) | bee c e"},
        {"clean service items", "e(0,0) c(0,0) | c e"},
    };
    for (const Step& s : steps) {
        std::string w = s.what;
        if (w == "confirmed") {
        } else if (w == "delete") {
            // In e d c b a, position 4 is a and position 1 is d. The service has never seen a, so
            // it disappears without trace. It knows d, which leaves the visible list but stays
            // pending until the deletion has been sent.
            ASSERT_EQ(poi->Delete(Positions({4, 1, 4})), 1);
            tagFavPoiInfo last;
            ASSERT_TRUE(poi->ReadItem(poi->Pending()[poi->Pending().GetSize() - 1], last, 0));
            EXPECT_EQ(last.Name().Compare(CVString("d")), 0) << "the deletion is the newest change";
        } else if (w == "rename") {
            // The list is now e c b, so position 2 is b. A name another place holds gives -2 and a
            // position past the end gives -1. The rename that succeeds sets issync back to 0 and
            // action to 1, which makes the place pending again.
            EXPECT_EQ(poi->Modify(2, CVString("c")), -2);
            EXPECT_EQ(poi->Modify(9, CVString("zz")), -1);
            ASSERT_EQ(poi->Modify(2, CVString("bee")), 1);
        } else if (w == "service delete") {
            tagFavPoiInfo gone;
            // The reopen after the previous step rebuilt the pending list, so the index counts in
            // the rebuilt order. The check for action 2 makes sure the record really is the
            // deletion before it is confirmed.
            ASSERT_TRUE(poi->ReadItem(poi->Pending()[2], gone, 0));
            EXPECT_EQ(gone.action, 2);
            ASSERT_EQ(poi->DeleteSyncData(gone, 0), 1);
        } else {
            // Clean(0) drops bee, which the service knows, and keeps e and c, which it doesn't.
            // The data version falls back to 0 with it, so a nonzero one is set first to make the
            // reset visible.
            ASSERT_EQ(poi->SetDataVersion(12), 1);
            ASSERT_EQ(poi->Clean(0), 1);
            EXPECT_EQ(poi->GetDataVersion(), 0);
        }
        EXPECT_EQ(State(*poi), s.expect) << w;
        // The assignment destroys the old store before InitPOIFav runs on the new one, so two
        // stores never have the same files open at once. Calling InitPOIFav before the assignment
        // would break that.
        poi = std::make_unique<CPOIFavMan>();
        ASSERT_EQ(poi->InitPOIFav(Dir()), 1);
        EXPECT_EQ(State(*poi), s.expect) << w << " after reopen";
    }
    ASSERT_EQ(poi->SetDataVersion(5), 1);
    poi = std::make_unique<CPOIFavMan>();
    poi->InitPOIFav(Dir());
    EXPECT_EQ(poi->GetDataVersion(), 5);
    // Clean(1) takes everything, including the places the service has not seen and the stored
    // version 5 that had just survived a reopen.
    ASSERT_EQ(poi->Clean(1), 1);
    EXPECT_EQ(State(*poi), "|");
    EXPECT_EQ(poi->GetDataVersion(), 0);
}

TEST_F(FavStoresTest, RecycleAndServiceChanges)
{
    CPOIFavMan poi;
    poi.InitPOIFav(Dir());
    EXPECT_EQ(poi.Recycle(), 0) << "nothing deleted yet";
    for (const char* n : {"a", "b"}) {
        tagFavPoiInfo p = Place(n);
        poi.Add(p);
    }
    tagFavPoiInfo oldA;
    // After adding a and then b, a stands at position 1. Its record is kept to compare the local
    // id: Recycle brings the place back under a greater id, not under the one it had.
    poi.ReadItem(poi.Keys()[1], oldA, 0);
    ASSERT_EQ(poi.Delete(Positions({1})), 1);
    ASSERT_EQ(poi.Recycle(), 1);
    tagFavPoiInfo again;
    poi.ReadItem(poi.Keys()[0], again, 0);
    EXPECT_EQ(again.Name().Compare(CVString("a")), 0) << "back at the front";
    EXPECT_GT(again.localId, oldA.localId);

    tagFavPoiInfo remote = Place("remote");
    remote.cloudId = 99;
    remote.issync = 1;
    remote.action = 3;
    ASSERT_EQ(poi.UpdateSyncData(remote, 1), 1) << "unknown cloud id: added at the end";
    EXPECT_EQ(poi.GetDataSize(), 3);
    tagFavPoiInfo last;
    poi.ReadItem(poi.Keys()[2], last, 0);
    EXPECT_EQ(last.cloudId, 99);
    // The cloud id 99 is known by now, so the same call changes the stored place where it stands.
    // Position 2 carries the new name, and nothing is added.
    remote.SetName(CVString("renamed"));
    ASSERT_EQ(poi.UpdateSyncData(remote, 1), 1);
    poi.ReadItem(poi.Keys()[2], last, 0);
    EXPECT_EQ(last.Name().Compare(CVString("renamed")), 0);
    EXPECT_EQ(poi.DeleteSyncData(remote, 1), 1);
    EXPECT_EQ(poi.GetDataSize(), 2);
    EXPECT_EQ(poi.IsFavPoiExit(Place("zz", "")), 0);
    tagFavPoiInfo byName = Place("b");
    byName.poitype = 5;
    EXPECT_EQ(poi.IsFavPoiExit(byName), 1);
}

TEST_F(FavStoresTest, LimitsAndStoredBytes)
{
    CPOIFavMan poi;
    poi.InitPOIFav(Dir());
    for (int i = 0; i < 200; ++i) {
        tagFavPoiInfo p = Place(("p" + std::to_string(i)).c_str());
        ASSERT_EQ(poi.Add(p), 1) << i;
    }
    tagFavPoiInfo extra = Place("extra");
    EXPECT_EQ(poi.Add(extra), -1);
    // A rename cuts an overlong name instead of refusing it: the first 20 characters,
    // "a-name-of-more-than-", are what is stored.
    EXPECT_EQ(poi.Modify(0, CVString("a-name-of-more-than-twenty-characters")), 1);
    tagFavPoiInfo cut;
    poi.ReadItem(poi.Keys()[0], cut, 0);
    EXPECT_EQ(cut.Name().Compare(CVString("a-name-of-more-than-")), 0);

    tagFavPoiInfo withDetail;
    poi.ReadItem(poi.Keys()[1], withDetail, 1);
    tag_PoiInfo d = favpeer::DetailOfSize(400);
    withDetail.SetDetail(&d);
    // The record has 400 bytes of detail attached, but its flag says there is none. The stored
    // blob must follow the flag and end after the 264 fixed bytes.
    withDetail.detailFlag = 0;
    ASSERT_EQ(poi.UpdateDetailInfo(withDetail), 1);
    int length = 0;
    // The cache hands out a buffer that belongs to the caller, which gives it back with
    // CVMem::Deallocate.
    unsigned char* blob = poi.Cache().AskForGridDataCache(poi.Keys()[1], length);
    ASSERT_TRUE(blob);
    EXPECT_EQ(length, 264) << "no stray detail bytes";
    CVMem::Deallocate(blob);

    CPathFavMan path;
    path.InitPathFav(Dir());
    for (int i = 0; i < 50; ++i) {
        // Routes have a lower limit than places: the fifty-first add gives -1, where places stop
        // at 200.
        tagFavPathInfo r = Route(("r" + std::to_string(i)).c_str(), 0, "s", "g");
        ASSERT_EQ(path.Add(r), 1);
    }
    tagFavPathInfo r = Route("one-more", 0, "s", "g");
    EXPECT_EQ(path.Add(r), -1);
}

TEST_F(FavStoresTest, RouteAnswerCacheAndDetailText)
{
    CPathFavMan path;
    path.InitPathFav(Dir());
    const char* answer = "{\"result\":{\"error\":0}}";
    CVString key;
    ASSERT_EQ(path.AddCache(CVString("request-0"), (const unsigned char*)answer, (int)strlen(answer), key), 1);
    EXPECT_EQ(key.GetLength(), 32);
    cJSON* peer = cJSON_Parse(userfiles::Key("request-0").c_str());
    std::string digits = favpeer::Str(peer, "digits");
    cJSON_Delete(peer);
    EXPECT_EQ(key.Compare(CVString(digits.c_str())), 0) << "the MD5 digits of the GBK text, one a unit";
    tagFavPathInfo saved = Route("saved", 0, "s", "g");
    // The saved route carries the key alone and no text. Reading it with the detail asked for
    // finds the cached answer through that key, and the record then no longer asks for a search.
    saved.SetKey(key);
    ASSERT_EQ(path.Add(saved), 1);
    tagFavPathInfo got;
    ASSERT_TRUE(path.ReadItem(path.Keys()[0], got, 1));
    ASSERT_TRUE(got.detail);
    EXPECT_STREQ(got.detail, answer);
    EXPECT_EQ(got.NeedDetailSearch(), 0);

    // Seven newer answers push the first out.
    CVString first;
    path.AddCache(CVString("request-a"), (const unsigned char*)"A", 1, first);
    for (int i = 1; i <= 7; ++i) {
        CVString k;
        std::string t = "T" + std::to_string(i);
        path.AddCache(CVString(("request-" + std::to_string(i)).c_str()), (const unsigned char*)t.c_str(), 2, k);
    }
    tagFavPathInfo late = Route("late", 0, "s2", "g2");
    late.SetKey(first);
    ASSERT_EQ(path.Add(late), 1);
    // The record got still holds the answer from the earlier read. Its empty detail therefore also
    // shows that ReadItem clears what the record held when the cache has no answer for the key.
    ASSERT_TRUE(path.ReadItem(path.Keys()[0], got, 1));
    EXPECT_FALSE(got.detail);
    EXPECT_EQ(got.NeedDetailSearch(), 1);

    // Keys differing only in the last unit name different answers.
    CVString k1("0123456789abcdef0123456789abcde0"), k2("0123456789abcdef0123456789abcde1");
    path.Cache();  // the record cache is not the answer cache
    tagFavPathInfo a = Route("k1", 0, "x1", "y1"), b = Route("k2", 0, "x2", "y2");
    a.SetKey(k1);
    a.SetDetail("one");
    a.detailFlag = 1;
    b.SetKey(k2);
    b.SetDetail("two");
    b.detailFlag = 1;
    // Synchronised routes are appended, so the two deletions at the last position take k2 and then
    // k1. Their texts must still be found by key once the records are gone.
    path.AddSyncData(a);
    path.AddSyncData(b);
    ASSERT_EQ(path.Delete(path.Keys()[path.GetDataSize() - 1]), 1);
    ASSERT_EQ(path.Delete(path.Keys()[path.GetDataSize() - 1]), 1);
    // AskAnswer returns a text the caller owns and frees with CVMem::Deallocate.
    char* t1 = path.AskAnswer(k1);
    char* t2 = path.AskAnswer(k2);
    ASSERT_TRUE(t1 && t2);
    EXPECT_STREQ(t1, "one");
    EXPECT_STREQ(t2, "two");
    CVMem::Deallocate(t1);
    CVMem::Deallocate(t2);
}

TEST_F(FavStoresTest, RouteEquality)
{
    // The A values are stored and the B values form the probe. The goal is the same in both, so
    // the path type and the start decide. A busidx of 0 against 1 separates two routes of path
    // type 1 but leaves two of path type 0 equal.
    struct Case {
        int pathtype, startType, busA, busB;
        const char* uidA;
        const char* uidB;
        double xA, xB;
        int equal;
    } cases[] = {
        {1, 0, 0, 1, "u", "u", 0, 0, 0},  // bus routes differing only in busidx
        {0, 0, 0, 1, "u", "u", 1, 2, 1},  // car routes by uid: positions do not matter
        {0, 0, 0, 0, "u", "v", 1, 1, 0},
        {2, 1, 0, 0, "u", "v", 5, 5, 1},  // by point: uids do not matter
        {2, 1, 0, 0, "u", "u", 5, 6, 0},
        {0, 3, 0, 0, "u", "u", 5, 5, 0},  // another end type never matches
    };
    for (const Case& c : cases) {
        // Each case has a folder and a store of its own, so a route stored for an earlier case
        // can't produce the match.
        TempDir d;
        CPathFavMan path;
        path.InitPathFav(userfiles::Folder(d.Path()));
        tagFavPathInfo a = Route("a", c.pathtype, c.uidA, "g"), b = Route("b", c.pathtype, c.uidB, "g");
        a.sfavnode.type = b.sfavnode.type = c.startType;
        a.sfavnode.geoptx = c.xA;
        b.sfavnode.geoptx = c.xB;
        a.busidx = c.busA;
        b.busidx = c.busB;
        path.Add(a);
        EXPECT_EQ(path.IsFavPathExit(b), c.equal) << c.pathtype << " " << c.startType;
    }
}

// Takes the place of the application's keeper and holds on to each record it is given. The
// references keep the records alive, so the test can compare their addresses and use counts
// afterwards.
struct Keeper : CResultKeeper {
    int KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record) override
    {
        kinds.push_back(kind);
        kept.push_back(record);
        return 1;
    }
    std::vector<int> kinds;
    std::vector<CAppDataRef> kept;
};

TEST_F(FavStoresTest, ShowingAStoredRouteHandsOverItsOwnRecord)
{
    Keeper keeper;
    CResultKeeper::Register(&keeper);
    CPathFavMan path;
    path.InitPathFav(Dir());
    std::string footAnswer = routefix::FootAnswer();
    const char* foot = footAnswer.c_str();
    const char* failed = "{\"result\":{\"error\":4}}";
    const char* texts[] = {foot, failed, "not json"};
    for (int i = 0; i < 3; ++i) {
        // The three routes differ in start uid, so none counts as a repeat of another. They are
        // appended in this order, which makes key position i belong to texts[i].
        tagFavPathInfo r = Route(("r" + std::to_string(i)).c_str(), i == 0 ? 2 : 0, ("s" + std::to_string(i)).c_str(), "g");
        r.SetDetail(texts[i]);
        r.detailFlag = 1;
        path.AddSyncData(r);
    }
    tagFavPathInfo items[3];
    for (int i = 0; i < 3; ++i)
        path.ReadItem(path.Keys()[i], items[i], 0);
    EXPECT_EQ(path.GetFavPathDetailInfo(items[1]), 0) << "error answer";
    EXPECT_EQ(path.GetFavPathDetailInfo(items[2]), 0) << "not JSON";
    EXPECT_TRUE(keeper.kinds.empty());
    ASSERT_EQ(path.GetFavPathDetailInfo(items[0]), 1);
    {
        ASSERT_EQ(keeper.kept.size(), 1u);
        EXPECT_EQ(keeper.kinds[0], APP_RESULT_FOOT_ROUTE);
        // The first record is still held by the keeper while the second is built. Its address
        // can't be reused, and different pointers therefore do mean different records.
        void* firstRecord = keeper.kept[0].Get();
        ASSERT_EQ(path.GetFavPathDetailInfo(items[0]), 1);
        ASSERT_EQ(keeper.kept.size(), 2u);
        EXPECT_NE(keeper.kept[1].Get(), firstRecord) << "each call hands over a record of its own";
        // A count of 1 says the keeper holds the only reference, so the store keeps no hold on
        // what it handed over.
        EXPECT_EQ(keeper.kept[0].UseCount(), 1);
    }
    tagFavPathInfo none = Route("none", 0, "q", "q");
    none.localId = 12345;
    EXPECT_EQ(path.GetFavPathDetailInfo(none), 0);
    // The registration refers to an object local to this test, so it has to end before the keeper
    // goes out of scope.
    CResultKeeper::Unregister(&keeper);
}

}  // namespace

namespace {

TEST_F(FavStoresTest, UnreadableStoreFilesAreKeptAside)
{
    {
        // The inner scope closes the store, so its files are complete before their bytes are read
        // and the index is overwritten.
        CPOIFavMan poi;
        poi.InitPOIFav(Dir());
        tagFavPoiInfo p = Place("kept");
        ASSERT_EQ(poi.Add(p), 1);
    }
    std::string index = dir.Path() + "/favpoicache.Index";
    std::string data = ReadFileBytes(dir.Path() + "/favpoicache.dat");
    // Just the index is damaged, yet both files are set aside, since the blocks can't be located
    // without it. Opening still succeeds and gives an empty store.
    ASSERT_TRUE(WriteFile(index, "damaged"));
    CPOIFavMan poi;
    ASSERT_EQ(poi.InitPOIFav(Dir()), 1);
    EXPECT_EQ(poi.GetDataSize(), 0);
    EXPECT_EQ(ReadFileBytes(index + ".bad"), "damaged");
    EXPECT_TRUE(ReadFileBytes(dir.Path() + "/favpoicache.dat.bad") == data) << "the blocks stay for a look";
    tagFavPoiInfo again = Place("new");
    EXPECT_EQ(poi.Add(again), 1) << "the store works on fresh files";
}

}  // namespace
