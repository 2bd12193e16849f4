// The bridge's process-wide values: the size of the last start, the densities of RecDeviceDpi,
// the radio cell, the proxy text and the object kept for the location-sharing popups, plus the
// table of the 21 exported methods (class, name, signature, function) that tests register and
// check the shipped library's exports against.
//
// Written and read on the Java thread that calls the exports (g_gpsrun, declared in
// AppCoreCalls.h, is the one value the GL thread reads: an atomic).
#ifndef JNI_BRIDGESTATE_H
#define JNI_BRIDGESTATE_H

#include <jni.h>

#include "CVString.h"

extern int g_nInitWidth;   // 320 before the first InitMapEngine
extern int g_nInitHeight;  // 480 before the first InitMapEngine
extern int g_nDpiX;
extern int g_nDpiY;
// g_nDensityDpi lives in the platform layer (VJavaCall.h), which reads it when it fills the
// device information.

struct tagCellInfo {
    int nValue[4];
    CVString strText[5];
};
extern tagCellInfo g_CellInfo;
// The proxy as "host:port" (empty: none); the application core defines it and sets it at start-up
// from the APN proxy, SetProxyInfo replaces it.
extern CVString g_strProxyName;
extern jobject g_jFlsObj;

// Kept from the phone's start-up for a host that invalidates or starts the engine itself; nothing
// here calls them. JNI_Invalidate does nothing. ThreadFun is a thread body (pthread form): it
// attaches its thread to g_pJavaVM, clears g_GPSInfo, starts the engine with the size of the last
// InitMapEngine and detaches again; without a Java VM, or when the attach fails, it does nothing.
void JNI_Invalidate(const CVString& text, int a, int b);
void* ThreadFun(void* arg);

// The uid of the place marked on the Java side (AndroidJni.GetBackMarkUid()), from any thread;
// empty when Java gives none or the class or method is missing.
CVString JNI_GetBackMarkUid();

struct tagBridgeExport {
    const char* className;  // "com/zorqa/ZorqaMap/AndroidJni"
    const char* name;
    const char* signature;
    void* function;
};
// The 21 exports, in the order of their classes.
extern const tagBridgeExport g_BridgeExports[21];

#endif
