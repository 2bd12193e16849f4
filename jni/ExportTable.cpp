// The table of the 21 exports: every Java method bound to the bridge, for tests that register
// them in a JVM and for the check of the shipped library's export list.
#include "BridgeState.h"

extern "C" {
// These are declarations only, there so that the table can take each address. The JVM finds a
// native method by its symbol: "Java_", the class path with each slash as an underscore, then the
// method name, so class com/zorqa/ZorqaMap/ZorqaMap and method initClass give the name below. C
// linkage keeps that name unmangled, but also leaves parameter types out of it: a definition whose
// parameters differ from these still links.
jint JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_initClass(JNIEnv*, jobject, jobject, jint);
void JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_RecDeviceDpi(JNIEnv*, jobject, jint, jint, jint);
jint JNICALL Java_com_zorqa_ZorqaMap_ZorqaMap_InitMapEngine(JNIEnv*, jobject, jint, jint);
void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeInit(JNIEnv*, jobject);
// JNIEnv* and the receiver object have no place in a descriptor; only the five jints count, giving
// (IIIII)V.
void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeResize(JNIEnv*, jobject, jint, jint, jint, jint, jint);
void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeRender(JNIEnv*, jobject);
void JNICALL Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeDone(JNIEnv*, jobject);
jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_MapProc(JNIEnv*, jobject, jint, jint, jint);
// A name of its own rather than an overload of MapProc: overloaded natives would need the argument
// signature appended to their symbols.
jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_MsgMapProc(JNIEnv*, jobject, jint, jint, jint, jint);
jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_sendBundle(JNIEnv*, jobject, jobject);
jobject JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_getNewBundle(JNIEnv*, jobject, jint, jint, jint);
// Order and width both matter: two jdoubles, three jfloats and a jint must stay in step with
// DDFFFI.
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_UpdataGPS(JNIEnv*, jobject, jdouble, jdouble, jfloat, jfloat, jfloat, jint);
jobject JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_GetGPSStatus(JNIEnv*, jobject);
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetCellInfo(JNIEnv*, jobject, jint, jint, jint, jint, jstring);
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetCellData(JNIEnv*, jobject, jint, jint, jint, jint, jstring, jstring, jstring, jstring);
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_SetProxyInfo(JNIEnv*, jobject, jstring, jint);
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_sendPhoneInfo(JNIEnv*, jobject, jobject);
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_setGLInfo(JNIEnv*, jobject, jobject);
// The answer is a jint, so Java has to declare int; a boolean method has Z in its descriptor and
// would not match.
jint JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_IsPressedOnPopup(JNIEnv*, jobject, jint, jint);
jstring JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_GetPressedFlsPopupName(JNIEnv*, jobject);
// The descriptor names java/lang/Object here, not android/os/Bundle as for sendBundle, though both
// parameters are a plain jobject in C++.
void JNICALL Java_com_zorqa_ZorqaMap_AndroidJni_renderFlsScreenPos(JNIEnv*, jobject, jobject);
}

// Each entry holds the class in slash form, the method name, the JNI descriptor and the function.
// The cast to void* drops the function's type, so the compiler can't compare a descriptor with its
// declaration: change both together, along with the Java method. Entries of one class stand
// together, 3 + 4 + 14 = 21, which suits RegisterNatives, as it takes one class per call. With the
// size written out, an extra entry fails to compile, but a removed one leaves a zeroed entry at
// the end unless the 21 is lowered too.
const tagBridgeExport g_BridgeExports[21] = {
    {"com/zorqa/ZorqaMap/ZorqaMap", "initClass", "(Landroid/os/Bundle;I)I", (void*)&Java_com_zorqa_ZorqaMap_ZorqaMap_initClass},
    {"com/zorqa/ZorqaMap/ZorqaMap", "RecDeviceDpi", "(III)V", (void*)&Java_com_zorqa_ZorqaMap_ZorqaMap_RecDeviceDpi},
    {"com/zorqa/ZorqaMap/ZorqaMap", "InitMapEngine", "(II)I", (void*)&Java_com_zorqa_ZorqaMap_ZorqaMap_InitMapEngine},
    {"com/zorqa/ZorqaMap/ui/MapRenderer", "nativeInit", "()V", (void*)&Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeInit},
    {"com/zorqa/ZorqaMap/ui/MapRenderer", "nativeResize", "(IIIII)V", (void*)&Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeResize},
    {"com/zorqa/ZorqaMap/ui/MapRenderer", "nativeRender", "()V", (void*)&Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeRender},
    {"com/zorqa/ZorqaMap/ui/MapRenderer", "nativeDone", "()V", (void*)&Java_com_zorqa_ZorqaMap_ui_MapRenderer_nativeDone},
    {"com/zorqa/ZorqaMap/AndroidJni", "MapProc", "(III)I", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_MapProc},
    {"com/zorqa/ZorqaMap/AndroidJni", "MsgMapProc", "(IIII)I", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_MsgMapProc},
    {"com/zorqa/ZorqaMap/AndroidJni", "sendBundle", "(Landroid/os/Bundle;)I", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_sendBundle},
    {"com/zorqa/ZorqaMap/AndroidJni", "getNewBundle", "(III)Landroid/os/Bundle;", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_getNewBundle},
    {"com/zorqa/ZorqaMap/AndroidJni", "UpdataGPS", "(DDFFFI)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_UpdataGPS},
    {"com/zorqa/ZorqaMap/AndroidJni", "GetGPSStatus", "()Landroid/os/Bundle;", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_GetGPSStatus},
    {"com/zorqa/ZorqaMap/AndroidJni", "SetCellInfo", "(IIIILjava/lang/String;)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_SetCellInfo},
    {"com/zorqa/ZorqaMap/AndroidJni", "SetCellData", "(IIIILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_SetCellData},
    {"com/zorqa/ZorqaMap/AndroidJni", "SetProxyInfo", "(Ljava/lang/String;I)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_SetProxyInfo},
    {"com/zorqa/ZorqaMap/AndroidJni", "sendPhoneInfo", "(Landroid/os/Bundle;)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_sendPhoneInfo},
    {"com/zorqa/ZorqaMap/AndroidJni", "setGLInfo", "(Landroid/os/Bundle;)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_setGLInfo},
    {"com/zorqa/ZorqaMap/AndroidJni", "IsPressedOnPopup", "(II)I", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_IsPressedOnPopup},
    {"com/zorqa/ZorqaMap/AndroidJni", "GetPressedFlsPopupName", "()Ljava/lang/String;", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_GetPressedFlsPopupName},
    {"com/zorqa/ZorqaMap/AndroidJni", "renderFlsScreenPos", "(Ljava/lang/Object;)V", (void*)&Java_com_zorqa_ZorqaMap_AndroidJni_renderFlsScreenPos},
};
