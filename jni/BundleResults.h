// The getNewBundle marshallers that need no result view. Each writes its keys into the new Bundle
// that getNewBundle made and returns it to Java; Java thread, only while the engine is running.
#ifndef JNI_BUNDLERESULTS_H
#define JNI_BUNDLERESULTS_H

#include <jni.h>
#include <stdint.h>

void GetHotKey(JNIEnv* env, jobject bundle);                // 65288
void GetCityITSandDOM(JNIEnv* env, jobject bundle);         // 65291
void GetLastClrSateCacheTime(JNIEnv* env, jobject bundle);  // 8194
void VoiceGetRecvRet(JNIEnv* env, jobject bundle);          // 20010102
void RouteAlertGetRecvRet(JNIEnv* env, jobject bundle);     // 11020211

// WGS-84 "dx"/"dy" (degrees) of the Bundle replaced by the map point; the location control's
// offset is applied when flag > 0. Nothing changes without a location control.
void UtilLaiLongiToZorqaCoorder(JNIEnv* env, jobject bundle, int flag);

// The records the application core builds, written as its puts: a result of the view the router
// handed out for type (11010204 kinds other than 11 and 22, 11010205, 11020204, 11020205, 11020212),
// and the results served without the router (8012 with a 0 or 1, 65287, 65290, 65296, 11020212
// with a 17). Both answer what the core answered.
int ViewRecordResult(JNIEnv* env, jobject bundle, int type, intptr_t view, int a, int b);
int DirectRecordResult(JNIEnv* env, jobject bundle, int type, int a, int b);

// getNewBundle's marshallers, each by the type it serves. Those of a result view get the view the
// router handed out for the type; every one writes into the new Bundle and answers 1, or 0 when
// it had nothing to write (getNewBundle returns the Bundle either way).
jint PoiGetRecvRet(JNIEnv* env, jobject bundle, intptr_t view, jint kind, jint b);     // 11010204 (PoiExports.cpp)
jint PoiGetViewRcd(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b);        // 11010205
jint NaviGetRecvRet(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b);       // 11020204
jint NaviGetViewRec(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b);       // 11020205
jint NaviGetRecvBusreport(JNIEnv* env, jobject bundle, intptr_t view, jint a, jint b); // 11020212; no view for a 17
// Served without the router.
jint GetPOIUID(JNIEnv* env, jobject bundle, jint a, jint b);          // 65290
jint GetBKGData(JNIEnv* env, jobject bundle, jint a, jint b);         // 65296
jint PaopaoGetAtt(JNIEnv* env, jobject bundle, jint a, jint b);       // 8012 with a 1: the touched object
jint PaoPaoGetAttArray(JNIEnv* env, jobject bundle, jint a, jint b);  // 8012 with a 0: the tap's list
jint FLSUpdate(JNIEnv* env, jobject bundle, jint a, jint b);          // 65287

#endif
