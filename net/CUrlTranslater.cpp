/*
 * Builds the addresses, queries and bodies of the map client's requests. A typical builder starts
 * from a service origin, adds numbers through Fmt and texts percent-encoded, and ends with the
 * device suffix from GetPhoneInfoUrl; location and sharing requests pack their text as Base64
 * instead. The suffix is built once from the system information and cached under m_lock, while the
 * map view is read afresh through AppView. Builders return 1 on success and 0 when a required
 * piece is missing. Many write the origin before they check their input, so a caller must go by
 * the return value and not by whether out is filled.
 */
#include "CUrlTranslater.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Base64.h"
#include "CSysInfo.h"
#include "VNumeric.h"
#include "CVMainGlobalMan.h"
#include "DigitTableConst.h"
#include "HttpUrl.h"
#include "MD5.h"
#include "ServiceAddress.h"
#include "VTime.h"

namespace {

// Sent as sv in the device suffix and in GetSataInfo; GetNavModuleVersionCheckUrl puts the
// navigation module's version under that key instead.
const char kSoftwareVersion[] = "3.1.0";

// Numbers only: the texts are ASCII, so no code-page table is involved.
CVString Fmt(const char* format, ...)
{
    // Output beyond 511 characters is cut without notice, so texts of open length are appended
    // after the call and not passed through it.
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    return CVString(buf);
}

// Callers pass 65001 for UTF-8 and 0 for the bytes that are hashed or Base64-encoded. An empty
// conversion gives an empty string without touching the array's data pointer.
std::string Bytes(const CVString& text, unsigned int codePage)
{
    CVArray<char, char> bytes;
    HttpTextBytes(text, codePage, bytes);
    return bytes.GetSize() > 0 ? std::string(bytes.GetData(), (size_t)bytes.GetSize()) : std::string();
}

CVString FromUnits(const std::vector<unsigned short>& units)
{
    if (units.empty())
        return CVString();
    std::vector<unsigned short> z(units);
    // The constructor gets a bare pointer without a length, so the units need a terminator of
    // their own.
    z.push_back(0);
    return CVString(z.data());
}

// A fixed GBK field of a record: at most size bytes, up to its first zero.
CVString FieldText(const char* field, size_t size)
{
    // A field filled to its last byte has no zero, so the search stops at size, and the
    // std::string supplies the terminator that CVString needs.
    std::string s(field, strnlen(field, size));
    return CVString(s.c_str());
}

// Gives 32 lowercase digits, high half of the byte first, so 0x3f becomes 3f. Callers cut pieces
// out at fixed positions and depend on that length and case.
std::string Md5Hex(const std::string& bytes)
{
    MD5 md5;
    md5.Init();
    md5.Update((const unsigned char*)bytes.data(), (unsigned int)bytes.size());
    unsigned char d[MD5::DIGEST_SIZE];
    md5.Final(d);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : d) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

std::string Base64Of(const std::string& bytes)
{
    // Four characters for each started group of three bytes, plus a terminator: 5 bytes need 4 * 2
    // + 1 = 9. The vector starts zeroed, so the last byte ends the text.
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1);
    // encode is given no length, so the zero that c_str() adds has to mark the end of the input.
    encode(out.data(), bytes.c_str());
    return std::string(out.data());
}

CVString Enc(const CVString& text)
{
    CVString copy(text);
    return UrlEncode(copy);
}

CVString Enc(const char* text)
{
    CVString s(text);
    return UrlEncode(s);
}

// Null when there is no global manager or it holds no system information, so callers test the
// result before they read from it.
CSysInfo* SysInfo()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysInfo : nullptr;
}

// info must not be null. Callers hold the text lock while this reads the system name, and an empty
// name is replaced by a fixed word so that the os value is not blank.
CVString OsText(CSysInfo* info)
{
    if (info->m_versionInfo.strOS.IsEmpty())
        return CVString("android");
    return info->m_versionInfo.strOS;
}

CVString Origin(int endpoint) { return GetServiceAddress(endpoint); }

// A JSON string member: "name":"escaped text".
CVString JsonMember(const char* name, const CVString& text)
{
    // The name is written as it stands and must need no escaping; the text is escaped here, so
    // callers pass it raw. A text a"b under tm gives "tm":"a\"b".
    CVString m("\"");
    m += name;
    m += "\":\"";
    m += JsonEscapeText(text);
    m += "\"";
    return m;
}

// A text that goes inside a JSON string that itself travels in a query: escaped for JSON, then
// percent-encoded, so that neither the query nor the object can be broken out of.
CVString JsonInQuery(const CVString& text) { return Enc(JsonEscapeText(text)); }

CVString Join(CLSTextList& list)
{
    CVString s;
    // A flag, not the index, decides on the comma, since null entries are skipped: null, a, b
    // gives a,b without a leading comma.
    bool first = true;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (!list[i])
            continue;
        if (!first)
            s += ",";
        s += JsonEscapeText(*list[i]);
        first = false;
    }
    return s;
}

}  // namespace

// Units from 0x20 up pass unchanged apart from the quote and the backslash, so Chinese text and
// surrogate halves stay as they are. The result has no surrounding quotes; the caller writes them.
CVString JsonEscapeText(const CVString& text)
{
    std::vector<unsigned short> out;
    const unsigned short* u = text;
    int n = text.GetLength();
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; u && i < n; ++i) {
        unsigned short c = u[i];
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c < 0x20) {
            const char* e = nullptr;
            switch (c) {
            case '\n': e = "\\n"; break;
            case '\r': e = "\\r"; break;
            case '\t': e = "\\t"; break;
            default: break;
            }
            if (e) {
                out.push_back((unsigned short)e[0]);
                out.push_back((unsigned short)e[1]);
            } else {
                for (char k : {'\\', 'u', '0', '0'})
                    out.push_back((unsigned short)k);
                out.push_back((unsigned short)kHex[c >> 4]);
                out.push_back((unsigned short)kHex[c & 15]);
            }
        } else {
            out.push_back(c);
        }
    }
    return FromUnits(out);
}

// Encodes the UTF-8 bytes and keeps just letters, digits and - . _ ~ as they are, so a space
// becomes %20 and a slash %2F. It suits names that must stay one path segment or one list entry.
CVString EncodeUnreserved(const CVString& text)
{
    std::string utf8 = Bytes(text, 65001);
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    // The bytes are read as unsigned, because a negative char would make c >> 4 an index outside
    // the digit table.
    for (unsigned char c : utf8) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out += (char)c;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return CVString(out.c_str());
}

// The short device text starts as a plain version mark and becomes the IMEI form once
// GetPhoneInfoUrl has built the suffix. The lock has to exist before the first builder runs.
CUrlTranslater::CUrlTranslater()
    : m_strMapImgType("m256"), m_strShortDevice("&ver=1"), m_nDeviceTextFlag(0), m_pAppView(nullptr)
{
    m_lock.Create();
}

CUrlTranslater::~CUrlTranslater() {}

CUrlTranslater* CUrlTranslater::GetUrlTransMan()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pUrlTranslater : nullptr;
}

// The view counts only while the global manager exists. Without it the result is null even if
// m_pAppView is still set, and callers then send zeros or leave the view out.
CUrlAppView* CUrlTranslater::AppView() const
{
    return GetGlobalMan() ? m_pAppView : nullptr;
}

// ---- device suffix -----------------------------------------------------------------------------

int CUrlTranslater::GetPhoneInfoUrl(CVString& out, int encoded)
{
    // Builds the plain and the percent-encoded suffix together, caches both and hands out the one
    // asked for. With nothing cached and no system information it returns 0 and leaves out
    // unchanged.
    CSysInfo* info = SysInfo();
    m_lock.Lock();
    // After the suffix lock: the Java side sets the texts under their own lock alone.
    CSysInfo::TextHold texts(info);
    // The plain text alone tells whether the cache is valid, which is why both forms are rewritten
    // whenever it is empty.
    if (m_strPlainSuffix.IsEmpty()) {
        if (!info) {
            m_lock.Unlock();
            return 0;
        }
        const tagVersionInfo& v = info->m_versionInfo;
        // Digits, commas and parentheses only, so the same text goes into both forms, for example
        // &screen=(480,800)&dpi=(240,240).
        CVString screen = Fmt("&screen=(%d,%d)&dpi=(%d,%d)", (int)v.nScreenWidth, (int)v.nScreenHeight,
                              (int)v.nXDpi, (int)v.nYDpi);
        CVString plain("&ver=1");
        CVString enc("&ver=1");
        // The rom pair is left out when empty, whereas the pairs in the table below are written
        // even with an empty value.
        if (!info->m_strAppRom.IsEmpty()) {
            plain += "&rom=";
            plain += info->m_strAppRom;
            enc += "&rom=";
            enc += Enc(info->m_strAppRom);
        }
        plain += screen;
        enc += screen;
        struct Item {
            const char* key;
            CVString value;
        };
        const Item items[] = {
            {"&mb=", v.strPhoneType},         {"&os=", OsText(info)},
            {"&sv=", CVString(kSoftwareVersion)}, {"&im=", info->m_strIMEI},
            {"&imrand=", info->m_strIMEIRand}, {"&cpu=", info->m_strCPU},
            {"&glr=", info->m_strGLRenderer}, {"&glv=", info->m_strGLVersion},
            {"&resid=", info->m_strResId},    {"&channel=", info->m_strChannel},
            {"&net=", info->m_strNetMode},
        };
        // One table feeds both forms, which keeps their keys and order the same; they differ only
        // in the encoding of the values.
        for (const Item& it : items) {
            plain += it.key;
            plain += it.value;
            enc += it.key;
            enc += Enc(it.value);
        }
        m_strPlainSuffix = plain;
        m_strEncodedSuffix = enc;
        // DeviceText sends this short form from its second call on, so it is refreshed together
        // with the suffix.
        m_strShortDevice = "&im=";
        m_strShortDevice += info->m_strIMEI;
    }
    // Copied before the clearing below, so the caller gets the full text even when the cache is
    // dropped at once.
    out = encoded ? m_strEncodedSuffix : m_strPlainSuffix;
    // Until the Java side has sent the GL strings, build again next time so that they get in.
    if (info && info->m_strGLRenderer.IsEmpty()) {
        m_strPlainSuffix.Empty();
        m_strEncodedSuffix.Empty();
    }
    m_lock.Unlock();
    return 1;
}

// Clearing the plain text is enough: GetPhoneInfoUrl tests that one and then rewrites the encoded
// one too.
int CUrlTranslater::EmptyPhoneInfo()
{
    m_lock.Lock();
    m_strPlainSuffix.Empty();
    m_lock.Unlock();
    return 1;
}

// A failed build gives an empty text, so the address then goes out without a device part instead
// of failing.
CVString CUrlTranslater::Suffix(int encoded)
{
    CVString s;
    GetPhoneInfoUrl(s, encoded);
    return s;
}

// Gives the full device text on the first call and the short one afterwards. The lock covers both
// the test and the setting of the flag, so two threads cannot both take the first turn.
CVString CUrlTranslater::DeviceText()
{
    CVString s;
    m_lock.Lock();
    if (m_nDeviceTextFlag == 0) {
        // GetPhoneInfoUrl takes m_lock again while this thread already holds it, so the lock must
        // allow re-entry by its owner.
        GetPhoneInfoUrl(s, 0);
        m_nDeviceTextFlag = 1;
    } else {
        s = m_strShortDevice;
    }
    m_lock.Unlock();
    return s;
}

// ---- map view ----------------------------------------------------------------------------------

namespace {
struct ViewNumbers {
    int level = 0;
    int32_t l = 0, t = 0, r = 0, b = 0;
};
// Scales the bound down by 100, dropping the remainder toward zero: 1234567 becomes 12345 and -150
// becomes -1. Without a view the level and all four sides stay 0.
ViewNumbers ReadView(CUrlAppView* view)
{
    ViewNumbers n;
    if (view) {
        n.level = view->GetZoomLevel();
        CVRect rc = view->GetViewBound();
        n.l = rc.left / 100;
        n.t = rc.top / 100;
        n.r = rc.right / 100;
        n.b = rc.bottom / 100;
    }
    return n;
}
}  // namespace

// Without a view this still gives a well-formed part, &l=0&b=(0,0;0,0).
CVString CUrlTranslater::ViewPart()
{
    ViewNumbers n = ReadView(AppView());
    return Fmt("&l=%d&b=(%d,%d;%d,%d)", n.level, (int)n.l, (int)n.t, (int)n.r, (int)n.b);
}

CVString CUrlTranslater::GetMapBoundUrl()
{
    // Tells a missing manager apart with an empty text, where ViewPart alone would give zeros.
    if (!GetGlobalMan())
        return CVString();
    return ViewPart();
}

// Lists the numbers of the visible layers, base layer first. Satellite wins over vector, and -1
// holds the first place when neither shows. Satellite with traffic and a route of kind 1 without
// route traffic gives 2,3,26 before encoding. Without a view it returns 0 and leaves out
// unchanged.
int CUrlTranslater::GetMapLayersInfo(CVString& out)
{
    CUrlAppView* v = AppView();
    if (!v)
        return 0;
    CVString list;
    if (v->LayersIsShow(URL_LAYER_SATELLITE))
        list = "2";
    else if (v->LayersIsShow(URL_LAYER_VECTOR))
        list = "1";
    else
        list = "-1";
    if (v->LayersIsShow(URL_LAYER_TRAFFIC))
        list += ",3";
    if (v->LayersIsShow(URL_LAYER_SEARCH_RESULT))
        list += ",21";
    int withTraffic = v->LayersIsShow(URL_LAYER_ROUTE_TRAFFIC);
    // The route traffic layer counts by itself, even when the plain route layer is hidden.
    if (v->LayersIsShow(URL_LAYER_ROUTE) || withTraffic) {
        // Only the low byte selects the route kind, so 0x0103 counts as 3. The handled kinds have
        // a pair of numbers, the higher one with traffic; another kind adds nothing.
        switch (v->GetRouteKind() & 0xFF) {
        case 0: list += withTraffic ? ",25" : ",24"; break;
        case 1: list += withTraffic ? ",27" : ",26"; break;
        case 3: list += withTraffic ? ",23" : ",22"; break;
        default: break;
        }
    }
    out = "&layer=";
    out += UrlEncode(list);
    return 1;
}

int CUrlTranslater::GetLocTypeInfo(CVString& out)
{
    CUrlAppView* v = AppView();
    if (!v)
        return 0;
    int type = 0, state = 0;
    double x = 0, y = 0;
    v->GetLocationInfo(type, state, x, y);
    // Outside state 3 the reported type is ignored and 1 is sent. In state 3, types 2 and 4 are
    // both sent as 2 and other types go through unchanged.
    int kind = 1;
    if (state == 3)
        kind = (type == 4 || type == 2) ? 2 : type;
    out = Fmt("&loc=%d", kind);
    return 1;
}

// Writes one route end as a JSON object for the sn and en parameters; a type above 2 is refused
// before out is touched. Only type 1 carries its coordinates, so an end at 100,200 without uid and
// keyword becomes {"type":1,"xy":"100,200"}.
int CUrlTranslater::GetRPNodeString(CVString& out, tag_RPNode& node)
{
    if (node.nodeType > 2)
        return 0;
    out = Fmt("{\"type\":%d", (int)node.nodeType);
    CVString uid = FieldText(node.uid, sizeof(node.uid));
    CVString keyword = FieldText(node.keyword, sizeof(node.keyword));
    if (!uid.IsEmpty()) {
        out += ",\"uid\":\"";
        out += JsonInQuery(uid);
        out += "\"";
    }
    if (!keyword.IsEmpty()) {
        out += ",\"keyword\":\"";
        out += JsonInQuery(keyword);
        out += "\"";
    }
    if (node.nodeType == 1)
        out += Fmt(",\"xy\":\"%d,%d\"", (int)VTruncToInt32(node.x), (int)VTruncToInt32(node.y));
    out += "}";
    return 1;
}

// ---- client search service ---------------------------------------------------------------------

namespace {
CVString ClientBase()
{
    CVString s = Origin(SVC_CLIENT_SEARCH);
    s += "/";
    return s;
}

// Tells only whether the key exists; a key with an empty value counts as present.
bool HasKey(CVMapStringToString& map, const char* key)
{
    CVString k(key);
    const unsigned short* stored = nullptr;
    return map.LookupKey(k, stored) != 0;
}

CVString ExtraPairs(CVMapStringToString& map)
{
    CVString s;
    void* pos = map.GetStartPosition();
    while (pos) {
        CVString key, value;
        // This call moves pos on, so skipping an empty value below cannot stall the loop. The
        // pairs come out in the map's own order.
        map.GetNextAssoc(pos, key, value);
        if (value.IsEmpty())
            continue;
        s += "&";
        s += EncodeUnreserved(key);
        s += "=";
        s += UrlEncode(value);
    }
    return s;
}
}  // namespace

int CUrlTranslater::OneSearch(CVString& out, CVString& keyword, CVMapStringToString& extra, int city, int pageNo,
                              int pageSize)
{
    out = ClientBase();
    // An empty keyword is refused here, unlike in ForceSearchPOI. On this return out already holds
    // the service's base address.
    if (pageSize < 0 || keyword.IsEmpty())
        return 0;
    // The keyword follows outside the format call: its length is open, and its encoding contains
    // percent signs that must not be read as format marks.
    out += Fmt("?qt=s&c=%d&ie=utf-8&tn=wl01&pn=%d&rn=%d&lc=0&oue=0&lrn=20&extinfo=32&wd=", city, pageNo, pageSize);
    out += UrlEncode(keyword);
    // A bound or a level given by the caller replaces the whole view part, so the query does not
    // carry two values for the same key.
    if (!HasKey(extra, "b") && !HasKey(extra, "l"))
        out += ViewPart();
    out += ExtraPairs(extra);
    out += "&req=1&version=3";
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::ForceSearchPOI(CVString& out, CVString& keyword, CVMapStringToString& extra, int city,
                                   int pageNo, int pageSize)
{
    out = ClientBase();
    if (pageSize < 0)
        return 0;
    out += Fmt("?qt=con&c=%d&ie=utf-8&pn=%d&rn=%d&lc=0&oue=0&wd=", city, pageNo, pageSize);
    out += UrlEncode(keyword);
    if (!HasKey(extra, "b") && !HasKey(extra, "l"))
        out += ViewPart();
    out += ExtraPairs(extra);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::AreaSearchPOI(CVString& out, CVString& keyword, CVMapStringToString& extra, _VDPoint& c1,
                                  _VDPoint& c2, int, int pageNo, int pageSize)
{
    out = ClientBase();
    if (pageSize < 0)
        return 0;
    // The corners go out whole, without the division by 100 that ReadView applies, and the same
    // rectangle is sent as both search area and view bound.
    int x1 = VTruncToInt32(c1.x), y1 = VTruncToInt32(c1.y), x2 = VTruncToInt32(c2.x), y2 = VTruncToInt32(c2.y);
    out += Fmt("?qt=bd2&ie=utf-8&pn=%d&rn=%d&oue=0&ar=(%d,%d;%d,%d)&b=(%d,%d;%d,%d)&l=12&wd=", pageNo, pageSize, x1,
               y1, x2, y2, x1, y1, x2, y2);
    out += UrlEncode(keyword);
    out += ExtraPairs(extra);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::CircumSearchPOI(CVString& out, CVString& keyword, int radius, CVString& centreUid, int city,
                                    int pageNo, int pageSize)
{
    out = ClientBase();
    if (pageSize < 0)
        return 0;
    // Reads the view once, so that level and bound in the query belong to the same reading.
    // Without a view they go out as zeros.
    ViewNumbers n = ReadView(AppView());
    out += Fmt("?qt=nb&c=%d&r=%d&l=%d&b=(%d,%d;%d,%d)&ie=utf-8&pn=%d&rn=%d&oue=0", city, radius, n.level, (int)n.l,
               (int)n.t, (int)n.r, (int)n.b, pageNo, pageSize);
    out += "&wd=";
    out += UrlEncode(keyword);
    out += "&uid=";
    out += UrlEncode(centreUid);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetPOIDetail(CVString& out, CVString& uid)
{
    out = ClientBase();
    out += "?qt=inf&ie=utf-8&uid=";
    out += UrlEncode(uid);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetBusLineDetail(CVString& out, int city, CVString& uid)
{
    out = ClientBase();
    out += Fmt("?qt=bsl&ie=utf-8&oue=0&c=%d&uid=", city);
    out += UrlEncode(uid);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::UpdateCurrentCity(CVString& out, _VDPoint& c1, _VDPoint& c2, int level)
{
    out = ClientBase();
    // This request writes the bound without parentheses, unlike ViewPart, so the two formats
    // cannot be shared.
    out += Fmt("?qt=cen&b=%d,%d;%d,%d&l=%d&ie=utf-8&tn=wl01&oue=0", (int)VTruncToInt32(c1.x), (int)VTruncToInt32(c1.y),
               (int)VTruncToInt32(c2.x), (int)VTruncToInt32(c2.y), level);
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetPoiBkgDataUrl(CVString& out, int city, CVString& keyword, int level,
                                     CVArray<CVString, CVString&>& tiles, int count, tagMBR bound)
{
    out = ClientBase();
    // Without tiles there is nothing to ask for; out keeps only the base address.
    if (tiles.GetSize() == 0)
        return 0;
    out += "?qt=bkg_data_ex&wd=";
    out += UrlEncode(keyword);
    out += Fmt("&c=%d&rn=%d&l=%d&xy=", city, count, level);
    for (int i = 0; i < tiles.GetSize(); ++i) {
        if (i)
            out += ",";
        // Names are encoded one by one and the commas stay plain, so a comma inside a name cannot
        // be taken for a separator.
        out += EncodeUnreserved(tiles[i]);
    }
    // Divided by 100 to match the scale of the bound that ReadView gives to the other searches.
    out += Fmt("&b=(%d,%d;%d,%d)", (int)(bound.xmin / 100), (int)(bound.ymin / 100), (int)(bound.xmax / 100),
               (int)(bound.ymax / 100));
    out += Suffix(1);
    return 1;
}

// -1 stands for no city, and the visible map part is sent in its place; city 131 gives &c=131.
CVString CUrlTranslater::RouteCityPart(int city)
{
    if (city == -1)
        return ViewPart();
    return Fmt("&c=%d", city);
}

namespace {
// An end whose city is -1 is left out: 131 and -1 give &sc=131 alone.
CVString StartEndCities(int startCity, int endCity)
{
    CVString s;
    if (startCity != -1)
        s += Fmt("&sc=%d", startCity);
    if (endCity != -1)
        s += Fmt("&ec=%d", endCity);
    return s;
}
}  // namespace

int CUrlTranslater::RoutePlanByFoot(CVString& out, int city, int startCity, int endCity, tag_RPNode& start,
                                    tag_RPNode& end)
{
    out = ClientBase();
    CVString sn, en;
    // Both ends must be valid before the query starts; on failure out holds the base address
    // alone.
    if (!GetRPNodeString(sn, start) || !GetRPNodeString(en, end))
        return 0;
    out += "?qt=walk2&sn=";
    out += sn;
    out += "&en=";
    out += en;
    out += RouteCityPart(city);
    out += StartEndCities(startCity, endCity);
    out += "&ie=utf-8&oue=0&lrn=20&version=3";
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::RoutePlanByCar(CVString& out, int city, int startCity, int endCity, tag_RPNode& start,
                                   tag_RPNode& end, EN_PLAN_KIND kind, int routeTraffic, int)
{
    out = ClientBase();
    CVString sn, en;
    if (!GetRPNodeString(sn, start) || !GetRPNodeString(en, end))
        return 0;
    // Kinds 1 and 2 are sent by their own number and every other kind as 0, so a bus kind passed
    // by mistake still gives a valid sy.
    int sy = (kind == 1 || kind == 2) ? (int)kind : 0;
    out += Fmt("?qt=car&sy=%d", sy);
    out += "&sn=";
    out += sn;
    out += "&en=";
    out += en;
    out += RouteCityPart(city);
    out += StartEndCities(startCity, endCity);
    out += "&ie=utf-8&oue=0&lrn=20&version=3&extinfo=32";
    if (routeTraffic != 0) {
        out += Fmt("&route_traffic=%d", routeTraffic);
        // Sent only along with route traffic. The cast makes large tick counts negative:
        // 3000000000 goes out as -1294967296.
        out += Fmt("&tick=%d", (int)(int32_t)V_GetTickCount());
    }
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::RoutePlanByBus(CVString& out, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND kind, int city)
{
    out = ClientBase();
    CVString sn, en;
    if (!GetRPNodeString(sn, start) || !GetRPNodeString(en, end))
        return 0;
    // Maps the bus kinds to the numbers of this request: 4 to 2, 5 to 3, 6 to 4, and any other
    // kind to 0. Only the last of these, sy 4, gets the extra f list below.
    int sy = kind == 4 ? 2 : kind == 5 ? 3 : kind == 6 ? 4 : 0;
    out += Fmt("?qt=bus&sy=%d", sy);
    out += "&sn=";
    out += sn;
    out += "&en=";
    out += en;
    out += RouteCityPart(city);
    if (sy == 4)
        out += "&f=[0,2,4,7,5,8,9,10,11]";
    out += "&ie=utf-8&oue=0&lrn=20&version=3";
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::SuggestionSearch(CVString& out, CVString& keyword, int type, int city)
{
    out = Origin(SVC_WEB_MAP);
    out += "/su?wd=";
    // On this return out ends in an open wd=, so it must not be sent.
    if (keyword.IsEmpty())
        return 0;
    out += UrlEncode(keyword);
    CUrlAppView* v = AppView();
    ViewNumbers n = ReadView(v);
    out += Fmt("&cid=%d&type=%d&b=(%d,%d;%d,%d)", city, type, (int)n.l, (int)n.t, (int)n.r, (int)n.b);
    if (v) {
        int lt = 0, state = 0;
        double x = 0, y = 0;
        v->GetLocationInfo(lt, state, x, y);
        // The position is sent only in state 3, the same state in which GetLocTypeInfo trusts the
        // reported type.
        if (state == 3)
            out += Fmt("&loc=(%d,%d)", (int)VTruncToInt32(x), (int)VTruncToInt32(y));
    }
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::ReverseGeocodingSearch(CVString& out, _VPoint point)
{
    out = Origin(SVC_REVERSE_GEOCODING);
    out += Fmt("/api?x=%d&y=%d&qt=rgc", (int)point.x, (int)point.y);
    out += Suffix(1);
    return 1;
}

// ---- share links -------------------------------------------------------------------------------

namespace {
// Fills the parts the share builders have in common: url gets the address of the short link
// service and field the fixed word url. The long page address is left to the caller.
void ShortLink(CUrlTranslater& t, CVString& url, CVString& field)
{
    url = Origin(SVC_SHORT_LINK);
    url += "/";
    CVString s;
    t.GetPhoneInfoUrl(s, 1);
    url += s;
    field = "url";
}

CVString SharePage()
{
    CVString s = Origin(SVC_SHARE_PAGE);
    s += "/s";
    return s;
}
}  // namespace

int CUrlTranslater::GetPoiDeShareUrl(CVString& url, CVString& field, CVString& page, CVString& pid)
{
    ShortLink(*this, url, field);
    // The service address and the field name are already set at this point; page stays as it was.
    if (pid.IsEmpty())
        return 0;
    page = SharePage();
    page += "?tn=Detail&pid=";
    page += UrlEncode(pid);
    return 1;
}

int CUrlTranslater::GetMapShareUrl(CVString& url, CVString& field, CVString& page, _VDPoint& point, int level)
{
    ShortLink(*this, url, field);
    int x = VTruncToInt32(point.x), y = VTruncToInt32(point.y);
    page = SharePage();
    // The same point is written twice, as x,y and as x1,y1, and the picture size is fixed.
    page += Fmt("?tn=Pic&level=%d&x=%d&y=%d&x1=%d&y1=%d&height=150&width=128", level, x, y, x, y);
    return 1;
}

int CUrlTranslater::GetCarRouteSharUrl(CVString& url, CVString& field, CVString& page, int cityCode, int startCity,
                                       int endCity, _VDPoint& start, _VDPoint& end, CVString& startName,
                                       CVString& endName)
{
    ShortLink(*this, url, field);
    page = SharePage();
    // The city numbers go out as given, -1 included, whereas StartEndCities would leave such a
    // city out.
    page += Fmt("?city_code=%d&tn=Drive&sx=%d&sy=%d&ex1=%d&ey=%d&sc=%d&ec=%d&info=1&refer=1", cityCode,
                (int)VTruncToInt32(start.x), (int)VTruncToInt32(start.y), (int)VTruncToInt32(end.x), (int)VTruncToInt32(end.y), startCity, endCity);
    page += "&start=";
    page += UrlEncode(startName);
    page += "&end=";
    page += UrlEncode(endName);
    return 1;
}

int CUrlTranslater::GetBusRouteSharUrl(CVString& url, CVString& field, CVString& page, int cityCode,
                                       _VDPoint& start, _VDPoint& end, CVString& startName, CVString& endName,
                                       int planNo)
{
    ShortLink(*this, url, field);
    page = SharePage();
    page += Fmt("?city_code=%d&tn=Line&sx=%d&sy=%d&ex1=%d&ey=%d&pn=%d&brn=1&info=1", cityCode, (int)VTruncToInt32(start.x),
                (int)VTruncToInt32(start.y), (int)VTruncToInt32(end.x), (int)VTruncToInt32(end.y), planNo);
    page += "&start=";
    page += UrlEncode(startName);
    page += "&end=";
    page += UrlEncode(endName);
    return 1;
}

// ---- other requests ----------------------------------------------------------------------------

int CUrlTranslater::GetPoiRGCShareUrl(int x, int y, CVString& name, CVString& address, CVString& out)
{
    // The caller's own strings are overwritten with their encoded form. Passing them in a second
    // time would encode the percent signs again.
    name = UrlEncode(name);
    address = UrlEncode(address);
    out = Origin(SVC_SHARING);
    out += Fmt("/ps?qt=cs&geo=%d|%d", x, y);
    out += "&t=";
    out += name;
    out += "&cnt=";
    out += address;
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetPoiRGCUrl(CVString& out)
{
    out = Origin(SVC_WEB_MAP);
    out += "/userflag/share.php";
    return 1;
}

int CUrlTranslater::RecommandLinkSearch(CVString& out)
{
    out = Origin(SVC_CONFIG);
    out += "/product/list";
    return 1;
}

int CUrlTranslater::ConfigureFileSearch(CVString& out, CVString& name)
{
    out = Origin(SVC_CONFIG);
    out += "/dat/";
    // With its slashes encoded, the name stays a single path segment below /dat/.
    out += EncodeUnreserved(name);
    return 1;
}

int CUrlTranslater::ConfigureVerSearch(CVString& out, CVString& name)
{
    out = Origin(SVC_CONFIG_SECOND);
    out += "/jt/";
    out += EncodeUnreserved(name);
    return 1;
}

int CUrlTranslater::GetPVLogUrl(CVString& out, CVString service, CVString* model, CVString* modelVer)
{
    out = Origin(SVC_CLIENT_SEARCH);
    out += "/net.gif?qt=pv&service=";
    out += UrlEncode(service);
    // A null pointer leaves the parameter out, while an empty text still sends it without a value.
    if (model) {
        out += "&model=";
        out += UrlEncode(*model);
    }
    if (modelVer) {
        out += "&modelver=";
        out += UrlEncode(*modelVer);
    }
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetLogUrl(CVString& out, uint32_t* counts, int n, int kind, CVString* model)
{
    out = Origin(SVC_CLIENT_SEARCH);
    out += "/net.gif";
    // Checked before the kind picks the query, since each of the two kinds has its own qt and list
    // name.
    if (!counts || n <= 0 || (kind != 0 && kind != 1))
        return 0;
    out += kind == 0 ? "?qt=tj&c=(" : "?qt=ll&v=(";
    for (int i = 0; i < n; ++i) {
        // The index names the counter, so zero counts can be skipped: 0,5,0,7 gives 1,5;3,7; and
        // all zeros give an empty pair of parentheses. A count above 2147483647 goes out negative.
        if (counts[i] != 0)
            out += Fmt("%d,%d;", i, (int)(int32_t)counts[i]);
    }
    out += ")";
    if (model) {
        out += "&model=";
        out += UrlEncode(*model);
    }
    out += Suffix(1);
    return 1;
}

int CUrlTranslater::GetPNavUDCUploadRequestUrl(CVString& out)
{
    out = Origin(SVC_NAV_LOG);
    out += "/up";
    return 1;
}

CVString CUrlTranslater::GetOEMData()
{
    CVString oem;
    if (CSysInfo* info = SysInfo()) {
        // The data has to be read before it is fetched on the next line. If nothing comes back, a
        // fixed default below keeps the oem parameter from being empty.
        info->ReadOEMData();
        oem = info->GetOEMData();
    }
    if (oem.IsEmpty())
        oem = "zorqa";
    return oem;
}

int CUrlTranslater::GetVersionCheckUrl(CVString& out)
{
    out = Origin(SVC_UPDATE);
    out += "/s/UpdateInfo.php?qt=upv&oem=";
    out += Enc(GetOEMData());
    out += Suffix(1);
    return 1;
}

// Builds a device part of its own instead of using the cached suffix, because sv carries the
// navigation module's version here. With encode 0 the texts go in raw.
int CUrlTranslater::GetNavModuleVersionCheckUrl(CVString& out, int encode)
{
    CVString oem = GetOEMData();
    CVString query("?qt=upv&oem=");
    query += encode ? Enc(oem) : oem;
    // The comparison uses the raw text, so it works the same whether or not the query is encoded.
    if (oem.Compare("sdcard2") == 0)
        query += "&key=map.android.sdcard2.nav&sv=";
    else
        query += "&key=map.android.zorqa.nav&sv=";
    CUrlAppView* v = AppView();
    CVString navVersion = v ? v->GetNavModuleVersion() : CVString();
    query += encode ? Enc(navVersion) : navVersion;
    CSysInfo* info = SysInfo();
    if (!info) {
        // Without system information the caller gets the query alone, with no address in front,
        // together with 0.
        out = query;
        return 0;
    }
    // GetPhoneInfoUrl takes m_lock first and the text lock second, so nothing called while this
    // hold lasts may take m_lock, or two threads could block each other.
    CSysInfo::TextHold texts(info);
    struct Item {
        const char* key;
        CVString value;
    };
    const Item items[] = {
        {"&mb=", info->m_versionInfo.strPhoneType}, {"&os=", OsText(info)},
        {"&im=", info->m_strIMEI},                  {"&cpu=", info->m_strCPU},
        {"&glr=", info->m_strGLRenderer},           {"&glv=", info->m_strGLVersion},
        {"&resid=", info->m_strResId},              {"&channel=", info->m_strChannel},
    };
    CVString device;
    for (const Item& it : items) {
        device += it.key;
        device += encode ? Enc(it.value) : it.value;
    }
    const tagVersionInfo& vi = info->m_versionInfo;
    device += "&ver=1";
    device += Fmt("&screen=(%d,%d)&dpi=(%d,%d)", (int)vi.nScreenWidth, (int)vi.nScreenHeight, (int)vi.nXDpi,
                  (int)vi.nYDpi);
    out = Origin(SVC_UPDATE);
    out += "/s/UpdateInfo.php";
    out += query;
    out += device;
    return 1;
}

// The result is the Base64 text of the bytes followed by ten digits of their MD5. The digest is
// taken over the raw bytes, not over the Base64 text.
int CUrlTranslater::Md5AndBase64Encode(CVString& text, CVString& out)
{
    std::string gbk = Bytes(text, 0);
    std::string md5 = Md5Hex(gbk);
    if (md5.size() != 32)
        return 0;
    // Takes digits 5 to 14 of the digest, counted from 0. A text of 5 bytes gives 8 + 10 = 18
    // characters.
    std::string s = Base64Of(gbk) + md5.substr(5, 10);
    out = s.c_str();
    return 1;
}

int CUrlTranslater::GetLocUploadReqUrl(CVString& url, CVArray<CVString, CVString&>& names,
                                       CVArray<CVString, CVString&>& values, CVArray<CVString, CVString&>& records)
{
    // Fetched once before the loop, so all records of a call carry the same device text, the full
    // one if this is the first use.
    CVString device = DeviceText();
    // Records past the first 200 are not sent and the return value does not tell, so a caller with
    // more has to split them.
    for (int i = 0; i < records.GetSize() && i < 200; ++i) {
        CVString text = records[i] + device;
        CVString enc;
        if (!Md5AndBase64Encode(text, enc))
            continue;
        // The number is the record's own index, so a skipped record leaves a gap and the others
        // keep their numbers. Name and value are added together, which keeps both arrays in step;
        // neither is emptied here.
        CVString name = Fmt("cldc[%d]", i);
        names.Add(name);
        values.Add(enc);
    }
    url = Origin(SVC_LOCATION);
    url += "/loc";
    return 1;
}

int CUrlTranslater::GetLocationReqUrl(CVString& url, CVArray<CVString, CVString&>& names,
                                      CVArray<CVString, CVString&>& values, CVString& cells, CVString& cellTimes,
                                      CVString& wifis)
{
    CVString device = DeviceText();
    CVString text("&cl=");
    text += cells;
    text += "&clt=";
    text += cellTimes;
    text += "&wf=";
    // The wifi list is shortened before packing, so the dropped fields do not enter the sent text.
    text += remove_ssid(wifis);
    text += device;
    text += "&prod=zorqamap";
    CVString enc;
    if (!Md5AndBase64Encode(text, enc))
        return 0;
    // The pair is added only after the encoding has succeeded, so a failure leaves both arrays and
    // url unchanged.
    CVString name("bloc");
    names.Add(name);
    values.Add(enc);
    url = Origin(SVC_LOCATION);
    url += "/loc";
    return 1;
}

// Keeps the first two ;-separated fields of each entry and drops the rest, with | and & ending an
// entry: a;b;c|d;e;f becomes a;b|d;e.
CVString CUrlTranslater::remove_ssid(const CVString& wifis)
{
    std::vector<unsigned short> out;
    const unsigned short* u = wifis;
    int n = wifis.GetLength();
    int semis = 0;
    for (int i = 0; u && i < n; ++i) {
        unsigned short c = u[i];
        if (c == '|' || c == '&') {
            semis = 0;
            out.push_back(c);
        } else if (c == ';') {
            // The first semicolon is kept as the separator; from the second one on, text is
            // dropped until an entry end resets the count.
            if (++semis == 1)
                out.push_back(c);
        } else if (semis <= 1) {
            out.push_back(c);
        }
    }
    return FromUnits(out);
}

int CUrlTranslater::GetSataInfo(CVString& out)
{
    CSysInfo* info = SysInfo();
    if (!info)
        return 0;
    // Held until the return because the device texts are read below; as in
    // GetNavModuleVersionCheckUrl, nothing in between may take m_lock.
    CSysInfo::TextHold texts(info);
    CVString text("mb:");
    text += Enc(info->m_versionInfo.strPhoneType);
    text += "|os:";
    text += Enc(OsText(info));
    text += "|sv:";
    text += Enc(kSoftwareVersion);
    text += "|im:";
    text += Enc(info->m_strIMEI);
    CVString enc;
    if (!Md5AndBase64Encode(text, enc))
        return 0;
    return CharacterReplace(enc, out);
}

// Swaps the case of ASCII letters and moves digits five places round the ten-entry table; signs
// such as + and = stay unless the table lists them. An empty input succeeds and leaves out
// unchanged.
int CUrlTranslater::CharacterReplace(CVString& in, CVString& out)
{
    if (in.IsEmpty())
        return 1;
    const unsigned short* u = in;
    std::vector<unsigned short> units(u, u + in.GetLength());
    for (unsigned short& c : units) {
        if (c >= 'a' && c <= 'z') {
            c = (unsigned short)(c - 'a' + 'A');
            // Without this the letter just raised would meet the next test and be lowered again.
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            c = (unsigned short)(c - 'A' + 'a');
            continue;
        }
        for (int i = 0; i < 10; ++i) {
            if (c == kScrambleDigits[i]) {
                // Position 7 goes to (7 + 5) % 10 = 2 and position 2 goes to 7. If the entries all
                // differ, a second run restores the text.
                c = kScrambleDigits[(i + 5) % 10];
                // Needed because the new digit also stands in the table: one moved from position 2
                // to 7 would match again at 7 and be moved back.
                break;
            }
        }
    }
    out = FromUnits(units);
    return 1;
}

int CUrlTranslater::GetVoiceSchKey(CVString keyText, CVString& token, CVString& channel)
{
    CSysInfo* info = SysInfo();
    if (!info)
        return 0;
    CSysInfo::TextHold texts(info);
    channel = info->m_strChannel;
    // The order key text, IMEI, channel is part of the token, since the digest depends on it.
    CVString source = keyText;
    source += info->m_strIMEI;
    source += info->m_strChannel;
    std::string gbk = Bytes(source, 0);
    // Only the first 64 bytes are hashed. The limit counts bytes, not characters, so a double-byte
    // character may be cut in half.
    if (gbk.size() > 64)
        gbk.resize(64);
    std::string md5 = Md5Hex(gbk);
    // The last 15 of the 32 digits, from index 17 on.
    token = md5.substr(md5.size() - 15).c_str();
    return 1;
}

// ---- location sharing --------------------------------------------------------------------------

int CUrlTranslater::LSBody(CVString& json, CVString& tm, CVString& id, CVString& hid)
{
    // Starts the object shared by both /ls requests and leaves it open: the caller adds members, a
    // comma before each, and the closing brace. One identifier is required, and id wins when both
    // are given.
    if (id.IsEmpty() && hid.IsEmpty())
        return 0;
    json = "{";
    json += JsonMember("tm", tm);
    json += ",";
    json += id.IsEmpty() ? JsonMember("hid", hid) : JsonMember("id", id);
    json += ",";
    // The tick count is written as a quoted text, not as a JSON number.
    json += JsonMember("time", Fmt("%d", (int)(int32_t)V_GetTickCount()));
    return 1;
}

namespace {
// Plain Base64 of the converted text, without the MD5 digits that Md5AndBase64Encode appends.
CVString Base64Body(CVString& json)
{
    std::string gbk = Bytes(json, 0);
    return CVString(Base64Of(gbk).c_str());
}
}  // namespace

int CUrlTranslater::GetLSConfigReqUrl(CVString& url, CVString& qt, CVString& body, CVString& tm, CVString& id,
                                      CVString& hid, CLSTextList* show, CLSTextList* hide, CLSTextList* add,
                                      CLSTextList* del, CLSTextList* accept, CLSTextList* acceptId, CVString* geo,
                                      CVString* t, CVString* cnt)
{
    url = Origin(SVC_SHARING);
    url += "/ls";
    qt = "lsc";
    CVString json;
    // On this return url and qt are already set, but body is unchanged.
    if (!LSBody(json, tm, id, hid))
        return 0;
    struct List {
        const char* name;
        CLSTextList* list;
    };
    const List lists[] = {{"hide", hide}, {"show", show}, {"add", add},
                          {"del", del},   {"accept", accept}, {"acceptid", acceptId}};
    for (const List& l : lists) {
        // A null list and an empty one are treated alike: the member is left out altogether.
        if (!l.list || l.list->GetSize() == 0)
            continue;
        json += ",\"";
        json += l.name;
        json += "\":\"";
        // Join has already escaped the entries, so the quotes are written by hand; JsonMember
        // would escape them a second time.
        json += Join(*l.list);
        json += "\"";
    }
    // geo decides for all three: without it, t and cnt are ignored even if given. With it, a
    // missing t or cnt is sent as an empty text.
    if (geo) {
        // This overwrites the caller's text with its encoded form, as does the cnt line below.
        if (t)
            *t = UrlEncode(*t);
        if (cnt)
            *cnt = UrlEncode(*cnt);
        json += ",";
        json += JsonMember("geo", *geo);
        json += ",";
        json += JsonMember("t", t ? *t : CVString());
        json += ",";
        json += JsonMember("cnt", cnt ? *cnt : CVString());
    }
    json += ",";
    // The plain suffix is used because JsonMember escapes it and the whole body is Base64-encoded
    // afterwards.
    json += JsonMember("extern", Suffix(0));
    json += "}";
    body = Base64Body(json);
    return 1;
}

int CUrlTranslater::GetLSUploadReqUrl(CVString& url, CVString& qt, CVString& body, CVString& id, CVString& hid,
                                      tagFLSLocation& position, CVString& tm)
{
    url = Origin(SVC_SHARING);
    url += "/ls";
    qt = "ls";
    CVString json;
    if (!LSBody(json, tm, id, hid))
        return 0;
    struct Value {
        const char* name;
        float v;
    };
    const Value values[] = {{"lon", position.lon},
                            {"lat", position.lat},
                            {"dir", position.dir},
                            {"speed", position.speed},
                            {"accuracy", position.accuracy}};
    for (const Value& v : values) {
        // A value that is not a finite number would not be JSON.
        if (!(v.v >= 0) || !isfinite(v.v))
            continue;
        // LSBody ends without a comma, so each member brings its own in front, and a skipped value
        // leaves no stray one. The value is written with six decimals: 1.5 gives 1.500000.
        json += Fmt(",\"%s\":%f", v.name, (double)v.v);
    }
    json += ",";
    json += JsonMember("extern", Suffix(0));
    json += "}";
    body = Base64Body(json);
    return 1;
}

// ---- requests without a caller -----------------------------------------------------------------

int CUrlTranslater::GetMapImgReqUrl(CVString& out, tag_MapReq& request, int noTick)
{
    // Both checks come before out is written, so a failure leaves it unchanged. The first base
    // address is the one used below.
    if (request.tiles.GetSize() == 0 || m_arrBaseUrls.GetSize() == 0)
        return 0;
    CVString query;
    if (request.kind == 0) {
        query = "?type=";
        query += EncodeUnreserved(m_strMapImgType);
        query += Fmt("&l=%d&c=", (int)request.level);
    } else if (request.kind == 1) {
        query = Fmt("?type=tra&l=%d&c=", (int)request.level);
    } else if (request.kind == 2) {
        query = Fmt("?type=trahis&day=%d&time=%d&l=%d&c=", (int)request.day, (int)request.time, (int)request.level);
    }
    for (int i = 0; i < request.tiles.GetSize(); ++i) {
        if (i)
            query += ",";
        query += EncodeUnreserved(request.tiles[i]);
    }
    out = m_arrBaseUrls[0];
    out += query;
    // noTick must be 0 for the tick to be added; with it, the address changes as the tick count
    // advances.
    if (noTick == 0)
        out += Fmt("&tick=%d", (int)(int32_t)V_GetTickCount());
    return 1;
}

// Both densities must be below 181 for ldpi: 160 by 180 gives ldpi, 160 by 240 gives hdpi. Without
// a view both stay 0 and the answer is ldpi.
CVString CUrlTranslater::DensityWord()
{
    int x = 0, y = 0;
    if (CUrlAppView* v = AppView())
        v->GetScreenDensity(x, y);
    return CVString(x < 181 && y < 181 ? "ldpi" : "hdpi");
}

int CUrlTranslater::OfflineTaskSearch(CVString& out, int, CVArray<int, int&>& cities)
{
    out = Origin(SVC_OFFLINE_MAP);
    out += "/offlinemap/?qt=taskcity";
    // An empty list fails here with the start of the query already in out; OfflineVersSearch sends
    // the same request without a city list.
    if (cities.GetSize() == 0)
        return 0;
    out += "&c=";
    for (int i = 0; i < cities.GetSize(); ++i) {
        if (i)
            out += ",";
        out += Fmt("%d", cities[i]);
    }
    out += "&dpi=";
    out += DensityWord();
    return 1;
}

int CUrlTranslater::OfflineVersSearch(CVString& out, int)
{
    out = Origin(SVC_OFFLINE_MAP);
    out += "/offlinemap/?qt=taskcity&dpi=";
    out += DensityWord();
    return 1;
}
