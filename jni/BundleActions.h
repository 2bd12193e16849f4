// The action handlers that sendBundle's table dispatches to, one per family of acts. Each runs on
// the Java thread that called sendBundle, only while the engine is running, with the Bundle Java
// passed; it reads its keys from it, may write its answer back into it, and returns sendBundle's
// result.
#ifndef JNI_BUNDLEACTIONS_H
#define JNI_BUNDLEACTIONS_H

#include <jni.h>

// Offline city packages: the map's city, hot cities, directory search and the downloaded cities
// answered into the Bundle; the package commands handed to the UI command router.
jint OfflineAction(JNIEnv* env, jobject bundle, jint act, jint opt);

// The account cookie (act 220101), the cloud synchronisation (22020101-22020103), the network
// switch (23), voice search (20010101), route alerts (11020210) and traffic events (21010100,
// 21010101): each passes the Bundle's values to one service and hands its result back.
jint AccountAction(JNIEnv* env, jobject bundle, jint act, jint opt);
jint SyncDataAction(JNIEnv* env, jobject bundle, jint act, jint opt);
jint NetSwitchAction(JNIEnv* env, jobject bundle, jint act, jint opt);
jint VoiceActionSearch(JNIEnv* env, jobject bundle, jint act, jint opt);
jint RouteAlertAction(JNIEnv* env, jobject bundle, jint act, jint opt);
jint ItsAction(JNIEnv* env, jobject bundle, jint act, jint opt);

// Act 1001: pages a result list on the map by opt (the row written back, the layer focused, the
// view moved); every other opt answers 1 untouched.
jint MapAction(JNIEnv* env, jobject bundle, jint act, jint opt);
// The utility acts (15010100 to 15011300): settings, counters, first start, update checks, stored
// data, sharing, coordinate conversions, popups and the scale bar; anything else answers 1.
jint UtilAction(JNIEnv* env, jobject bundle, jint act, jint opt);

// A byte array of Java as a zero-terminated text in a 32-byte buffer: false when it would not fit
// whole (cut, it would name another place), true with the text otherwise (empty when absent).
bool BundleUidText(JNIEnv* env, jobject bundle, const char* key, char (&uid)[32]);

// Favourites (14020100-14020800; opt 14010100 places, 14010200 routes): lists, adds, renames,
// deletes, opens, counts, stores details and clears through the favourites facade. A "uid" text
// over 32 units answers 0 and does nothing.
jint HisAction(JNIEnv* env, jobject bundle, jint act, jint opt);
// The route search actions (11020203 search, 11020206 change, 11020207 back, 11020208 a chosen
// place, 11020209 cities): the Bundle's start, goal, cities, plan kind and traffic wish into the
// route system's parameters, and the search started; 1.
jint NavActionSearch(JNIEnv* env, jobject bundle, jint act, jint opt);
jint NavActionSearchChange(JNIEnv* env, jobject bundle, jint act, jint opt);
jint NavActionSearchBack(JNIEnv* env, jobject bundle, jint act, jint opt);
jint NavActionSearchPOIList(JNIEnv* env, jobject bundle, jint act, jint opt);
jint NavActionSearchCity(JNIEnv* env, jobject bundle, jint act, jint opt);

// The search control's hidden places (act 11010207, "type") and page navigation tag (11010208,
// "page_navi" 1 or else 0); 1.
jint PoiShowHidden(JNIEnv* env, jobject bundle, jint act, jint opt);
jint PoiSetNaviTag(JNIEnv* env, jobject bundle, jint act, jint opt);

#endif
