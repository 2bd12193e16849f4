// List rows and detail records: deep copies, the place pairs as JSON (read back by Python's json),
// and a detail saved to the real POI history with its pairs in the history's answer cache.
#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>

#include "../net/NetPeer.h"
#include "../net/PlaceTestUtil.h"
#include "CPOIHisMan.h"
#include "CommandOutput.h"
#include "CSysInfoDAT.h"
#include "CSysUserDataMan.h"

// Follows a CSysInfoDAT_Detail from plain value to stored record: copies must be independent, its
// place pairs must serialise to JSON, and SaveToFavorite must put the record in the POI history
// and the pairs in that history's cache, where the record's own key finds them. Python checks the
// JSON and works out the expected key, so those expectations do not come from the code under test.
PLACETEST_CODE_PAGES();

namespace {

using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

// args goes into the shell command as it stands, so callers put their own single quotes around a
// path or text. Trailing newlines are dropped so that the output compares equal to a plain string.
std::string Python(const std::string& args)
{
    std::string cmd = "python3 '" + SourceDir() + "/tests/app/searchsys.py' " + args;
    std::string out = CommandOutput(cmd);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The text as Python's json reads it, printed again with sorted keys.
std::string ParsedByPython(const CVString& text)
{
    TempDir dir;
    std::string file = dir.Path() + "/pairs.json";
    if (!WriteFile(file, Utf8(text)))
        return "write failed";
    // The result is complete before dir goes out of scope, so the file is still there while Python
    // reads it.
    return Python("json '" + file + "'");
}

tag_BusLineInfo Line(const std::string& addr, const std::string& name)
{
    tag_BusLineInfo l;
    SetField(l.addr, addr);
    SetField(l.name, name);
    return l;
}

TEST(ListRecords, DetailsAreDeepValues)
{
    CSysInfoDAT_Detail fresh;
    EXPECT_EQ(fresh.source, 255);
    EXPECT_EQ(fresh.placeType, 0);
    EXPECT_EQ(fresh.place.extMap.GetCount(), 0);
    EXPECT_EQ(fresh.place.name[0], 0);
    EXPECT_TRUE(fresh.title.IsEmpty());

    CSysInfoDAT_Detail three, five;
    for (int i = 0; i < 3; ++i) {
        tag_BusLineInfo l = Line(std::to_string(i), "three");
        three.passLines.Add(l);
    }
    for (int i = 0; i < 5; ++i) {
        tag_BusLineInfo l = Line(std::to_string(i), "five");
        five.passLines.Add(l);
    }
    three.title = Wide("t");
    three.place.extMap.SetAt(Wide("k"), Wide("v"));
    // The target already holds five lines, so the assignment has to shrink the array as well as
    // overwrite it: index 2 must read three, not five.
    five = three;
    ASSERT_EQ(five.passLines.GetSize(), 3);
    EXPECT_STREQ(five.passLines[2].name, "three");
    EXPECT_EQ(Utf8(five.title), "t");

    // Nothing is shared: changing the copy leaves the source as it was.
    five.title = Wide("changed");
    five.place.extMap.SetAt(Wide("k"), Wide("other"));
    five.passLines[0].name[0] = 'Z';
    CVString v;
    ASSERT_TRUE(three.place.extMap.Lookup(Wide("k"), v));
    EXPECT_EQ(Utf8(v), "v");
    EXPECT_EQ(Utf8(three.title), "t");
    EXPECT_EQ(three.passLines[0].name[0], 't');

    CSysInfoDAT_Detail& same = five;
    // A self-assignment; an operator that emptied its own array before copying would leave no
    // lines here.
    five = same;
    EXPECT_EQ(five.passLines.GetSize(), 3);
    EXPECT_EQ(Utf8(five.title), "changed");

    CSysInfoDAT_Detail copy(three);
    EXPECT_EQ(copy.passLines.GetSize(), 3);
    EXPECT_EQ(Utf8(copy.title), "t");
}

TEST(ListRecords, PlacePairsAreJson)
{
    CSysInfoDAT_Detail d;
    EXPECT_EQ(Utf8(d.SerialisePlaceInfo()), "");  // no pairs: the empty text

    d.place.extMap.SetAt(Wide("a"), Wide("b c"));
    CVString one = d.SerialisePlaceInfo();
    // With a single pair the order of the map cannot matter, so the raw text is compared. The
    // space in the value becomes %20.
    EXPECT_EQ(Utf8(one), "{\"a\":\"b%20c\"}");
    EXPECT_EQ(ParsedByPython(one), "{\"a\": \"b%20c\"}");

    // Server keys with a quote or a backslash stay one member each.
    d.place.extMap.SetAt(Wide("x\"y"), Wide("1"));
    d.place.extMap.SetAt(Wide("back\\slash"), Wide("2"));
    EXPECT_EQ(ParsedByPython(d.SerialisePlaceInfo()), "{\"a\": \"b%20c\", \"back\\\\slash\": \"2\", \"x\\\"y\": \"1\"}");
}

class SaveToHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = CVString((dir.Path() + "/").c_str());
        ASSERT_EQ(user.Init(folder), 1);
        ASSERT_EQ(user.GetPOIHisMan().LoadPOIHisMan(folder), 1);
    }
    TempDir dir;
    CVString folder;
    CSysUserDataMan user;
};

TEST_F(SaveToHistory, DetailGoesToThePoiHistoryUnderTheUidKey)
{
    CSysInfoDAT_Detail d;
    d.title = Wide("一个很长的地点名字一个很长的地点名字一个很长的地点名字");  // 27 units, cut to 20
    d.uid = Wide("测试uid");
    d.x = 1234;
    d.y = -56;
    d.detailFlag = 1;
    d.source = DAT_SOURCE_RESULT;
    d.place.extMap.SetAt(Wide("price"), Wide("12 元"));
    // Despite its name the call adds to the POI history. It is given no manager, so the fixture's
    // one must be set up first.
    ASSERT_EQ(d.SaveToFavorite(), 1);

    tagCPOIInfo* first = nullptr;
    ASSERT_EQ(user.GetPOIHisMan().GetPOIContent(first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, 1u);
    EXPECT_EQ(Utf8(CVString(first->name)), Utf8(d.title.Left(20)));
    EXPECT_EQ(Utf8(CVString(first->uid)), "测试uid");
    EXPECT_EQ(first->x, 1234.0);
    EXPECT_EQ(first->y, -56.0);
    EXPECT_EQ(first->classWord, 1u);
    ASSERT_NE(first->detail, nullptr);

    CVString key = first->Key();
    std::ostringstream units;
    for (int i = 0; i < key.GetLength(); ++i)
        units << (i ? " " : "") << key[i];
    // Comparing the key as numbers, one for each unit, shows a difference even where the text
    // would not print.
    EXPECT_EQ(units.str(), Python("key '测试uid'"));

    int length = 0;
    // The returned buffer belongs to the caller, who frees it with CVMem::Deallocate.
    char* json = user.GetPOIHisMan().GetCache().AskCacheForJsonData(key, length);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(Utf8(CVString(json)), Utf8(d.SerialisePlaceInfo()));
    CVMem::Deallocate(json);
}

TEST_F(SaveToHistory, MapPointsAreNotSaved)
{
    CSysInfoDAT_Detail d;
    d.title = Wide("点");
    // The source alone decides here: the same detail is refused with 0 as a map point and saved
    // once its source is changed.
    d.source = DAT_SOURCE_MAP_POINT;
    EXPECT_EQ(d.SaveToFavorite(), 0);
    tagCPOIInfo* first = nullptr;
    EXPECT_EQ(user.GetPOIHisMan().GetPOIContent(first), 0);

    // Without a uid nothing goes to the answer cache, the record still to the history.
    d.source = DAT_SOURCE_NONE;
    EXPECT_EQ(d.SaveToFavorite(), 1);
    ASSERT_EQ(user.GetPOIHisMan().GetPOIContent(first), 1);
    EXPECT_TRUE(first->Key().IsEmpty());
}

}  // namespace
