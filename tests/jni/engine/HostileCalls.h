// Hostile calls of the engine's exports, the way a careless or broken Java side could make them:
// Bundles with real and unknown act/opt pairs, missing keys, values of the wrong type, huge and
// malformed texts (lone surrogates, NUL, format and path characters) and extreme numbers;
// getNewBundle with any (type, a, b); MapProc and MsgMapProc with real and random messages; the
// device exports with hostile values. Everything is drawn from one seeded generator, so a seed
// replays the same calls; the call being made is kept in a buffer that a watchdog can print when
// a call never returns.
//
// Runs on the Java caller's thread (the test's main thread). Shut-down (UI message 6) is never
// chosen here: the test decides when the engine stops.
#ifndef TESTS_JNI_ENGINE_HOSTILECALLS_H
#define TESTS_JNI_ENGINE_HOSTILECALLS_H

#include <jni.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../BridgeJava.h"

namespace bridgejava {

// The acts of sendBundle's table, the keyword-history acts and the act between two utility acts.
inline const std::vector<int>& RealActs()
{
    static const std::vector<int> acts = [] {
        std::vector<int> a = TableActs();
        a.insert(a.end(), {14030100, 14030200, 15011216});
        return a;
    }();
    return acts;
}

// The opts the handlers test for.
inline const std::vector<int>& RealOpts()
{
    static const std::vector<int> opts = {
        0, 1, 2, 3, 1403, 2301, 2302, 2303, 10020100, 10020101, 10020200, 10020300, 10020700,
        10020800, 10020801, 10020802, 11020104, 11020105, 11020106, 11020107, 14010100, 14010200,
        15010600, 15010601, 15010700, 15010800, 15010803, 15010804, 15010805, 15010807, 15010808,
        15010809, 15010901, 15010902, 15010903, 15010904, 15010905, 15010907, 15010908, 15011001,
        15011002, 15011201, 15011202, 15011211, 15011212, 15011216, 15011217, 15011301, 15011302,
        15011303, 15011304, 15011305, 15011306, 20010201, 20010202, 22010101, 22010102};
    return opts;
}

// Every key a handler reads.
inline const std::vector<const char*>& RealKeys()
{
    static const std::vector<const char*> keys = {
        "FirstStart", "accept", "add", "addr", "bPoiRGCShow", "bshow", "bupdate", "cam",
        "centertype", "city", "cityid", "cityname", "cnt", "con", "content", "content_length",
        "costalert", "count", "del", "distance", "domcache", "dx", "dy", "exit", "favorite",
        "glrenderer", "glversion", "hide", "hotkey", "hotwords", "iconwidth", "id", "idx", "im",
        "imgH", "imgW", "index", "isPageUpDown", "key", "keywords", "l", "mapcache", "mb", "name",
        "navtype", "netmode", "offlines", "os", "overlook", "pageIndex", "page_navi", "paotype",
        "poi", "popname", "reccount", "rotate", "routeits", "rule", "settings", "shareId", "show",
        "showLR", "showtype", "sort", "startrecnum", "state", "switch", "synctype", "t", "tel",
        "type", "uid", "url", "version", "x", "xdpi", "xscreen", "y", "ydpi", "yscreen", "zquss",
        "detailtype", "bmarkback", "pos", "cleanLoc", "newname", "searchtype", "starttype",
        "startx", "starty", "endtype", "endx", "endy", "cucityid", "startcityid", "endcityid",
        "bsendnow", "startname", "endname"};
    return keys;
}

// The result codes of getNewBundle (direct ones and the router's).
inline const std::vector<int>& RealResultTypes()
{
    static const std::vector<int> types = {
        8012, 8194, 65287, 65288, 65290, 65291, 65296, 20010102, 11020211, 11010204, 11010205,
        11020204, 11020205, 11020212, 11020213, 13010100, 13010200, 10010100, 10010300, 10010500,
        10020100, 10020200, 10020300, 11010203, 11020203, 16010400, 10010600};
    return types;
}

// UI messages of UIWndProc and the map controller, 6 (shut-down) left out.
inline const std::vector<int>& RealUiMessages()
{
    static const std::vector<int> msgs = {1, 3, 4, 5, 9, 32, 34, 35, 81, 509, 4096, 4097, 4098,
                                          4101, 4102, 4103, 4106, 4108, 4109, 4110, 4111, 4112,
                                          4113, 4114, 4115, 4116, 4117, 4118, 8014, 8017, 8193,
                                          8195, 12289, 65294, 65295, 65298};
    return msgs;
}

// Engine messages as Java hands them back.
inline const std::vector<int>& RealEngineMessages()
{
    static const std::vector<int> msgs = {8, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                          1009, 1100, 1101, 1102, 1120, 2000, 65289};
    return msgs;
}

class HostileCalls {
public:
    explicit HostileCalls(uint32_t seed) : rng_(seed) {}

    // What the call in progress is, for a watchdog.
    static std::string Current()
    {
        std::lock_guard<std::mutex> hold(CurrentLock());
        return CurrentText();
    }
    static std::atomic<long long>& Calls()
    {
        static std::atomic<long long> n{0};
        return n;
    }

    // One hostile call of some export. running: the engine runs (results are checked only for
    // the exports that must stay inert otherwise).
    void One(bool running)
    {
        int pick = Below(100);
        if (pick < 45)
            Send(running);
        else if (pick < 60)
            NewBundleResult(running);
        else if (pick < 72)
            Proc(running);
        else if (pick < 84)
            MsgProc(running);
        else
            Device(running);
        Calls()++;
    }

    // A 16-bit text of a hostile kind.
    std::u16string Text()
    {
        switch (Below(14)) {
        case 0: return u"";
        case 1: return Ascii(1 + Below(12));
        case 2: return u"3.";
        case 3: return u"..";
        case 4: return Number();
        case 5: return Units(Below(4) ? 4096 + Below(4096) : 70000 + Below(70000));
        case 6: {
            std::u16string s = Ascii(Below(8));
            s.push_back((char16_t)(0xD800 + Below(0x800)));  // a lone surrogate
            s += Ascii(Below(8));
            return s;
        }
        case 7: return std::u16string(u"a\0b", 3);
        case 8: return u"%s%n%x%d%%";
        case 9: return u"../../../../etc/passwd";
        case 10: return u"云湖市中心大街";
        case 11: return Units(1 + Below(200));
        case 12: return u"1.2.3";
        default: return std::u16string(1, (char16_t)(0xDC00 + Below(0x400)));
        }
    }

    int Int()
    {
        static const int extremes[] = {0, 1, -1, 2, 100, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1,
                                       0x7FFF, 0x8000, 0xFFFF, 0x10000, 65535, -65536, 1 << 30};
        if (Below(3))
            return extremes[Below(sizeof(extremes) / sizeof(extremes[0]))];
        return (int)rng_();
    }

    double Double()
    {
        static const double values[] = {0.0, -0.0, 1.0, -1.0, NAN, INFINITY, -INFINITY, 1e300, -1e300,
                                        2147483648.0, -2147483649.0, 1e-320, 116.4, 39.9};
        if (Below(2))
            return values[Below(sizeof(values) / sizeof(values[0]))];
        return ((double)(int32_t)rng_()) * (Below(2) ? 1.0 : 1e-3);
    }

    // A Bundle of random keys and values (a local reference), with act and opt set as chosen.
    jobject HostileBundle(int act, int opt, int depth = 0)
    {
        jobject b = NewBundle();
        if (Below(10))
            PutInt(b, "act", act);
        else
            PutValue(b, "act", depth);
        if (Below(10))
            PutInt(b, "opt", opt);
        else if (Below(2))
            PutValue(b, "opt", depth);
        const std::vector<const char*>& keys = RealKeys();
        // Most Bundles carry many keys, so that each handler meets hostile values under the keys
        // it reads; some carry few, so that it also meets them missing.
        int n = depth ? Below(4) : (Below(3) ? 8 + Below(16) : Below(6));
        for (int i = 0; i < n; ++i)
            PutValue(b, keys[Below((int)keys.size())], depth);
        // An update check of the navigation module compares the text given here with the
        // service's version; a malformed local version ends the process (fixed separately), so
        // that one step gets a well-formed version.
        if (act == 15010806 && opt == 15010807)
            PutString(b, "version", u"1.2.3");
        return b;
    }

    // Sends answered other than 0 and results given, over the whole run: the calls reached the
    // handlers rather than being turned away at the door.
    long long Answered() const { return answered_; }

    int Below(int n) { return n <= 1 ? 0 : (int)(rng_() % (uint32_t)n); }

private:
    static std::mutex& CurrentLock()
    {
        static std::mutex m;
        return m;
    }
    static std::string& CurrentText()
    {
        static std::string s;
        return s;
    }
    static void Doing(const std::string& what)
    {
        std::lock_guard<std::mutex> hold(CurrentLock());
        CurrentText() = what;
    }

    std::u16string Ascii(int n)
    {
        std::u16string s;
        for (int i = 0; i < n; ++i)
            s.push_back((char16_t)(0x20 + Below(95)));
        return s;
    }
    std::u16string Units(int n)
    {
        std::u16string s((size_t)n, u'x');
        for (char16_t& c : s)
            c = (char16_t)(Below(4) ? 0x4E00 + Below(0x5000) : 1 + Below(0xFFFE));
        return s;
    }
    std::u16string Number()
    {
        static const char16_t* numbers[] = {u"-1", u"0", u"99999999999999999999", u"-2147483649",
                                            u"1e999", u"NaN", u"0x7fffffff", u"  12  "};
        return numbers[Below(8)];
    }

    void PutValue(jobject b, const char* key, int depth)
    {
        JNIEnv* env = E();
        switch (Below(depth < 2 ? 11 : 10)) {
        case 0: case 1: PutInt(b, key, Int()); break;
        case 2: PutString(b, key, Text()); break;
        case 3: {
            jstring k = env->NewStringUTF(key);
            CallVoid(b, "putString", "(Ljava/lang/String;Ljava/lang/String;)V", k, (jstring)nullptr);
            env->DeleteLocalRef(k);
            break;
        }
        case 4: PutDouble(b, key, Double()); break;
        case 5: {
            // Long lists, not long items: the items' own hostility is short texts of every kind.
            std::vector<std::u16string> items((size_t)(Below(12) ? Below(6) : 300 + Below(3000)));
            for (std::u16string& s : items) {
                s = Text();
                if (s.size() > 300)
                    s.resize(300);
            }
            PutStringArray(b, key, items);
            if (Below(4) == 0)
                NullElement(b, key, (int)items.size());
            break;
        }
        case 6: {
            std::string bytes((size_t)(Below(12) ? Below(40) : 100000 + Below(400000)), '\0');
            for (char& c : bytes)
                c = (char)rng_();
            PutBytes(b, key, bytes);
            break;
        }
        case 7: {
            jstring k = env->NewStringUTF(key);
            jintArray a = env->NewIntArray(Below(5));
            CallVoid(b, "putIntArray", "(Ljava/lang/String;[I)V", k, a);
            env->DeleteLocalRef(a);
            env->DeleteLocalRef(k);
            break;
        }
        case 8: {
            jstring k = env->NewStringUTF(key);
            CallVoid(b, "putLong", "(Ljava/lang/String;J)V", k, (jlong)(((uint64_t)rng_() << 32) | rng_()));
            env->DeleteLocalRef(k);
            break;
        }
        case 9: PutThrowing(b, key); break;
        default: {
            jobject nested = HostileBundle(Int(), Int(), depth + 1);
            jstring k = env->NewStringUTF(key);
            CallVoid(b, "putBundle", "(Ljava/lang/String;Landroid/os/Bundle;)V", k, nested);
            env->DeleteLocalRef(k);
            env->DeleteLocalRef(nested);
            break;
        }
        }
    }

    // Replaces one element of the string array under key by null.
    void NullElement(jobject b, const char* key, int n)
    {
        if (n == 0)
            return;
        JNIEnv* env = E();
        jstring k = env->NewStringUTF(key);
        jobjectArray a = (jobjectArray)CallOn(&JNIEnv::CallObjectMethod, b, "getStringArray",
                                              "(Ljava/lang/String;)[Ljava/lang/String;", k);
        if (a) {
            env->SetObjectArrayElement(a, Below(n), nullptr);
            env->DeleteLocalRef(a);
        }
        env->DeleteLocalRef(k);
    }

    int Act()
    {
        const std::vector<int>& acts = RealActs();
        int pick = Below(10);
        if (pick < 7)
            return acts[Below((int)acts.size())];
        if (pick < 9)
            return acts[Below((int)acts.size())] + Below(5) - 2;
        return Int();
    }
    int Opt()
    {
        const std::vector<int>& opts = RealOpts();
        int pick = Below(10);
        if (pick < 6)
            return opts[Below((int)opts.size())];
        if (pick < 8)
            return opts[Below((int)opts.size())] + Below(3) - 1;
        return Int();
    }

    void Send(bool running)
    {
        int act = Act(), opt = Opt();
        if (act >= 14030100 && act <= 14030200 && Below(2))
            opt = 1403;
        jobject b = HostileBundle(act, opt);
        Doing("sendBundle act " + std::to_string(act) + " opt " + std::to_string(opt));
        int r = SendBundle(b);
        if (r != 0)
            answered_++;
        if (!running) {
            EXPECT_EQ(r, 0) << Current();
        }
        E()->DeleteLocalRef(b);
    }

    void NewBundleResult(bool running)
    {
        const std::vector<int>& types = RealResultTypes();
        int type = Below(5) ? types[Below((int)types.size())] : Int();
        int a = Below(2) ? Below(4) : Int(), b = Int();
        Doing("getNewBundle " + std::to_string(type) + " " + std::to_string(a) + " " + std::to_string(b));
        jobject out = GetNewBundle(type, a, b);
        if (out)
            answered_++;
        if (!running) {
            EXPECT_EQ(out, nullptr) << Current();
        }
        if (out)
            E()->DeleteLocalRef(out);
    }

    int UiMessage()
    {
        const std::vector<int>& msgs = RealUiMessages();
        int m = Below(5) ? msgs[Below((int)msgs.size())] : Int();
        return m == 6 ? 7 : m;
    }

    void Proc(bool running)
    {
        int m = UiMessage(), w = Below(2) ? Below(20) : Int(), l = Below(2) ? Below(20) : Int();
        Doing("MapProc " + std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
        int r = MapProc(m, w, l);
        if (!running) {
            EXPECT_EQ(r, 0) << Current();
        }
    }

    void MsgProc(bool running)
    {
        int type = Below(6) ? 1 + Below(2) : Int();
        const std::vector<int>& engine = RealEngineMessages();
        int m = type == 2 ? UiMessage() : (Below(5) ? engine[Below((int)engine.size())] : Int());
        if (type == 2 && m == 6)
            m = 7;
        int w = Below(2) ? Below(40) : Int(), l = Below(2) ? Below(40) : Int();
        Doing("MsgMapProc " + std::to_string(type) + " " + std::to_string(m) + " " + std::to_string(w) +
              " " + std::to_string(l));
        int r = MsgMapProc(type, m, w, l);
        EXPECT_EQ(r, running ? 1 : 0) << Current();
    }

    jstring MaybeText()
    {
        if (Below(4) == 0)
            return nullptr;
        std::u16string s = Text();
        return E()->NewString((const jchar*)s.data(), (jsize)s.size());
    }

    void Device(bool running)
    {
        JNIEnv* env = E();
        switch (Below(9)) {
        case 0:
            Doing("UpdataGPS");
            StaticVoid("UpdataGPS", "(DDFFFI)V", Double(), Double(), (jdouble)(float)Double(),
                       (jdouble)(float)Double(), (jdouble)(float)Double(), Int());
            break;
        case 1: {
            Doing("GetGPSStatus");
            jobject s = StaticObject("GetGPSStatus", "()Landroid/os/Bundle;");
            if (!running) {
                EXPECT_EQ(s, nullptr);
            }
            if (s)
                env->DeleteLocalRef(s);
            break;
        }
        case 2: {
            Doing("SetCellInfo");
            jstring t = MaybeText();
            StaticVoid("SetCellInfo", "(IIIILjava/lang/String;)V", Int(), Int(), Int(), Int(), t);
            if (t)
                env->DeleteLocalRef(t);
            break;
        }
        case 3: {
            Doing("SetCellData");
            jstring t[4] = {MaybeText(), MaybeText(), MaybeText(), MaybeText()};
            StaticVoid("SetCellData",
                       "(IIIILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                       Int(), Int(), Int(), Int(), t[0], t[1], t[2], t[3]);
            for (jstring s : t)
                if (s)
                    env->DeleteLocalRef(s);
            break;
        }
        case 4: {
            // A proxy that leads nowhere, set and cleared again at once: the requests of the
            // rest of the run must still reach the service.
            Doing("SetProxyInfo");
            jstring h = MaybeText();
            StaticVoid("SetProxyInfo", "(Ljava/lang/String;I)V", h, Int());
            if (h)
                env->DeleteLocalRef(h);
            StaticVoid("SetProxyInfo", "(Ljava/lang/String;I)V", (jstring)nullptr, 0);
            break;
        }
        case 5: {
            jobject b = HostileBundle(0, 0);
            for (const char* key : {"mb", "os", "im", "xdpi", "ydpi", "xscreen", "yscreen", "glversion", "glrenderer"})
                if (Below(2))
                    PutValue(b, key, 1);
            bool phone = Below(2);
            Doing(phone ? "sendPhoneInfo" : "setGLInfo");
            if (phone)
                StaticVoid("sendPhoneInfo", "(Landroid/os/Bundle;)V", Below(8) ? b : nullptr);
            else
                StaticVoid("setGLInfo", "(Landroid/os/Bundle;)V", Below(8) ? b : nullptr);
            env->DeleteLocalRef(b);
            break;
        }
        case 6: {
            Doing("IsPressedOnPopup");
            int r = StaticInt("IsPressedOnPopup", "(II)I", Int(), Int());
            if (!running) {
                EXPECT_EQ(r, 0);
            }
            break;
        }
        case 7: {
            Doing("GetPressedFlsPopupName");
            jobject s = StaticObject("GetPressedFlsPopupName", "()Ljava/lang/String;");
            if (!running) {
                EXPECT_EQ(s, nullptr);
            }
            if (s)
                env->DeleteLocalRef(s);
            break;
        }
        default: {
            Doing("renderFlsScreenPos");
            jobject o = Below(3) ? NewBundle() : nullptr;
            StaticVoid("renderFlsScreenPos", "(Ljava/lang/Object;)V", o);
            if (o)
                env->DeleteLocalRef(o);
            break;
        }
        }
    }

    std::mt19937 rng_;
    long long answered_ = 0;
};

}  // namespace bridgejava

#endif
