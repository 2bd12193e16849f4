// What the engine knows about the device and the application: the facts that the service requests
// carry (model, OS, screen, IMEI, IMSI, processor, GL strings, channel and OEM texts), the folders
// and storage limits that the Java side gives, and the traffic counters.
//
// The traffic counters are added to on the socket thread (for every chunk sent or received) while
// other threads read them, so they are atomics. The device texts and sizes that the Java side sends
// while the engine runs (model, OS, IMEI, screen and densities, GL strings, network mode) change
// only through the Set* calls below, under the text lock, while the loader and network threads
// build request suffixes from them: every reader off the Java thread holds a TextHold while it
// reads them, because a text assigned while another thread copies it frees the copy's source.
// Everything else is written on the Java thread before the engine's threads start.
#ifndef VI_CSYSINFO_H
#define VI_CSYSINFO_H

#include <stdint.h>

#include <atomic>

#include "CSysOSAPI.h"
#include "CVMutex.h"
#include "CVString.h"

struct tagSysStatusInfo {
    unsigned char cState;
    int32_t nValue[4];
};

class CSysInfo {
public:
    // Reads the network mode, the four folders and the three storage limits from the Java side.
    CSysInfo();
    ~CSysInfo();

    int Init();

    void AddSendFlax(uint32_t bytes);
    void AddRecvFlax(uint32_t bytes);
    int GetNearlyRadius() const { return m_nNearlyRadius; }

    // Reads up to 30 bytes of "oem" in the module folder (up to the first zero, GBK).
    void ReadOEMData();
    CVString GetOEMData() const { return m_strOEM; }
    tagSysStatusInfo GetStatusInfo();

    // The Java side's phone facts; the random IMEI is dropped with them.
    void SetPhoneInfo(const CVString& model, const CVString& os, const CVString& imei, int32_t xDpi, int32_t yDpi,
                      int32_t screenWidth, int32_t screenHeight);
    void SetGLInfo(const CVString& version, const CVString& renderer);
    void SetNetMode(const CVString& mode);
    // The text lock of a record for a scope (recursive; nothing without a record): held by
    // readers of the texts above on other threads.
    class TextHold {
    public:
        explicit TextHold(CSysInfo* info) : m_info(info)
        {
            if (m_info)
                m_info->m_textLock.Lock();
        }
        ~TextHold()
        {
            if (m_info)
                m_info->m_textLock.Unlock();
        }
        TextHold(const TextHold&) = delete;
        TextHold& operator=(const TextHold&) = delete;

    private:
        CSysInfo* m_info;
    };

    // Device facts (the bridge overwrites model, OS, screen and densities from the Java side).
    tagVersionInfo m_versionInfo;
    int32_t m_nReserved;

    CVString m_strModulePath;
    CVString m_strSDCardPath;
    CVString m_strCachePath;
    CVString m_strSecondCachePath;

    int32_t m_nMapTmpStgMax;  // vector map store
    int32_t m_nDomTmpStgMax;  // satellite store
    int32_t m_nItsTmpStgMax;  // traffic store

    CVString m_strAppRom;
    CVString m_strIMEI;
    CVString m_strIMEIRand;
    CVString m_strIMSI;
    CVString m_strResId;

    CVString m_strChannel;
    CVString m_strNetMode;
    CVString m_strCPU;
    CVString m_strGLRenderer;
    CVString m_strGLVersion;
    CVString m_strReserved;

    int32_t m_nNearlyRadius;

    std::atomic<uint32_t> m_nRecvSinceStart;
    std::atomic<uint32_t> m_nRecvTotal;
    std::atomic<uint32_t> m_nSentSinceStart;
    std::atomic<uint32_t> m_nSentTotal;
    uint32_t m_nReserved2[2];
    std::atomic<uint32_t> m_nRecvNoWifiSinceStart;
    std::atomic<uint32_t> m_nRecvNoWifiMonth;

    // 1 while the phone is on Wi-Fi; -1 until the Java side tells.
    std::atomic<signed char> m_cNetState;

    tagSysStatusInfo m_status;
    CVString m_strOEM;

private:
    CVMutex m_textLock;

    CSysInfo(const CSysInfo&) = delete;
    CSysInfo& operator=(const CSysInfo&) = delete;
};

#endif
