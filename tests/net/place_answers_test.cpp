// The answer operations of the parser, over a table of answers written in the service's formats
// (UTF-8 with Chinese texts, converted to GBK before parsing as every caller does): the records
// they give field by field, and the failures (missing members, wrong kinds, empty arrays,
// truncated text) with what the record keeps.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "CJsonObjParser.h"
#include "PlaceTestUtil.h"

// Runs tables of JSON answers through the parser's operations and compares the records they fill.
// A row pairs a text with the expected return value and, where wanted, a check of the record and a
// prefill of it; RunRows does the work common to all rows, so the tables hold data and
// expectations. The tests near the end pair each table with its operation. Operations that fill
// more than one output, or take something other than a converted answer, have their own loops at
// the end. Record texts are GBK bytes or CVString objects, hence the two helpers FromGbk and Utf8.
PLACETEST_CODE_PAGES();

using placetest::FromGbk;
using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

namespace {

// One answer and what it must give, for an operation that fills an R. The check is left null where
// the return value is all that matters.
template <class R>
struct Row {
    const char* label;
    // The text is not copied, so it must outlive the row. Literals do; texts built at run time are
    // kept in static strings for this reason.
    const char* json;  // UTF-8
    int result;
    std::function<void(const R&)> check;
    std::function<void(R&)> prefill;

    // The prefill defaults to an empty function, which RunRows tests for and skips, so rows that
    // start from a fresh record can leave it out.
    Row(const char* l, const char* j, int r, std::function<void(const R&)> c,
        std::function<void(R&)> p = std::function<void(R&)>())
        : label(l), json(j), result(r), check(c), prefill(p)
    {
    }
};

// The operation comes in as a pointer to member, so one loop serves every operation that takes a
// tree and a single record. Record and parser are new for each row, so rows can't influence one
// another.
template <class R>
void RunRows(const std::vector<Row<R>>& rows, int (CJsonObjParser::*op)(cJSON*, R&))
{
    for (const Row<R>& row : rows) {
        SCOPED_TRACE(row.label);
        // The tree is not checked here. The rows with truncated and empty text expect the
        // operation itself to return 0 for whatever the parse gave.
        cJSON* root = CJsonObjParser::ParseAnswerText(row.json, (int)strlen(row.json));
        R rec;
        // Done before the operation, to show whether old content is replaced, cleared or left
        // alone.
        if (row.prefill)
            row.prefill(rec);
        CJsonObjParser parser;
        EXPECT_EQ((parser.*op)(root, rec), row.result);
        // Runs after a failed operation too, because several rows state what the record keeps in
        // that case.
        if (row.check)
            row.check(rec);
        cJSON_Delete(root);
    }
}

// Gives a marker for an absent key, so that a missing entry can be told from one with an empty
// text.
std::string Entry(const tag_PoiInfo& poi, const char* key)
{
    CVString v;
    return poi.extMap.Lookup(Wide(key), v) ? Utf8(v) : "<missing>";
}

// Copies the array into a vector, so that a whole list is compared and printed at once, its length
// included.
std::vector<std::string> Texts(const CVArray<CVString, CVString&>& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.GetSize(); ++i)
        out.push_back(Utf8(a[i]));
    return out;
}

// The first point of the first part, which is enough for places given as a single point.
// Coordinates are in hundredths: 12958000 in an answer is 1295800000 here.
_VPoint First(const CComplexPt& g)
{
    return g.GetPartPt(0, 0);
}

typedef std::vector<std::string> Strings;

// The J in the raw string's delimiter is needed: the first name ends in a bracket followed by a
// quote, which would close a raw string without it. The last two elements are there to be refused
// in part or in full: a bare number, and an object whose members have the wrong kinds.
const char kKeyword[] = R"J({
 "result": {"type": 11, "error": 0, "total": 238, "op_gel": 1, "op_addr": 0, "wd": "火锅"},
 "psrs": {},
 "suggest_query": [{"query": "火锅店"}, {"query": "重庆火锅"}],
 "current_city": {"code": 131, "geo": ".=AbFPNBg2lwcA;", "level": 12, "name": "北京市",
                  "sup_bus": 1, "sup_subway": 1, "sup_lukuang": 1, "type": 2},
 "place_info": {"d_data_type": "cater", "d_sort_type": "default", "d_sort_rule": "1"},
 "content": [
  {"name": "海底捞火锅(中关村店)", "uid": "8ee4560cf91d160e6cc02cd7", "poiType": 0, "acc_flag": 1,
   "geo": ".=Z2gPNB5RBxcA;", "addr": "海淀区;海淀区;中关村大街19号", "tel": "(010)62628686;手机13800001111",
   "zip": "100080", "detail": 1, "dis": 350.7,
   "ext": {"src_name": "dianping", "detail_info": {"overall_rating": "4.5", "image": "", "comment_num": "1024",
           "price": "人均95元", "tag": "火锅 川菜", "premium_flag": 1}}},
  {"name": "小肥羊", "uid": "u2", "poiType": 2, "geo": "short", "addr": "朝阳区", "tel": "电话待定",
   "detail": 2, "ext": {"src_name": ""}},
  42,
  {"name": 5, "poiType": "3", "ext": {"src_name": "ctrip_hotel", "detail_info": {"price": 300, "premium_flag": -12}}}
 ]
})J";

// Success does not need places or even a content member, but an answer flagged as an address
// search must bring its addrs. A failure keeps what was read up to that point.
std::vector<Row<tag_PoiRst>> KeywordRows()
{
    return {
        {"keyword search with places, suggestions and a current city", kKeyword, 1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.searchKind, POI_SEARCH_KEYWORD);
             EXPECT_EQ(r.total, 238);
             EXPECT_EQ(r.commonSearchFlag, 1);
             EXPECT_EQ(r.addrSearchFlag, 0);
             EXPECT_EQ(FromGbk(r.keyword), "火锅");
             // An empty "psrs" and two queries: both lists hold the two queries.
             EXPECT_EQ(r.querySuggest.count, 2);
             EXPECT_EQ(Texts(r.querySuggest.texts), (Strings{"火锅店", "重庆火锅"}));
             EXPECT_EQ(r.pinyinSuggest.count, 2);
             EXPECT_EQ(Texts(r.pinyinSuggest.texts), (Strings{"火锅店", "重庆火锅"}));
             EXPECT_EQ(r.currentCity.code, 131);
             EXPECT_EQ(r.currentCity.level, 12);
             EXPECT_EQ(r.currentCity.cityType, 2);
             EXPECT_EQ(FromGbk(r.currentCity.name), "北京市");
             // A sum of 3 from three flags of 1: bus, subway and traffic are all set.
             EXPECT_EQ(r.currentCity.busFlag + r.currentCity.subwayFlag + r.currentCity.trafficFlag, 3);
             EXPECT_EQ(First(r.currentCity.geo).x, 1295800000);
             EXPECT_EQ(Utf8(r.placeParams.dataType), "cater");
             EXPECT_EQ(Utf8(r.placeParams.sortType), "default");
             // The rule is sent as the text 1 and stored as a number.
             EXPECT_EQ(r.placeParams.sortRule, 1);
             EXPECT_EQ(r.count, 4);  // the size of "content", whatever its elements
             // One fewer than count: the element 42 is not an object and gives no place. ASSERT,
             // since the places are indexed below.
             ASSERT_EQ(r.pois.GetSize(), 3);

             const tag_PoiInfo& a = r.pois[0];
             EXPECT_EQ(FromGbk(a.name), "海底捞火锅(中关村店)");
             EXPECT_STREQ(a.uid, "8ee4560cf91d160e6cc02cd7");
             EXPECT_EQ(a.poiType, 0);
             EXPECT_EQ(a.mappedType, 0);
             EXPECT_EQ(a.accFlag, 1);
             EXPECT_EQ(First(a.geo).x, 1295912345);
             EXPECT_EQ(First(a.geo).y, 482612345);
             // The answer repeats the district, and the repeated part is dropped.
             EXPECT_EQ(FromGbk(a.addr), "海淀区;中关村大街19号");
             // The number is cut at the first Chinese character, so the mobile number after 手机 is
             // lost as well, while the semicolon before it stays.
             EXPECT_STREQ(a.tel, "(010)62628686;");
             EXPECT_STREQ(a.zip, "");  // list places carry no postcode
             EXPECT_EQ(a.detailFlag, 1);
             // The distance 350.7 loses its fraction and is not rounded.
             EXPECT_EQ(a.distance, 350);
             // Six entries: src_name, four texts from detail_info and premium_flag. The empty
             // image is not entered, which the missing marker below confirms.
             EXPECT_EQ(a.extMap.GetCount(), 6);
             EXPECT_EQ(Entry(a, "src_name"), "dianping");
             EXPECT_EQ(Entry(a, "overall_rating"), "4.5");
             EXPECT_EQ(Entry(a, "image"), "<missing>");
             EXPECT_EQ(Entry(a, "comment_num"), "1024");
             EXPECT_EQ(Entry(a, "price"), "人均95元");
             EXPECT_EQ(Entry(a, "tag"), "火锅 川菜");
             EXPECT_EQ(Entry(a, "premium_flag"), "1");

             const tag_PoiInfo& b = r.pois[1];
             EXPECT_EQ(FromGbk(b.name), "小肥羊");
             EXPECT_EQ(b.mappedType, 2);
             // A geometry text that can't be read leaves the geometry without parts, and the place
             // is still kept.
             EXPECT_EQ(b.geo.GetPartSize(), 0);
             // This text starts with a Chinese character, so the cut leaves nothing.
             EXPECT_STREQ(b.tel, "");
             // The answer sends 2 here; the flag is set for the place that sends 1.
             EXPECT_EQ(b.detailFlag, 0);
             EXPECT_EQ(b.distance, 0);
             // An empty src_name leaves the whole map empty.
             EXPECT_TRUE(b.extMap.IsEmpty());

             const tag_PoiInfo& c = r.pois[2];
             // A name sent as a number is no text and leaves the field empty, just as the type
             // sent as the text 3 stays 0 below.
             EXPECT_STREQ(c.name, "");
             EXPECT_EQ(c.poiType, 0);
             EXPECT_EQ(c.extMap.GetCount(), 2);  // a numeric price is not a text
             // The flag is sent as a number but stored as text, sign included.
             EXPECT_EQ(Entry(c, "premium_flag"), "-12");
         }},
        {"address search with its match and no content",
         R"J({"result": {"op_addr": 1, "total": 1},
             "addrs": [{"addr": "北京市海淀区中关村", "name": "中关村", "geo": ".=AbFPNBg2lwcA;", "precise": 1}, {}],
             "place_info": {"d_sort_rule": ""}})J",
         1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.addrSearchFlag, 1);
             // The match is taken from the first element of addrs; the empty object after it does
             // no harm.
             EXPECT_EQ(FromGbk(r.addrMatch.addr), "北京市海淀区中关村");
             EXPECT_EQ(FromGbk(r.addrMatch.name), "中关村");
             EXPECT_EQ(r.addrMatch.precise, 1);
             EXPECT_EQ(First(r.addrMatch.geo).y, 482500000);
             EXPECT_EQ(r.count, 0);
             EXPECT_EQ(r.pois.GetSize(), 0);
             EXPECT_EQ(r.placeParams.sortRule, 0);  // an empty rule reads as 0 here
         }},
        {"address search without addrs fails and keeps what it read", R"J({"result": {"op_addr": 1, "total": 9}})J", 0,
         [](const tag_PoiRst& r) { EXPECT_EQ(r.total, 9); }},
        {"no address search and no content", R"J({"result": {"op_addr": 0, "total": 0}})J", 1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.count, 0);
             EXPECT_EQ(r.addrSearchFlag, 0);
         }},
        {"member names ignore case; psrs kept when there are no queries",
         R"J({"Result": {"TOTAL": 5}, "psrs": {"SENum": 2, "SEResult": ["huoguo", "火锅", 3]}, "suggest_query": []})J", 1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.total, 5);
             // The third element is a number and is left out, so two texts remain.
             EXPECT_EQ(r.pinyinSuggest.count, 2);
             EXPECT_EQ(Texts(r.pinyinSuggest.texts), (Strings{"huoguo", "火锅"}));
             EXPECT_EQ(r.querySuggest.count, 0);
         }},
        {"result of the wrong kind", R"J({"result": [1], "content": [{"name": "x"}]})J", 0,
         [](const tag_PoiRst& r) { EXPECT_EQ(r.pois.GetSize(), 0); }},
        {"truncated text", R"J({"result": {"total": 5}, "content": [{"name": "半)J", 0,
         [](const tag_PoiRst& r) { EXPECT_EQ(r.total, 0); }},
        {"empty text", "", 0, nullptr},
    };
}

// Unlike a keyword search, this one needs a center whose poi is an array, though the array may be
// empty. It also leaves place_info unread.
std::vector<Row<tag_PoiRst>> NearbyRows()
{
    return {
        {"nearby search with centre places",
         R"J({"result": {"type": 12, "total": 2, "op_gel": 0},
             "psrs": {"SENum": 1, "SEResult": ["kafei"]}, "suggest_query": [{"query": "咖啡馆"}],
             "addrs": [], "place_info": {"d_data_type": "ignored"},
             "content": [{"name": "星巴克", "geo": ".=MQ5PNB8YZxcA;", "dis": 120, "poiType": 1}],
             "center": {"poi": [{"name": "中关村广场", "geo": ".=AbFPNBg2lwcA;"}]}})J",
         1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.searchKind, POI_SEARCH_NEARBY);
             EXPECT_EQ(r.total, 2);
             EXPECT_EQ(Texts(r.pinyinSuggest.texts), Strings{"kafei"});  // not replaced by the queries
             EXPECT_EQ(Texts(r.querySuggest.texts), Strings{"咖啡馆"});
             // The answer has a d_data_type, but this operation does not take it over.
             EXPECT_TRUE(r.placeParams.dataType.IsEmpty());
             EXPECT_EQ(r.count, 1);
             ASSERT_EQ(r.pois.GetSize(), 1);
             EXPECT_EQ(r.pois[0].distance, 120);
             EXPECT_EQ(r.pois[0].mappedType, 1);
             ASSERT_EQ(r.centerPois.GetSize(), 1);
             EXPECT_EQ(FromGbk(r.centerPois[0].name), "中关村广场");
         }},
        {"nearby search without centre keeps its places",
         R"J({"result": {"total": 1}, "content": [{"name": "星巴克"}]})J", 0,
         [](const tag_PoiRst& r) {
             // The places are read before the missing centre is noticed, so they stay in the
             // record although the operation returns 0.
             ASSERT_EQ(r.pois.GetSize(), 1);
             EXPECT_EQ(FromGbk(r.pois[0].name), "星巴克");
         }},
        {"psrs not an object, content not an array, empty centre list",
         R"J({"result": {}, "psrs": ["x"], "content": {}, "center": {"poi": []}})J", 1,
         [](const tag_PoiRst& r) {
             // Members of the wrong kind count as absent here and do not make the answer fail.
             EXPECT_EQ(r.pinyinSuggest.texts.GetSize(), 0);
             EXPECT_EQ(r.count, 0);
             EXPECT_EQ(r.centerPois.GetSize(), 0);
         }},
        {"centre poi of the wrong kind", R"J({"result": {}, "center": {"poi": {}}})J", 0, nullptr},
    };
}

// Reads less than a keyword search: the keyword is not taken and addrs is not needed, even when
// op_addr is 1.
std::vector<Row<tag_PoiRst>> AreaRows()
{
    return {
        {"area search: an empty sort rule is not taken",
         R"J({"result": {"total": 3, "op_addr": 1, "wd": "ignored"}, "addrs": "ignored",
             "psrs": {"SEResult": ["jiudian"]}, "suggest_query": [{"query": "酒店"}],
             "place_info": {"d_data_type": "hotel", "d_sort_rule": ""},
             "content": [{"name": "如家酒店", "geo": ".=Z2gPNB5RBxcA;", "ext": {"src_name": "ctrip_hotel", "detail_info": {}}}]})J",
         1,
         [](const tag_PoiRst& r) {
             EXPECT_EQ(r.searchKind, POI_SEARCH_AREA);
             // The flag is copied from op_addr, yet addrs is a plain text here and the answer
             // still succeeds.
             EXPECT_EQ(r.addrSearchFlag, 1);
             EXPECT_STREQ(r.keyword, "");
             EXPECT_EQ(Utf8(r.placeParams.dataType), "hotel");
             // The -1 shows that nothing was stored. The same empty rule gives 0 in a keyword
             // search, so the two operations can't share this step unchanged.
             EXPECT_EQ(r.placeParams.sortRule, -1);
             // Works without SENum, and the query does not replace the text as it would in a
             // keyword search.
             EXPECT_EQ(Texts(r.pinyinSuggest.texts), Strings{"jiudian"});
             ASSERT_EQ(r.pois.GetSize(), 1);
             EXPECT_EQ(FromGbk(r.pois[0].name), "如家酒店");
             EXPECT_EQ(Entry(r.pois[0], "premium_flag"), "0");  // missing counts as 0
         }},
        {"area search sort rule", R"J({"result": {}, "place_info": {"d_sort_rule": "2"}})J", 1,
         [](const tag_PoiRst& r) { EXPECT_EQ(r.placeParams.sortRule, 2); }},
    };
}

// Coordinates and distances are sent as texts here. The second place has an empty tel and zip,
// which is accepted, whereas leaving zip out is not; the variants in RgcRows are cut from this
// text.
const char kRgc[] = R"J({"result": {"type": 44, "error": 0},
 "content": {"address": "北京市海淀区中关村大街27号", "address_detail": {"city_code": 131, "province": "北京市"},
  "point": {"x": "12958000.56", "y": "4825000.9"},
  "surround_poi": [
   {"name": "中关村大厦", "addr": "中关村大街27号;中关村大街27号", "tel": "010-82650000转8", "zip": "100080",
    "uid": "rgc1", "distance": "35.8", "point": {"x": "12958012.25", "y": "4825010.5"}},
   {"name": "海淀医院", "addr": "中关村大街29号", "tel": "", "zip": "", "uid": "rgc2", "distance": "120",
    "point": {"x": "12958100", "y": "4825100"}}]}})J";

// Puts recognisable old values into the record: a total, a keyword and one place. A success must
// remove them and a failure must leave them.
void Prefilled(tag_PoiRst& r)
{
    r.total = 77;
    SetField(r.keyword, "旧的");
    tag_PoiInfo p;
    SetField(p.name, "旧地点");
    r.pois.Add(p);
}

// Shows that a failed answer changed nothing. The operation must therefore have checked the whole
// answer, down to the last place, before it touches the record.
void StillPrefilled(const tag_PoiRst& r)
{
    EXPECT_EQ(r.total, 77);
    EXPECT_EQ(FromGbk(r.keyword), "旧的");
    ASSERT_EQ(r.pois.GetSize(), 1);
    EXPECT_EQ(FromGbk(r.pois[0].name), "旧地点");
    // Prefilled does not set this flag. It is 1 after a failed answer, where a successful one
    // leaves 0.
    EXPECT_EQ(r.addrSearchFlag, 1);
}

// Replaces the first match. A missing match fails the test, so an edit of the base text can't
// quietly turn a broken variant back into a valid answer.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

std::vector<Row<tag_PoiRst>> RgcRows()
{
    // Static, because the rows keep pointers into these texts after the function has returned. The
    // empty zip occurs in the second place alone, so that is the one that loses its member.
    static const std::string noZip = Replace(kRgc, R"J("zip": "", )J", "");
    static const std::string error = Replace(kRgc, R"J("error": 0)J", R"J("error": 5)J");
    // Same value without the quotes: a coordinate sent as a number is refused.
    static const std::string numericX = Replace(kRgc, R"J("x": "12958000.56")J", R"J("x": 12958000.56)J");
    static const std::string noCode = Replace(kRgc, R"J("city_code": 131, )J", "");
    static const std::string noAddress = Replace(kRgc, R"J("address": "北京市海淀区中关村大街27号", )J", "");
    return {
        {"reverse geocoding replaces the record", kRgc, 1,
         [](const tag_PoiRst& r) {
             // The old total of 77 is gone, and the answer brings none, so the record was cleared
             // and not merged.
             EXPECT_EQ(r.total, 0);
             EXPECT_STREQ(r.keyword, "");
             EXPECT_EQ(r.searchKind, 0);
             EXPECT_EQ(r.addrSearchFlag, 0);
             EXPECT_EQ(FromGbk(r.rgcAddress), "北京市海淀区中关村大街27号");
             EXPECT_EQ(r.currentCity.code, 131);
             // The queried point is kept in whole units with the fraction dropped, unlike the
             // places below, which are in hundredths.
             EXPECT_EQ(r.pointX, 12958000);
             EXPECT_EQ(r.pointY, 4825000);
             ASSERT_EQ(r.pois.GetSize(), 2);
             const tag_PoiInfo& a = r.pois[0];
             EXPECT_EQ(FromGbk(a.name), "中关村大厦");
             EXPECT_EQ(FromGbk(a.addr), "中关村大街27号;中关村大街27号");  // not deduplicated here
             // The extension after 转 is dropped with the character itself.
             EXPECT_STREQ(a.tel, "010-82650000");
             EXPECT_STREQ(a.zip, "100080");
             EXPECT_STREQ(a.uid, "rgc1");
             // This type is not in the answer; the operation gives it to surrounding places
             // itself.
             EXPECT_EQ(a.poiType, 10);
             EXPECT_EQ(a.detailFlag, 0);
             // Sent as the text 35.8 and cut to a whole number.
             EXPECT_EQ(a.distance, 35);
             // The fraction survives the scaling: 12958012.25 becomes 1295801225.
             EXPECT_EQ(First(a.geo).x, 1295801225);
             EXPECT_EQ(First(a.geo).y, 482501050);
             EXPECT_EQ(r.pois[1].distance, 120);
         },
         Prefilled},
        {"second surrounding place without zip", noZip.c_str(), 0, StillPrefilled, Prefilled},
        {"error answer", error.c_str(), 0, StillPrefilled, Prefilled},
        {"point sent as a number", numericX.c_str(), 0, StillPrefilled, Prefilled},
        {"no city code", noCode.c_str(), 0, StillPrefilled, Prefilled},
        {"no address", noAddress.c_str(), 0, StillPrefilled, Prefilled},
        {"no content", R"J({"result": {"error": 0}})J", 0, StillPrefilled, Prefilled},
    };
}

// Each list contains an element of the wrong kind, which has to be skipped without losing its
// neighbours. The exits come both directly and inside a nested array.
const char kStop[] = R"J({"content": {"poiType": 3, "uid": "stop-uid-1", "name": "西直门",
 "addr": "2号线;2号线;4号线;13号线", "tel": "010-1234地铁", "zip": "100044", "geo": ".=AbFPNBg2lwcA;",
 "acc_flag": 1, "detail": 1, "dis": 5,
 "ext": {"src_name": "dt_stop",
   "line_info": [{"line_name": "地铁2号线", "terminals": "西直门-积水潭(内环)", "first_time": "05:03",
                  "last_time": "23:24", "uid": "l2"}, 7],
   "around_info": [{"exit_name": "A口", "exit_round": "西北", "bs_info": "27路"},
                   [{"exit_name": "B口"}, {"exit_name": "C口", "exit_round": 5}],
                   {"exit_round": "无名"}, "x"],
   "pic": ["http://127.0.0.1/a.jpg", 3], "price": "3元"},
 "blinfo": [{"addr": "西直门;西直门", "name": "地铁2号线", "uid": "b1"},
            {"addr": "西直门", "name": "地铁4号线", "uid": "b2"}, "skip"]}})J";

// Types 1 and 3 must bring blinfo as an array, or the operation returns 0 after it has filled the
// other fields. The restaurant, type 0, succeeds without it.
std::vector<Row<tag_PoiDeInfo>> DetailRows()
{
    return {
        {"subway station with lines, exits and passing lines", kStop, 1,
         [](const tag_PoiDeInfo& d) {
             EXPECT_EQ(d.poiType, 3);
             EXPECT_EQ(d.mappedType, 3);
             EXPECT_STREQ(d.uid, "stop-uid-1");
             EXPECT_EQ(FromGbk(d.name), "西直门");
             // The second 2号线 is dropped and the order of the others is kept.
             EXPECT_EQ(FromGbk(d.addr), "2号线;4号线;13号线");
             EXPECT_STREQ(d.tel, "010-1234");
             EXPECT_STREQ(d.zip, "100044");
             EXPECT_EQ(First(d.geo).x, 1295800000);
             // Not read by the detail answer.
             EXPECT_EQ(d.accFlag, 0);
             EXPECT_EQ(d.detailFlag, 0);
             // The answer sends 5, but -1 remains. A list place without a distance has 0 instead,
             // so the two can be told apart.
             EXPECT_EQ(d.distance, -1);
             const tag_PoiExtInfo& e = d.extInfo;
             EXPECT_EQ(e.extType, POI_EXT_DT_STOP);
             // The number 7 in line_info gives no entry.
             ASSERT_EQ(e.subwayLines.GetSize(), 1);
             EXPECT_EQ(FromGbk(e.subwayLines[0].lineName), "地铁2号线");
             EXPECT_EQ(FromGbk(e.subwayLines[0].terminals), "西直门-积水潭(内环)");
             EXPECT_STREQ(e.subwayLines[0].firstTime, "05:03");
             EXPECT_STREQ(e.subwayLines[0].lastTime, "23:24");
             EXPECT_STREQ(e.subwayLines[0].uid, "l2");
             // One exit comes from the first object and two from the nested array. The object
             // without an exit_name and the text x give none.
             ASSERT_EQ(e.subwayExits.GetSize(), 3);
             EXPECT_EQ(Utf8(e.subwayExits[0].exitName), "A口");
             EXPECT_EQ(Utf8(e.subwayExits[0].exitRound), "西北");
             EXPECT_EQ(Utf8(e.subwayExits[0].bsInfo), "27路");
             EXPECT_EQ(Utf8(e.subwayExits[1].exitName), "B口");
             EXPECT_EQ(Utf8(e.subwayExits[2].exitName), "C口");
             // The value is the number 5 and so is not taken as text; the exit is kept because it
             // has a name.
             EXPECT_TRUE(e.subwayExits[2].exitRound.IsEmpty());
             // For this kind of extension around_info describes exits. For the restaurant below
             // the same member fills the surroundings.
             EXPECT_EQ(e.surroundings.GetSize(), 0);
             EXPECT_EQ(Texts(e.pictures), Strings{"http://127.0.0.1/a.jpg"});
             EXPECT_EQ(Utf8(e.price), "3元");
             ASSERT_EQ(d.passLines.GetSize(), 2);
             // Passing lines have repeated address parts removed too.
             EXPECT_EQ(FromGbk(d.passLines[0].addr), "西直门");
             EXPECT_EQ(FromGbk(d.passLines[0].name), "地铁2号线");
             EXPECT_STREQ(d.passLines[1].uid, "b2");
             // GetPasslineRst is not a const method, hence the cast. It joins the lines as
             // address(name), separated by semicolons.
             EXPECT_EQ(Utf8(const_cast<tag_PoiDeInfo&>(d).GetPasslineRst(0)), "西直门(地铁2号线);西直门(地铁4号线)");
         }},
        {"restaurant detail with items, links and surroundings",
         R"J({"content": {"poiType": 0, "name": "全聚德(前门店)",
             "ext": {"src_name": "dianping",
                     "detail_info": [{"title": "营业时间", "info": "11:00-21:00"}, {"title": "口味"}, {}, 5],
                     "title_link": [{"title": "官网", "link": "http://127.0.0.1/q"}],
                     "around_info": [{"title": "附近", "info": "前门大街"}],
                     "line_info": [{"line_name": "ignored"}]}}})J",
         1,
         [](const tag_PoiDeInfo& d) {
             const tag_PoiExtInfo& e = d.extInfo;
             EXPECT_EQ(e.extType, POI_EXT_DIANPING);
             // The empty object counts as an entry with empty texts, while the number 5 is
             // skipped. Exits differ: there an object without a name is dropped.
             ASSERT_EQ(e.details.GetSize(), 3);
             EXPECT_EQ(Utf8(e.details[0].title), "营业时间");
             EXPECT_EQ(Utf8(e.details[0].text), "11:00-21:00");
             EXPECT_EQ(Utf8(e.details[1].title), "口味");
             EXPECT_TRUE(e.details[1].text.IsEmpty());
             EXPECT_TRUE(e.details[2].title.IsEmpty());
             ASSERT_EQ(e.titleLinks.GetSize(), 1);
             // The link member is stored in the field text, the same field that info fills for the
             // details.
             EXPECT_EQ(Utf8(e.titleLinks[0].text), "http://127.0.0.1/q");
             ASSERT_EQ(e.surroundings.GetSize(), 1);
             EXPECT_EQ(Utf8(e.surroundings[0].text), "前门大街");
             // The answer has line_info, but it is not read for this kind of extension.
             EXPECT_EQ(e.subwayLines.GetSize(), 0);
             EXPECT_EQ(e.subwayExits.GetSize(), 0);
             EXPECT_EQ(d.passLines.GetSize(), 0);
         }},
        {"unknown extension kind", R"J({"content": {"ext": {"src_name": "abc", "around_info": {}}}})J", 1,
         [](const tag_PoiDeInfo& d) {
             // An unknown source name is no failure; the type stays at -1 and the operation
             // returns 1.
             EXPECT_EQ(d.extInfo.extType, -1);
             EXPECT_EQ(d.extInfo.surroundings.GetSize(), 0);
         }},
        {"bus stop without passing lines fails after filling", R"J({"content": {"poiType": 1, "name": "公交站"}})J", 0,
         [](const tag_PoiDeInfo& d) { EXPECT_EQ(FromGbk(d.name), "公交站"); }},
        {"stop whose lines are not an array", R"J({"content": {"poiType": 3, "blinfo": {}}})J", 0, nullptr},
        {"no content", R"J({"result": {}})J", 0, nullptr},
    };
}

// A level above 0 in the answer wins; otherwise the city type decides: 0 gives 4, 1 gives 11, 2
// gives 12, 3 gives 13, and 7 gives 0. The type 1 row sends a level of 0, which counts as not
// sent.
std::vector<Row<tag_CityQueryRst>> CityRows()
{
    // Builds a check for one expected level. The value is captured by copy, since the check runs
    // after this call has ended.
    auto level = [](int want) { return [want](const tag_CityQueryRst& c) { EXPECT_EQ(c.level, want); }; };
    return {
        {"city with default level of its type",
         R"J({"content": {"cname": "北京市", "city_type": 2, "code": 131, "uid": "cityuid131",
             "geo": ".=AbFPNBg2lwcA;", "sup_bus": 1, "sup_subway": 1, "sup_lukuang": 2, "name": "ignored"}})J",
         1,
         [](const tag_CityQueryRst& c) {
             // Taken from cname; the member called name is present and ignored.
             EXPECT_EQ(FromGbk(c.name), "北京市");
             EXPECT_EQ(c.cityType, 2);
             EXPECT_EQ(c.code, 131);
             EXPECT_STREQ(c.uid, "cityuid131");
             EXPECT_EQ(c.level, 12);
             EXPECT_EQ(First(c.geo).y, 482500000);
             EXPECT_EQ(c.busFlag, 1);
             EXPECT_EQ(c.subwayFlag, 1);
             // The answer sends 2, which does not set the flag.
             EXPECT_EQ(c.trafficFlag, 0);
         }},
        {"level sent", R"J({"content": {"city_type": 2, "level": 9}})J", 1, level(9)},
        {"type 0", R"J({"content": {"city_type": 0}})J", 1, level(4)},
        {"type 1", R"J({"content": {"city_type": 1, "level": 0}})J", 1, level(11)},
        {"type 3", R"J({"content": {"city_type": 3}})J", 1, level(13)},
        {"type 7", R"J({"content": {"city_type": 7}})J", 1, level(0)},
        {"no content", R"J({"contents": {}})J", 0, level(0)},
    };
}

// These answers name their members differently from the ones above: name for cname, type for
// city_type, and the city's code in uid.
std::vector<Row<tag_CityQueryRst>> CentreCityRows()
{
    return {
        {"centre city", R"J({"content": {"name": "上海市", "type": 1, "uid": 289, "sup_bus": 1, "sup_subway": 0,
             "sup_lukuang": 1, "code": 5}})J",
         1,
         [](const tag_CityQueryRst& c) {
             EXPECT_EQ(FromGbk(c.name), "上海市");
             EXPECT_EQ(c.cityType, 1);
             // From uid; the code member with 5 is not read. A uid sent as text leaves the code at
             // 0.
             EXPECT_EQ(c.code, 289);
             // The weights 1, 2 and 4 make each combination of flags a different sum; 5 means bus
             // and traffic without subway.
             EXPECT_EQ(c.busFlag + c.subwayFlag * 2 + c.trafficFlag * 4, 5);
         }},
        {"uid as a text", R"J({"content": {"uid": "289"}})J", 1, [](const tag_CityQueryRst& c) { EXPECT_EQ(c.code, 0); }},
        {"content array", R"J({"content": [{"name": "上海市"}]})J", 0, nullptr},
    };
}

std::vector<Row<tag_CityListRst>> CityListRows()
{
    return {
        {"city list", R"J({"result": {"type": 7, "current_null": 1},
             "current_city": {"code": 1, "name": "全国", "type": 0},
             "content": [{"code": 131, "name": "北京市", "num": 25}, {"code": 289, "name": "上海市", "num": 7}, "bad"]})J",
         1,
         [](const tag_CityListRst& l) {
             // Counts the cities read and leaves out the text bad. The place lists differ: their
             // count is the size of the array.
             EXPECT_EQ(l.count, 2);
             EXPECT_EQ(l.noCurrentCity, 1);
             EXPECT_EQ(FromGbk(l.currentCity.name), "全国");
             ASSERT_EQ(l.cities.GetSize(), 2);
             EXPECT_EQ(l.cities[0].code, 131);
             EXPECT_EQ(l.cities[0].num, 25);
             EXPECT_EQ(FromGbk(l.cities[1].name), "上海市");
         }},
        {"empty city list", R"J({"result": {"current_null": 0}, "content": []})J", 1,
         [](const tag_CityListRst& l) { EXPECT_EQ(l.count + l.noCurrentCity, 0); }},
        {"no result", R"J({"content": [{"code": 1}]})J", 0,
         [](const tag_CityListRst& l) { EXPECT_EQ(l.cities.GetSize(), 0); }},
    };
}

// The content must be an array of at least two elements that starts with a text: the two
// coordinates joined by a comma, then the level.
std::vector<Row<tag_EspecailQueryRst>> EspecialRows()
{
    return {
        {"point and level", R"J({"content": ["12958000.5,4825000.25", "15"]})J", 1,
         [](const tag_EspecailQueryRst& s) {
             // Exact comparison works because .5 and .25 have exact binary forms.
             EXPECT_EQ(s.x, 12958000.5);
             EXPECT_EQ(s.y, 4825000.25);
             EXPECT_EQ(s.level, 15);
         }},
        {"x text longer than 19 characters", R"J({"content": ["123456789012345678901234,5", "3"]})J", 1,
         [](const tag_EspecailQueryRst& s) {
             // The 24 digits are cut to the first 19, and the y after the comma is still found.
             EXPECT_EQ(s.x, 1234567890123456789.0);
             EXPECT_EQ(s.y, 5.0);
         }},
        {"one element", R"J({"content": ["1,2"]})J", 0, nullptr},
        {"first element not a text", R"J({"content": [1, "2"]})J", 0, nullptr},
        {"content object", R"J({"content": {"a": "1,2"}})J", 0, nullptr},
    };
}

std::vector<Row<CVString>> ShortUrlRows()
{
    // Keeps the pointer and not the text, which is enough because the arguments are literals. The
    // failing rows expect an empty address even where the answer holds one.
    auto is = [](const char* want) { return [want](const CVString& u) { EXPECT_EQ(Utf8(u), want); }; };
    return {
        {"short link", R"J({"state": "success", "url": "http://127.0.0.1/s/abc"})J", 1, is("http://127.0.0.1/s/abc")},
        {"state compared exactly", R"J({"state": "Success", "url": "http://127.0.0.1/s/abc"})J", 0, is("")},
        {"url not a text", R"J({"state": "success", "url": 5})J", 0, is("")},
        {"envelope is not looked into", R"J({"result": {"state": "success", "url": "u"}})J", 0, is("")},
    };
}

// A suggestion has four text segments and a number, each closed by a dollar sign.
std::vector<Row<tag_SuggestionResult>> SuggestRows()
{
    return {
        {"suggestions split into segments",
         R"J({"q": "北京", "p": 1, "t": 2,
             "s": ["$$北京大学$北京市海淀区$12$", "清华$大学$北京$$3$", "a$b$c$", "$天安门$广场$北京市$7$", "$$$$$",
                   "上海$浦东$$外滩$9$", "北京站$火车站$$$5$", "x$北京西$y$z$6$", 8]})J",
         1,
         [](const tag_SuggestionResult& s) {
             EXPECT_EQ(Utf8(s.query), "北京");
             EXPECT_EQ(s.p, 1);
             EXPECT_EQ(s.t, 2);
             std::vector<int> numbers;
             for (int i = 0; i < s.numbers.GetSize(); ++i)
                 numbers.push_back(s.numbers[i]);
             // Three "$" are skipped without a number; the empty one keeps its number.
             EXPECT_EQ(numbers, (std::vector<int>{12, 3, 7, 0, 9, 5, 6}));
             // Leading and matched together give the four segments joined. In these rows the
             // division falls at the last segment that contains the query 北京: x goes before, and
             // 北京西, y and z after it. Without such a segment, as with 上海 and 浦东, the fourth one is
             // the matched part.
             EXPECT_EQ(Texts(s.matched), (Strings{"北京市海淀区", "北京", "北京市", "外滩", "北京站火车站", "北京西yz"}));
             // The text lists have six entries and numbers has seven, so indexes stop agreeing
             // after the empty suggestion: 上海浦东 is entry 3 here, but its number 9 is entry 4.
             EXPECT_EQ(Texts(s.leading), (Strings{"北京大学", "清华大学", "天安门广场", "上海浦东", "", "x"}));
             EXPECT_EQ(Texts(s.segment1), (Strings{"", "清华", "", "上海", "北京站", "x"}));
             EXPECT_EQ(Texts(s.segment2), (Strings{"", "大学", "天安门", "浦东", "火车站", "北京西"}));
             EXPECT_EQ(Texts(s.segment3), (Strings{"北京大学", "北京", "广场", "", "", "y"}));
         }},
        {"no query: nothing filled", R"J({"p": 4, "s": ["a$b$c$d$1$"]})J", 1,
         [](const tag_SuggestionResult& s) {
             // The query is the condition for reading anything; even p keeps its initial 0, though
             // the operation returns 1.
             EXPECT_EQ(s.p, 0);
             EXPECT_EQ(s.numbers.GetSize(), 0);
         }},
        {"empty suggestion list", R"J({"q": "天", "t": 3, "s": []})J", 1,
         [](const tag_SuggestionResult& s) {
             EXPECT_EQ(Utf8(s.query), "天");
             EXPECT_EQ(s.t, 3);
             EXPECT_EQ(s.matched.GetSize(), 0);
         }},
        {"root array", R"J(["q"])J", 0, nullptr},
    };
}

// Leaves an old keyword and a tile with key 99, so that the checks can tell a cleared record from
// an untouched one.
void OldTile(tag_PoiBkgDataRst& b)
{
    b.keyword = Wide("旧");
    tag_PoiBkgDataElem t;
    t.key1 = 99;
    b.tiles.Add(t);
}

// The record is cleared once the result has been found, even if the content then proves unusable.
// Without a result it is left as it was.
std::vector<Row<tag_PoiBkgDataRst>> BackgroundRows()
{
    return {
        {"background tiles",
         R"J({"result": {"count": 2, "error": 0, "wd": "银行"},
             "content": [{"tileid": "12_3456_789", "uids": [{"x": 12958000, "y": -4825000.7, "uid": "b1", "name": "工商银行",
                                                              "addr": "中关村", "tel": "95588"}, {"name": "只有名字"}, 7]},
                         {"tileid": "bad_id", "uids": []}, {"tileid": "1_2_3", "uids": []}, "x"]})J",
         1,
         [](const tag_PoiBkgDataRst& b) {
             EXPECT_EQ(Utf8(b.keyword), "银行");
             EXPECT_EQ(b.count, 2);
             // The old tile is gone, and so are the malformed id and the text x. An empty list of
             // places does not drop a tile.
             ASSERT_EQ(b.tiles.GetSize(), 2);
             const tag_PoiBkgDataElem& t = b.tiles[0];
             // The three keys are the parts of the tile id between the underscores, 12_3456_789
             // here.
             EXPECT_EQ(t.key1, 12);
             EXPECT_EQ(t.key2, 3456);
             EXPECT_EQ(t.key3, 789);
             // The number 7 still takes up an entry, unlike in the place lists, where such
             // elements are skipped.
             ASSERT_EQ(t.pois.GetSize(), 3);
             EXPECT_EQ(t.pois[0].x, 12958000);
             // The fraction is dropped towards zero, also for a negative value: -4825000.7 does
             // not become -4825001.
             EXPECT_EQ(t.pois[0].y, -4825000);
             EXPECT_EQ(FromGbk(t.pois[0].name), "工商银行");
             EXPECT_EQ(FromGbk(t.pois[0].addr), "中关村");
             EXPECT_STREQ(t.pois[0].tel, "95588");
             EXPECT_STREQ(t.pois[0].uid, "b1");
             EXPECT_EQ(FromGbk(t.pois[1].name), "只有名字");
             // Zero when the entry made from the number has x at 0 and an empty name.
             EXPECT_EQ(t.pois[2].x + t.pois[2].name[0], 0);
             EXPECT_EQ(b.tiles[1].key3, 3);
             EXPECT_EQ(b.tiles[1].pois.GetSize(), 0);
         },
         OldTile},
        {"tile without uids fails and keeps the tiles read",
         R"J({"result": {"wd": "银行"}, "content": [{"tileid": "1_2_3", "uids": []}, {"tileid": "4_5_6"}]})J", 0,
         [](const tag_PoiBkgDataRst& b) {
             // The first tile was added before the second turned out to lack uids. Its key is 1
             // and not 99, so the old tile was removed first.
             ASSERT_EQ(b.tiles.GetSize(), 1);
             EXPECT_EQ(b.tiles[0].key1, 1);
         },
         OldTile},
        {"content not an array", R"J({"result": {"error": 3}, "content": {}})J", 0,
         [](const tag_PoiBkgDataRst& b) {
             EXPECT_EQ(b.tiles.GetSize(), 0);
             EXPECT_TRUE(b.keyword.IsEmpty());
             // The error from the result is stored even though the content fails the answer.
             EXPECT_EQ(b.error, 3);
         },
         OldTile},
        {"no result", R"J({"content": []})J", 0,
         [](const tag_PoiBkgDataRst& b) { EXPECT_EQ(b.tiles.GetSize(), 1); }, OldTile},
    };
}

const char* LongFileAnswer()
{
    // Static, since the row keeps the pointer. The address has 240 filler letters and the
    // description 12000, each more than its field takes.
    static const std::string text = "{\"result\": {\"error\": 0}, \"content\": {\"version\": \"3.0.0\", "
                                    "\"file\": \"http://127.0.0.1/" + std::string(240, 'a') + ".apk\", "
                                    "\"desc\": \"" + std::string(12000, 'd') + "\"}}";
    return text.c_str();
}

// A missing content and a reported error both return 1; a missing result returns 0.
std::vector<Row<tag_NewVerinfo>> VersionRows()
{
    return {
        {"version check",
         R"J({"result": {"error": 0}, "content": {"version": "2.1.3", "timestamp": 4000000000,
             "file": "http://127.0.0.1/pkg/map.apk", "frag_num": 3, "filesize": 5242880,
             "md5sum": "0123456789abcdef0123456789abcdef", "desc": "修复了若干问题;新增离线地图", "interval": 86400, "force": 1}})J",
         1,
         [](const tag_NewVerinfo& v) {
             EXPECT_STREQ(v.version, "2.1.3");
             // Above 2147483647, so it would not fit a signed 32-bit field.
             EXPECT_EQ(v.timestamp, 4000000000u);
             EXPECT_STREQ(v.file, "http://127.0.0.1/pkg/map.apk");
             EXPECT_EQ(v.fragNum, 3);
             EXPECT_EQ(v.fileSize, 5242880);
             EXPECT_STREQ(v.md5sum, "0123456789abcdef0123456789abcdef");
             EXPECT_EQ(FromGbk(v.desc), "修复了若干问题;新增离线地图");
             EXPECT_EQ(v.interval, 86400);
             EXPECT_EQ(v.force, 1);
             EXPECT_EQ(v.error, 0);
         }},
        {"error answer fills only the error", R"J({"result": {"error": 3}, "content": {"version": "9.9.9"}})J", 1,
         [](const tag_NewVerinfo& v) {
             // The content holds a version, but with an error it is not read.
             EXPECT_EQ(v.error, 3);
             EXPECT_STREQ(v.version, "");
         }},
        {"no content", R"J({"result": {}})J", 1, [](const tag_NewVerinfo& v) { EXPECT_STREQ(v.version, ""); }},
        {"package address too long for its field is refused, not cut", LongFileAnswer(), 1,
         [](const tag_NewVerinfo& v) {
             // A shortened address would point to something else, so the field stays empty, while
             // the version beside it is still filled.
             EXPECT_STREQ(v.file, "");
             EXPECT_STREQ(v.version, "3.0.0");
             EXPECT_EQ(strlen(v.desc), 10239u);  // a description is cut
         }},
        {"no result", R"J({"content": {"version": "1.0.0"}})J", 0, nullptr},
    };
}

}  // namespace

// The four operations fill the same record type but differ in what they require and clear, so each
// has its own table.
TEST(PlaceAnswers, PlaceLists)
{
    RunRows(KeywordRows(), &CJsonObjParser::ParsePoiListRst);
    RunRows(NearbyRows(), &CJsonObjParser::ParseCircumSearchRst);
    RunRows(AreaRows(), &CJsonObjParser::ParseAreaSearchRst);
    RunRows(RgcRows(), &CJsonObjParser::ParseRGCRst);
}

TEST(PlaceAnswers, Details)
{
    RunRows(DetailRows(), &CJsonObjParser::ParsePoiDeInfo);
}

TEST(PlaceAnswers, Cities)
{
    RunRows(CityRows(), &CJsonObjParser::ParseCityQueryRst);
    RunRows(CentreCityRows(), &CJsonObjParser::ParseCenterCityRst);
    RunRows(CityListRows(), &CJsonObjParser::ParseCityList);
    RunRows(EspecialRows(), &CJsonObjParser::ParseEspecialQueryRst);
}

TEST(PlaceAnswers, ServiceAnswers)
{
    RunRows(ShortUrlRows(), &CJsonObjParser::ParseShortUrl);
    RunRows(SuggestRows(), &CJsonObjParser::ParseSuggestRst);
    RunRows(BackgroundRows(), &CJsonObjParser::ParsePoiBkgDataRst);
    RunRows(VersionRows(), &CJsonObjParser::ParseNewVerInfo);
}

// This operation fills two records, a point and a city, which RunRows can't pass, so the table has
// its own loop.
TEST(PlaceAnswers, District)
{
    CJsonObjParser p;
    // The row without geometry sends a level of 11 and still expects 0: the point record gets
    // nothing unless the geometry is there. The coordinates are in whole units here, not in
    // hundredths.
    struct {
        const char* label;
        const char* json;
        int result;
        int level;
        double x, y;
    } table[] = {
        {"district", R"J({"result": {"type": 28}, "current_city": {"code": 131, "level": 11, "name": "北京市"},
             "content": [{"name": "海淀区", "geo": ".=AbFPNBg2lwcA;"}]})J", 1, 11, 12958000, 4825000},
        {"district without geometry", R"J({"result": {}, "current_city": {"level": 11}, "content": [{"name": "海淀区"}]})J",
         0, 0, 0, 0},
        {"empty content", R"J({"result": {}, "content": []})J", 0, 0, 0, 0},
        {"no result", R"J({"content": [{"geo": ".=AbFPNBg2lwcA;"}]})J", 0, 0, 0, 0},
    };
    for (const auto& t : table) {
        cJSON* root = CJsonObjParser::ParseAnswerText(t.json, (int)strlen(t.json));
        tag_EspecailQueryRst sq;
        tag_CityQueryRst city;
        EXPECT_EQ(p.ParseDistrictRst(root, sq, city), t.result) << t.label;
        EXPECT_EQ(sq.level, t.level) << t.label;
        EXPECT_EQ(sq.x, t.x) << t.label;
        EXPECT_EQ(sq.y, t.y) << t.label;
        // The city is checked for a successful answer alone; the rows say nothing about it after a
        // failure.
        if (t.result) {
            EXPECT_EQ(FromGbk(city.name), "北京市");
        }
        cJSON_Delete(root);
    }
}

TEST(PlaceAnswers, LinksPlaceAtAPointAndLocation)
{
    CJsonObjParser p;
    const char* links = R"J([{"name": "地图", "url": "http://127.0.0.1/m", "summary": "看地图"}, {"name": "缺", "url": "u"},
                          {"name": 1, "url": "http://127.0.0.1/n", "summary": "数字名"}, 4])J";
    cJSON* root = CJsonObjParser::ParseAnswerText(links, (int)strlen(links));
    CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&> list;
    ASSERT_EQ(p.ParseRecommandLinkResult(root, list), 1);
    // Two of four entries are kept. The second has no summary and the last is a number. A name of
    // the wrong kind does not cost an entry its place, it only leaves the name empty.
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(Utf8(list[0].name), "地图");
    EXPECT_EQ(Utf8(list[0].url), "http://127.0.0.1/m");
    EXPECT_EQ(Utf8(list[0].summary), "看地图");
    EXPECT_TRUE(list[1].name.IsEmpty());
    EXPECT_EQ(Utf8(list[1].summary), "数字名");
    cJSON_Delete(root);
    // Plain ASCII, so it can be parsed directly without the conversion. The list must be an array
    // at the root.
    cJSON* obj = cJSON_Parse("{\"name\": \"x\"}");
    EXPECT_EQ(p.ParseRecommandLinkResult(obj, list), 0);
    cJSON_Delete(obj);

    // The title and text of the place at a point come UTF-8 encoded inside the converted answer:
    // here the tree holds their UTF-8 bytes directly.
    std::string gbkAnswer = std::string(R"J({"content": {"point": "12958000.9|4825000.2", "title": ")J") +
                            "天安门广场东" + R"J(", "content": ")J" + "北京市东城区" + R"J("}})J";
    cJSON* rgc = cJSON_Parse(gbkAnswer.c_str());
    ASSERT_NE(rgc, nullptr);
    tag_PoiInfo poi;
    SetField(poi.name, "旧");
    ASSERT_EQ(p.ParsePoiRGCInfo(rgc, poi), 1);
    // The old name has been replaced, and the UTF-8 text of the answer is stored as GBK like the
    // other record texts.
    EXPECT_EQ(FromGbk(poi.name), "天安门广场东");
    EXPECT_EQ(FromGbk(poi.addr), "北京市东城区");
    ASSERT_EQ(poi.geo.GetPartSize(), 1);
    // The fraction is dropped before the scaling: 12958000.9 gives 1295800000 and not 1295800090.
    // The places of reverse geocoding keep theirs.
    EXPECT_EQ(First(poi.geo).x, 1295800000);
    EXPECT_EQ(First(poi.geo).y, 482500000);
    cJSON_Delete(rgc);
    // A point without a separator is accepted and gives its number as x, so 5 becomes 500. A point
    // that is no text, or a content that is no object, fails.
    struct {
        const char* json;
        int result;
        int y;
    } points[] = {
        {R"J({"content": {"point": "5"}})J", 1, 0},
        {R"J({"content": {"point": 5}})J", 0, 0},
        {R"J({"content": "x"})J", 0, 0},
    };
    for (const auto& t : points) {
        cJSON* r = cJSON_Parse(t.json);
        tag_PoiInfo q;
        EXPECT_EQ(p.ParsePoiRGCInfo(r, q), t.result) << t.json;
        if (t.result) {
            EXPECT_EQ(First(q.geo).x, 500);
        }
        cJSON_Delete(r);
    }

    // All numbers of this answer are sent as texts.
    cJSON* loc = cJSON_Parse(R"J({"result": {"error": "168"},
        "content": {"radius": "50", "ssid": "7", "point": {"x": "116.5", "y": "39.25"}}})J");
    tag_LocReqRst rst;
    int ssid = 0;
    ASSERT_EQ(p.ParseLoctionInfo(loc, rst, ssid), 1);
    // Sent as 168 and stored as 161, so the record holds a translated code and not the one in the
    // answer.
    EXPECT_EQ(rst.error, 161);
    EXPECT_EQ(rst.radius, 50);
    EXPECT_EQ(ssid, 7);
    EXPECT_EQ(rst.x, 116.5);
    EXPECT_EQ(rst.y, 39.25);
    cJSON_Delete(loc);
    cJSON* noPoint = cJSON_Parse(R"J({"result": {"error": "0"}, "content": {"radius": "9"}})J");
    tag_LocReqRst r2;
    EXPECT_EQ(p.ParseLoctionInfo(noPoint, r2, ssid), 0);
    // The radius is stored before the missing point is noticed and stays there after the failure.
    EXPECT_EQ(r2.radius, 9);
    cJSON_Delete(noPoint);

    // Two pairs in brackets, divided by a semicolon. Empty numbers read as 0, but both brackets
    // and two numbers per half are required. A number may have 28 characters; with 29 the text is
    // refused.
    struct {
        const char* text;
        int result;
        double x1, y1, x2, y2;
    } ar[] = {
        {"(1.5,2;3,4.25)", 1, 1.5, 2, 3, 4.25},
        {"(,;,)", 1, 0, 0, 0, 0},
        {"(1,2,3;4)", 0, 0, 0, 0, 0},
        {"1,2;3,4)", 0, 0, 0, 0, 0},
        {"(1,2;3,4", 0, 0, 0, 0, 0},
        {"(12345678901234567890123456789,2;3,4)", 0, 0, 0, 0, 0},
        {"(1234567890123456789012345678,2;3,4)", 1, 1234567890123456789012345678.0, 2, 3, 4},
        {nullptr, 0, 0, 0, 0, 0},
    };
    for (const auto& t : ar) {
        // Both points start at zero and failing rows expect zero, so a refused text leaves no
        // partial values behind.
        _VDPoint a{0, 0}, b{0, 0};
        // The last row passes a null text, which can't be printed as a string, hence the
        // substitute in the message.
        EXPECT_EQ(p.ParseArInfo(t.text, a, b), t.result) << (t.text ? t.text : "null");
        EXPECT_EQ(a.x, t.x1);
        EXPECT_EQ(a.y, t.y1);
        EXPECT_EQ(b.x, t.x2);
        EXPECT_EQ(b.y, t.y2);
    }
}
