// OfflineAction: the offline city packages seen from Java. The four queries answer into the
// Bundle Java passed; every other act of the family is one data-engine command that the UI command
// router runs with the city id (opt), whose progress the data engine announces itself.
#include <stdio.h>

#include <vector>

#include "AppCoreCalls.h"
#include "BundleActions.h"
#include "BundleFrame.h"

namespace {

// Names, ids and sizes of a list of directory records as three parallel arrays.
void PutCityArrays(JNIEnv* env, jobject bundle, const std::vector<tagBridgeCity>& cities)
{
    std::vector<CVString> names;
    std::vector<jint> ids, sizes;
    for (const tagBridgeCity& c : cities) {
        names.push_back(c.name);
        ids.push_back(c.id);
        sizes.push_back(c.size);
    }
    BundlePutStringArray(env, bundle, "name", names.data(), (int)names.size());
    BundlePutIntArray(env, bundle, "id", ids.data(), (int)ids.size());
    BundlePutIntArray(env, bundle, "size", sizes.data(), (int)sizes.size());
}

jint MapCity(JNIEnv* env, jobject bundle)
{
    tagBridgeCity city;
    if (AppCore_OfflineMapCity(city) && city.kind == 2) {
        BundlePutString(env, bundle, "name", city.name);
        BundlePutInt(env, bundle, "id", city.id);
        BundlePutInt(env, bundle, "size", city.size);
    }
    return 1;
}

jint HotCities(JNIEnv* env, jobject bundle)
{
    std::vector<tagBridgeCity> cities;
    AppCore_OfflineHotCities(cities);
    if (!cities.empty())
        PutCityArrays(env, bundle, cities);
    return 1;
}

// A match with cities below it is a province: type 1, and its cities in a nested Bundle under
// "bundle<n>", n counting provinces only. A Bundle Java cannot make ends the answer with 0.
jint FindCities(JNIEnv* env, jobject bundle)
{
    // Without "city" the text is empty: the whole directory.
    CVString text = BundleGetString(env, bundle, "city");
    std::vector<tagBridgeCity> cities;
    AppCore_OfflineFindCities(text, cities);
    if (cities.empty())
        return 1;
    std::vector<jint> types;
    for (const tagBridgeCity& c : cities)
        types.push_back(c.children.empty() ? 0 : 1);
    BundlePutIntArray(env, bundle, "type", types.data(), (int)types.size());
    PutCityArrays(env, bundle, cities);
    int provinces = 0;
    for (const tagBridgeCity& c : cities) {
        if (c.children.empty())
            continue;
        jobject nested = BundleNew(env);
        if (!nested)
            return 0;
        PutCityArrays(env, nested, c.children);
        char key[24];
        snprintf(key, sizeof(key), "bundle%d", provinces++);
        BundlePutBundle(env, bundle, key, nested);
        env->DeleteLocalRef(nested);
    }
    return 1;
}

jint UserCities(JNIEnv* env, jobject bundle)
{
    std::vector<tagBridgeUserCity> cities;
    AppCore_OfflineUserCities(cities);
    int n = (int)cities.size();
    BundlePutInt(env, bundle, "count", n);
    if (n == 0)
        return 1;
    std::vector<CVString> names, pinyins;
    struct IntKey {
        const char* key;
        int tagBridgeUserCity::*field;
    };
    static const IntKey kInts[] = {
        {"id", &tagBridgeUserCity::id},           {"citylevel", &tagBridgeUserCity::cityLevel},
        {"cityptx", &tagBridgeUserCity::x},       {"citypty", &tagBridgeUserCity::y},
        {"size", &tagBridgeUserCity::size},       {"ratio", &tagBridgeUserCity::ratio},
        {"update", &tagBridgeUserCity::update},   {"download", &tagBridgeUserCity::download},
        {"serversize", &tagBridgeUserCity::serverSize}, {"ver", &tagBridgeUserCity::version},
        {"serverver", &tagBridgeUserCity::serverVersion},
    };
    for (const tagBridgeUserCity& c : cities) {
        names.push_back(c.name);
        pinyins.push_back(c.pinyin);
    }
    BundlePutStringArray(env, bundle, "name", names.data(), n);
    BundlePutStringArray(env, bundle, "pinyin", pinyins.data(), n);
    std::vector<jint> values((size_t)n);
    for (const IntKey& k : kInts) {
        for (int i = 0; i < n; ++i)
            values[(size_t)i] = cities[(size_t)i].*k.field;
        BundlePutIntArray(env, bundle, k.key, values.data(), n);
    }
    return 1;
}

}  // namespace

jint OfflineAction(JNIEnv* env, jobject bundle, jint act, jint opt)
{
    switch (act) {
    case 16010100:
        return MapCity(env, bundle);
    case 16010200:
        return HotCities(env, bundle);
    case 16010300:
        return FindCities(env, bundle);
    case 16010400:
        return UserCities(env, bundle);
    case 16010600: case 16010800: case 16010900: case 16011000: case 16011100:
    case 16011400: case 16011500: case 16011600: case 16011700:
        AppCore_OnCommand((long)act, (unsigned)opt, 0);
        return 1;
    default:
        return 1;
    }
}
