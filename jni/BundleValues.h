// Reading a Bundle's keys into a tagBridgeValues and writing its puts back, through the Bundle
// frame. Java thread only.
#ifndef JNI_BUNDLEVALUES_H
#define JNI_BUNDLEVALUES_H

#include <jni.h>

#include "BridgeValues.h"

// The named int and string keys of the Bundle (null-terminated lists; either may be null).
void BundleReadValues(JNIEnv* env, jobject bundle, const char* const* intKeys, const char* const* textKeys,
                      tagBridgeValues& out);
// Every put of values, in order; a nested Bundle is made from the cached class (skipped when it
// cannot be made).
void BundleWriteValues(JNIEnv* env, jobject bundle, const tagBridgeValues& values);

// java/lang/String as a global reference, looked up once (every string array of the results needs
// it, and a class lookup costs more than the array); null when the lookup failed.
jclass BundleStringClass(JNIEnv* env);

#endif
