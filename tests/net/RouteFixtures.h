// Route answers for the route parser tests, written in the service's JSON forms with Chinese texts,
// and the helpers that read the records back as UTF-8 for comparison.
//
// Geometry in the fixtures is written as @P(x,y) (a point) and @L(x,y x,y|x,y ...) (a line whose
// parts are separated by "|"), in the stored units (hundredths of a map unit); Expand() turns them
// into the service's geometry texts. GBK fields are read back with the C library's iconv, an
// independent peer of the engine's code-page tables.
#ifndef TESTS_NET_ROUTEFIXTURES_H
#define TESTS_NET_ROUTEFIXTURES_H

#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "CComplexPt.h"
#include "CVString.h"

namespace routefix {

inline std::string Digits(uint32_t v, int n)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (int i = 0; i < n; ++i, v >>= 6)
        s += kDigits[v & 63];
    return s;
}
inline std::string Absolute(int32_t x, int32_t y)
{
    return "=" + Digits((uint32_t)x, 6) + Digits((uint32_t)y, 6);
}
inline uint32_t DeltaCode(int32_t d)
{
    return d >= 0 ? (uint32_t)d : (uint32_t)(8388608 - d);
}
inline std::string Delta(int32_t dx, int32_t dy)
{
    return Digits(DeltaCode(dx), 4) + Digits(DeltaCode(dy), 4);
}

// The point form (15 characters).
inline std::string PointText(int32_t x, int32_t y)
{
    return "." + Absolute(x, y) + ";";
}

typedef std::vector<std::pair<int32_t, int32_t>> Part;

// The full form of a line: corners, then each part as an absolute point and deltas.
inline std::string LineText(const std::vector<Part>& parts)
{
    int32_t x0 = 0x7FFFFFFF, y0 = 0x7FFFFFFF, x1 = -0x7FFFFFFF, y1 = -0x7FFFFFFF;
    std::string body = "-";
    for (const Part& part : parts) {
        for (size_t i = 0; i < part.size(); ++i) {
            int32_t x = part[i].first, y = part[i].second;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            body += i == 0 ? Absolute(x, y) : Delta(x - part[i - 1].first, y - part[i - 1].second);
        }
        body += ";";
    }
    return PointText(x0, y0) + "|" + PointText(x1, y1) + "|" + body;
}

// Replaces @P(x,y) and @L(...) by quoted geometry texts.
inline std::string Expand(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '@' && i + 2 < text.size() && (text[i + 1] == 'P' || text[i + 1] == 'L') && text[i + 2] == '(') {
            size_t close = text.find(')', i);
            std::string args = text.substr(i + 3, close - i - 3);
            std::vector<Part> parts(1);
            const char* p = args.c_str();
            while (*p) {
                if (*p == '|') {
                    parts.emplace_back();
                    ++p;
                    continue;
                }
                if (*p == ' ') {
                    ++p;
                    continue;
                }
                char* end = nullptr;
                long x = strtol(p, &end, 10);
                long y = strtol(end + 1, &end, 10);
                parts.back().push_back({(int32_t)x, (int32_t)y});
                p = end;
            }
            out += "\"" + (text[i + 1] == 'P' ? PointText(parts[0][0].first, parts[0][0].second) : LineText(parts)) + "\"";
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// UTF-16 of an engine string to UTF-8, written here so that the check does not use the engine's.
inline std::string Utf8(const CVString& s)
{
    std::string out;
    const unsigned short* u = s;
    int n = s.GetLength();
    for (int i = 0; u && i < n; ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 63));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 63));
            out += (char)(0x80 | (c & 63));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 63));
            out += (char)(0x80 | ((c >> 6) & 63));
            out += (char)(0x80 | (c & 63));
        }
    }
    return out;
}

// A zero-terminated GBK field to UTF-8 through iconv; "<bad GBK>" when it does not convert.
inline std::string Gbk(const char* field)
{
    std::string in(field);
    if (in.empty())
        return in;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == (iconv_t)-1)
        return "<no iconv>";
    std::vector<char> buf(in.size() * 4 + 4);
    char* src = &in[0];
    size_t left = in.size();
    char* dst = buf.data();
    size_t room = buf.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    if (r == (size_t)-1)
        return "<bad GBK>";
    return std::string(buf.data(), (size_t)(dst - buf.data()));
}

// UTF-8 to GBK through iconv (to fill records by hand).
inline std::string ToGbk(const std::string& utf8)
{
    if (utf8.empty())
        return utf8;
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string in(utf8);
    std::vector<char> buf(in.size() * 2 + 4);
    char* src = &in[0];
    size_t left = in.size();
    char* dst = buf.data();
    size_t room = buf.size();
    iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    return std::string(buf.data(), (size_t)(dst - buf.data()));
}

// Every point of a shape as "x,y" texts, parts separated by "|".
inline std::string Points(const CComplexPt& shape)
{
    std::string out;
    for (int i = 0; i < shape.GetPartSize(); ++i) {
        if (i)
            out += "|";
        for (int j = 0; j < shape.GetPartContentSize(i); ++j) {
            _VPoint p = shape.GetPartPt(i, j);
            if (j)
                out += " ";
            out += std::to_string(p.x) + "," + std::to_string(p.y);
        }
    }
    return out;
}

// A car answer: three steps (the last of two parts) with cameras, named points and an instruction
// point; traffic of three steps; a taxi block whose daytime fare is its second entry; two ends.
inline std::string CarAnswer()
{
    return Expand(R"J({
 "result": {"type": 20, "error": 0, "total": 1, "sy": 2,
   "start_city": {"code": 131, "cname": "北京市"},
   "end_city": [{"code": 132, "cname": "海淀区"}, {"code": 289, "cname": "上海市"}],
   "start": {"bus_stop": 0, "uid": "a1b2c3", "wd": "天安门", "pt": @P(1000,2000)},
   "end": [{"bus_stop": 0, "uid": "via", "wd": "途经", "pt": @P(3000,4000)},
           {"bus_stop": 1, "uid": "e9f8", "wd": "西直门", "pt": @P(5000,6000)}]},
 "current_city": {"code": 131, "name": "北京市", "type": 2, "level": 12, "geo": @P(1200,2200), "sup_bus": 1},
 "content": {
   "routes": [{"legs": [{"distance": 5230, "duration": 930, "steps": [
     {"distance": 1000, "duration": 120, "type": 1, "area": 7, "direction": 3,
      "start_location": @P(0,0), "end_location": @P(100,0), "path": @L(0,0 100,0),
      "instructions": "沿长安街向东行驶1公里", "start_instructions": "从起点向东", "end_instructions": "右转",
      "pois": [{"location": @P(50,0), "type": 200, "detail": {"position": 120, "speed": "60"}},
               {"location": @P(60,0), "type": 150, "name": "Gate", "detail": {"instructions": "东门"}},
               {"location": @P(70,0), "type": 201, "name": "不要"},
               {"location": @P(80,0), "type": 400, "detail": {"instructions": "进入环岛"}},
               7]},
     {"distance": 2000, "duration": 300, "type": 2, "area": 7, "direction": 6,
      "start_location": @P(100,0), "end_location": @P(300,50), "path": @L(110,5 300,50),
      "instructions": "右转进入西单北大街",
      "pois": [{"location": @P(200,20), "type": 203, "detail": {"speed": "80", "position": 40}},
               {"location": @P(250,30), "type": 209}]},
     {"distance": 2230, "duration": 510, "type": 3,
      "start_location": @P(300,50), "end_location": @P(900,900), "path": @L(310,60 400,400|500,500 900,900),
      "instructions": "到达终点"}]}]}],
   "traffic": {"routes": [{"digest": "西单北大街拥堵", "legs": [{"steps": [
      {"end": [1, 2], "status": [0, 3]}, {}, {"end": 5, "status": 1}]}]}]},
   "taxi": {"detail": [{"desc": "夜间(23:00-05:00)", "total_price": "41"},
                       {"desc": "白天(05:00-23:00)", "total_price": "32"}]}
 }
})J");
}

// A foot answer: two steps, no traffic, no taxi.
inline std::string FootAnswer()
{
    return Expand(R"J({
 "result": {"type": 31, "total": 1, "sy": 2,
   "start_city": {"code": 289, "cname": "上海市"}, "end_city": [{"code": 289, "cname": "上海市"}],
   "start": {"uid": "f1", "wd": "人民广场", "pt": @P(10,10)},
   "end": [{"uid": "f2", "wd": "南京东路", "pt": @P(90,90)}]},
 "content": {"routes": [{"legs": [{"distance": 820, "duration": 660, "steps": [
   {"distance": 300, "duration": 240, "path": @L(10,10 40,40), "instructions": "向北步行300米"},
   {"distance": 520, "duration": 420, "path": @L(45,45 90,90), "instructions": "左转步行520米"}]}]}]}
})J");
}

// A bus answer of four schemes:
//  A  walk 250 m, 10路(环线) for 5 stops, walk 8 m, 地铁1号线 for 3 stops, walk 120 m;
//  B  快1 (vehicle type 1) from the very start, walk 5 m, with no start name sent;
//  C  an empty step list; D  not an object.
inline std::string BusAnswer()
{
    return Expand(R"J({
 "result": {"type": 14, "total": 3, "sy": 3,
   "start": {"bus_stop": 0, "uid": "s0", "wd": "公司", "pt": @P(-100,-100)},
   "end": {"bus_stop": 1, "uid": "e0", "wd": "家", "pt": @P(9000,9000)}},
 "current_city": {"code": 131, "name": "北京市"},
 "content": {
  "routes": [
   {"legs": [{"distance": 8378, "duration": 2400, "steps": [
     [{"type": 5, "distance": 250, "duration": 200, "start_location": @P(0,0), "end_location": @P(10,0),
       "path": @L(0,0 5,0), "instructions": "步行250米"}],
     [{"type": 3, "distance": 3000, "duration": 900, "start_location": @P(12,0), "end_location": @P(500,0),
       "path": @L(12,0 500,0), "instructions": "乘坐10路",
       "vehicle": {"type": 0, "name": "10路(环线)", "stop_num": 5, "start_uid": "u-xm", "end_uid": "u-dwy",
                   "start_name": "西门", "end_name": "动物园"}}],
     [{"type": 5, "distance": 8, "duration": 10, "start_location": @P(500,0), "end_location": @P(505,0),
       "path": @L(501,0 504,0), "instructions": "站内换乘"}],
     [{"type": 3, "distance": 5000, "duration": 1000, "start_location": @P(506,0), "end_location": @P(900,0),
       "path": @L(506,0 900,0), "instructions": "乘坐地铁1号线",
       "vehicle": {"type": 2, "name": "地铁1号线", "stop_num": 3, "start_uid": "u-xzm", "end_uid": "u-xz",
                   "start_name": "西直门站", "end_name": "西站"}}],
     [{"type": 5, "distance": 120, "duration": 100, "start_location": @P(900,0), "end_location": @P(950,10),
       "path": @L(901,0 950,10), "instructions": "步行120米到达终点"}],
     "not a step"]}]},
   {"legs": [{"distance": 4005, "duration": 1200, "steps": [
     [{"type": 3, "distance": 4000, "duration": 1190, "start_location": @P(20,20), "end_location": @P(700,20),
       "path": @L(20,20 700,20),
       "vehicle": {"type": 1, "name": "快1", "stop_num": 4, "start_uid": "u-gs", "end_uid": "u-jia",
                   "start_name": "公司", "end_name": "家门口"}}],
     [{"type": 5, "distance": 5, "start_location": @P(700,20), "end_location": @P(703,20), "path": @L(700,20 703,20)}]]}]},
   {"legs": [{"distance": 0, "steps": []}]},
   5],
  "taxi": {"detail": [{"desc": "全天", "total_price": "58"}]}
 }
})J");
}

// A route address answer: one start candidate, a list of end cities.
inline std::string RouteAddrAnswer()
{
    return Expand(R"J({
 "result": {"type": 23, "city_list": [0, 1], "prio_flag": [0, 0], "s_wd": "天坛", "e_wd": "西湖", "if_nav": 1,
   "start_city": {"cname": "北京市", "code": 131}, "end_city": {"cname": "杭州市", "code": 179}},
 "current_city": {"code": 131, "name": "北京市"},
 "content": {
  "start": [{"uid": "tt1", "name": "天坛公园", "addr": "东城区;东城区;天坛路", "geo": @P(700,800)}],
  "end": [{"code": 179, "name": "杭州市", "num": 12}, {"code": 293, "name": "扬州市", "num": 3}]}
})J");
}

// A bus line detail answer: two lines, the second without its stations.
inline std::string BusLineAnswer()
{
    return Expand(R"J({
 "result": {"type": 18, "total": 2},
 "content": [
  {"endTime": "23:00", "geo": @L(0,0 100,0 100,100), "isMonTicket": 1, "maxPrice": 2, "name": "10路(环线)",
   "startTime": "05:30", "uid": "line10",
   "stations": [{"name": "西门", "uid": "st1", "geo": @P(0,0)}, 4, {"name": "动物园", "uid": "st2", "geo": @P(100,100)}]},
  {"name": "11路", "uid": "line11"}]
})J");
}

}  // namespace routefix

#endif
