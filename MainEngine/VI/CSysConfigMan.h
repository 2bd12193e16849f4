// The user's persistent settings: one fixed record of 63 32-bit words, kept in "config.dat" in the
// module folder.
//
// "config.dat" is 316 bytes, every word little-endian:
//   offset  0: the bytes 3, 1, 0, 0x62
//   offset  4: 4 zero bytes
//   offset  8: completion word, 1010 when the record behind it is complete (a save writes 0 first
//              and 1010 last)
//   offset 12: 52 zero bytes
//   offset 64: the record, words 0 to 62 (word N at offset 64 + 4 N); words 38 to 62 hold the
//              current city's name as 100 bytes of GBK text with its terminating zero.
// A file whose completion word is not 1010 or whose length is not 316 is replaced by a new one.
//
// The words are read and written from the Java thread and, for the traffic totals and the saved
// traffic, from the socket thread; each word is a relaxed atomic so that those plain stores are not
// data races.
#ifndef VI_CSYSCONFIGMAN_H
#define VI_CSYSCONFIGMAN_H

#include <stdint.h>

#include <atomic>

#include "CVString.h"
#include "CVRect.h"

// Location mode of the location control: 1 off, 2 GPS and network, 3 network, 4 GPS.
enum ELOCATIONTYPE {
    ELOCATIONTYPE_OFF = 1,
    ELOCATIONTYPE_GPS_AND_NETWORK = 2,
    ELOCATIONTYPE_NETWORK = 3,
    ELOCATIONTYPE_GPS = 4
};

class CSysConfigMan {
public:
    // Word numbers of the record.
    enum {
        W_LOCATION_TYPE = 0,
        W_COM_STATUS = 1,      // and 2
        W_MAP_CENTRE_X = 3,
        W_MAP_CENTRE_Y = 4,
        W_MAP_LEVEL = 5,
        W_MAP_ROTATION = 6,
        W_MAP_OVERLOOK = 7,
        W_MAP_SCALE = 8,
        W_MAP_MODE = 9,
        W_CITY_ID = 10,
        W_SENT_TOTAL = 11,
        W_RECV_TOTAL = 12,
        W_SAVE_FLAX = 13,
        W_RECV_NOWIFI_MONTH = 14,
        W_MONTH = 15,
        W_FIRST_START = 22,
        W_COMMAND_VERSION = 23, // to 25
        W_RTTRAFFIC = 26,
        W_FLS = 27,
        W_FAVOR = 28,
        W_HOTKEY_OPEN = 29,
        W_HOTKEY_POS = 30,
        W_HOTKEY_CLOSE_POS = 31,
        W_ALBRIGHT = 32,
        W_MAPCACHE_AUTOUPDATE = 33,
        W_SATELAYER = 34,
        W_FLAGS = 35,
        W_DATACOST_ALERT = 36,
        W_CLR_SATE_CACHE_TIME = 37,
        WORD_COUNT = 38,       // words 38 to 62 are the city name
        CITY_NAME_BYTES = 100,
        RECORD_BYTES = 252,
        FILE_BYTES = 316,
        HEADER_BYTES = 64,
        COMPLETE = 1010
    };
    // Bits of the flag word.
    enum {
        F_CITY_BUS = 1 << 0,
        F_CITY_SUBWAY = 1 << 1,
        F_CITY_TRAFFIC = 1 << 2,
        F_KEY_SUGGESTION = 1 << 3,
        F_COMPASS = 1 << 4,
        F_ITS = 1 << 5,
        F_DECLARE_SHOWN = 1 << 6
    };

    CSysConfigMan();
    ~CSysConfigMan();

    int LoadSysConfigMan(CVString& folder);
    int SaveSysConfigMan();
    int ResetSysConfigMan();

    int SetLocationType(ELOCATIONTYPE type);
    ELOCATIONTYPE GetLocationType();
    int SetComStatus(int status, int rate);
    void GetComStatus(int& status, int& rate);
    int SetFlaxTotal(uint32_t sent, uint32_t received);
    void GetFlaxTotal(uint32_t& sent, uint32_t& received);
    int SetSaveFlax(uint32_t bytes);
    uint32_t GetSaveFlax();
    int SetFlaxTotalNoWifi(uint32_t bytes);
    uint32_t GetFlaxTotalNoWifi();
    void GetFirstStart(int& flag);
    void SetFirstStart(int flag);
    int SetCommondVersion(int a, int b, int c);
    void GetCommondVersion(int& a, int& b, int& c);
    int SetRTTrafficOpen(int on);
    void GetRTTrafficOpen(int& on);
    int SetFLSOpen(int on);
    void GetFLSOpen(int& on);
    int SetFavorOpen(int on);
    void GetFavorOpen(int& on);
    int SetHotKeyOpen(int on);
    int SetAlBright(int on);
    void GetAlBright(int& on);
    int SetMapCacheAutoUpdate(int on);
    void GetMapCacheAutoUpdate(int& on);
    int SetSateLayerOpen(int on);
    void GetSateLayerOpen(int& on);
    int SetDataCostAlertFlag(int on);
    int GetDataCostAlertFlag();
    int SetClrSateCacheTime(uint32_t seconds);
    void GetClrSateCacheTime(uint32_t& seconds);

    int SetMapStates(_VPoint centre, float level, float rotation, float overlook, int mode);
    int GetMapStates(_VPoint& centre, float& level, float& rotation, float& overlook, int& mode);

    int SetCurrentCityInfo(int id, int bus, int subway, int traffic, char* name);
    int GetCurrentCityInfo(int& id, int& bus, int& subway, int& traffic, char* name, int size);

    // Stores the two positions; the switch (the first argument) has its own setter, SetHotKeyOpen.
    int SetCurHotKeyInfo(int open, int position, int closePosition);
    void GetCurHotKeyInfo(int& open, int& position, int& closePosition);

    int SetITSStatus(int on);
    int GetITSStatus();
    int SetDeclareShow(int on);
    int GetDeclareShow();
    int SetKeySuggestionStatus(int on);
    // Always 1: the keyword history reads it before adding and listing keywords, and nothing
    // switches key suggestion off.
    int GetKeySuggestionStatus();
    void SetCompassEnable(int on);
    int GetCompassIsEnable();

    // The record keeps no route-alert switch: the setter stores nothing and the getter answers 1,
    // which is what the bridge's utility actions expect.
    void SetRouteAlertOpen(int on);
    void GetRouteAlertOpen(int& on);

    uint32_t GetWord(int index) const;
    const unsigned char* GetCityName() const { return m_cityName; }
    const CVString& GetPath() const { return m_strPath; }

private:
    void SetWord(int index, uint32_t value);
    int SetFlag(uint32_t bit, int on);
    void SetRecreated(int firstStart);
    void EncodeRecord(unsigned char* out) const;
    void DecodeRecord(const unsigned char* in);

    std::atomic<uint32_t> m_word[WORD_COUNT];
    unsigned char m_cityName[CITY_NAME_BYTES];
    CVString m_strPath;

    CSysConfigMan(const CSysConfigMan&) = delete;
    CSysConfigMan& operator=(const CSysConfigMan&) = delete;
};

#endif
