/*
 * Turns JSON route answers into route records: car and foot routes, bus schemes, address choices
 * for a route's ends, and bus line details. Each Parse method reads the "result" header first,
 * then hands "content" to the Get methods, which fill one record level each. A failure can come
 * after the header has been stored, so a caller must go by the return value and not by whether
 * fields are filled. Bus schemes take a second pass: the steps are first folded into legs and
 * stops, and the display texts are then built from those. The helpers at the top do the
 * null-tolerant JSON access, text copying and path joining.
 */
#include "RouteParser.h"

#include <stdio.h>
#include <string.h>

namespace {

// Texts of the older answer forms, GBK, indexed by the code the answer sends.
static const char* const kRoadTypeTexts[20] = {
    "",  // 0
    "\xBB\xB7\xB5\xBA",  // 1 环岛
    "\xCE\xDE\xCA\xF4\xD0\xD4\xB5\xC0\xC2\xB7",  // 2 无属性道路
    "\xD6\xF7\xC2\xB7",  // 3 主路
    "\xB8\xDF\xCB\xD9\xC1\xAC\xBD\xD3\xC2\xB7",  // 4 高速连接路
    "\xBD\xBB\xB2\xE6\xB5\xE3\xC4\xDA\xC2\xB7\xB6\xCE",  // 5 交叉点内路段
    "\xC1\xAC\xBD\xD3\xB5\xC0\xC2\xB7",  // 6 连接道路
    "\xCD\xA3\xB3\xB5\xB3\xA1\xC4\xDA\xB2\xBF\xB5\xC0\xC2\xB7",  // 7 停车场内部道路
    "\xB7\xFE\xCE\xF1\xC7\xF8\xC4\xDA\xB2\xBF\xB5\xC0\xC2\xB7",  // 8 服务区内部道路
    "\xC7\xC5",  // 9 桥
    "\xB2\xBD\xD0\xD0\xBD\xD6",  // 10 步行街
    "\xB8\xA8\xC2\xB7",  // 11 辅路
    "\xD4\xD1\xB5\xC0",  // 12 匝道
    "\xC8\xAB\xB7\xE2\xB1\xD5\xB5\xC0\xC2\xB7",  // 13 全封闭道路
    "\xCE\xB4\xB6\xA8\xD2\xE5\xBD\xBB\xCD\xA8\xC7\xF8\xD3\xF2",  // 14 未定义交通区域
    "POI\xC1\xAC\xBD\xD3\xC2\xB7",  // 15 POI连接路
    "\xCB\xED\xB5\xC0",  // 16 隧道
    "\xB2\xBD\xD0\xD0\xB5\xC0",  // 17 步行道
    "\xB9\xAB\xBD\xBB\xD7\xA8\xD3\xC3\xB5\xC0",  // 18 公交专用道
    "\xCC\xE1\xC7\xB0\xD3\xD2\xD7\xAA\xB5\xC0",  // 19 提前右转道
};
// Indexed by the "rt" code of a car answer. Codes 7 to 19 are accepted but have no text; the
// length of 20 must stay equal to the bound tested in GetKPSFromJson.
static const char* const kCarRouteTexts[20] = {
    "",  // 0
    "\xB4\xD3\xC6\xF0\xB5\xE3\xB3\xF6\xB7\xA2",  // 1 从起点出发
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3",  // 2 到达终点
    "\xB5\xBD\xB4\xEF\xCD\xBE\xBE\xAD\xB5\xE3",  // 3 到达途经点
    "\xD0\xD0\xCA\xBB",  // 4 行驶
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3(\xD4\xDA\xD7\xF3\xB2\xE0)",  // 5 到达终点(在左侧)
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3(\xD4\xDA\xD3\xD2\xB2\xE0)",  // 6 到达终点(在右侧)
    "",  // 7
    "",  // 8
    "",  // 9
    "",  // 10
    "",  // 11
    "",  // 12
    "",  // 13
    "",  // 14
    "",  // 15
    "",  // 16
    "",  // 17
    "",  // 18
    "",  // 19
};
// Differs from the car table only at code 4, which says walking instead of driving.
static const char* const kFootRouteTexts[20] = {
    "",  // 0
    "\xB4\xD3\xC6\xF0\xB5\xE3\xB3\xF6\xB7\xA2",  // 1 从起点出发
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3",  // 2 到达终点
    "\xB5\xBD\xB4\xEF\xCD\xBE\xBE\xAD\xB5\xE3",  // 3 到达途经点
    "\xB2\xBD\xD0\xD0",  // 4 步行
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3(\xD4\xDA\xD7\xF3\xB2\xE0)",  // 5 到达终点(在左侧)
    "\xB5\xBD\xB4\xEF\xD6\xD5\xB5\xE3(\xD4\xDA\xD3\xD2\xB2\xE0)",  // 6 到达终点(在右侧)
    "",  // 7
    "",  // 8
    "",  // 9
    "",  // 10
    "",  // 11
    "",  // 12
    "",  // 13
    "",  // 14
    "",  // 15
    "",  // 16
    "",  // 17
    "",  // 18
    "",  // 19
};
// Codes 1 to 12 are turns and 13 to 20 are compass directions. The length of 25 is the bound
// GetKPSFromJson tests before it indexes the table.
static const char* const kCarTurnTexts[25] = {
    "",  // 0
    "\xD6\xB1\xD0\xD0",  // 1 直行
    "\xC9\xD4\xCF\xF2\xD3\xD2\xD7\xAA",  // 2 稍向右转
    "\xD3\xD2\xC7\xB0\xB7\xBD\xD7\xAA\xCD\xE4",  // 3 右前方转弯
    "\xD3\xD2\xD7\xAA",  // 4 右转
    "\xC9\xD4\xCF\xF2\xD3\xD2\xBA\xF3\xD7\xAA\xCD\xE4",  // 5 稍向右后转弯
    "\xD3\xD2\xBA\xF3\xB7\xBD\xD7\xAA\xCD\xE4",  // 6 右后方转弯
    "\xB5\xF7\xCD\xB7",  // 7 调头
    "\xD7\xF3\xBA\xF3\xB7\xBD\xD7\xAA\xCD\xE4",  // 8 左后方转弯
    "\xC9\xD4\xCF\xF2\xD7\xF3\xBA\xF3\xD7\xAA\xCD\xE4",  // 9 稍向左后转弯
    "\xD7\xF3\xD7\xAA",  // 10 左转
    "\xD7\xF3\xC7\xB0\xB7\xBD\xD7\xAA\xCD\xE4",  // 11 左前方转弯
    "\xC9\xD4\xCF\xF2\xD7\xF3\xD7\xAA",  // 12 稍向左转
    "\xD5\xFD\xB1\xB1\xB7\xBD\xCF\xF2",  // 13 正北方向
    "\xB6\xAB\xB1\xB1\xB7\xBD\xCF\xF2",  // 14 东北方向
    "\xD5\xFD\xB6\xAB\xB7\xBD\xCF\xF2",  // 15 正东方向
    "\xB6\xAB\xC4\xCF\xB7\xBD\xCF\xF2",  // 16 东南方向
    "\xD5\xFD\xC4\xCF\xB7\xBD\xCF\xF2",  // 17 正南方向
    "\xCE\xF7\xC4\xCF\xB7\xBD\xCF\xF2",  // 18 西南方向
    "\xD5\xFD\xCE\xF7\xB7\xBD\xCF\xF2",  // 19 正西方向
    "\xCE\xF7\xB1\xB1\xB7\xBD\xCF\xF2",  // 20 西北方向
    "",  // 21
    "",  // 22
    "",  // 23
    "",  // 24
};
// The turn codes are numbered differently from the car table: a right turn is 3 here but 4 there,
// so the two tables cannot be swapped. Codes 13 to 20 are the same in both.
static const char* const kFootTurnTexts[25] = {
    "",  // 0
    "\xD6\xB1\xD7\xDF",  // 1 直走
    "\xCF\xF2\xD3\xD2\xC7\xB0\xB7\xBD\xD7\xAA",  // 2 向右前方转
    "\xD3\xD2\xD7\xAA",  // 3 右转
    "\xCF\xF2\xD3\xD2\xBA\xF3\xB7\xBD\xD7\xAA",  // 4 向右后方转
    "\xCF\xF2\xBA\xF3\xD7\xAA",  // 5 向后转
    "\xCF\xF2\xD7\xF3\xBA\xF3\xB7\xBD\xD7\xAA",  // 6 向左后方转
    "\xD7\xF3\xD7\xAA",  // 7 左转
    "\xCF\xF2\xD7\xF3\xC7\xB0\xB7\xBD\xD7\xAA",  // 8 向左前方转
    "\xD7\xF3\xD7\xAA\xB4\xA9\xB9\xFD\xC2\xED\xC2\xB7\xBC\xCC\xD0\xF8\xCF\xF2\xC7\xB0",  // 9 左转穿过马路继续向前
    "\xD3\xD2\xD7\xAA\xB4\xA9\xB9\xFD\xC2\xED\xC2\xB7\xBC\xCC\xD0\xF8\xCF\xF2\xC7\xB0",  // 10 右转穿过马路继续向前
    "\xD7\xF3\xD7\xAA\xB4\xA9\xB9\xFD\xC2\xED\xC2\xB7\xCD\xF9\xBB\xD8\xD7\xDF",  // 11 左转穿过马路往回走
    "\xD3\xD2\xD7\xAA\xB4\xA9\xB9\xFD\xC2\xED\xC2\xB7\xCD\xF9\xBB\xD8\xD7\xDF",  // 12 右转穿过马路往回走
    "\xD5\xFD\xB1\xB1\xB7\xBD\xCF\xF2",  // 13 正北方向
    "\xB6\xAB\xB1\xB1\xB7\xBD\xCF\xF2",  // 14 东北方向
    "\xD5\xFD\xB6\xAB\xB7\xBD\xCF\xF2",  // 15 正东方向
    "\xB6\xAB\xC4\xCF\xB7\xBD\xCF\xF2",  // 16 东南方向
    "\xD5\xFD\xC4\xCF\xB7\xBD\xCF\xF2",  // 17 正南方向
    "\xCE\xF7\xC4\xCF\xB7\xBD\xCF\xF2",  // 18 西南方向
    "\xD5\xFD\xCE\xF7\xB7\xBD\xCF\xF2",  // 19 正西方向
    "\xCE\xF7\xB1\xB1\xB7\xBD\xCF\xF2",  // 20 西北方向
    "",  // 21
    "",  // 22
    "",  // 23
    "",  // 24
};

// Kept as GBK bytes because CopyText puts them straight into fixed GBK fields. This one names the
// last stop of a bus scheme, the next one the first stop.
const char kTerminalName[] = "\xD6\xD5\xB5\xE3";  // 终点
const char kStartName[] = "\xC6\xF0\xB5\xE3";     // 起点

// A UTF-16 literal as an engine string (copied unit by unit: char16_t is not unsigned short).
CVString Text(const char16_t* s)
{
    CVString out;
    int n = 0;
    while (s[n])
        ++n;
    if (n == 0)
        return out;
    unsigned short* p = out.GetBufferSetLength(n);
    if (p)
        for (int i = 0; i < n; ++i)
            p[i] = (unsigned short)s[i];
    return out;
}

CVString Number(int v)
{
    char digits[16];
    snprintf(digits, sizeof(digits), "%d", v);
    return CVString(digits);  // ASCII: no code-page table involved
}

// Copies at most size - 1 bytes of a fixed field of srcSize bytes and zero-fills the rest.
void CopyField(char* dst, int size, const char* src, int srcSize)
{
    // Copying ends at the first zero byte, at the end of the source or at size - 1, whichever
    // comes first. The source therefore need not be terminated, and the zero fill below always
    // leaves at least one zero byte in the target.
    int n = 0;
    while (n < srcSize && n < size - 1 && src[n])
        ++n;
    memcpy(dst, src, (size_t)n);
    memset(dst + n, 0, (size_t)(size - n));
}

// Both lengths are deduced from the arrays, so a caller cannot pass a size that does not belong to
// the field.
template <int N, int M>
void CopyField(char (&dst)[N], const char (&src)[M])
{
    CopyField(dst, N, src, M);
}

// For terminated texts only. N is passed as the source length too, but the copy stops at the
// text's own zero byte, so it does not read past a text shorter than the field.
template <int N>
void CopyText(char (&dst)[N], const char* text)
{
    CopyField(dst, N, text, N);
}

// The leading decimal integer of a text (optional sign), clamped to 32 bits; 0 for none.
int DecimalValue(const char* s)
{
    if (!s)
        return 0;
    while (*s == ' ' || *s == '\t')
        ++s;
    int negative = 0;
    // A plus sign is consumed as well, but only a minus sets the flag.
    if (*s == '-' || *s == '+')
        negative = *s++ == '-';
    long long v = 0;
    while (*s >= '0' && *s <= '9') {
        // Stops accumulating once the value is past the 32-bit range, while the remaining digits
        // are still skipped. That keeps the 64-bit value from overflowing: "99999999999" stops
        // growing at 9999999999 and is then clamped to 2147483647.
        if (v <= 0x80000000LL)
            v = v * 10 + (*s - '0');
        ++s;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        v = 0x7FFFFFFFLL;
    if (v < -0x80000000LL)
        v = -0x80000000LL;
    return (int)v;
}

int IsObject(cJSON* item)
{
    return item && item->type == cJSON_Object;
}

int IsArray(cJSON* item)
{
    return item && item->type == cJSON_Array;
}

// Gives null for a null or non-object parent, so lookups can be nested without a test at each
// level, as in FirstElement(Member(route, "legs")).
cJSON* Member(cJSON* obj, const char* name)
{
    return IsObject(obj) ? cJSON_GetObjectItem(obj, name) : nullptr;
}

cJSON* FirstElement(cJSON* array)
{
    return IsArray(array) ? cJSON_GetArrayItem(array, 0) : nullptr;
}

// The first point of part 0, if there is one.
int FirstPoint(const CComplexPt& shape, _VPoint& pt)
{
    if (shape.GetPartContentSize(0) <= 0)
        return 0;
    pt = shape.GetPartPt(0, 0);
    return 1;
}

// Appends pt to the last part of shape when it has a part.
void AppendToLastPart(CComplexPt& shape, _VPoint pt)
{
    int parts = shape.GetPartSize();
    if (parts > 0)
        shape.AddPartPt(parts - 1, pt);
}

// Inserts pt at the front of part 0 when it exists.
void InsertAtFront(CComplexPt& shape, _VPoint pt)
{
    CVPointArray* part = shape.GetPart(0);
    if (part)
        part->InsertAt(0, pt);
}

int EndsWith(const CVString& text, const CVString& tail)
{
    // An empty tail counts as no match, not as a match with everything.
    int n = text.GetLength(), m = tail.GetLength();
    if (m == 0 || n < m)
        return 0;
    for (int i = 0; i < m; ++i)
        if (text[n - m + i] != tail[i])
            return 0;
    return 1;
}

// A stop's name as the route list shows it: with "站" unless it already ends so.
CVString StationForm(const char* gbk)
{
    CVString text(gbk);
    if (text.IsEmpty())
        return text;
    // The empty text has returned before this, so a stop without a name does not turn into a lone
    // "站".
    CVString station = Text(u"站");
    if (!EndsWith(text, station))
        text += station;
    return text;
}

// A line's name as the route list shows it: cut before its first "(", with "路" unless it ends
// with "线" or "路".
CVString LineForm(const char* gbk)
{
    CVString text(gbk);
    // Examples: "12路(A-B)" becomes "12路", "1号线(A-B)" becomes "1号线", and "12" becomes "12路". A name
    // that starts with the bracket is cut to nothing and stays empty.
    int bracket = text.Find((int)'(');
    if (bracket >= 0)
        text = text.Left(bracket);
    if (text.IsEmpty())
        return text;
    CVString road = Text(u"路");
    if (!EndsWith(text, road) && !EndsWith(text, Text(u"线")))
        text += road;
    return text;
}

// Zero and negative distances give an empty text, so no "0" distance is shown.
CVString DistanceText(int metres)
{
    CVString out;
    if (metres > 0)
        FormatDisString(metres, out);
    return out;
}

// "在" + station + "上车,乘坐" + line + " - n站"
CVString BoardingText(const CVString& station, const tag_BusLine& leg)
{
    return Text(u"在") + station + Text(u"上车,乘坐") + LineForm(leg.name) + Text(u" - ") + Number(leg.stationCount) +
           Text(u"站");
}

int SameText(const CVString& a, const CVString& b)
{
    int n = a.GetLength();
    if (n != b.GetLength())
        return 0;
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

int SameKey(const char (&a)[32], const char (&b)[32])
{
    // The limit of 32 lets the comparison end even when a key fills its whole field. Two empty
    // keys count as equal.
    return strncmp(a, b, sizeof(a)) == 0;
}

}  // namespace

int CJsonRouteParser::ParseCarRouteRst(cJSON* root, tag_CarRouteRst& rst)
{
    return ParseCarOrFootRouteRst(root, rst, TRAFFIC_KIND_CAR);
}

int CJsonRouteParser::ParseFootRouteRst(cJSON* root, tag_CarRouteRst& rst)
{
    return ParseCarOrFootRouteRst(root, rst, TRAFFIC_KIND_FOOT);
}

// Shared by the car, foot and bus answers for both ends of a route. When "bus_stop" cannot be read
// the flag keeps its earlier value; a value that is read becomes 1 only if it is exactly 1.
void CJsonRouteParser::ReadRouteNode(cJSON* obj, tag_BusRouteNode& node)
{
    int busStop = 0;
    if (GetJsonItem(obj, "bus_stop", busStop))
        node.busStop = busStop == 1 ? 1 : 0;
    GetJsonItem(obj, "uid", node.uid, sizeof(node.uid), 0);
    GetJsonItem(obj, "wd", node.keyword, sizeof(node.keyword), 0);
    GetJsonItem(obj, "pt", node.pt);
}

// Reads the header, then the route, then closes the gaps between step paths. It returns 0 when
// "result" or "content" is not an object or the route cannot be read, and by then the totals,
// cities and end nodes may already be stored.
int CJsonRouteParser::ParseCarOrFootRouteRst(cJSON* root, tag_CarRouteRst& rst, EN_TRAFFIC_KIND kind)
{
    cJSON* result = Member(root, "result");
    if (!IsObject(result))
        return 0;

    GetJsonItem(result, "total", rst.total);
    GetJsonItem(result, "sy", rst.sy);
    // Foot answers use the car preferences too.
    rst.planKind = int2PlanKind(TRAFFIC_KIND_CAR, rst.sy);
    GetRouteCityInfoFromJson(cJSON_GetObjectItem(result, "start_city"), rst.startCity);
    // "end_city" is a list and its first entry is used, while "start_city" is a single object.
    GetRouteCityInfoFromJson(FirstElement(cJSON_GetObjectItem(result, "end_city")), rst.endCity);

    GetCurrentCityFromJson(cJSON_GetObjectItem(root, "current_city"), rst.currentCity);

    cJSON* start = cJSON_GetObjectItem(result, "start");
    if (start)
        ReadRouteNode(start, rst.start);
    cJSON* ends = cJSON_GetObjectItem(result, "end");
    if (IsArray(ends)) {
        // The destination is the last entry of the list: with three entries, index 2 is read. A
        // last entry that is not an object leaves rst.end as it was.
        int n = cJSON_GetArraySize(ends);
        cJSON* last = n > 0 ? cJSON_GetArrayItem(ends, n - 1) : nullptr;
        if (IsObject(last))
            ReadRouteNode(last, rst.end);
    }

    cJSON* content = cJSON_GetObjectItem(root, "content");
    if (!IsObject(content) || !GetCarorFootRouteFromJson(content, rst.route, kind))
        return 0;

    // Each step's path starts where the one before ended, so that the drawn route has no gaps.
    CVArray<tag_LinkSteps, tag_LinkSteps&>& steps = rst.route.steps;
    for (int k = 1; k < steps.GetSize(); ++k) {
        const CComplexPt& prev = steps[k - 1].path;
        int lastPart = prev.GetPartSize() - 1;
        int count = prev.GetPartContentSize(lastPart);
        // Nothing is joined when the previous step has no point to hand over or this step has no
        // part to receive it.
        if (lastPart < 0 || count <= 0 || steps[k].path.GetPartSize() <= 0)
            continue;
        // If step 0 ends at P, step 1 now begins with P. Going forward matters: a step whose
        // single part was empty receives the point here and can pass it on to the step after it.
        InsertAtFront(steps[k].path, prev.GetPartPt(lastPart, count - 1));
    }
    return 1;
}

// Reads two separate blocks of "content": the first leg of the first route, then the traffic for
// it. A missing "routes" list is not a failure, so content that holds only traffic still fills the
// traffic fields. A "routes" list that is present but lacks a usable leg or steps gives 0.
int CJsonRouteParser::GetCarorFootRouteFromJson(cJSON* content, tag_CarRoute& route, EN_TRAFFIC_KIND)
{
    if (!IsObject(content))
        return 0;

    cJSON* routes = cJSON_GetObjectItem(content, "routes");
    if (IsArray(routes)) {
        cJSON* first = cJSON_GetArrayItem(routes, 0);
        if (!IsObject(first))
            return 0;
        cJSON* leg = FirstElement(cJSON_GetObjectItem(first, "legs"));
        if (!IsObject(leg))
            return 0;
        GetJsonItem(leg, "distance", route.distance);
        GetJsonItem(leg, "duration", route.duration);
        // The fare stands beside "routes" in the content, not inside the leg, so the outer object
        // is passed.
        GetTaxiPrice(content, route.taxiPrice);
        cJSON* steps = cJSON_GetObjectItem(leg, "steps");
        if (!IsArray(steps) || !steps->child)
            return 0;
        for (cJSON* item = steps->child; item; item = item->next) {
            // One bad step fails the whole route, because dropping it would leave a hole in the
            // path. Tips and traffic further down are optional and are handled more leniently.
            if (!IsObject(item))
                return 0;
            tag_LinkSteps step;
            GetJsonItem(item, "distance", step.distance);
            GetJsonItem(item, "duration", step.duration);
            GetJsonItem(item, "type", step.type);
            GetJsonItem(item, "area", step.area);
            GetJsonItem(item, "direction", step.direction);
            GetJsonItem(item, "start_location", step.startLocation);
            GetJsonItem(item, "end_location", step.endLocation);
            GetJsonItem(item, "path", step.path);
            GetJsonItem(item, "instructions", step.instructions);
            GetJsonItem(item, "start_instructions", step.startInstructions);
            GetJsonItem(item, "end_instructions", step.endInstructions);
            route.steps.Add(step);
            // An array is added for every step, even when it has no tips, so that stepTips[i]
            // belongs to steps[i].
            CTipInfoArray tips;
            GetTipPoisFromJson(cJSON_GetObjectItem(item, "pois"), tips);
            route.stepTips.Add(tips);
        }
    }

    cJSON* traffic = cJSON_GetObjectItem(content, "traffic");
    // Without a traffic block the call succeeds and trafficFlag keeps its value. A block that is
    // present but has no usable route or steps sets the flag to 0 instead.
    if (!IsObject(traffic))
        return 1;
    cJSON* troute = FirstElement(cJSON_GetObjectItem(traffic, "routes"));
    if (!IsObject(troute)) {
        route.trafficFlag = 0;
        return 1;
    }
    GetJsonItem(troute, "digest", route.trafficDigest);
    cJSON* tleg = FirstElement(cJSON_GetObjectItem(troute, "legs"));
    cJSON* tsteps = IsObject(tleg) ? cJSON_GetObjectItem(tleg, "steps") : nullptr;
    if (!IsArray(tsteps) || !tsteps->child) {
        route.trafficFlag = 0;
        return 1;
    }

    // A traffic block that breaks off keeps the entries read so far.
    int flag = 0;
    for (cJSON* item = tsteps->child; item; item = item->next) {
        if (!IsObject(item))
            break;
        cJSON* e = cJSON_GetObjectItem(item, "end");
        cJSON* s = cJSON_GetObjectItem(item, "status");
        // One entry per step. Its ends and statuses run in parallel, so ends[i] goes with
        // statuses[i] and both must grow together.
        tag_LinkItsSteps entry;
        int ok = 1;
        int moving = 1;  // every status of the entry is 0
        if (!e && !s) {
            // no traffic on this step: the entry stays empty
        } else if (e && e->type == cJSON_Number) {
            // When "end" is a plain number, "status" must be one as well. The two numbers are not
            // stored: the entry gets a single pair of zeros and does not raise the flag.
            if (!s || s->type != cJSON_Number) {
                ok = 0;
            } else {
                entry.ends.Add(0);
                entry.statuses.Add(0);
            }
        } else if (IsArray(e) && IsArray(s)) {
            int n = cJSON_GetArraySize(e);
            // Lists of different lengths cannot be paired and an empty list says nothing, so
            // either ends the reading of traffic.
            if (n < 1 || n != cJSON_GetArraySize(s)) {
                ok = 0;
            } else {
                for (int i = 0; i < n && ok; ++i) {
                    int endValue = 0, status = 0;
                    if (!GetJsonArrayItem(e, i, endValue) || !GetJsonArrayItem(s, i, status)) {
                        ok = 0;
                        break;
                    }
                    entry.ends.Add(endValue);
                    entry.statuses.Add(status);
                    if (status != 0)
                        moving = 0;
                }
            }
        } else {
            // Reached when only one of the two members is present, or when their types do not go
            // together.
            ok = 0;
        }
        // A failed entry is dropped whole, along with pairs already added to it: if the second of
        // two statuses cannot be read, the first pair goes too. Entries are not skipped, since
        // that would shift later ones against the steps.
        if (!ok)
            break;
        // Only statuses that are kept count for the flag.
        if (!moving)
            flag = 1;
        route.trafficSteps.Add(entry);
    }
    route.trafficFlag = flag;
    return 1;
}

int CJsonRouteParser::GetTipPoisFromJson(cJSON* pois, CVArray<tag_TipInfo, tag_TipInfo&>& tips)
{
    // Tips are optional, so a missing or mistyped list is reported as success with nothing added.
    if (!IsArray(pois))
        return 1;
    for (cJSON* item = pois->child; item; item = item->next) {
        if (!IsObject(item))
            continue;
        tag_TipInfo tip;
        GetJsonItem(item, "location", tip.location);
        GetJsonItem(item, "type", tip.kind);
        cJSON* detail = cJSON_GetObjectItem(item, "detail");
        if (detail) {
            GetJsonItem(detail, "instructions", tip.text);
            GetJsonItem(detail, "position", tip.position);
            cJSON* speed = cJSON_GetObjectItem(detail, "speed");
            // The speed is read only when it is sent as text; its leading digits count, so "80"
            // and "80km" both give 80.
            if (speed && speed->type == cJSON_String)
                tip.speed = DecimalValue(speed->valuestring);
        }
        // Keeps the sent code, because the branches below overwrite tip.kind with the kind used
        // inside the program.
        const int type = tip.kind;
        if (type >= 100 && type <= 199) {
            tip.kind = TIP_KIND_NAMED_POINT;
            // Reads the name into the same text that "detail" may have filled just above, so the
            // order of the two reads matters.
            GetJsonItem(item, "name", tip.text);
        } else if (type == 200) {
            // The camera codes 200, 203 and 209 share one kind and differ only in their fixed
            // text, which replaces the text from "detail".
            tip.kind = TIP_KIND_CAMERA;
            tip.text = Text(u"限速摄像头");
        } else if (type == 203) {
            tip.kind = TIP_KIND_CAMERA;
            tip.text = Text(u"雷达测速摄像头");
        } else if (type == 209) {
            tip.kind = TIP_KIND_CAMERA;
            tip.text = Text(u"移动式测速摄像头");
        } else if (type == 400) {
            // Keeps the text from the "instructions" of "detail", which was read above.
            tip.kind = TIP_KIND_INSTRUCTION;
        } else {
            // Codes outside the branches above, such as 201 or 300, drop the tip.
            continue;
        }
        tips.Add(tip);
    }
    return 1;
}

int CJsonRouteParser::GetTaxiPrice(cJSON* content, int& price)
{
    if (!IsObject(content))
        return 0;
    // Reset before the lookups, so an answer without a fare gives 0 and not the value of an
    // earlier answer. Only content that is not an object leaves the price untouched.
    price = 0;
    cJSON* taxi = cJSON_GetObjectItem(content, "taxi");
    cJSON* detail = IsObject(taxi) ? cJSON_GetObjectItem(taxi, "detail") : nullptr;
    if (!IsArray(detail))
        return 1;
    const CVString allDay = Text(u"全天"), daytime = Text(u"白天");
    for (cJSON* item = detail->child; item; item = item->next) {
        if (!IsObject(item))
            continue;
        CVString desc;
        if (!GetJsonItem(item, "desc", desc))
            continue;
        // Accepts the entry whose description contains the word for all day or for daytime;
        // others, such as a night fare, are passed over.
        if (desc.Find((const unsigned short*)allDay) < 0 && desc.Find((const unsigned short*)daytime) < 0)
            continue;
        cJSON* total = cJSON_GetObjectItem(item, "total_price");
        // The fare is decimal text and only its whole part is kept: "23.5" gives 23.
        if (total && total->type == cJSON_String)
            price = DecimalValue(total->valuestring);
        // The first matching entry decides, even when it has no readable price; the result is then
        // 0.
        break;
    }
    return 1;
}

// The order of the steps matters. The start node is read before the schemes because their first
// stops borrow its point, and the texts are built last because they work on the schemes stored in
// rst. Returns 0 without a "result" or a "routes" list; schemes that cannot be used are left out
// without failing the answer.
int CJsonRouteParser::ParseBusRouteRst(cJSON* root, tag_BusRouteRst& rst)
{
    cJSON* result = Member(root, "result");
    if (!result)
        return 0;

    GetJsonItem(result, "total", rst.total);
    GetJsonItem(result, "sy", rst.sy);
    rst.planKind = int2PlanKind(TRAFFIC_KIND_BUS, rst.sy);
    GetCurrentCityFromJson(cJSON_GetObjectItem(root, "current_city"), rst.currentCity);
    cJSON* start = cJSON_GetObjectItem(result, "start");
    if (start)
        ReadRouteNode(start, rst.start);
    // A bus answer sends one end object, where car and foot answers send a list.
    cJSON* end = cJSON_GetObjectItem(result, "end");
    if (end)
        ReadRouteNode(end, rst.end);

    cJSON* content = cJSON_GetObjectItem(root, "content");
    cJSON* routes = IsObject(content) ? cJSON_GetObjectItem(content, "routes") : nullptr;
    if (!IsArray(routes))
        return 0;

    for (cJSON* item = routes->child; item; item = item->next) {
        tag_BusRoute scheme;
        if (GetBusRouteFromJson(item, scheme) && scheme.stopGroups.GetSize() > 0 &&
            scheme.stopGroups[0].GetSize() > 0) {
            // The first stop has nothing to alight from, so its alighting side stands for the
            // start of the trip. A scheme that opens with a ride has no point there yet and takes
            // the start node's; the name becomes "起点" when it is empty. This must precede
            // schemes.Add so that the stored scheme has both.
            tag_BusTransStop& first = scheme.stopGroups[0][0];
            if (first.alightPt.GetPartSize() == 0)
                first.alightPt = rst.start.pt;
            if (first.alightName[0] == 0)
                CopyText(first.alightName, kStartName);
            rst.schemes.Add(scheme);
        }
        // Raised by the first scheme with a leg of vehicle type 1; after that, later schemes are
        // not searched.
        if (!rst.vehicleType1Flag && scheme.legGroups.GetSize() > 0) {
            const CBusLineArray& legs = scheme.legGroups[0];
            for (int i = 0; i < legs.GetSize(); ++i)
                if (legs[i].vehicleType == 1)
                    rst.vehicleType1Flag = 1;
        }
    }

    BuildBusTipString(rst);
    GetTaxiPrice(content, rst.taxiPrice);
    return 1;
}

int CJsonRouteParser::GetBusRouteStepFromJson(cJSON* obj, tag_BusRouteStep& step)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "distance", step.distance);
    GetJsonItem(obj, "duration", step.duration);
    GetJsonItem(obj, "type", step.type);
    GetJsonItem(obj, "start_location", step.startLocation);
    GetJsonItem(obj, "end_location", step.endLocation);
    GetJsonItem(obj, "path", step.path);
    GetJsonItem(obj, "instructions", step.instructions);
    cJSON* vehicle = cJSON_GetObjectItem(obj, "vehicle");
    // The vehicle block is optional: a step without one keeps the constructed vehicle values.
    if (IsObject(vehicle)) {
        tag_VehicleStepInfo& v = step.vehicle;
        GetJsonItem(vehicle, "type", v.type);
        GetJsonItem(vehicle, "name", v.name, sizeof(v.name), 0);
        GetJsonItem(vehicle, "stop_num", v.stopNum);
        GetJsonItem(vehicle, "start_uid", v.startUid, sizeof(v.startUid), 0);
        GetJsonItem(vehicle, "end_uid", v.endUid, sizeof(v.endUid), 0);
        GetJsonItem(vehicle, "start_name", v.startName, sizeof(v.startName), 0);
        GetJsonItem(vehicle, "end_name", v.endName, sizeof(v.endName), 0);
    }
    return 1;
}

// Folds a flat list of walks and rides into one leg group and one stop group. For k rides there
// are k legs and k + 1 stops: stop i is where leg i - 1 is left and leg i is boarded, together
// with the walk between them. Walk, ride, walk, ride, walk gives 2 legs and 3 stops, with one walk
// in each stop.
int CJsonRouteParser::GetBusRouteFromJson(cJSON* route, tag_BusRoute& scheme)
{
    cJSON* leg = FirstElement(Member(route, "legs"));
    if (!IsObject(leg))
        return 0;
    GetJsonItem(leg, "distance", scheme.distance);
    GetJsonItem(leg, "duration", scheme.duration);
    cJSON* items = cJSON_GetObjectItem(leg, "steps");
    if (!IsArray(items))
        return 0;

    CVArray<tag_BusRouteStep, tag_BusRouteStep&> steps;
    for (cJSON* item = items->child; item; item = item->next) {
        // Each entry of "steps" is itself a list, and only its first element is read.
        if (!IsArray(item))
            continue;
        tag_BusRouteStep step;
        GetBusRouteStepFromJson(item->child, step);
        steps.Add(step);
    }
    const int n = steps.GetSize();
    // Without a step there is neither a start nor a destination to build the stops from.
    if (n == 0)
        return 0;

    // Grows both outer arrays by one and fills the new last element in place. The references taken
    // below stay valid because neither outer array is resized again in this method.
    scheme.legGroups.SetSize(scheme.legGroups.GetSize() + 1);
    scheme.stopGroups.SetSize(scheme.stopGroups.GetSize() + 1);
    if (scheme.legGroups.GetSize() == 0 || scheme.stopGroups.GetSize() == 0)
        return 0;
    CBusLineArray& legs = scheme.legGroups[scheme.legGroups.GetSize() - 1];
    CBusTransStopArray& stops = scheme.stopGroups[scheme.stopGroups.GetSize() - 1];

    {
        tag_BusTransStop first;
        const tag_BusRouteStep& s0 = steps[0];
        // A trip that opens with a ride has no walk to its first stop, so only the boarding side
        // is set.
        if (s0.type == BUS_STEP_RIDE) {
            first.boardPt = s0.startLocation;
            CopyField(first.boardUid, s0.vehicle.startUid);
            CopyField(first.boardName, s0.vehicle.startName);
        } else if (s0.type == BUS_STEP_WALK) {
            // The opening walk leads from the start of the trip to the first boarding point. The
            // stop's name and uid are not in the walk itself, so they come from the ride after it.
            first.alightPt = s0.startLocation;
            first.boardPt = s0.endLocation;
            first.walkPath = s0.path;
            first.walkDistance = s0.distance;
            first.walkInstructions = s0.instructions;
            if (n > 1 && steps[1].type == BUS_STEP_RIDE) {
                CopyField(first.boardUid, steps[1].vehicle.startUid);
                CopyField(first.boardName, steps[1].vehicle.startName);
            }
            _VPoint pt;
            // Ends the drawn walk exactly at the boarding point.
            if (FirstPoint(first.boardPt, pt))
                AppendToLastPart(first.walkPath, pt);
        }
        stops.Add(first);
    }

    for (int i = 0; i < n; ++i) {
        const tag_BusRouteStep& s = steps[i];
        // Walks make no leg of their own; each ride looks ahead and puts the walk after it into
        // the stop where it ends.
        if (s.type != BUS_STEP_RIDE)
            continue;
        tag_BusLine line;
        line.distance = s.distance;
        line.duration = s.duration;
        line.path = s.path;
        line.stationCount = s.vehicle.stopNum;
        line.vehicleType = s.vehicle.type;
        CopyField(line.name, s.vehicle.name);
        line.instructions = s.instructions;

        tag_BusTransStop stop;
        stop.alightPt = s.endLocation;
        CopyField(stop.alightName, s.vehicle.endName);
        CopyField(stop.alightUid, s.vehicle.endUid);
        // The walk path gets the alighting point at its front and the start of the next ride at
        // its end, so that the drawn line joins both rides. After the last ride there is no next
        // ride, and only the front is joined.
        if (i + 1 < n && steps[i + 1].type == BUS_STEP_WALK) {
            const tag_BusRouteStep& walk = steps[i + 1];
            stop.walkPath = walk.path;
            _VPoint pt;
            if (FirstPoint(s.endLocation, pt))
                InsertAtFront(stop.walkPath, pt);
            stop.walkDistance = walk.distance;
            stop.walkInstructions = walk.instructions;
            if (i + 2 < n && steps[i + 2].type == BUS_STEP_RIDE && FirstPoint(steps[i + 2].startLocation, pt))
                AppendToLastPart(stop.walkPath, pt);
        }

        // The boarding side of the stop before this ride is known only now. At least the first
        // stop exists, so the index is valid. prev is used up before stops.Add, because growing
        // the array may move its elements.
        tag_BusTransStop& prev = stops[stops.GetSize() - 1];
        prev.boardPt = s.startLocation;
        CopyField(prev.boardName, s.vehicle.startName);
        CopyField(prev.boardUid, s.vehicle.startUid);

        legs.Add(line);
        stops.Add(stop);
    }

    tag_BusTransStop& last = stops[stops.GetSize() - 1];
    // The last stop has no ride to board, so its boarding side stands for the destination: the end
    // of the final step, be it a walk or a ride. In a scheme without rides this is also the first
    // stop.
    last.boardPt = steps[n - 1].endLocation;
    CopyText(last.boardName, kTerminalName);
    return 1;
}

int CJsonRouteParser::BuildBusTipString(tag_BusRouteRst& rst)
{
    for (int i = 0; i < rst.schemes.GetSize(); ++i)
        BuildSchemeTexts(rst.schemes[i]);
    return 1;
}

// Writes the display texts of a scheme from its first leg group and stop group, then stores the
// total distance. It needs at least one leg and exactly one stop more than legs, as
// GetBusRouteFromJson builds them; otherwise the texts stay as they were. The totals are cleared
// first so that a repeated call does not add a second one.
void CJsonRouteParser::BuildSchemeTexts(tag_BusRoute& scheme)
{
    scheme.totals.RemoveAll();
    if (scheme.legGroups.GetSize() < 1 || scheme.stopGroups.GetSize() < 1)
        return;
    CBusLineArray& legs = scheme.legGroups[0];
    CBusTransStopArray& stops = scheme.stopGroups[0];
    const int k = legs.GetSize();
    if (k < 1 || stops.GetSize() != k + 1)
        return;

    {
        tag_BusTransStop& s0 = stops[0];
        CVString a = DistanceText(s0.walkDistance);
        CVString b = StationForm(s0.boardName);
        s0.arrivalText = Text(u"步行,到达") + b;
        // Walks of 10 or less are treated as none: the arrival text then carries no distance and
        // walkText stays unset. The same limit applies to the later stops.
        if (s0.walkDistance > 10) {
            s0.arrivalText += Text(u" - ");
            s0.arrivalText += a;
            s0.walkText = Text(u"步行") + a + Text(u",到达") + b;
        }
        s0.boardText = BoardingText(b, legs[0]);
    }
    // The total is the opening walk plus each ride and the walk after it: 100 + 3000 + 50 + 2000 +
    // 80 gives 5230. Unsigned addition wraps on overflow, where signed addition would be
    // undefined.
    unsigned int total = (unsigned int)stops[0].walkDistance;

    for (int i = 0; i < k; ++i) {
        tag_BusLine& leg = legs[i];
        tag_BusTransStop& stop = stops[i + 1];
        // f is the stop where this leg is left; j is where the walk after it leads, which is the
        // next boarding stop or the destination.
        CVString f = StationForm(stop.alightName);
        CVString j = StationForm(stop.boardName);

        CVString ride = Text(u"乘坐") + LineForm(leg.name) + Text(u", 经过") + Number(leg.stationCount) +
                        Text(u"站, 到达") + f;
        // Other leg groups offer alternative lines for the same ride.
        CVArray<CVString, CVString&> others;
        for (int g = 1; g < scheme.legGroups.GetSize(); ++g) {
            const CBusLineArray& group = scheme.legGroups[g];
            // Alternatives are matched by position: leg i of another group replaces leg i of group
            // 0. Shorter groups and the very same line are skipped.
            if (i >= group.GetSize() || SameKey(group[i].lineKey, leg.lineKey))
                continue;
            CVString name = LineForm(group[i].name);
            int known = 0;
            // Compares the shortened names, since two directions of one line differ only in the
            // bracket that LineForm cuts off and would show up twice.
            for (int o = 0; o < others.GetSize() && !known; ++o)
                known = SameText(others[o], name);
            if (!known)
                others.Add(name);
        }
        if (others.GetSize() > 0) {
            ride += Text(u".也可乘坐");
            for (int o = 0; o < others.GetSize(); ++o) {
                if (o > 0)
                    ride += Text(u",");
                ride += others[o];
            }
        }
        leg.rideText = ride;

        if (stop.walkDistance <= 10) {
            stop.arrivalText = Text(u"在") + f + Text(u"下车");
        } else {
            CVString dist = DistanceText(stop.walkDistance);
            stop.walkText = Text(u"步行") + dist + Text(u",到达") + j;
            stop.arrivalText = Text(u"在") + f + Text(u"下车,步行 - ") + dist;
        }

        // The last stop shows its stored name as it is, giving "到达终点"; it also has no next leg, so
        // legs[i + 1] must not be read there.
        if (i == k - 1)
            stop.boardText = Text(u"到达") + CVString(stop.boardName);
        else
            stop.boardText = BoardingText(j, legs[i + 1]);

        total += (unsigned int)leg.distance + (unsigned int)stop.walkDistance;
    }
    scheme.totals.Add(total);
}

int CJsonRouteParser::ParseRouteAddrRst(cJSON* root, tag_RouteAddrRst& ra)
{
    if (!root)
        return 0;
    cJSON* result = Member(root, "result");
    // Must run before the lists are read, because its flags decide whether each list holds cities
    // or places.
    GetRPAddrResInfoFromJson(result, ra.info);
    GetCurrentCityFromJson(Member(root, "current_city"), ra.currentCity);

    cJSON* content = Member(root, "content");
    // The header alone counts as an answer, so missing content is still a success.
    if (!IsObject(content))
        return 1;

    cJSON* start = cJSON_GetObjectItem(content, "start");
    // The start and the end are handled separately, so one can offer cities while the other offers
    // places. The count is taken from the entries kept, not from a number in the answer.
    if (ra.info.startCitiesFlag) {
        GetCityInfoArrayFromJson(start, ra.startCities);
        ra.info.startCount = ra.startCities.GetSize();
    } else {
        GetRPAddrListFromJson(start, ra.startPois);
        ra.info.startCount = ra.startPois.GetSize();
        // A single candidate leaves nothing to choose, so the flag is raised even if the answer
        // sent 0. It is not lowered when there are more.
        if (ra.startPois.GetSize() == 1)
            ra.info.startPrioFlag = 1;
    }
    cJSON* end = cJSON_GetObjectItem(content, "end");
    if (ra.info.endCitiesFlag) {
        GetCityInfoArrayFromJson(end, ra.endCities);
        ra.info.endCount = ra.endCities.GetSize();
    } else {
        GetRPAddrListFromJson(end, ra.endPois);
        ra.info.endCount = ra.endPois.GetSize();
        if (ra.endPois.GetSize() == 1)
            ra.info.endPrioFlag = 1;
    }
    return 1;
}

int CJsonRouteParser::GetRPAddrResInfoFromJson(cJSON* result, tag_RPAddrResultInfo& info)
{
    if (!IsObject(result))
        return 0;
    int v = 0;
    cJSON* cityList = cJSON_GetObjectItem(result, "city_list");
    // Element 0 belongs to the start and element 1 to the end: [1, 0] means a city list for the
    // start and places for the end. An element that cannot be read leaves its flag unchanged.
    if (GetJsonArrayItem(cityList, 0, v))
        info.startCitiesFlag = v == 1 ? 1 : 0;
    if (GetJsonArrayItem(cityList, 1, v))
        info.endCitiesFlag = v == 1 ? 1 : 0;
    cJSON* prio = cJSON_GetObjectItem(result, "prio_flag");
    if (GetJsonArrayItem(prio, 0, v))
        info.startPrioFlag = v == 1 ? 1 : 0;
    if (GetJsonArrayItem(prio, 1, v))
        info.endPrioFlag = v == 1 ? 1 : 0;
    GetJsonItem(result, "s_wd", info.startKeyword, sizeof(info.startKeyword), 0);
    GetJsonItem(result, "e_wd", info.endKeyword, sizeof(info.endKeyword), 0);
    int nav = 0;
    GetJsonItem(result, "if_nav", nav);
    // Unlike the flags above, this one is written every time, so a missing "if_nav" sets it to 0.
    info.navFlag = nav == 1 ? 1 : 0;
    cJSON* startCity = cJSON_GetObjectItem(result, "start_city");
    GetJsonItem(startCity, "cname", info.startCityName, sizeof(info.startCityName), 0);
    GetJsonItem(startCity, "code", info.startCityCode);
    cJSON* endCity = cJSON_GetObjectItem(result, "end_city");
    GetJsonItem(endCity, "cname", info.endCityName, sizeof(info.endCityName), 0);
    GetJsonItem(endCity, "code", info.endCityCode);
    return 1;
}

int CJsonRouteParser::GetRPAddrListFromJson(cJSON* list, CVArray<tag_RPAddrPoi, tag_RPAddrPoi&>& cands)
{
    if (!IsArray(list))
        return 0;
    for (cJSON* item = list->child; item; item = item->next) {
        if (!IsObject(item))
            continue;
        tag_RPAddrPoi poi;
        GetJsonItem(item, "uid", poi.uid, sizeof(poi.uid), 0);
        GetJsonItem(item, "name", poi.name, sizeof(poi.name), 0);
        GetJsonItem(item, "addr", poi.addr, sizeof(poi.addr), 1);
        GetJsonItem(item, "geo", poi.geo);
        cands.Add(poi);
    }
    return 1;
}

int CJsonRouteParser::GetRouteCityInfoFromJson(cJSON* obj, tag_CityInfo& city)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "code", city.code);
    GetJsonItem(obj, "cname", city.name, sizeof(city.name), 0);
    return 1;
}

int CJsonRouteParser::ParseBusLineDeInfo(cJSON* root, tag_BusLineDetailRst& rst)
{
    cJSON* result = Member(root, "result");
    if (!result)
        return 0;
    GetJsonItem(result, "total", rst.total);
    cJSON* content = cJSON_GetObjectItem(root, "content");
    if (!IsArray(content))
        return 0;
    // Counts the entries sent, while rst.lines holds only those that could be read: three entries,
    // one of them without a station list, give a count of 3 and two lines.
    rst.count = cJSON_GetArraySize(content);
    for (cJSON* item = content->child; item; item = item->next) {
        tag_BusLineDetail line;
        if (GetOneLineDetaiInfo(item, line))
            rst.lines.Add(line);
    }
    return 1;
}

int CJsonRouteParser::GetOneLineDetaiInfo(cJSON* obj, tag_BusLineDetail& line)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "endTime", line.endTime, sizeof(line.endTime), 0);
    GetJsonItem(obj, "geo", line.geo);
    int monTicket = 0;
    GetJsonItem(obj, "isMonTicket", monTicket);
    line.monTicketFlag = monTicket == 1 ? 1 : 0;
    GetJsonItem(obj, "maxPrice", line.maxPrice);
    GetJsonItem(obj, "name", line.name, sizeof(line.name), 0);
    GetJsonItem(obj, "startTime", line.startTime, sizeof(line.startTime), 0);
    GetJsonItem(obj, "uid", line.uid, sizeof(line.uid), 0);
    cJSON* stations = cJSON_GetObjectItem(obj, "stations");
    // A line needs a station list to be kept; an empty list is enough.
    if (!IsArray(stations))
        return 0;
    for (cJSON* item = stations->child; item; item = item->next) {
        tag_BusStationInfo station;
        if (GetBusStationInfo(item, station))
            line.stations.Add(station);
    }
    return 1;
}

int CJsonRouteParser::GetBusStationInfo(cJSON* obj, tag_BusStationInfo& station)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "name", station.name, sizeof(station.name), 0);
    GetJsonItem(obj, "uid", station.uid, sizeof(station.uid), 0);
    GetJsonItem(obj, "geo", station.geo);
    return 1;
}

int CJsonRouteParser::GetKPSFromJson(cJSON* obj, tag_CarRouteKeyPt& kp, EN_TRAFFIC_KIND kind)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "a", kp.action);
    GetJsonItem(obj, "pt", kp.pt);
    // Codes index the text tables: a negative code has no text, like an unknown one.
    GetJsonItem(obj, "rt", kp.routeCode);
    // The bounds are the table lengths. Kinds other than car and foot keep the code but get no
    // text.
    if (kp.routeCode >= 0 && kp.routeCode < 20 && (kind == TRAFFIC_KIND_CAR || kind == TRAFFIC_KIND_FOOT))
        CopyText(kp.routeText, kind == TRAFFIC_KIND_FOOT ? kFootRouteTexts[kp.routeCode] : kCarRouteTexts[kp.routeCode]);
    GetJsonItem(obj, "tt", kp.turnCode);
    // The same turn code reads differently by kind: 4 is "右转" for a car and "向右后方转" on foot.
    if (kp.turnCode >= 0 && kp.turnCode < 25 && (kind == TRAFFIC_KIND_CAR || kind == TRAFFIC_KIND_FOOT))
        CopyText(kp.turnText, kind == TRAFFIC_KIND_FOOT ? kFootTurnTexts[kp.turnCode] : kCarTurnTexts[kp.turnCode]);
    GetJsonItem(obj, "iw", kp.iw);
    GetJsonItem(obj, "ic", kp.icon);
    return 1;
}

int CJsonRouteParser::GetLinkFromJson(cJSON* obj, tag_Link& link)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "n", link.name, sizeof(link.name), 0);
    GetJsonItem(obj, "t", link.roadType);
    // A code outside 0 to 19 is stored, but the text field is left alone; code 12 gives "匝道".
    if (link.roadType >= 0 && link.roadType < 20)
        CopyText(link.roadTypeText, kRoadTypeTexts[link.roadType]);
    GetJsonItem(obj, "d", link.d);
    GetJsonItem(obj, "g", link.geo);
    return 1;
}

int CJsonRouteParser::GetTransStopFromJson(cJSON* obj, tag_BusTransStop& stop)
{
    cJSON* on = Member(obj, "getOn");
    cJSON* off = Member(obj, "getOff");
    cJSON* walk = Member(obj, "walk");
    // All three parts are required and are tested before the first write, so a rejected stop is
    // left unchanged.
    if (!IsObject(on) || !IsObject(off) || !IsObject(walk))
        return 0;
    GetJsonItem(on, "name", stop.boardName, sizeof(stop.boardName), 0);
    GetJsonItem(on, "uid", stop.boardUid, sizeof(stop.boardUid), 0);
    GetJsonItem(on, "geo", stop.boardPt);
    GetJsonItem(off, "name", stop.alightName, sizeof(stop.alightName), 0);
    GetJsonItem(off, "uid", stop.alightUid, sizeof(stop.alightUid), 0);
    GetJsonItem(off, "geo", stop.alightPt);
    GetJsonItem(walk, "direction", stop.walkDirection);
    GetJsonItem(walk, "distance", stop.walkDistance);
    GetJsonItem(walk, "geo", stop.walkPath);
    return 1;
}

int CJsonRouteParser::GetOneTransFromJson(cJSON* list, CVArray<tag_BusTransStop, tag_BusTransStop&>& stops)
{
    if (!IsArray(list))
        return 0;
    for (cJSON* item = list->child; item; item = item->next) {
        tag_BusTransStop stop;
        if (GetTransStopFromJson(item, stop))
            stops.Add(stop);
    }
    return 1;
}

int CJsonRouteParser::GetBusLineFromJson(cJSON* obj, tag_BusLine& leg)
{
    if (!IsObject(obj))
        return 0;
    GetJsonItem(obj, "distance", leg.distance);
    GetJsonItem(obj, "ed_uid", leg.endUid, sizeof(leg.endUid), 0);
    GetJsonItem(obj, "st_uid", leg.startUid, sizeof(leg.startUid), 0);
    GetJsonItem(obj, "name", leg.name, sizeof(leg.name), 0);
    GetJsonItem(obj, "station_num", leg.stationCount);
    GetJsonItem(obj, "type", leg.vehicleType);
    GetJsonItem(obj, "geo", leg.path);
    return 1;
}

int CJsonRouteParser::GetOneBusRouteFromJson(cJSON* list, CVArray<tag_BusLine, tag_BusLine&>& legs, int& first,
                                              int& second)
{
    if (!IsArray(list))
        return 0;
    int failures = 0;
    for (cJSON* item = list->child; item; item = item->next) {
        tag_BusLine leg;
        if (GetBusLineFromJson(item, leg)) {
            legs.Add(leg);
            continue;
        }
        // Entries that are not objects add no leg. The numbers of the first two go to first and
        // second, and later ones are ignored: a leg, 7, a leg, 9 gives two legs with first 7 and
        // second 9. Without such entries both keep the caller's values, so the caller must set
        // them beforehand.
        if (failures == 0)
            first = item->valueint;
        else if (failures == 1)
            second = item->valueint;
        ++failures;
    }
    return 1;
}

int CJsonRouteParser::GetTipInfoListFromJson(cJSON* obj, tag_CarRoute&, int)
{
    return IsObject(obj) ? 1 : 0;
}

int CJsonRouteParser::BuildCarTipString(tag_CarRouteRst&)
{
    return 1;
}

int CJsonRouteParser::BuildFootTipString(tag_CarRouteRst&)
{
    return 1;
}
