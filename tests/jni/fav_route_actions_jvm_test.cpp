// The favourite, route-search and record results of the bridge in a real JVM (-Xcheck:jni) over
// the stand-in core: which Bundle keys each family reads (absent texts as "", never null), what is
// refused before the core (a uid that would be cut), the routing of the record results (with and
// without the router), and the core's puts written back: every value kind, null elements of a
// string array, and nested Bundles.
#include <gtest/gtest.h>

#include "BridgeFixture.h"

namespace {

using namespace bridgejava;

std::vector<double> Doubles(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jdoubleArray a = (jdoubleArray)CallOn(&JNIEnv::CallObjectMethod, b, "getDoubleArray", "(Ljava/lang/String;)[D", k);
    env->DeleteLocalRef(k);
    std::vector<double> out;
    if (!a)
        return out;
    out.resize((size_t)env->GetArrayLength(a));
    if (!out.empty())
        env->GetDoubleArrayRegion(a, 0, (jsize)out.size(), out.data());
    env->DeleteLocalRef(a);
    return out;
}

std::string Bytes(jobject b, const char* key)
{
    JNIEnv* env = E();
    jstring k = env->NewStringUTF(key);
    jbyteArray a = (jbyteArray)CallOn(&JNIEnv::CallObjectMethod, b, "getByteArray", "(Ljava/lang/String;)[B", k);
    env->DeleteLocalRef(k);
    if (!a)
        return "<absent>";
    std::string out((size_t)env->GetArrayLength(a), '\0');
    env->GetByteArrayRegion(a, 0, (jsize)out.size(), (jbyte*)&out[0]);
    env->DeleteLocalRef(a);
    return out;
}

long long Long(jobject b, const char* key)
{
    jstring k = E()->NewStringUTF(key);
    long long v = CallOn(&JNIEnv::CallLongMethod, b, "getLong", "(Ljava/lang/String;)J", k);
    E()->DeleteLocalRef(k);
    return v;
}

jobject Act(int act, int opt)
{
    jobject b = NewBundle();
    PutInt(b, "act", act);
    PutInt(b, "opt", opt);
    return b;
}

using FavRouteTest = BridgeFixture;


TEST_F(FavRouteTest, ActionsReadTheirKeysAndRefuseACutUid)
{
    ASSERT_EQ(Start(), 1);
    standin::Get().valuesResult = 7;
    const std::string uid32(32, 'u');
    RunActionCases({
        {14020100, 14010100, {{"pageIndex", 2}, {"count", 5}}, {}, 7, {"Fav 14020100 14010100 count=5 pageIndex=2"}},
        {14020200, 14010100, {{"detailtype", 13}}, {{"uid", std::u16string(32, u'u')}},
         7, {"Fav 14020200 14010100 detailtype=13 uid=" + uid32}},
        // A uid of 33 units, cut to its 32, would name another place.
        {14020200, 14010100, {{"detailtype", 13}}, {{"uid", std::u16string(33, u'u')}}, 0, {}},
        {14020300, 14010100, {{"index", 1}}, {{"newname", u""}}, 7, {"Fav 14020300 14010100 index=1 newname="}},
        {14020400, 14010200, {{"pos", 3}}, {{"key", u"12"}}, 7, {"Fav 14020400 14010200 pos=3 key=12"}},
        {14020800, 0, {{"cleanLoc", 1}}, {}, 7, {"Fav 14020800 0 cleanLoc=1"}},
        {11020203, 11020102, {{"starttype", 1}, {"startx", 5}, {"routeits", 1}}, {{"endname", u"b"}},
         7, {"Nav 11020203 11020102 routeits=1 starttype=1 startx=5 endname=b"}},
        {11020206, 11020101, {{"searchtype", 7}}, {}, 7, {"Nav 11020206 11020101 searchtype=7"}},
        {11020207, 0, {}, {}, 7, {"Nav 11020207 0"}},
        {11020208, 0, {{"startx", 4}, {"bsendnow", 1}}, {{"startname", u"s"}},
         7, {"Nav 11020208 0 bsendnow=1 startx=4 startname=s"}},
        {11020209, 0, {{"endcityid", 131}}, {}, 7, {"Nav 11020209 0 endcityid=131"}},
        {11010207, 0, {{"type", 3}}, {}, 1, {"ShowHiddenPOI 3"}},
        {11010208, 0, {{"page_navi", 1}}, {}, 1, {"SetPageNaviTag 1"}},
        {11010208, 0, {{"page_navi", 2}}, {}, 1, {"SetPageNaviTag 0"}},
    });

    // A 40-byte uid of a place search is refused before the core; 31 bytes pass whole.
    for (int n : {40, 32, 31}) {
        standin::Get().calls.clear();
        jobject b = Act(11010203, 11010101);
        PutBytes(b, "uid", std::string((size_t)n, 'u'));
        EXPECT_EQ(SendBundle(b), n == 31 ? 1 : 0) << n;
        EXPECT_EQ(Calls().size(), n == 31 ? 1u : 0u) << n;
        E()->DeleteLocalRef(b);
    }
}

TEST_F(FavRouteTest, CorePutsAreWrittenBackWithNullsAndNestedBundles)
{
    ASSERT_EQ(Start(), 1);
    tagBridgeValues& answer = standin::Get().valuesAnswer;
    answer.PutInt("size", 2);
    answer.PutLong("x", 1LL << 40);
    answer.PutDouble("d", 2.5);
    answer.PutString("name", CVString((const unsigned short*)u"未命名地点"));
    answer.PutStrings("strkey2", {CVString("a"), CVString(""), CVString("c")}, {1, 0, 1});
    answer.PutStrings("all", {CVString(""), CVString("b")});
    answer.PutInts("y", {1, -2, 3});
    answer.PutDoubles("dx", {0.5, 0});
    answer.PutBytes("uid", {'a', 'b', 0, 'c'});
    tagBridgeValues& inner = answer.PutBundle("bundle0");
    inner.PutInt("index", 4);
    inner.PutBundle("bundle0").PutString("deep", CVString("z"));
    answer.PutBundle("bundle1").PutInt("index", 5);

    auto check = [](jobject b) {
        EXPECT_EQ(GetInt(b, "size"), 2);
        EXPECT_EQ(Long(b, "x"), 1LL << 40);
        EXPECT_EQ(GetString(b, "name"), "未命名地点");
        EXPECT_EQ(GetStringArray(b, "strkey2"), (std::vector<std::string>{"a", "<null>", "c"}));
        EXPECT_EQ(GetStringArray(b, "all"), (std::vector<std::string>{"", "b"}));
        EXPECT_EQ(GetIntArray(b, "y"), (std::vector<int>{1, -2, 3}));
        EXPECT_EQ(Doubles(b, "dx"), (std::vector<double>{0.5, 0}));
        EXPECT_EQ(Bytes(b, "uid"), std::string("ab\0c", 4));
        jobject b0 = GetBundle(b, "bundle0");
        ASSERT_NE(b0, nullptr);
        EXPECT_EQ(GetInt(b0, "index"), 4);
        jobject deep = GetBundle(b0, "bundle0");
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(GetString(deep, "deep"), "z");
        jobject b1 = GetBundle(b, "bundle1");
        ASSERT_NE(b1, nullptr);
        EXPECT_EQ(GetInt(b1, "index"), 5);
        E()->DeleteLocalRef(deep);
        E()->DeleteLocalRef(b0);
        E()->DeleteLocalRef(b1);
    };

    // Into the action's own Bundle (a favourite opened), ...
    jobject b = Act(14020500, 14010100);
    EXPECT_EQ(SendBundle(b), 1);
    check(b);
    E()->DeleteLocalRef(b);
    // ... into the Bundles of the results served without the router, ...
    for (int type : {8012, 65287, 65290, 65296}) {
        SCOPED_TRACE(type);
        standin::Get().calls.clear();
        jobject r = GetNewBundle(type, 0, 0);
        ASSERT_NE(r, nullptr);
        check(r);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"Direct " + std::to_string(type) + " 0 0"}));
        E()->DeleteLocalRef(r);
    }
    // ... and into a record of a view the router handed out.
    standin::Get().view = 9;
    standin::Get().calls.clear();
    jobject r = GetNewBundle(11020204, 23, 4);
    ASSERT_NE(r, nullptr);
    check(r);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnCommand 11020204 23 4", "View 11020204 23 4"}));
    E()->DeleteLocalRef(r);
}

TEST_F(FavRouteTest, BusReportStatNeedsNoViewAndPopupsOnlyForTheirTwoKinds)
{
    ASSERT_EQ(Start(), 1);
    standin::Get().view = 0;  // the router would give no view
    standin::Get().valuesAnswer.PutStrings("stat", {CVString("summary")});
    jobject r = GetNewBundle(11020212, 17, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetStringArray(r, "stat"), (std::vector<std::string>{"summary"}));
    EXPECT_EQ(Calls().back(), "Direct 11020212 17 0");
    E()->DeleteLocalRef(r);
    // Any other a of the bus report goes through the router, which has no view: null.
    EXPECT_EQ(GetNewBundle(11020212, 19, 0), nullptr);

    for (int a : {1, 2, -1}) {
        standin::Get().calls.clear();
        jobject p = GetNewBundle(8012, a, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Size(p), a == 1 ? 1 : 0) << a;
        EXPECT_EQ(Calls().size(), a == 1 ? 1u : 0u) << a;
        E()->DeleteLocalRef(p);
    }
}

}  // namespace
