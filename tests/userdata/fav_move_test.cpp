// The move of the favourites that old versions kept in "poihis.dat" and "pathhis.dat", on files
// the Python peer (userfiles.py) writes: what the stores take, and when the old files go.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "CHisCacheEngine.h"
#include "CUserFavMan.h"
#include "CodePageEnv.h"
#include "MD5.h"
#include "NarrowText.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

// Builds a folder as an old version left it, opens CUserFavMan on it and checks what Init has
// moved. A route and its answer are stored apart: the MD5 digits in the route record lead to the
// answer in the old cache files, so both helpers must be given the same digits. The old files have
// to be complete before Init, as the move happens inside it. The sub member picks the folder, and
// the path helpers read it on each call, so one test can run several cases.
std::string Digits(const std::string& text)
{
    unsigned char out[MD5::TEXT_SIZE] = {0};
    MD5::MD5Check(out, (unsigned char*)text.data(), (unsigned int)text.size());
    return std::string((const char*)out);
}

class FavMoveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    std::string Base() const { return dir.Path() + sub; }
    std::string File(const char* name) const { return Base() + "/" + name; }
    CVString Dir() const { return userfiles::Folder(Base()); }

    void WriteRoutes(const char* version, const std::string& keyedDigits)
    {
        // The version is pasted in as the text of a JSON array. The second slot has an empty key,
        // so of the two records only the first may reach the store.
        std::string json = std::string("{\"version\": ") + version + ", \"slots\": [" +
                           "{\"name\": \"to work\", \"start\": \"home\", \"goal\": \"office\", \"kind\": 0, \"plan\": 2, "
                           "\"startByPoint\": 1, \"goalByPoint\": 0, \"startPt\": [199, -250], \"goalPt\": [500, 600], "
                           "\"city\": 131, \"goalUid\": \"g-uid\", \"key\": \"" + keyedDigits + "\"}," +
                           "{\"name\": \"no key\", \"kind\": 0, \"key\": \"\"}]}";
        ASSERT_TRUE(userfiles::Write("pathhis", File("pathhis.dat"), json));
    }
    // Stores an answer in the old route answer cache's files under the old key of the digits.
    void StoreOldAnswer(const std::string& digits, const std::string& answer)
    {
        CHisCacheEngine cache;
        cache.init(Dir(), CVString("pathcache.Index"), CVString("pathcache.dat"), 7, 20);
        // The length includes the terminating zero, so 32 digits are passed as 33 bytes; c_str
        // guarantees that this byte is there.
        CVString key = CHisCacheEngine::KeyFromField((const unsigned char*)digits.c_str(), (int)digits.size() + 1);
        ASSERT_EQ(cache.AddCache(key, (const unsigned char*)answer.data(), (int)answer.size()), 1);
        // The cache object ends with this function, so the answer must be in its files by then for
        // the move to find it.
        ASSERT_EQ(cache.SaveCache(key), 1);
    }

    CodePageEnv env;
    TempDir dir;
    std::string sub;
};

TEST_F(FavMoveTest, OldPlacesBecomeFavourites)
{
    std::string slots;
    for (int i = 0; i < 3; ++i)
        slots += std::string(i ? "," : "") + "{\"kind\": 1, \"name\": \"p" + std::to_string(i) + "\", \"uid\": \"u" +
                 std::to_string(i) + "\", \"x\": 12.5, \"y\": 7.25, \"detail\": 0}";
    ASSERT_TRUE(userfiles::Write("poihis", File("poihis.dat"), "{\"version\": [1, 5, 2], \"slots\": [" + slots + "]}"));
    CUserFavMan fav;
    ASSERT_EQ(fav.Init(Dir()), 1);
    EXPECT_EQ(fav.GetPoiDataSize(), 3);
    EXPECT_FALSE(userfiles::Exists(File("poihis.dat")));
    CPOIFavMan::ItemList items;
    fav.GetFavPoiInfo(items, 0, 10);
    ASSERT_EQ(items.GetSize(), 3);
    EXPECT_EQ(Narrow(items[2].Name()), "p0") << "file order, each added at the front";
    EXPECT_EQ(Narrow(FavText::Get(items[2].uid, 32)), "u0");
    // 12.5 has an exact binary form, so comparing with == is sound here.
    EXPECT_EQ(items[2].geoptx, 12.5);
    EXPECT_EQ(items[2].poitype, 1);
    EXPECT_EQ(items[2].issync, 0);
}

TEST_F(FavMoveTest, OldRoutesBecomeFavourites)
{
    struct Case {
        const char* version;
        bool keyed;  // a new 32-unit key and the answer as detail text
    } cases[] = {{"[3, 1, 0]", true}, {"[2, 1, 0]", false}};
    for (const Case& c : cases) {
        // Takes the first two digits of the version text: "[3, 1, 0]" gives "/v31" and "[2, 1, 0]"
        // gives "/v21". With separate folders the second case does not open the stores of the
        // first.
        sub = std::string("/v") + c.version[1] + c.version[4];
        ASSERT_EQ(mkdir(Base().c_str(), 0755), 0);
        std::string digits = Digits(std::string("route request ") + c.version);
        // The answer is stored in both cases, so whether it becomes detail text depends on the
        // file's version and not on a missing answer.
        StoreOldAnswer(digits, "{\"answer\": 1}");
        WriteRoutes(c.version, digits);
        CUserFavMan fav;
        ASSERT_EQ(fav.Init(Dir()), 1);
        EXPECT_FALSE(userfiles::Exists(File("pathhis.dat")));
        ASSERT_EQ(fav.GetPathDataSize(), 1) << "the record without key is dropped";
        tagFavPathInfo r;
        ASSERT_TRUE(fav.PathStore().ReadItem(fav.PathStore().Keys()[0], r, 1));
        EXPECT_EQ(Narrow(r.Name()), "to work");
        // Old coordinates are whole hundredths and the division drops the fraction toward zero:
        // 199 gives 1 and -250 gives -2, not -2.5 or -3.
        EXPECT_EQ(r.sfavnode.geoptx, 1.0) << "199 / 100";
        EXPECT_EQ(r.sfavnode.geopty, -2.0);
        EXPECT_EQ(r.sfavnode.type, 1);
        EXPECT_EQ(r.efavnode.type, 0);
        EXPECT_EQ(Narrow(FavText::Get(r.efavnode.uid, 32)), "g-uid");
        EXPECT_EQ(r.curcityid, 131);
        EXPECT_EQ(r.plankind, 2);
        if (c.keyed) {
            EXPECT_EQ(r.Key().GetLength(), 32);
            // Stops here on a null detail, which the string comparison below could not take.
            ASSERT_TRUE(r.detail);
            EXPECT_STREQ(r.detail, "{\"answer\": 1}");
        } else {
            EXPECT_EQ(r.Key().GetLength(), 16) << "the old key as it was";
            EXPECT_FALSE(r.detail);
            // The answer was not taken over, so the route reports that its detail has to be
            // searched again.
            EXPECT_EQ(r.NeedDetailSearch(), 1);
        }
    }
}

TEST_F(FavMoveTest, ARefusedFileStaysAndAMissingOneIsNotCreated)
{
    // A count of 25 with no slots makes a file that is refused. Init still returns 1, so a bad old
    // file does not keep the favourites from opening.
    ASSERT_TRUE(userfiles::Write("pathhis", File("pathhis.dat"), "{\"count\": 25, \"slots\": []}"));
    CUserFavMan fav;
    ASSERT_EQ(fav.Init(Dir()), 1);
    EXPECT_EQ(fav.GetPathDataSize(), 0);
    // The file may keep its name or be set aside under the ".bad" name; only its loss would fail
    // the test.
    EXPECT_TRUE(userfiles::Exists(File("pathhis.dat")) || userfiles::Exists(File("pathhis.dat.bad")));
    EXPECT_FALSE(userfiles::Exists(File("poihis.dat")));
}

}  // namespace
