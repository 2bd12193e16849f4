/*
 * Answers the engine's questions about the device, mostly by passing them to the JNI helpers and
 * adjusting the result where the engine needs a fixed form. It also keeps the latest position:
 * GPSManProc copies chosen words from the shared g_GPSInfo array and marks the fix, and
 * GetLastLocation returns that copy.
 */
#include "CSysOSAPI.h"

#include <string.h>

#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VJavaCall.h"

namespace {

// Callers append file names directly, so the text always gets a final slash, and backslashes
// become slashes: "a\b" gives "a/b/". An empty text gives "/".
CVString FolderText(CVString text)
{
    text += "/";
    text.Replace((unsigned short)'\\', (unsigned short)'/');
    return text;
}

} // namespace

CVString CSysOSAPI::GetModuleFileName() { return FolderText(JNI_GetMudleFileName()); }
CVString CSysOSAPI::GetCachePath() { return FolderText(JNI_GetCachePath()); }
CVString CSysOSAPI::GetSecondCachePath() { return FolderText(JNI_GetSecondCachePath()); }

CVString CSysOSAPI::GetSDCardPath()
{
    CVString path = JNI_GetSDCardPath();
    // The fallback already ends with a slash.
    if (path.IsEmpty())
        path = "/sdcard/ZorqaMap/";
    return path;
}

CVString CSysOSAPI::GetDeviceIMEI() { return JNI_GetImeiNum(); }
CVString CSysOSAPI::GetDeviceIMEIRand() { return JNI_GetImeiRand(); }
CVString CSysOSAPI::GetDeviceIMSI() { return JNI_GetImsiNum(); }
CVString CSysOSAPI::GetCPUProcessor() { return JNI_GetCPUProcessor(); }
CVString CSysOSAPI::GetDeviceNetMode() { return JNI_GetNetMode(); }
CVString CSysOSAPI::GetAppRomInfo() { return JNI_GetAppRom(); }
CVString CSysOSAPI::GetApnProxy() { return JNI_GetApnProxy(); }
int CSysOSAPI::GetItsTmpStgMax() { return JNI_GetItsTmpStgMax(); }
int CSysOSAPI::GetDomTmpStgMax() { return JNI_GetDomTmpStgMax(); }
int CSysOSAPI::GetMapTmpStgMax() { return JNI_GetMapTmpStgMax(); }

int CSysOSAPI::GetSystemVersion(tagVersionInfo& info)
{
    CVMainGlobalMan* g = GetGlobalMan();
    CVWnd* wnd = g ? g->m_pVWnd : nullptr;
    // Without a window the screen size in info keeps its earlier values, while the texts and
    // densities are still filled.
    if (wnd) {
        _VRect rect = {0, 0, 0, 0};
        wnd->GetWindowRect(&rect);
        info.nScreenWidth = VWrapSub(rect.right, rect.left);
        info.nScreenHeight = VWrapSub(rect.bottom, rect.top);
    }
    info.strPhoneType = JNI_GetPhoneType();
    info.strOS = JNI_GetPhoneOS();
    info.nXDpi = g_nDensityDpi;
    info.nYDpi = g_nDensityDpi;
    return 1;
}

int CSysOSAPI::GetNearlyRadius()
{
    // Each limit belongs to the step above it: 239 gives 20 and 240 gives 30.
    int dpi = g_nDensityDpi;
    if (dpi < 160)
        return 15;
    if (dpi < 240)
        return 20;
    if (dpi < 320)
        return 30;
    return 40;
}

int CSysOSAPI::SendSMS(const CVString&, const CVString&) { return 0; }
int CSysOSAPI::SendMMS(const CVString&, const CVString&) { return 0; }
int CSysOSAPI::TelephoneCall(const CVString&) { return 0; }
int CSysOSAPI::GetSpaceInfo() { return 0; }
int CSysOSAPI::GetMemoryInfo() { return 0; }
int CSysOSAPI::SetUpSoftWare(const CVString&) { return 0; }
int CSysOSAPI::OpenUrl(const CVString&) { return 0; }
int CSysOSAPI::GetSystemMetrics(int) { return 1; }

float CGpsDetailInfo::FloatAt(int w) const
{
    float f;
    // Copying the bytes reads the word's bits as a float without breaking the aliasing rules;
    // 0x3F800000 gives 1.0.
    memcpy(&f, &word[w], sizeof(f));
    return f;
}

float CGpsDetailInfo::X() const { return FloatAt(1); }

float CGpsDetailInfo::Y() const { return FloatAt(2); }

CGPSMan::CGPSMan() : m_nPause(0), m_cGPSState(0)
{
    memset(&m_lastFix, 0, sizeof(m_lastFix));
}

CGPSMan::~CGPSMan() {}

int CGPSMan::Initialize()
{
    // UnInitialize sends the same message with 0 as its second argument.
    JNI_callBackProc(5000, 1, 0);
    return 1;
}

int CGPSMan::UnInitialize()
{
    JNI_callBackProc(5000, 0, 0);
    return 1;
}

int CGPSMan::GPSManProc(void*)
{
    static const int copied[] = {0, 1, 2, 3, 5, 7};
    // Each source word lands one place higher, because word 0 of the fix holds the state: source 0
    // and 1 become X and Y. Sources 4 and 6 are skipped, so words 5 and 7 keep their values.
    for (int w : copied)
        m_lastFix.word[w + 1] = g_GPSInfo[w];
    // This must follow the copy, as X and Y read the new words. A zero in either one gives state
    // 2, and only the low byte of word 0 changes.
    unsigned char state = (m_lastFix.X() != 0.0f && m_lastFix.Y() != 0.0f) ? 3 : 2;
    m_lastFix.word[0] = (m_lastFix.word[0] & ~0xFFu) | state;
    return 0;
}

CGpsDetailInfo CGPSMan::GetLastLocation()
{
    return m_lastFix;
}

int CGPSMan::Pause(int pause)
{
    // The earlier value is returned so that a caller can restore it.
    int previous = m_nPause;
    m_nPause = pause;
    return previous;
}

unsigned char CGPSMan::GetGPSState()
{
    return m_cGPSState;
}

int PlayTTSText(CVString text)
{
    CVString copy(text);
    return JNI_PlayTTSText(copy);
}

int GetTTSState()
{
    return JNI_GetTTSState();
}
