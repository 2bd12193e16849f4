// Result records: defaults, the small mappings, the passing-line text and deep copies (a copy is
// changed and its source destroyed; the sanitizer build checks that nothing is shared).
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "PlaceTestUtil.h"
#include "ResultRecords.h"

PLACETEST_CODE_PAGES();

using placetest::FromGbk;
using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

namespace {

// A missing key comes back as "<missing>" and not as an empty string, so a failed comparison shows
// whether the entry is gone or merely blank.
std::string Lookup(const CVMapStringToString& map, const char* key)
{
    CVString v;
    if (!map.Lookup(Wide(key), v))
        return "<missing>";
    return Utf8(v);
}

// Builds the place that ExpectSample checks field by field, so the two must be changed together.
// The argument sets the name and, through it, the uid: "甲" gives "uid-甲". The other values are
// fixed, which lets tests tell several samples apart by name alone.
tag_PoiInfo SamplePoi(const std::string& name)
{
    tag_PoiInfo poi;
    // One point yields a geometry with a single part, which is what ExpectSample asserts before it
    // reads part 0, point 0.
    _VPoint pt{1296000012, 483000034};
    poi.geo = CComplexPt(pt);
    SetField(poi.name, name);
    SetField(poi.uid, "uid-" + name);
    SetField(poi.addr, "海淀区;中关村大街27号");
    SetField(poi.tel, "010-82650000");
    SetField(poi.zip, "100080");
    poi.poiType = 3;
    poi.mappedType = 3;
    // Differs from the 3 in the two fields above, so a copy that filled this field from either of
    // them would be noticed.
    poi.spareType = 9;
    poi.accFlag = 1;
    poi.detailFlag = 1;
    poi.distance = 420;
    tag_PoiClaInfo cla;
    cla.code = 77;
    SetField(cla.text, "公交站");
    poi.classes.Add(cla);
    tag_BusLineInfo line;
    SetField(line.addr, "1");
    SetField(line.name, "A-B");
    poi.passLines.Add(line);
    poi.extMap.SetAt(Wide("src_name"), Wide("dianping"));
    poi.extMap.SetAt(Wide("price"), Wide("人均 80元"));
    poi.extMap.SetAt(Wide("tag"), Wide("火锅"));
    return poi;
}

// The ASSERT_ checks leave this helper, not the test that called it, so a test carries on after a
// failed size check. They stand before indexed reads to keep those from running on a missing
// element.
void ExpectSample(const tag_PoiInfo& poi, const std::string& name)
{
    // Text that may hold Chinese is converted from GBK before it is compared with the UTF-8
    // literal. The phone number and post code are plain ASCII, so they can be compared as raw
    // bytes.
    EXPECT_EQ(FromGbk(poi.name), name);
    EXPECT_EQ(FromGbk(poi.uid), "uid-" + name);
    EXPECT_EQ(FromGbk(poi.addr), "海淀区;中关村大街27号");
    EXPECT_STREQ(poi.tel, "010-82650000");
    EXPECT_STREQ(poi.zip, "100080");
    EXPECT_EQ(poi.poiType, 3);
    EXPECT_EQ(poi.mappedType, 3);
    EXPECT_EQ(poi.spareType, 9);
    EXPECT_EQ(poi.accFlag, 1);
    EXPECT_EQ(poi.detailFlag, 1);
    EXPECT_EQ(poi.distance, 420);
    ASSERT_EQ(poi.geo.GetPartSize(), 1);
    EXPECT_EQ(poi.geo.GetPartPt(0, 0).x, 1296000012);
    EXPECT_EQ(poi.geo.GetPartPt(0, 0).y, 483000034);
    ASSERT_EQ(poi.classes.GetSize(), 1);
    EXPECT_EQ(poi.classes[0].code, 77);
    EXPECT_EQ(FromGbk(poi.classes[0].text), "公交站");
    ASSERT_EQ(poi.passLines.GetSize(), 1);
    EXPECT_STREQ(poi.passLines[0].name, "A-B");
    // The count alone would not reveal Scribble's edits, since it removes one key and adds
    // another: 3 - 1 + 1 is still 3. The lookups below catch the changed "price" and the missing
    // "tag".
    EXPECT_EQ(poi.extMap.GetCount(), 3);
    EXPECT_EQ(Lookup(poi.extMap, "src_name"), "dianping");
    EXPECT_EQ(Lookup(poi.extMap, "price"), "人均 80元");
    EXPECT_EQ(Lookup(poi.extMap, "tag"), "火锅");
}

// Changes every owned part of a place.
void Scribble(tag_PoiInfo& poi)
{
    SetField(poi.name, "改");
    poi.geo.Clean();
    poi.classes.RemoveAll();
    // Writes into the stored element itself, turning "A-B" into "Z-B", so an element buffer shared
    // with another place would show the edit there. The list must not be empty here; SamplePoi
    // puts one line in it.
    poi.passLines[0].name[0] = 'Z';
    poi.extMap.SetAt(Wide("price"), Wide("changed"));
    poi.extMap.RemoveKey(Wide("tag"));
    poi.extMap.SetAt(Wide("new"), Wide("x"));
}

}  // namespace

TEST(ResultRecords, Defaults)
{
    tag_PoiInfo poi;
    EXPECT_EQ(poi.distance, -1);
    EXPECT_EQ(poi.geo.GetPartSize(), 0);
    EXPECT_EQ(poi.classes.GetSize(), 0);
    EXPECT_EQ(poi.passLines.GetSize(), 0);
    EXPECT_TRUE(poi.extMap.IsEmpty());
    // Bitwise OR gives zero only when each operand is zero, so one check covers the first
    // character of five strings. A plain sum could let a negative value cancel a positive one.
    EXPECT_EQ(poi.name[0] | poi.uid[0] | poi.addr[0] | poi.tel[0] | poi.zip[0], 0);
    EXPECT_EQ(poi.poiType | poi.mappedType | poi.spareType | poi.accFlag | poi.detailFlag, 0);

    tag_PoiRst rst;
    EXPECT_EQ(rst.addrSearchFlag, 1);
    EXPECT_EQ(rst.searchKind, 0);
    EXPECT_EQ(rst.total | rst.count | rst.page | rst.spare | rst.commonSearchFlag | rst.pointX | rst.pointY | rst.spare2, 0);
    EXPECT_EQ(rst.keyword[0] | rst.rgcAddress[0] | rst.currentCity.name[0], 0);
    EXPECT_EQ(rst.placeParams.sortRule, -1);
    EXPECT_EQ(rst.pois.GetSize() + rst.centerPois.GetSize() + rst.pinyinSuggest.count + rst.querySuggest.count, 0);
    // The bounds are floating-point values, which cannot be combined with OR, so two of them are
    // summed instead.
    EXPECT_EQ(rst.areaBound[0] + rst.areaBound[3], 0.0);
    EXPECT_TRUE(rst.cacheKey.IsEmpty());

    tag_PoiExtInfo ext;
    EXPECT_EQ(ext.extType, -1);
    tag_MapReq req;
    EXPECT_EQ(req.kind, 0);
    EXPECT_EQ(req.level, -1);
    EXPECT_EQ(req.day, -1);
    EXPECT_EQ(req.time, -1);
    tag_OfflineTask task;
    EXPECT_EQ(task.id, -1);
    EXPECT_EQ(task.values[5], 0);
    // The description array alone has at least 10240 elements, so the record is created on the
    // heap and does not take up the test's stack.
    std::unique_ptr<tag_NewVerinfo> ver(new tag_NewVerinfo);
    EXPECT_EQ(ver->desc[10239] | ver->version[0] | ver->file[255], 0);
    EXPECT_EQ(ver->timestamp + (uint32_t)ver->error, 0u);
    tag_CityQueryRst city;
    EXPECT_EQ(city.level | city.code | city.cityType | city.geo.GetPartSize(), 0);

    // The records copied as bytes keep their sizes.
    EXPECT_EQ(sizeof(tag_PoiClaInfo), 24u);
    EXPECT_EQ(sizeof(tag_BusLineInfo), 232u);
    EXPECT_EQ(sizeof(tag_PoiBkgBaseData), 320u);
    EXPECT_EQ(sizeof(EN_APP_RESULT_TYPE), 2u);
}

TEST(ResultRecords, TypeMappings)
{
    // Values 0 to 4 map to themselves and the other inputs tried, on both sides of that range,
    // fall back to 0. A result of 0 therefore does not tell whether the input was 0 or unknown.
    struct {
        int in, out;
    } types[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}, {10, 0}};
    for (const auto& t : types)
        EXPECT_EQ(int2PoiType(t.in), t.out) << t.in;

    // Names must match exactly: another letter case or a trailing space gives -1, as do an empty
    // string and a null pointer. Failure is -1 because 0 is already a valid kind.
    struct {
        const char* name;
        int kind;
    } kinds[] = {{"ctrip_hotel", 0}, {"ctrip_site", 1},  {"dianping", 2},     {"house_new", 3},
                 {"house_ershou", 4}, {"dt_stop", 5},    {"general_ext", 6},  {"biaozhu_data", 7},
                 {"DT_STOP", -1},     {"dt_stop ", -1},  {"", -1},            {nullptr, -1}};
    for (const auto& k : kinds)
        EXPECT_EQ(String2ExtType(k.name), k.kind) << (k.name ? k.name : "null");
}

TEST(ResultRecords, PasslineText)
{
    tag_PoiInfo stop;
    // With no lines the result is empty, and index 0 is accepted even though there is no element
    // 0.
    EXPECT_TRUE(stop.GetPasslineRst(0).IsEmpty());
    tag_BusLineInfo a, b;
    SetField(a.addr, "1");
    SetField(a.name, "A-B");
    SetField(b.addr, "2");
    SetField(b.name, "C-D");
    stop.passLines.Add(a);
    // Index 7 is far beyond the single stored line, yet the text is still produced, so the
    // argument does not pick a line here.
    EXPECT_EQ(Utf8(stop.GetPasslineRst(7)), "1(A-B)");
    stop.passLines.Add(b);
    // Entries are joined by a semicolon, with none after the last, and index 0 still returns both
    // lines.
    EXPECT_EQ(Utf8(stop.GetPasslineRst(0)), "1(A-B);2(C-D)");
    // Editing the stored line and asking again must give new text, so the result has to follow the
    // current contents. The Chinese text also checks the conversion from the record's GBK bytes.
    SetField(stop.passLines[1].addr, "西直门");
    SetField(stop.passLines[1].name, "4号线");
    EXPECT_EQ(Utf8(stop.GetPasslineRst(0)), "1(A-B);西直门(4号线)");
}

TEST(ResultRecords, PlaceCopiesAreDeep)
{
    std::unique_ptr<tag_PoiInfo> src(new tag_PoiInfo(SamplePoi("清华大学")));
    tag_PoiInfo copy(*src);
    ExpectSample(copy, "清华大学");
    Scribble(copy);
    ExpectSample(*src, "清华大学");

    // The target starts out filled, so assignment has to replace its contents. Appending would
    // leave two classes where ExpectSample requires one.
    tag_PoiInfo assigned = SamplePoi("旧");
    assigned = *src;
    src.reset();
    ExpectSample(assigned, "清华大学");
    // Assigning a place to itself through a reference must keep its contents. An operator that
    // released its own parts before copying would have nothing left to copy from.
    tag_PoiInfo& alias = assigned;
    assigned = alias;  // nothing happens
    ExpectSample(assigned, "清华大学");

    // Places move by bytes when an array grows: their maps and parts must survive it.
    CVArray<tag_PoiInfo, tag_PoiInfo&> many;
    for (int i = 0; i < 40; ++i) {
        // This local is destroyed at the end of each pass, so the array has to hold its own copy
        // of the strings, lists and map.
        tag_PoiInfo p = SamplePoi("点" + std::to_string(i));
        many.Add(p);
    }
    many.RemoveAt(3);
    // Removing index 3 drops "点3" and shifts the later places down by one: index 2 is still "点2",
    // while index 3 now holds "点4".
    for (int i = 0; i < many.GetSize(); ++i)
        ExpectSample(many[i], "点" + std::to_string(i < 3 ? i : i + 1));
    CVArray<tag_PoiInfo, tag_PoiInfo&> other(many);
    many.RemoveAll();
    // 40 places less one leaves 39, so index 38 is the last and holds "点39". It is read after the
    // source array has been emptied.
    ExpectSample(other[38], "点39");
}

TEST(ResultRecords, ListAndCityCopiesCarryEveryField)
{
    std::unique_ptr<tag_PoiRst> rst(new tag_PoiRst);
    rst->searchKind = 2;
    rst->total = 1000;
    // The count is stored separately from the list: it is 2 here although one place is added
    // below, so a copy must carry the number and not derive it from the list size.
    rst->count = 2;
    rst->page = 3;
    rst->commonSearchFlag = 1;
    // The default is 1, so 0 is the value that shows whether the flag was really copied.
    rst->addrSearchFlag = 0;
    SetField(rst->keyword, "火锅");
    SetField(rst->rgcAddress, "北京市海淀区");
    rst->pointX = 12960000;
    rst->pointY = 4830000;
    rst->placeParams.dataType = Wide("cater");
    rst->placeParams.sortRule = 1;
    rst->currentCity.code = 131;
    SetField(rst->currentCity.name, "北京市");
    SetField(rst->currentCity.uid, "cityuid131");
    SetField(rst->addrMatch.addr, "中关村");
    rst->addrMatch.precise = 1;
    // Dereferencing the pointer gives Add an lvalue to work with. The temporary place lives until
    // the end of this statement, so the list must have its own copy by then.
    rst->pois.Add(*std::unique_ptr<tag_PoiInfo>(new tag_PoiInfo(SamplePoi("甲"))));
    tag_PoiInfo centre = SamplePoi("中心");
    rst->centerPois.Add(centre);
    CVString q = Wide("火锅店");
    rst->pinyinSuggest.texts.Add(q);
    rst->pinyinSuggest.count = 1;
    rst->querySuggest = rst->pinyinSuggest;
    rst->spare2 = 5;
    rst->areaBound[2] = 12.5;
    rst->cacheKey = Wide("key-1");

    tag_PoiRst copy;
    // Assigns to an existing default record, so this runs the assignment operator; the city list
    // further down goes through the copy constructor.
    copy = *rst;
    rst.reset();
    EXPECT_EQ(copy.searchKind, 2);
    // 1000 + 2 + 3 + 1 + 0 + 5 = 1011. A flag left at its default of 1 would make it 1012.
    EXPECT_EQ(copy.total + copy.count + copy.page + copy.commonSearchFlag + copy.addrSearchFlag + copy.spare2, 1011);
    EXPECT_EQ(FromGbk(copy.keyword), "火锅");
    EXPECT_EQ(FromGbk(copy.rgcAddress), "北京市海淀区");
    EXPECT_EQ(copy.pointX, 12960000);
    EXPECT_EQ(Utf8(copy.placeParams.dataType), "cater");
    EXPECT_EQ(copy.placeParams.sortRule, 1);
    EXPECT_EQ(copy.currentCity.code, 131);
    EXPECT_STREQ(copy.currentCity.uid, "cityuid131");
    EXPECT_EQ(copy.addrMatch.precise, 1);
    ASSERT_EQ(copy.pois.GetSize(), 1);
    ExpectSample(copy.pois[0], "甲");
    ExpectSample(copy.centerPois[0], "中心");
    EXPECT_EQ(Utf8(copy.querySuggest.texts[0]), "火锅店");
    EXPECT_EQ(copy.areaBound[2], 12.5);
    EXPECT_EQ(Utf8(copy.cacheKey), "key-1");

    std::unique_ptr<tag_CityListRst> list(new tag_CityListRst);
    list->count = 1;
    list->noCurrentCity = 1;
    tag_CityInfo ci;
    ci.code = 289;
    ci.num = 12;
    SetField(ci.name, "上海市");
    list->cities.Add(ci);
    SetField(list->currentCity.uid, "u289");
    list->currentCity.level = 11;
    _VPoint pt{1, 2};
    list->currentCity.geo = CComplexPt(pt);
    tag_CityListRst listCopy(*list);
    list.reset();
    EXPECT_EQ(listCopy.count + listCopy.noCurrentCity, 2);
    EXPECT_EQ(listCopy.cities[0].code, 289);
    EXPECT_EQ(FromGbk(listCopy.cities[0].name), "上海市");
    EXPECT_STREQ(listCopy.currentCity.uid, "u289");
    EXPECT_EQ(listCopy.currentCity.geo.GetPartPt(0, 0).y, 2);
}

TEST(ResultRecords, DetailBackgroundAndSuggestionCopiesAreDeep)
{
    std::unique_ptr<tag_PoiDeInfo> de(new tag_PoiDeInfo);
    // The cast assigns just the base place and leaves the extended information alone, which is
    // filled in separately below.
    static_cast<tag_PoiInfo&>(*de) = SamplePoi("西直门");
    de->extInfo.extType = 5;
    tag_PoiExtItem item;
    item.title = Wide("营业时间");
    item.text = Wide("全天");
    de->extInfo.details.Add(item);
    tag_SubWayLineInfo line;
    SetField(line.lineName, "地铁2号线");
    de->extInfo.subwayLines.Add(line);
    tag_SubWayAroundInfo exit;
    exit.exitName = Wide("A口");
    de->extInfo.subwayExits.Add(exit);
    CVString pic = Wide("http://127.0.0.1/p.jpg");
    de->extInfo.pictures.Add(pic);

    tag_PoiDeInfo copy(*de);
    // The source text is changed after the copy and before the source is destroyed, so a shared
    // string buffer would show the new text in the copy.
    de->extInfo.details[0].text = Wide("改了");
    de.reset();
    ExpectSample(copy, "西直门");
    EXPECT_EQ(copy.extInfo.extType, 5);
    EXPECT_EQ(Utf8(copy.extInfo.details[0].text), "全天");
    EXPECT_EQ(FromGbk(copy.extInfo.subwayLines[0].lineName), "地铁2号线");
    EXPECT_EQ(Utf8(copy.extInfo.subwayExits[0].exitName), "A口");
    EXPECT_EQ(Utf8(copy.extInfo.pictures[0]), "http://127.0.0.1/p.jpg");

    // The data is nested here: the result holds tiles and a tile holds places. The copy has to
    // reach the innermost list, not just the outer one.
    std::unique_ptr<tag_PoiBkgDataRst> bkg(new tag_PoiBkgDataRst);
    bkg->keyword = Wide("银行");
    tag_PoiBkgDataElem tile;
    tile.key1 = 1;
    tile.key2 = 2;
    tile.key3 = 3;
    tag_PoiBkgBaseData place;
    SetField(place.name, "工商银行");
    place.x = -5;
    tile.pois.Add(place);
    bkg->tiles.Add(tile);
    tag_PoiBkgDataRst bkgCopy;
    bkgCopy = *bkg;
    // Setting 99 in the source must leave the copy at -5; a tile copy that shared its place list
    // would read 99.
    bkg->tiles[0].pois[0].x = 99;
    bkg.reset();
    EXPECT_EQ(Utf8(bkgCopy.keyword), "银行");
    EXPECT_EQ(bkgCopy.tiles[0].key3, 3);
    EXPECT_EQ(bkgCopy.tiles[0].pois[0].x, -5);
    EXPECT_EQ(FromGbk(bkgCopy.tiles[0].pois[0].name), "工商银行");

    std::unique_ptr<tag_SuggestionResult> sug(new tag_SuggestionResult);
    sug->query = Wide("北");
    CVString m = Wide("北京");
    sug->matched.Add(m);
    int n = 7;
    sug->numbers.Add(n);
    sug->t = 1;
    // Covers a list of strings and a list of plain integers in one record; both must stay readable
    // once the source is gone.
    tag_SuggestionResult sugCopy(*sug);
    sug.reset();
    EXPECT_EQ(Utf8(sugCopy.matched[0]), "北京");
    EXPECT_EQ(sugCopy.numbers[0], 7);
    EXPECT_EQ(sugCopy.t, 1);
}
