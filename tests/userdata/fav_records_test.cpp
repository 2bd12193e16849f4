// The favourite records' byte forms read back by the Python peer (struct), their JSON readers and
// their cloud forms.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "CodePageEnv.h"
#include "FavPeer.h"
#include "NetPeer.h"

namespace {

using favpeer::Int;
using favpeer::Str;

// Googletest builds a new fixture object for each test, so no test sees another's folder or files.
// When the code page tables fail to load, the fatal check in SetUp keeps the test body from
// running.
class FavRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }
    CodePageEnv env;
    TempDir dir;
};

TEST_F(FavRecordsTest, RouteByteFormWithAndWithoutDetailText)
{
    // The fixed part of a route takes 728 bytes. The detail text adds its characters and a closing
    // zero, so ten characters give 728 + 10 + 1 = 739.
    struct Case {
        const char* detail;
        int size;
    } cases[] = {{nullptr, 728}, {"0123456789", 739}};
    for (const Case& c : cases) {
        tagFavPathInfo r = favpeer::Route("home", 1, "su", "gu");
        r.sfavnode.geoptx = 199.0;
        r.sfavnode.cityid = 131;
        r.efavnode.type = 1;
        r.busidx = 2;
        r.localId = 77;
        r.SetKey(CVString("0123456789abcdef0123456789abcdef"));
        if (c.detail) {
            r.SetDetail(c.detail);
            r.detailFlag = 1;
        }
        EXPECT_EQ(r.GetSize(), c.size);
        // Sixteen bytes beyond the form hold 0xEE, and Write is told of the whole buffer. The
        // returned length must therefore be that of the form and not the room offered, and the
        // byte after it must keep its 0xEE.
        std::vector<unsigned char> buf((size_t)c.size + 16, 0xEE);
        ASSERT_EQ(r.Write(buf.data(), (int)buf.size()), c.size);
        EXPECT_EQ(buf[(size_t)c.size], 0xEE) << "nothing past the form";
        cJSON* got = favpeer::ReadRecord("path", dir.Path(), buf.data(), c.size);
        ASSERT_TRUE(got);
        EXPECT_EQ(Int(got, "size"), c.size);
        EXPECT_EQ(Str(got, "pathname"), "home");
        EXPECT_EQ(Int(got, "busidx"), 2);
        EXPECT_EQ(Int(got, "localId"), 77);
        EXPECT_EQ(Str(got, "key"), "0123456789abcdef0123456789abcdef");
        cJSON* start = cJSON_GetObjectItem(got, "start");
        EXPECT_EQ(Str(start, "uid"), "su");
        EXPECT_EQ(Int(start, "cityid"), 131);
        EXPECT_EQ(cJSON_GetObjectItem(start, "geoptx")->valuedouble, 199.0);
        EXPECT_EQ(Int(cJSON_GetObjectItem(got, "goal"), "type"), 1);
        if (c.detail) {
            EXPECT_EQ(Str(got, "detail"), c.detail);
            EXPECT_EQ(cJSON_GetObjectItem(got, "detailEndsWithZero")->type, cJSON_True);
        }
        cJSON_Delete(got);

        tagFavPathInfo back;
        ASSERT_EQ(back.Read(buf.data(), c.size), c.size);
        EXPECT_EQ(back.busidx, 2);
        EXPECT_EQ(back.Key().Compare(r.Key()), 0);
        EXPECT_EQ(back.detail ? std::string(back.detail) : std::string(), c.detail ? c.detail : "");
        // The same blob offered as 727 bytes, one short of the 728 fixed bytes, has to give 0,
        // although the call before read it in full.
        EXPECT_EQ(back.Read(buf.data(), 727), 0) << "shorter than the fixed part";
    }
}

TEST_F(FavRecordsTest, PlaceDetailLeftOutByItsFlagIsNotWritten)
{
    tagFavPoiInfo p = favpeer::Place("cafe", "u1");
    tag_PoiInfo d = favpeer::DetailOfSize(400);
    ASSERT_EQ(d.GetSize(), 400);
    p.SetDetail(&d);
    p.detailFlag = 0;
    EXPECT_EQ(p.GetSize(), 664);
    std::vector<unsigned char> buf(664, 0xEE);
    // GetSize counts the attached detail whatever the flag says, 264 + 400 = 664, while Write
    // follows the flag and stores just the 264 fixed bytes.
    ASSERT_EQ(p.Write(buf.data(), 664), 264);
    EXPECT_EQ(buf[264], 0xEE);
    // With 663 bytes offered nothing is written, although 264 would do: the room is measured
    // against GetSize, not against what the flag leaves. Callers must size the buffer by GetSize.
    EXPECT_EQ(p.Write(buf.data(), 663), 0) << "GetSize decides the room";
    cJSON* got = favpeer::ReadRecord("poi", dir.Path(), buf.data(), 264);
    ASSERT_TRUE(got);
    EXPECT_EQ(Str(got, "name"), "cafe");
    EXPECT_EQ(Str(got, "uid"), "u1");
    EXPECT_EQ(Int(got, "cityid"), 131);
    EXPECT_EQ(Int(got, "detailFlag"), 0);
    EXPECT_EQ(cJSON_GetObjectItem(got, "geoptx")->valuedouble, 12958.9);
    cJSON_Delete(got);

    p.detailFlag = 1;
    ASSERT_EQ(p.Write(buf.data(), 664), 664);
    got = favpeer::ReadRecord("poi", dir.Path(), buf.data(), 664);
    EXPECT_EQ(Int(got, "detailBytes"), 400);
    cJSON_Delete(got);
    tagFavPoiInfo back;
    EXPECT_EQ(back.Read(buf.data(), 664), 664);
    ASSERT_TRUE(back.detail);
    EXPECT_EQ(back.detail->poiType, 7);
    // Of the 500 bytes, 264 are the fixed part and 236 belong to a detail that needs 400. The
    // fixed part is still taken, and the missing detail shows up as a need to search for it again.
    tagFavPoiInfo cut;
    EXPECT_EQ(cut.Read(buf.data(), 500), 264) << "a detail past the blob is not read";
    EXPECT_FALSE(cut.detail);
    EXPECT_EQ(cut.NeedDetailSearch(), 1);
}

TEST_F(FavRecordsTest, JsonTextsAndCloudForms)
{
    tagFavNode n;
    ASSERT_EQ(n.InitWithString(CVString("{\"cityid\": 131, \"geopty\": 4000000, \"uid\": \"abc\"}")), 1);
    EXPECT_EQ(n.cityid, 131);
    EXPECT_EQ(n.geopty, 4000000.0);
    EXPECT_EQ(n.InitWithString(CVString("")), 0);

    std::string sixty(60, 'c');
    tagFavPoiInfo p;
    // Two values are narrowed on reading: the sixty characters are cut to the 50 units of the
    // field, and 258, which is 0x102, keeps its low byte 2.
    ASSERT_EQ(p.InitWithString(CVString(("{\"content\": \"" + sixty + "\", \"name\": \"n\", \"action\": 258}").c_str())), 1);
    EXPECT_EQ(FavText::Get(p.content, tagFavPoiInfo::CONTENT_UNITS).GetLength(), 50);
    EXPECT_EQ(p.action, 2) << "only the low 8 bits";

    tagFavPoiInfo q = favpeer::Place("x");
    // The bundle carries whole numbers: 12958.9 loses its fraction and gives 12958, while -1e12
    // lies below the 32-bit range and stops at -2147483648 instead of wrapping.
    q.geoptx = 12958.9;
    q.geopty = -1e12;
    CVBundle b;
    q.GetCloudBundle(b);
    EXPECT_EQ(b.GetInt(CVString("geoptx")), 12958);
    EXPECT_EQ(b.GetDouble(CVString("geopty")), -2147483648.0) << "saturated";

    tagFavPathInfo r = favpeer::Route("r", 0, "a", "b");
    r.sfavnode.cityid = 9;
    CVBundle rb;
    r.GetCloudBundle(rb);
    CVString json;
    // The cloud bundle turned into JSON must be readable by InitWithString. The city is set on the
    // start and the uid is checked on the goal, so a mix-up of the two ends would show.
    rb.SerializeToString(json);
    tagFavPathInfo back;
    ASSERT_EQ(back.InitWithString(json), 1);
    EXPECT_EQ(back.sfavnode.cityid, 9);
    EXPECT_EQ(back.Name().Compare(r.Name()), 0);
    EXPECT_EQ(FavText::Get(back.efavnode.uid, tagFavNode::UID_UNITS).Compare(CVString("b")), 0);
}

}  // namespace
