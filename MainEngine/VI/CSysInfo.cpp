/*
 * Gathers device facts from the Java side and counts network traffic. The constructor fetches the
 * folders and storage limits; Init then takes the saved totals from the settings and reads the
 * remaining facts, using the module folder for the channel text. Each byte count added later goes
 * into counters here and is passed on to the settings, which write it to disk only when they are
 * saved.
 */
#include "CSysInfo.h"

#include <string.h>

#include "CSysConfigMan.h"
#include "CVFile.h"
#include "CVMainGlobalMan.h"

namespace {

// Gives null when there is no global manager or it holds no settings; callers then count without
// passing the totals on.
CSysConfigMan* Settings()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysConfigMan : nullptr;
}

// The GBK text of at most max bytes at the start of a file of the module folder, up to its first
// zero byte; false when the file does not open.
bool ReadShortText(const CVString& folder, const char* name, size_t max, CVString& out)
{
    CVFile file;
    if (!file.Open(folder + name, VFILE_READ))
        return false;
    char text[64];
    memset(text, 0, sizeof(text));
    // The cap of 63 leaves the last zero of the cleared buffer in place, so the text ends even if
    // the file has no zero byte. An empty file gives an empty text and true.
    if (max >= sizeof(text))
        max = sizeof(text) - 1;
    file.Read(text, (uint32_t)max);
    file.Close();
    out = text;
    return true;
}

} // namespace

CSysInfo::CSysInfo()
    : m_nReserved(0), m_nMapTmpStgMax(0), m_nDomTmpStgMax(0), m_nItsTmpStgMax(0),
      m_nNearlyRadius(0), m_nRecvSinceStart(0), m_nRecvTotal(0), m_nSentSinceStart(0),
      m_nSentTotal(0), m_nRecvNoWifiSinceStart(0), m_nRecvNoWifiMonth(0), m_cNetState(-1)
{
    m_textLock.Create();
    m_nReserved2[0] = m_nReserved2[1] = 0;
    memset(&m_status, 0, sizeof(m_status));
    m_strNetMode = CSysOSAPI::GetDeviceNetMode();
    m_strModulePath = CSysOSAPI::GetModuleFileName();
    m_strSDCardPath = CSysOSAPI::GetSDCardPath();
    m_strCachePath = CSysOSAPI::GetCachePath();
    m_strSecondCachePath = CSysOSAPI::GetSecondCachePath();
    m_nMapTmpStgMax = CSysOSAPI::GetMapTmpStgMax();
    m_nDomTmpStgMax = CSysOSAPI::GetDomTmpStgMax();
    m_nItsTmpStgMax = CSysOSAPI::GetItsTmpStgMax();
}

CSysInfo::~CSysInfo() {}

int CSysInfo::Init()
{
    // The totals are overwritten, not added to, so the settings must be loaded before this and
    // counting must start after it.
    if (CSysConfigMan* cfg = Settings()) {
        uint32_t sent = 0, received = 0;
        cfg->GetFlaxTotal(sent, received);
        m_nSentTotal.store(sent, std::memory_order_relaxed);
        m_nRecvTotal.store(received, std::memory_order_relaxed);
        m_nRecvNoWifiMonth.store(cfg->GetFlaxTotalNoWifi(), std::memory_order_relaxed);
    }
    m_strCPU = CSysOSAPI::GetCPUProcessor();
    m_strNetMode = CSysOSAPI::GetDeviceNetMode();
    m_strAppRom = CSysOSAPI::GetAppRomInfo();
    m_strIMEI = CSysOSAPI::GetDeviceIMEI();
    m_strIMEIRand = CSysOSAPI::GetDeviceIMEIRand();
    m_strIMSI = CSysOSAPI::GetDeviceIMSI();
    CSysOSAPI::GetSystemVersion(m_versionInfo);
    m_nNearlyRadius = CSysOSAPI::GetNearlyRadius();
    m_strResId = "01";
    // The default channel covers a file that does not open as well as one that starts with a zero
    // byte.
    if (!ReadShortText(m_strModulePath, "channel", 20, m_strChannel) || m_strChannel.IsEmpty())
        m_strChannel = "kuvaz";
    return 1;
}

void CSysInfo::AddSendFlax(uint32_t bytes)
{
    m_nSentSinceStart.fetch_add(bytes, std::memory_order_relaxed);
    // fetch_add returns the value before the addition, so bytes is added again: 1000 plus 200
    // returns 1000 and gives 1200. The sum wraps at 32 bits, just as the counter does.
    uint32_t sent = m_nSentTotal.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (CSysConfigMan* cfg = Settings())
        cfg->SetFlaxTotal(sent, m_nRecvTotal.load(std::memory_order_relaxed));
}

void CSysInfo::AddRecvFlax(uint32_t bytes)
{
    m_nRecvSinceStart.fetch_add(bytes, std::memory_order_relaxed);
    uint32_t received = m_nRecvTotal.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    CSysConfigMan* cfg = Settings();
    if (cfg)
        cfg->SetFlaxTotal(m_nSentTotal.load(std::memory_order_relaxed), received);
    // Only state 1 is Wi-Fi. The initial -1 counts as not Wi-Fi, so bytes received before the
    // state is known go into the monthly count.
    if (m_cNetState.load(std::memory_order_relaxed) == 1)
        return;
    m_nRecvNoWifiSinceStart.fetch_add(bytes, std::memory_order_relaxed);
    uint32_t month = m_nRecvNoWifiMonth.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (cfg)
        cfg->SetFlaxTotalNoWifi(month);
}

void CSysInfo::ReadOEMData()
{
    ReadShortText(m_strModulePath, "oem", 30, m_strOEM);
}

tagSysStatusInfo CSysInfo::GetStatusInfo()
{
    m_status.cState = 0;
    m_status.nValue[0] = 3;
    m_status.nValue[1] = 3;
    m_status.nValue[2] = 0;
    m_status.nValue[3] = 1;
    return m_status;
}

void CSysInfo::SetPhoneInfo(const CVString& model, const CVString& os, const CVString& imei, int32_t xDpi,
                            int32_t yDpi, int32_t screenWidth, int32_t screenHeight)
{
    // One hold covers all the fields, so a reader with a TextHold never sees the model of one call
    // with the screen size of another.
    CVMutexHold hold(m_textLock);
    m_versionInfo.strPhoneType = model;
    m_versionInfo.strOS = os;
    m_strIMEI = imei;
    m_strIMEIRand.Empty();
    m_versionInfo.nXDpi = xDpi;
    m_versionInfo.nYDpi = yDpi;
    m_versionInfo.nScreenWidth = screenWidth;
    m_versionInfo.nScreenHeight = screenHeight;
}

void CSysInfo::SetGLInfo(const CVString& version, const CVString& renderer)
{
    CVMutexHold hold(m_textLock);
    m_strGLVersion = version;
    m_strGLRenderer = renderer;
}

void CSysInfo::SetNetMode(const CVString& mode)
{
    CVMutexHold hold(m_textLock);
    m_strNetMode = mode;
}
