// The thin layers over the Java side that the rest of the engine calls: folders and device facts
// (CSysOSAPI), position fixes (CGPSMan) and speech (PlayTTSText, GetTTSState).
#ifndef VI_CSYSOSAPI_H
#define VI_CSYSOSAPI_H

#include <stdint.h>

#include "CVString.h"
#include "VTime.h"

// Device facts of GetSystemVersion; CSysInfo begins with them.
struct tagVersionInfo {
    CVString strPhoneType;
    CVString strOS;
    CVString strReserved;  // nothing fills it
    int32_t nScreenWidth;
    int32_t nScreenHeight;
    int32_t nXDpi;
    int32_t nYDpi;

    tagVersionInfo() : nScreenWidth(0), nScreenHeight(0), nXDpi(0), nYDpi(0) {}
};

class CSysOSAPI {
public:
    virtual ~CSysOSAPI() {}

    // Folders: the Java text with "/" appended and every backslash turned into a slash.
    static CVString GetModuleFileName();
    static CVString GetCachePath();
    static CVString GetSecondCachePath();
    // The Java text unchanged; an empty answer gives "/sdcard/ZorqaMap/".
    static CVString GetSDCardPath();

    static CVString GetDeviceIMEI();
    static CVString GetDeviceIMEIRand();
    static CVString GetDeviceIMSI();
    static CVString GetCPUProcessor();
    static CVString GetDeviceNetMode();
    static CVString GetAppRomInfo();
    static CVString GetApnProxy();
    static int GetItsTmpStgMax();
    static int GetDomTmpStgMax();
    static int GetMapTmpStgMax();

    // Screen size from the engine window, phone type and OS from Java, both densities from
    // g_nDensityDpi; returns 1.
    static int GetSystemVersion(tagVersionInfo& info);
    // Pick radius in pixels by screen density: 15 below 160 dpi, 20 below 240, 30 below 320, else 40.
    static int GetNearlyRadius();

    // Phone services the engine carries but never uses; they do nothing.
    static int SendSMS(const CVString& number, const CVString& text);
    static int SendMMS(const CVString& number, const CVString& text);
    static int TelephoneCall(const CVString& number);
    static int GetSpaceInfo();
    static int GetMemoryInfo();
    static int SetUpSoftWare(const CVString& path);
    static int OpenUrl(const CVString& url);
    static int GetSystemMetrics(int index);
};

// The last fix: twelve 32-bit words. Word 0 holds the fix state in its low byte (2 no fix, 3 fix);
// words 1 to 11 mirror words 0 to 10 of g_GPSInfo (x, y, direction, speed as floats, then the
// further values of the Java position feed), of which only the mirrors of words 0, 1, 2, 3, 5 and
// 7 are ever copied; a tagCVTime occupies words 9 and 10.
struct CGpsDetailInfo {
    uint32_t word[12];
    float X() const;
    float Y() const;
    float Direction() const { return FloatAt(3); }
    float Speed() const { return FloatAt(4); }
    float Height() const { return FloatAt(5); }
    // The device-position export stores the accuracy radius (metres) as a float.
    float Radius() const { return FloatAt(6); }
    // Above 2: a satellite fix.
    int32_t Source() const { return (int32_t)word[8]; }
    float FloatAt(int w) const;
    unsigned char State() const { return (unsigned char)(word[0] & 0xFF); }
};

class CGPSMan {
public:
    CGPSMan();
    virtual ~CGPSMan();

    // Ask the Java side to start (UI message 5000, wParam 1) or stop (wParam 0) location updates.
    int Initialize();
    int UnInitialize();
    // Copies the position record of the bridge into the last fix; state 3 when x and y are both
    // non-zero, else 2. Returns 0.
    int GPSManProc(void* param);
    CGpsDetailInfo GetLastLocation();
    int Pause(int pause);
    unsigned char GetGPSState();

private:
    int32_t m_nPause;
    unsigned char m_cGPSState;
    tagCVTime m_time;
    CGpsDetailInfo m_lastFix;
    CVString m_strReserved;
};

int PlayTTSText(CVString text);
int GetTTSState();

#endif
