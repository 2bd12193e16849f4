// Calls into the Java side: one function per Java method that the engine calls.
//
// The Java VM and the engine's Java object are set by the JNI bridge at start-up, before anything
// here runs. A later InitMapEngine swaps the object (JNI_SetEngineObject): every call copies a local
// reference of it under a short lock, so a call in flight on another thread keeps the object it
// took while the old global reference is freed. Nothing is cached: classes and method ids are looked up on
// every call, so a missing class or method just makes that call do nothing.
//
// Two kinds of calls:
//  - the message callbacks (JNI_callBackProc, JNI_MsgcallBackProc) run on any engine thread; a thread
//    that is not attached is attached for the one call and detached again;
//  - every other call attaches the calling thread if needed and leaves it attached (they run on the
//    Java threads, where attaching is a no-op).
// A Java exception thrown by a callee is cleared and the call answers as if it had not been made.
#ifndef VI_VJAVACALL_H
#define VI_VJAVACALL_H

#include <jni.h>
#include <stdint.h>

#include "CVString.h"

// Set by the JNI bridge (InitMapEngine): the Java VM and a global reference to the engine's Java
// object, the one that receives callBackProc and MapcallBackProc.
extern JavaVM* g_pJavaVM;
extern jobject g_jEngineObject;
// Replaces g_jEngineObject by a new global reference of obj (null clears it) and frees the old one.
void JNI_SetEngineObject(JNIEnv* env, jobject obj);

// The position record that the bridge's UpdataGPS writes: word 0 = x and word 1 = y as floats,
// word 2 = b, word 3 = a (floats), word 5 = c, word 7 = d (ints); the other words stay 0.
extern uint32_t g_GPSInfo[11];
// Screen density in dots per inch, from the bridge's RecDeviceDpi (160 until it is given).
extern int g_nDensityDpi;

// Empties out, then copies the Java string's UTF-16 units into it (a null string leaves it empty).
void convertJStringToCVString(JNIEnv* env, jstring str, CVString& out);

// The two message calls: neither may be made while the calling thread holds an engine lock
// (CVMutex::HeldByThisThread), since Java may call back into the engine. Each checks the count
// first; a count above 0 goes to the held-lock hook (tests install one that fails the test).
typedef void (*PFN_VHeldLockHook)(int message, int held);
void JNI_SetHeldLockHook(PFN_VHeldLockHook hook);
// The check itself, for every path that stands in for a message call (the window's post sink).
void JNI_CheckNoLockHeld(int message);

void JNI_callBackProc(int message, int wParam, int lParam);
void JNI_MsgcallBackProc(int type, int message, int wParam, int lParam);

int JNI_PlayTTSText(CVString text);
int JNI_GetTTSState();

CVString JNI_GetImeiNum();
CVString JNI_GetImeiRand();
CVString JNI_GetApnProxy();
CVString JNI_GetSecondCachePath();
CVString JNI_GetCachePath();
CVString JNI_GetSDCardPath();
CVString JNI_GetMudleFileName();
CVString JNI_GetPhoneOS();
CVString JNI_GetPhoneType();
CVString JNI_GetCPUProcessor();
CVString JNI_GetNetMode();
CVString JNI_GetImsiNum();
CVString JNI_GetAppRom();
int JNI_GetItsTmpStgMax();
int JNI_GetDomTmpStgMax();
int JNI_GetMapTmpStgMax();
CVString JNI_GetNavModuleVersion();

// Texture creation of the graphics layer (explicit form: name, internal format, width, height,
// format, type, pixels; returns the name or 0). The graphics layer installs it at start-up so that
// this layer builds without it; with no creator installed a text texture is never made.
typedef unsigned int (*PFN_VCreateTextrue)(unsigned int& texture, unsigned int internalFormat,
                                           unsigned int width, unsigned int height,
                                           unsigned int format, unsigned int type, char* pixels);
void JNI_SetCreateTextrue(PFN_VCreateTextrue creator);

// Renders a zero-terminated text through the Java side and makes an RGBA texture of it; returns the
// texture name or 0. width/height go in as the current size and come back as the text's size,
// texWidth/texHeight as the texture's.
unsigned int JNI_GenTextTextrue(unsigned short* text, unsigned int fontSize, unsigned int style,
                                unsigned int& width, unsigned int& height, unsigned int& texWidth,
                                unsigned int& texHeight, uint32_t value1, uint32_t value2,
                                uint32_t value3, unsigned int value4);
// The sizes JNI_GenTextTextrue would give the same text and style, without making a texture (any
// thread); 1 when Java drew the text, else 0 with the four sizes untouched.
int JNI_MeasureTextTextrue(unsigned short* text, unsigned int fontSize, unsigned int style,
                           unsigned int& width, unsigned int& height, unsigned int& texWidth,
                           unsigned int& texHeight, uint32_t value1, uint32_t value2, uint32_t value3,
                           unsigned int value4);
// The width of each UTF-16 unit of a zero-terminated text at a font size; 1 when the Java side gave
// exactly one width per unit (copied into widths), else 0 and widths untouched.
int JNI_GenTextTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths);

#endif
