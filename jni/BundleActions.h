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

#endif
