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
// with a 17).
void ViewRecordResult(JNIEnv* env, jobject bundle, int type, intptr_t view, int a, int b);
void DirectRecordResult(JNIEnv* env, jobject bundle, int type, int a, int b);

#endif
