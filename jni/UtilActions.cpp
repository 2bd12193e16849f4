// UtilAction: the utility acts of Java (act / 1000000 = 15). Settings, traffic counters, version
// and first-start state are read and set on the settings record and the device information
// directly; update checks, stored-data removal, sharing, coordinate conversions, popups and the
// scale bar go through the application core. Every act or opt outside the tables answers 1 and
// leaves the Bundle untouched.
//
// Java thread only (sendBundle's); no lock of its own. The popups' pictures are copied into
// engine buffers that the UI overlay control takes over with the popup.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"
#include "BundleResults.h"
#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CVCMMap.h"
#include "CVMem.h"
#include "CVMainGlobalMan.h"

namespace {

// Turns a Java utility request into reads and writes of the settings and device records or into
// application core calls. UtilAction picks a handler by act; a handler with several steps picks
// one by opt, reads its arguments from the Bundle and writes its results into the same Bundle.
// Settings and Info look the shared records up anew for each request and can give null, so the
// handlers skip the write or report a default. For sharing, LinkRequest hands a place or route to
// the core, LinkShare builds a message around the link the core holds, and ScreenShare sends a
// picture without a link.
const int kEngineVersion = 107;
const int kVersion[3] = {3, 1, 0};
// Holds a character outside ASCII, so it has to go through Text rather than Ascii.
const char kVersionExt[] = "(Beta版)";

CSysConfigMan* Settings()
{
    // Null when there is no global manager or when its settings record is not set; callers must
    // test the result before use.
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysConfigMan : nullptr;
}

CSysInfo* Info()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysInfo : nullptr;
}

// For texts made of plain ASCII, such as version numbers and separators; the Chinese texts go
// through Text.
CVString Ascii(const char* text)
{
    return CVString(text);
}

// A fixed text of the program (held as UTF-8 in the source) as UTF-16.
CVString Text(const char* utf8)
{
    int n = (int)strlen(utf8);
    // One unit per UTF-8 byte is enough, as no character takes more UTF-16 units than UTF-8 bytes:
    // "到" is three bytes and becomes one unit. The units left over stay zero and end the string.
    std::vector<unsigned short> units((size_t)n + 1, 0);
    VUtil_MultiByteToWideChar(65001, utf8, n, units.data(), n);
    return CVString(units.data());
}

CVString VersionText(int a, int b, int c)
{
    // Three ints of at most 11 characters each, two dots and the ending zero need 36 bytes, so no
    // version is cut short.
    char buf[48];
    snprintf(buf, sizeof(buf), "%d.%d.%d", a, b, c);
    return Ascii(buf);
}

// Keeps the low byte of each UTF-16 unit. That loses nothing for the digits and dots of a version
// text, and gives EngineAction a std::string it can compare with <.
std::string Bytes(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out.push_back((char)(s[i] & 0xFF));
    return out;
}

// ---- update checks, engine facts, first start ----

jint UpdateAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    // The two modules have the same three steps under different numbers: act 15010802 uses opts
    // 15010803 to 15010805 for module 0, act 15010806 uses 15010807 to 15010809 for module 1.
    // Subtracting the module's base gives step 0 to 2, so opt 15010808 under act 15010806 is step
    // 1, the download.
    int module = act == 15010806 ? 1 : 0;
    // Java's opt is any int: the step is found in 64 bits, where opt minus the base cannot
    // overflow.
    long long step = (long long)opt - (module ? 15010807 : 15010803);
    if (step < 0 || step > 2)
        return 1;
    if (step == 0) {
        // Module 1 gets its version from Java, and it must reach the core before the check starts.
        // Module 0 takes no version from the Bundle.
        if (module)
            AppCore_SetNavModuleVersion(BundleGetString(env, bundle, "version"));
        AppCore_UpdateCheck(module);
    } else if (step == 1) {
        AppCore_UpdateDownload(module);
    } else {
        BundlePutString(env, bundle, "desc", AppCore_UpdateDesc(module));
    }
    return 1;
}

jint EngineAction(JNIEnv* env, jobject bundle, jint opt)
{
    CSysConfigMan* settings = Settings();
    CSysInfo* info = Info();
    switch (opt) {
    case 15010901:
        BundlePutInt(env, bundle, "total", settings ? (jint)settings->GetFlaxTotalNoWifi() : 0);
        BundlePutInt(env, bundle, "cur", info ? (jint)info->m_nRecvNoWifiSinceStart.load() : 0);
        return 1;
    case 15010902: {
        jint state = BundleGetInt(env, bundle, "state");
        // Only the three states Java knows: 1 Wi-Fi, 0 not, -1 unknown (255 as a byte). Anything
        // else is left as it was rather than stored as a state no reader expects.
        if (info && (state == 0 || state == 1 || state == -1))
            info->m_cNetState = (signed char)state;
        return 1;
    }
    case 15010903: {
        // ConnectCnt is the first counter, ReConnectCnt the first minus the second: counters of 5
        // and 2 are reported as 5 and 3. Without a device record both are 0.
        uint32_t connects = info ? info->m_nReserved2[0] : 0;
        uint32_t connects2 = info ? info->m_nReserved2[1] : 0;
        float cur = info ? (float)info->m_nRecvSinceStart.load() : 0.0f;
        float total = info ? (float)info->m_nRecvTotal.load() : 0.0f;
        BundlePutInt(env, bundle, "EngineVersion", kEngineVersion);
        BundlePutInt(env, bundle, "ReConnectCnt", (jint)(connects - connects2));
        BundlePutInt(env, bundle, "ConnectCnt", (jint)connects);
        // The byte counter is scaled by 1/1024 in float, so 1536 is reported as 1.5. A float holds
        // whole numbers exactly up to 16777216; larger counters are rounded before they are
        // widened to double.
        BundlePutDouble(env, bundle, "CurrentRecvFlax", (double)(cur * (1.0f / 1024)));
        BundlePutDouble(env, bundle, "TotalRecvFlax", (double)(total * (1.0f / 1024)));
        BundlePutString(env, bundle, "Version", VersionText(kVersion[0], kVersion[1], kVersion[2]));
        BundlePutString(env, bundle, "TotalCache", AppCore_MapCacheSizeText());
        CVString ext = Text(kVersionExt);
        if (!ext.IsEmpty())
            BundlePutString(env, bundle, "VersionEXT", ext);
        return 1;
    }
    case 15010904: {
        // Without a settings record no key is written, so Java finds neither "FirstStart" nor
        // "Update" in the answer.
        if (!settings)
            return 1;
        CVString current = VersionText(kVersion[0], kVersion[1], kVersion[2]);
        int a = 0, b = 0, c = 0, first = 0;
        settings->GetCommondVersion(a, b, c);
        settings->GetFirstStart(first);
        CVString stored = VersionText(a, b, c);
        // A first start counts as an update even when the stored version equals the current one.
        // Otherwise "Update" is left out of the Bundle instead of being set to 0. The stored text
        // was built before the record is overwritten, so "PreviousVersion" still names the old
        // version.
        if (first == 1 || Bytes(stored) < Bytes(current)) {
            BundlePutInt(env, bundle, "Update", 1);
            BundlePutString(env, bundle, "PreviousVersion", stored);
            settings->SetCommondVersion(kVersion[0], kVersion[1], kVersion[2]);
        }
        BundlePutInt(env, bundle, "FirstStart", first);
        // The flag was read into first above, so this request still reports it; clearing and
        // saving it makes the next request answer 0. The save also keeps the version set above.
        settings->SetFirstStart(0);
        settings->SaveSysConfigMan();
        return 1;
    }
    case 15010905:
        if (settings)
            settings->SetFirstStart(BundleGetInt(env, bundle, "FirstStart"));
        return 1;
    case 15010907:
        if (info)
            info->SetNetMode(BundleGetString(env, bundle, "netmode"));
        AppCore_EmptyPhoneInfo();
        return 1;
    case 15010908:
        BundlePutString(env, bundle, "phone_info", AppCore_PhoneInfo());
        return 1;
    default:
        return 1;
    }
}

// ---- switches and maintenance ----

jint ClearData(JNIEnv* env, jobject bundle)
{
    // Each part is removed just when its key is nonzero, so one call can clear several parts.
    if (BundleGetInt(env, bundle, "mapcache"))
        AppCore_RemoveHistoryData(1);
    if (BundleGetInt(env, bundle, "domcache"))
        AppCore_RemoveHistoryData(5);
    CSysConfigMan* settings = Settings();
    // Done on every call, whichever keys are set.
    if (settings)
        settings->SetSaveFlax(0);
    if (BundleGetInt(env, bundle, "settings")) {
        // The same option that act 15011000 sets when its "switch" is nonzero. It goes to the
        // core, so it is reset even without a settings record; the values below need the record.
        AppCore_SetLocationOption(2);
        if (settings) {
            settings->SetAlBright(0);
            settings->SetHotKeyOpen(0);
            settings->SetCurHotKeyInfo(0, 0, 0);
            settings->SetMapCacheAutoUpdate(1);
        }
    }
    if (BundleGetInt(env, bundle, "favorite"))
        AppCore_CleanFavourites();
    if (BundleGetInt(env, bundle, "hotwords"))
        AppCore_RemoveHistoryData(4);
    if (BundleGetInt(env, bundle, "offlines"))
        AppCore_RemoveOfflineCities();
    return 1;
}

jint SwitchAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    // An opt takes effect just under its own act. Opt 15011001 with act 15011200, for example,
    // matches a case but fails the act test, so it answers 1 and changes nothing.
    CSysConfigMan* settings = Settings();
    switch (opt) {
    case 15011001:
        // A nonzero "switch" becomes option 2, zero becomes -1.
        if (act == 15011000)
            AppCore_SetLocationOption(BundleGetInt(env, bundle, "switch") ? 2 : -1);
        return 1;
    case 15011002:
        // Location mode 1 is reported as switched off; every other mode is reported as on.
        if (act == 15011000)
            BundlePutInt(env, bundle, "switch", AppCore_LocationMode() == 1 ? 0 : 1);
        return 1;
    case 15011201:
        if (act == 15011200 && settings)
            settings->SetAlBright(BundleGetInt(env, bundle, "switch"));
        return 1;
    case 15011202:
        if (act == 15011200) {
            int on = 0;
            if (settings)
                settings->GetAlBright(on);
            BundlePutInt(env, bundle, "switch", on);
        }
        return 1;
    case 15011211:
        if (act == 15011210 && settings)
            settings->SetDataCostAlertFlag(BundleGetInt(env, bundle, "costalert"));
        return 1;
    case 15011212:
        if (act == 15011210)
            BundlePutInt(env, bundle, "costalert", settings ? settings->GetDataCostAlertFlag() : 0);
        return 1;
    case 15011216:
        if (act == 15011215 && settings)
            settings->SetRouteAlertOpen(BundleGetInt(env, bundle, "switch"));
        return 1;
    case 15011217:
        if (act == 15011215) {
            // Without a settings record the route alert reads as on, while the "switch" of act
            // 15011200 and "costalert" fall back to 0.
            int on = 1;
            if (settings)
                settings->GetRouteAlertOpen(on);
            BundlePutInt(env, bundle, "switch", on);
        }
        return 1;
    default:
        return 1;
    }
}

jint MapCacheAction(JNIEnv* env, jobject bundle, jint opt)
{
    CSysConfigMan* settings = Settings();
    switch (opt) {
    case 15011301: {
        jint on = BundleGetInt(env, bundle, "switch");
        if (settings)
            settings->SetMapCacheAutoUpdate(on);
        // The value goes to two places: the settings record keeps it for 15011302 to read back,
        // and this command passes it to the map data. The command is sent even when there is no
        // record.
        AppCore_MapDataCommand(300, on);
        return 1;
    }
    case 15011302: {
        int on = 0;
        if (settings)
            settings->GetMapCacheAutoUpdate(on);
        BundlePutInt(env, bundle, "switch", on);
        return 1;
    }
    case 15011303:
        // This opt and the next two all answer in "size" and differ just in the command number, so
        // Java must know which size it asked for.
        BundlePutInt(env, bundle, "size", AppCore_MapDataCommand(301, 0));
        return 1;
    case 15011304:
        BundlePutInt(env, bundle, "size", AppCore_MapDataCommand(208, 0));
        return 1;
    case 15011306:
        BundlePutInt(env, bundle, "size", AppCore_MapDataCommand(500, 0));
        return 1;
    case 15011305: {
        jint x = BundleGetInt(env, bundle, "x");
        jint y = BundleGetInt(env, bundle, "y");
        jint l = BundleGetInt(env, bundle, "l");
        jint overlook = BundleGetInt(env, bundle, "overlook");
        jint rotate = BundleGetInt(env, bundle, "rotate");
        // A value of -1 means "leave this part of the view as it is". When all five are -1 there
        // is nothing to change, and the map is not moved.
        if (x == -1 && y == -1 && l == -1 && overlook == -1 && rotate == -1)
            return 1;
        tagBridgeMapView view;
        // Starting from the current view keeps the parts Java did not name. With l = 15 and the
        // other four at -1, the map changes its level and stays where it is. If the current view
        // cannot be read there is nothing to fill those parts from, so no move is made.
        if (!AppCore_GetMapView(view))
            return 1;
        if (x != -1)
            view.x = x;
        if (y != -1)
            view.y = y;
        if (l != -1)
            view.level = (float)l;
        if (overlook != -1)
            view.overlook = (float)overlook;
        if (rotate != -1)
            view.rotate = (float)rotate;
        AppCore_MoveMapView(view, 1000, 1);
        return 1;
    }
    default:
        return 1;
    }
}

// ---- sharing ----

// "navitype" names a route view by its low byte read as a signed byte; views exist for 0..8.
bool RouteKind(JNIEnv* env, jobject bundle, const char* key, int& kind)
{
    // Bits above the low byte are dropped: 259 gives 3 and is accepted, 255 gives -1 and is
    // refused. kind is written even when the answer is false, so callers must test the result
    // before using it.
    kind = (int8_t)(BundleGetInt(env, bundle, key) & 0xFF);
    return kind >= 0 && kind <= 8;
}

CVString FilePath(const CVString& path)
{
    CVString out = Ascii("file://");
    out += path;
    return out;
}

void PutShare(JNIEnv* env, jobject bundle, const CVString& content, const CVString& path)
{
    // Both share handlers call this as their last step, after everything that can fail. A share
    // that answers 0 has therefore written none of these keys.
    BundlePutString(env, bundle, "subject", Text("佐夸地图"));
    BundlePutString(env, bundle, "content", content);
    BundlePutString(env, bundle, "filepath", FilePath(path));
}

// Location-sharing friend lists (act 15010300, opt 15010800).
jint FriendListsAction(JNIEnv* env, jobject bundle)
{
    std::vector<CVString> add, del, show, hide, accepted, content, accept, acceptIds;
    // A list that is present but empty counts as absent, and so is not handed to the core.
    bool hasAdd = BundleGetStringArray(env, bundle, "add", add) && !add.empty();
    bool hasDel = BundleGetStringArray(env, bundle, "del", del) && !del.empty();
    bool hasShow = BundleGetStringArray(env, bundle, "show", show) && !show.empty();
    bool hasHide = BundleGetStringArray(env, bundle, "hide", hide) && !hide.empty();
    jint x = hasAdd ? BundleGetInt(env, bundle, "x") : 0;
    jint y = hasAdd ? BundleGetInt(env, bundle, "y") : 0;
    bool hasAccept = false;
    if (BundleGetStringArray(env, bundle, "accept", accepted) && !accepted.empty()) {
        hasAccept = true;
        BundleGetStringArray(env, bundle, "content", content);
        // A pair needs both halves: accepted friends beyond the content array are skipped.
        size_t pairs = accepted.size() < content.size() ? accepted.size() : content.size();
        for (size_t i = 0; i < pairs; ++i) {
            const CVString& text = content[i];
            int q = -1, s = -1;
            // Both positions are overwritten as the loop goes on, which leaves the last "?" and
            // the last "/" of the text.
            for (int k = 0; k < text.GetLength(); ++k) {
                if (text[k] == '?')
                    q = k;
                else if (text[k] == '/')
                    s = k;
            }
            // The id lies between the last "?" and the last "/": an empty or reversed span names
            // no friend.
            if (q <= 0 || s <= 0 || s <= q + 1)
                continue;
            // Friend and id are pushed together, so entry i of one list belongs to entry i of the
            // other, even after some pairs were skipped.
            accept.push_back(accepted[i]);
            // In "a?uid7/b" the "?" is at 1 and the "/" at 6, so Mid(2, 4) takes "uid7".
            acceptIds.push_back(text.Mid(q + 1, s - q - 1));
        }
    }
    // An add list needs a point with both x and y nonzero to cause a request by itself. Any of the
    // other lists causes one without a point.
    bool request = hasShow || hasHide || (hasAdd && x != 0 && y != 0) || hasDel || hasAccept;
    if (!request)
        return 1;
    tagBridgeFriendLists lists;
    // lists holds pointers to this function's own vectors, which live until it returns. A null
    // pointer marks a list that is not part of the request.
    lists.show = hasShow ? &show : nullptr;
    lists.hide = hasHide ? &hide : nullptr;
    lists.del = hasDel ? &del : nullptr;
    if (hasAccept) {
        lists.accept = &accept;
        lists.acceptIds = &acceptIds;
    }
    if (hasAdd) {
        lists.add = &add;
        // Two ints of at most 11 characters, the bar and the ending zero need 24 bytes.
        char point[32];
        snprintf(point, sizeof(point), "%d|%d", (int)x, (int)y);
        lists.point = CVString(point);
        lists.t = BundleGetString(env, bundle, "t");
        lists.cnt = BundleGetString(env, bundle, "cnt");
    }
    // The core's result travels in "ret", as the function itself answers 1 either way. When
    // nothing was requested, "ret" is not written.
    BundlePutInt(env, bundle, "ret", AppCore_PostFriendLists(lists));
    return 1;
}

jint LinkRequest(JNIEnv* env, jobject bundle, jint opt)
{
    // The link steps answer with the core's own result, or 0 when the uid is missing or the route
    // kind is out of range.
    switch (opt) {
    case 15010600: {
        CVString uid;
        if (!BundleGetStringIf(env, bundle, "uid", uid))
            return 0;
        return AppCore_PoiShareUrl(uid);
    }
    case 15010601:
        return AppCore_PointShareUrl((double)BundleGetInt(env, bundle, "x"), (double)BundleGetInt(env, bundle, "y"),
                                     BundleGetString(env, bundle, "name"), BundleGetString(env, bundle, "addr"));
    case 15010700: {
        int kind = 0;
        if (!RouteKind(env, bundle, "navitype", kind))
            return 0;
        return AppCore_RouteShareUrl(kind);
    }
    case 15010800:
        return FriendListsAction(env, bundle);
    default:
        return 1;
    }
}

jint ScreenShare(JNIEnv* env, jobject bundle, jint opt)
{
    if (opt != 15010600 && opt != 15010601 && opt != 15010700)
        return 1;
    // The text for a shared place. For a route, AppCore_RouteShareTexts gets the same variable to
    // fill with its own message.
    CVString content = Text("我正在使用佐夸地图，上面的图片是我分享给你的地图上的点，你可以点击图片查看。");
    int kind = 0;
    bool route = opt == 15010700;
    // The result is kept instead of acted on at once: the screen is saved first, and a bad kind
    // answers 0 after that.
    bool kindOk = route ? RouteKind(env, bundle, "navitype", kind) : true;
    CVString path;
    if (!AppCore_SaveScreen(path))
        return 0;
    if (route) {
        CVString start, goal;
        if (!kindOk || !AppCore_RouteShareTexts(kind, start, goal, content))
            return 0;
    }
    PutShare(env, bundle, content, path);
    return 1;
}

jint LinkShare(JNIEnv* env, jobject bundle, jint opt)
{
    CVString link, content;
    if (opt == 15010600 || opt == 15010601) {
        // Fetched before the text is built and the screen is saved, so without a link the request
        // ends with no picture written.
        if (!AppCore_ShareLink(link))
            return 0;
        content = BundleGetString(env, bundle, "name");
        CVString addr, tel;
        // Address and telephone are each added with a space in front just when the Bundle has
        // them, so a missing one leaves no double space. A place with both starts as "name addr
        // tel", and the line with the link follows.
        if (BundleGetStringIf(env, bundle, "addr", addr)) {
            content += Ascii(" ");
            content += addr;
        }
        if (BundleGetStringIf(env, bundle, "tel", tel)) {
            content += Ascii(" ");
            content += tel;
        }
        content += Ascii("\n");
        content += Text("您的好友用佐夸地图分享了一个地点，点击");
        content += link;
        content += Text(" 查看更多");
    } else if (opt == 15010700) {
        int kind = 0;
        CVString start, goal, message;
        if (!RouteKind(env, bundle, "navitype", kind) || !AppCore_RouteShareTexts(kind, start, goal, message))
            return 0;
        // Narrower than RouteKind, which lets 0 to 8 through: kind 2 gets its texts from the core
        // and still answers 0 here.
        if (kind != 0 && kind != 1 && kind != 3)
            return 0;
        if (!AppCore_ShareLink(link))
            return 0;
        content = message;
        content += Text("\n您的好友用佐夸地图分享了从");
        content += start;
        content += Text("到");
        content += goal;
        content += Text("的路线，点击");
        content += link;
        content += Text(" 查看更多");
    } else {
        return 1;
    }
    CVString path;
    // Saved last, once the message is complete, so a request that failed earlier leaves no picture
    // behind.
    if (!AppCore_SaveScreen(path))
        return 0;
    PutShare(env, bundle, content, path);
    return 1;
}

// ---- coordinates, popups, overlays ----

jint ConvertPoint(JNIEnv* env, jobject bundle, bool toMap)
{
    jint x = BundleGetInt(env, bundle, "x");
    jint y = BundleGetInt(env, bundle, "y");
    // A zero in either coordinate is taken as no point: x = 0 with y = 200 leaves the Bundle as it
    // was.
    if (x == 0 || y == 0)
        return 1;
    int32_t ox = 0, oy = 0;
    // A failed conversion also answers 1 and leaves x and y at their input values, so the return
    // value does not tell Java whether the point was converted.
    if (!(toMap ? AppCore_ScrToMap(x, y, ox, oy) : AppCore_MapToScr(x, y, ox, oy)))
        return 1;
    BundlePutInt(env, bundle, "x", ox);
    BundlePutInt(env, bundle, "y", oy);
    return 1;
}

// The pictures "imgdata0" .. "imgdata<count-1>" that are present and not empty, in key order,
// each in a new engine buffer (CVMem, which the overlay control frees).
void Pictures(JNIEnv* env, jobject bundle, int count, std::vector<char*>& pictures, std::vector<uint32_t>& lengths)
{
    for (int i = 0; i < count; ++i) {
        char key[16];
        snprintf(key, sizeof(key), "imgdata%d", i);
        std::vector<unsigned char> bytes;
        if (!BundleGetByteArray(env, bundle, key, bytes) || bytes.empty())
            continue;
        char* copy = (char*)CVMem::Allocate(bytes.size());
        // A picture without a buffer is left out, just like an absent one, so the lists hold no
        // null pointers.
        if (!copy)
            continue;
        memcpy(copy, bytes.data(), bytes.size());
        // Both lists grow together, so lengths[i] belongs to pictures[i]. Gaps close up: if
        // "imgdata1" is absent, "imgdata2" lands at index 1, and an index need not match the
        // number in the key.
        pictures.push_back(copy);
        lengths.push_back((uint32_t)bytes.size());
    }
}

jint PopupAction(JNIEnv* env, jobject bundle)
{
    jint show = BundleGetInt(env, bundle, "bshow");
    jint kind = BundleGetInt(env, bundle, "paotype");
    if (!show) {
        // Hiding ignores "paotype" and takes down both layers a popup can be on, 21 for kind 9 and
        // 19 for the others. Each is reloaded after its data was cleared.
        AppCore_ClearLayer(21);
        AppCore_ShowLayer(21, 0);
        AppCore_ReloadLayer(21);
        AppCore_ClearLayer(19);
        AppCore_ClearPopups();
        AppCore_ShowLayer(19, 0);
        AppCore_ReloadLayer(19);
        return 1;
    }
    jint x = BundleGetInt(env, bundle, "x");
    jint y = BundleGetInt(env, bundle, "y");
    jint width = BundleGetInt(env, bundle, "imgW");
    jint height = BundleGetInt(env, bundle, "imgH");
    jint nameNumber = BundleGetInt(env, bundle, "popname");
    jint showLR = BundleGetInt(env, bundle, "showLR");
    jint iconWidth = showLR ? BundleGetInt(env, bundle, "iconwidth") : 0;
    CVString name;
    // The name is the number written out, so 42 becomes "42"; 0 leaves it empty.
    if (nameNumber) {
        char buf[16];
        snprintf(buf, sizeof(buf), "%d", (int)nameNumber);
        name = Ascii(buf);
    }
    std::vector<char*> pictures;
    std::vector<uint32_t> lengths;
    Pictures(env, bundle, 4, pictures, lengths);
    if (kind == 6)
        AppCore_SetFocus(12, 0, 1);
    else if (kind == 1)
        AppCore_SetFocus(16, 0, 1);
    AppCore_AddPopup(pictures, lengths, x, y, width, height, iconWidth, name, kind);
    // This choice must agree with the hiding branch above: a kind put on a third layer would not
    // be taken down there.
    int layer = kind == 9 ? 21 : 19;
    // The layer is switched on just when it is not shown yet, but reloaded in either case, since
    // the new popup has to be picked up on a visible layer too.
    if (!AppCore_LayerShown(layer))
        AppCore_ShowLayer(layer, 1);
    AppCore_ReloadLayer(layer);
    return 1;
}

jint FlsPopupAction(JNIEnv* env, jobject bundle)
{
    jint x = BundleGetInt(env, bundle, "x");
    jint y = BundleGetInt(env, bundle, "y");
    jint kind = BundleGetInt(env, bundle, "paotype");
    CVString name = BundleGetString(env, bundle, "popname");
    jint show = BundleGetInt(env, bundle, "bshow");
    // Without "bshow" the sizes are not read: 0 x 0 gives an empty click rectangle, not one made
    // of values Java never sent.
    jint width = 0, height = 0;
    std::vector<char*> pictures;
    std::vector<uint32_t> lengths;
    if (show) {
        width = BundleGetInt(env, bundle, "imgW");
        height = BundleGetInt(env, bundle, "imgH");
        Pictures(env, bundle, 2, pictures, lengths);
    }
    // Called with or without "bshow": the flag is passed on, and without it both picture lists are
    // empty.
    AppCore_AddFlsPopup(pictures, lengths, x, y, width, height, name, show, kind);
    return 1;
}

jint ScaleAction(JNIEnv* env, jobject bundle)
{
    double metres = 0;
    int level = 0;
    // On failure neither key is written, so the zeros above do not reach Java as a scale.
    if (!AppCore_ScaleData(metres, level))
        return 0;
    BundlePutDouble(env, bundle, "dis", metres);
    BundlePutInt(env, bundle, "level", level);
    return 1;
}

jint FlsLayerAction(JNIEnv* env, jobject bundle)
{
    // The layer and the list of FLS popups are both emptied before the reload, so that the reload
    // finds neither.
    if (!BundleGetInt(env, bundle, "bshow")) {
        AppCore_ShowLayer(20, 0);
        AppCore_ClearLayer(20);
        AppCore_ClearFlsPopups();
        AppCore_ReloadLayer(20);
        return 1;
    }
    if (!AppCore_LayerShown(20))
        AppCore_ShowLayer(20, 1);
    AppCore_ReloadLayer(20);
    return 1;
}

}  // namespace

jint UtilAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    // Just the sharing and scale handlers can answer something other than 1; the rest answer 1
    // even when they did nothing.
    switch (act) {
    case 15010100:
        return ConvertPoint(env, bundle, true);
    case 15010101:
        // opt serves as the conversion flag here, where just its being above zero matters. The
        // point is read from "dx" and "dy" and written back to the same keys.
        UtilLaiLongiToZorqaCoorder(env, bundle, opt);
        return 1;
    case 15010200:
        return ConvertPoint(env, bundle, false);
    case 15010300:
        return LinkRequest(env, bundle, opt);
    case 15010400:
        return ScreenShare(env, bundle, opt);
    case 15010500:
        return LinkShare(env, bundle, opt);
    case 15010801: {
        CVString url;
        if (BundleGetStringIf(env, bundle, "url", url))
            AppCore_LongUrl(url);
        return 1;
    }
    case 15010802:
    case 15010806:
        // act goes along because it decides which of the two modules is meant.
        return UpdateAction(env, bundle, act, opt);
    case 15010900:
        return EngineAction(env, bundle, opt);
    case 15011100:
        return ClearData(env, bundle);
    case 15011000:
    case 15011200:
    case 15011210:
    case 15011215:
        // Four acts share one handler, which needs act to check that the opt belongs to it.
        return SwitchAction(env, bundle, act, opt);
    case 15011213:
        return PopupAction(env, bundle);
    case 15011214:
        return FlsPopupAction(env, bundle);
    case 15011218:
        return ScaleAction(env, bundle);
    case 15011219:
        return FlsLayerAction(env, bundle);
    case 15011300:
        return MapCacheAction(env, bundle, opt);
    default:
        return 1;
    }
}
