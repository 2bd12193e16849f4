// The Bundle frame of the bridge: the cached Bundle class with its twenty method ids (set by
// initClass), and the few helpers through which every handler and marshaller reads and writes a
// Bundle.
//
// Safe use of JNI, whatever Java does: every helper makes its key with NewStringUTF and deletes it
// again, deletes each local reference it made as soon as it is done with it (an array's elements
// one by one), and clears a Java exception raised by the Bundle call, which then reads as an absent
// key (0, 0.0, empty text, null). A method id that initClass could not find makes the call a no-op.
//
// The keys of hot paths (BundleCachedKey) are global references made once and kept until the next
// initClass, which frees them with the Bundle class they were made for.
//
// Java thread only: initClass writes the ids and the key cache, the exports on the same thread
// read them.
#ifndef JNI_BUNDLEFRAME_H
#define JNI_BUNDLEFRAME_H

#include <jni.h>
#include <stdint.h>

#include <vector>

#include "CVString.h"

extern jobject g_BundleObject;   // global reference of the Bundle given to initClass
extern jclass g_BundleClass;     // global reference of its class

extern jmethodID Bundle_BundleFunc;
extern jmethodID Bundle_getIntFunc;
extern jmethodID Bundle_putIntFunc;
extern jmethodID Bundle_getDoubleFunc;
extern jmethodID Bundle_putDoubleFunc;
extern jmethodID Bundle_getStringFunc;
extern jmethodID Bundle_putStringFunc;
extern jmethodID Bundle_getStringArrayFunc;
extern jmethodID Bundle_putStringArrayFunc;
extern jmethodID Bundle_putByteArrayFunc;
extern jmethodID Bundle_getByteArrayFunc;
extern jmethodID Bundle_getIntArrayFunc;
extern jmethodID Bundle_putIntArrayFunc;
extern jmethodID Bundle_putFloatArrayFunc;
extern jmethodID Bundle_putDoubleArrayFunc;
extern jmethodID Bundle_clearFunc;
extern jmethodID Bundle_putLongFunc;
extern jmethodID Bundle_getLongFunc;
extern jmethodID Bundle_putBundleFunc;
extern jmethodID Bundle_getBundleFunc;

// initClass: replaces the cached Bundle reference and class (the earlier ones are freed) and looks
// the twenty ids up in order; 1 when all were found, else 0 with the ids found so far kept.
int BundleFrameInit(JNIEnv* env, jobject bundle);

// Clears a pending Java exception; true when there was one.
bool BundleClearException(JNIEnv* env);

// A new empty Bundle of the cached class (a local reference), or null.
jobject BundleNew(JNIEnv* env);

jint BundleGetInt(JNIEnv* env, jobject bundle, const char* key);
jdouble BundleGetDouble(JNIEnv* env, jobject bundle, const char* key);
jlong BundleGetLong(JNIEnv* env, jobject bundle, const char* key);
// The text under key, unit for unit; empty when absent.
CVString BundleGetString(JNIEnv* env, jobject bundle, const char* key);
// The same, telling whether the key holds a string at all.
bool BundleGetStringIf(JNIEnv* env, jobject bundle, const char* key, CVString& out);
// The string array under key (a null element as the empty text); false (out empty) when absent.
bool BundleGetStringArray(JNIEnv* env, jobject bundle, const char* key, std::vector<CVString>& out);

void BundlePutInt(JNIEnv* env, jobject bundle, const char* key, jint value);
void BundlePutDouble(JNIEnv* env, jobject bundle, const char* key, jdouble value);
void BundlePutLong(JNIEnv* env, jobject bundle, const char* key, jlong value);
// The byte array under key into out; false (out empty) when absent.
bool BundleGetByteArray(JNIEnv* env, jobject bundle, const char* key, std::vector<unsigned char>& out);
void BundlePutString(JNIEnv* env, jobject bundle, const char* key, const CVString& value);
// An array of exactly count Java strings (empty when count is 0).
void BundlePutStringArray(JNIEnv* env, jobject bundle, const char* key, const CVString* items,
                          int count);
// An int array of exactly count values (empty when count is 0).
void BundlePutIntArray(JNIEnv* env, jobject bundle, const char* key, const jint* values, int count);
// Puts child under key; a null child is skipped.
void BundlePutBundle(JNIEnv* env, jobject bundle, const char* key, jobject child);
void BundleClear(JNIEnv* env, jobject bundle);

// The key as a global reference, made on first use and freed by the next initClass (the caller
// never deletes it); null when it could not be made. For the keys of hot paths, asked by literals.
jstring BundleCachedKey(JNIEnv* env, const char* key);

// A Java string of the text's UTF-16 units (a local reference), or null.
jstring BundleNewString(JNIEnv* env, const CVString& text);

#endif
