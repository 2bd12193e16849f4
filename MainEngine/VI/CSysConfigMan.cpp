/*
 * Keeps the settings in memory as 38 atomic words plus a city name, and copies them as one block
 * to and from the settings file. Loading fixes the path, then either decodes a complete file or
 * writes a fresh one with defaults; saving works only after that, since it needs the path. Setters
 * change memory alone, so a change reaches the file with the next save or reset. Getters cast the
 * words back to their types, and several treat a zero word as "not set" and answer with a default
 * or a failure.
 */
#include "CSysConfigMan.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "CVFile.h"
#include "VTime.h"
#include "VBytes.h"
#include "VNumeric.h"

namespace {

// "北京", the name of city 131, in GBK.
const unsigned char kDefaultCityName[] = {0xB1, 0xB1, 0xBE, 0xA9, 0x00};

int CurrentMonth()
{
    tagCVTime t;
    VTime_GetCurrentTime(&t);
    return (int)t.nMonth;
}

// value × 1000 truncated toward zero, clamped to the 32-bit range (NaN gives 0).
int32_t Scaled(float value)
{
    return VTruncToInt32((double)value * 1000.0);
}

// Length of a GBK text kept in a fixed field: at most size - 1 bytes before its zero.
size_t FieldLength(const unsigned char* text, size_t size)
{
    // A 100-byte field without any zero gives 99, so a caller that adds its own zero never needs
    // more than the field's size.
    size_t n = 0;
    while (n + 1 < size && text[n])
        ++n;
    return n;
}

} // namespace

// These defaults hold only until a load, which replaces all of them from the file or through
// SetRecreated. They differ from the re-created ones: here the location mode is GPS alone and the
// city is already filled in.
CSysConfigMan::CSysConfigMan()
{
    for (int i = 0; i < WORD_COUNT; ++i)
        m_word[i].store(0, std::memory_order_relaxed);
    memset(m_cityName, 0, sizeof(m_cityName));
    SetWord(W_LOCATION_TYPE, ELOCATIONTYPE_GPS);
    SetWord(W_COM_STATUS, 1);
    SetWord(W_COM_STATUS + 1, 4800);
    SetWord(W_MAP_SCALE, 1000);
    SetWord(W_CITY_ID, 131);
    SetWord(W_FLS, 1);
    SetWord(W_FAVOR, 1);
    SetWord(W_MAPCACHE_AUTOUPDATE, 1);
    SetWord(W_DATACOST_ALERT, 1);
    memcpy(m_cityName, kDefaultCityName, sizeof(kDefaultCityName));
}

CSysConfigMan::~CSysConfigMan() {}

uint32_t CSysConfigMan::GetWord(int index) const
{
    // An outside index reads as 0. SetWord has no such check, so its callers must pass word
    // numbers below WORD_COUNT.
    if (index < 0 || index >= WORD_COUNT)
        return 0;
    return m_word[index].load(std::memory_order_relaxed);
}

void CSysConfigMan::SetWord(int index, uint32_t value)
{
    m_word[index].store(value, std::memory_order_relaxed);
}

void CSysConfigMan::EncodeRecord(unsigned char* out) const
{
    // The 38 words take 152 bytes and the name the next 100, which makes the 252 of RECORD_BYTES.
    // DecodeRecord mirrors this layout, so the two must change together.
    for (int i = 0; i < WORD_COUNT; ++i)
        VPutLE32(out + 4 * i, GetWord(i));
    memcpy(out + 4 * WORD_COUNT, m_cityName, CITY_NAME_BYTES);
}

void CSysConfigMan::DecodeRecord(const unsigned char* in)
{
    for (int i = 0; i < WORD_COUNT; ++i)
        SetWord(i, VGetLE32(in + 4 * i));
    memcpy(m_cityName, in + 4 * WORD_COUNT, CITY_NAME_BYTES);
}

// Fills memory with the defaults for a new file. The city word stays 0, which GetCurrentCityInfo
// answers with city 131 and all three switches on. The map centre and level stay 0 too, so
// GetMapStates reports no saved view.
void CSysConfigMan::SetRecreated(int firstStart)
{
    for (int i = 0; i < WORD_COUNT; ++i)
        SetWord(i, 0);
    memset(m_cityName, 0, sizeof(m_cityName));
    SetWord(W_LOCATION_TYPE, ELOCATIONTYPE_GPS_AND_NETWORK);
    SetWord(W_COM_STATUS, 1);
    SetWord(W_COM_STATUS + 1, 4800);
    SetWord(W_COMMAND_VERSION, 3);
    SetWord(W_COMMAND_VERSION + 1, 1);
    SetWord(W_COMMAND_VERSION + 2, 0);
    SetWord(W_FLS, 1);
    SetWord(W_FAVOR, 1);
    SetWord(W_MAPCACHE_AUTOUPDATE, 1);
    SetWord(W_FLAGS, F_KEY_SUGGESTION | F_COMPASS | F_DECLARE_SHOWN);
    SetWord(W_MONTH, (uint32_t)CurrentMonth());
    SetWord(W_FIRST_START, firstStart ? 1 : 0);
    // The time is noted only when no file could be opened; a damaged file that gets replaced
    // leaves 0 here and in the first-start word.
    SetWord(W_CLR_SATE_CACHE_TIME, firstStart ? (uint32_t)V_GetTimeSecs() : 0);
    SetWord(W_MAP_SCALE, 1000);
    SetWord(W_DATACOST_ALERT, 1);
}

int CSysConfigMan::LoadSysConfigMan(CVString& folder)
{
    // The folder must end with its separator, as the name is simply appended. The path is kept
    // even when loading fails, so a later save can still try it.
    m_strPath = folder + "config.dat";

    CVFile file;
    int missing = 1;
    if (file.Open(m_strPath, 1)) {
        missing = 0;
        unsigned char header[HEADER_BYTES];
        unsigned char record[RECORD_BYTES];
        // The tests stop at the first failure and the record goes to a local buffer first, so a
        // short or incomplete file never changes the words in memory.
        if (file.Read(header, HEADER_BYTES) == HEADER_BYTES && VGetLE32(header + 8) == COMPLETE &&
            file.GetLength() == FILE_BYTES && file.Seek(HEADER_BYTES, VFILE_SEEK_BEGIN) == HEADER_BYTES &&
            file.Read(record, RECORD_BYTES) == RECORD_BYTES) {
            DecodeRecord(record);
            uint32_t month = (uint32_t)CurrentMonth();
            // The monthly count of bytes received off Wi-Fi restarts when the stored month differs
            // from the current one. This happens in memory only; the file keeps the old pair until
            // the next save.
            if (GetWord(W_MONTH) != month) {
                SetWord(W_MONTH, month);
                SetWord(W_RECV_NOWIFI_MONTH, 0);
            }
            file.Close();
            return 1;
        }
        file.Close();
    }

    if (!file.Open(m_strPath, 4100))
        return 0;
    // Both a missing and a rejected file end here, and only the missing one counts as a first
    // start.
    SetRecreated(missing);
    unsigned char image[FILE_BYTES];
    memset(image, 0, sizeof(image));
    image[0] = 3;
    image[1] = 1;
    image[2] = 0;
    image[3] = 0x62;
    // The completion word goes out in the same single write as the record, so here it is the
    // length test at the next load that exposes a partial file.
    VPutLE32(image + 8, COMPLETE);
    EncodeRecord(image + HEADER_BYTES);
    int written = (int)file.Write(image, FILE_BYTES);
    file.Close();
    // A short write leaves a file of the wrong length, which the next load replaces again.
    return written == FILE_BYTES ? 1 : 0;
}

int CSysConfigMan::SaveSysConfigMan()
{
    // Without a load there is no path, and nothing is written.
    if (m_strPath.IsEmpty())
        return 0;
    CVFile file;
    if (!file.Open(m_strPath, 4))
        return 0;
    unsigned char word[4];
    int ok = 0;
    if (file.Seek(8, VFILE_SEEK_BEGIN) == 8) {
        VPutLE32(word, 0);
        if (file.Write(word, 4) == 4 && file.Seek(HEADER_BYTES, VFILE_SEEK_BEGIN) == HEADER_BYTES) {
            // The hot-key switch is not kept across runs: it is cleared before encoding, so the
            // file holds 0. The word in memory is cleared as well, and GetCurHotKeyInfo then
            // reports 0 until SetHotKeyOpen is called again.
            SetWord(W_HOTKEY_OPEN, 0);
            unsigned char record[RECORD_BYTES];
            EncodeRecord(record);
            // The completion word is written only behind a complete record: an interrupted save
            // leaves the file marked incomplete, and the next load re-creates it.
            if (file.Write(record, RECORD_BYTES) == RECORD_BYTES &&
                file.Seek(8, VFILE_SEEK_BEGIN) == 8) {
                VPutLE32(word, COMPLETE);
                ok = file.Write(word, 4) == 4;
            }
        }
    }
    file.Close();
    return ok;
}

// Clears the settings but carries over the bit saying the declaration was shown. Unlike
// SetRecreated it leaves the other switches, such as W_FLS and W_FAVOR, at 0. The map scale also
// becomes 0, so GetMapStates fails until a view is stored. The result is that of the save; memory
// is reset even when the save fails.
int CSysConfigMan::ResetSysConfigMan()
{
    uint32_t declare = GetWord(W_FLAGS) & F_DECLARE_SHOWN;
    for (int i = 0; i < WORD_COUNT; ++i)
        SetWord(i, 0);
    memset(m_cityName, 0, sizeof(m_cityName));
    SetWord(W_LOCATION_TYPE, ELOCATIONTYPE_GPS_AND_NETWORK);
    SetWord(W_COM_STATUS, 1);
    SetWord(W_COM_STATUS + 1, 4800);
    SetWord(W_FLAGS, F_KEY_SUGGESTION | F_COMPASS | declare);
    return SaveSysConfigMan();
}

int CSysConfigMan::SetLocationType(ELOCATIONTYPE type)
{
    // Only the low byte is kept, and the getter masks the same way.
    SetWord(W_LOCATION_TYPE, (uint32_t)type & 0xFF);
    return 1;
}

ELOCATIONTYPE CSysConfigMan::GetLocationType()
{
    return (ELOCATIONTYPE)(GetWord(W_LOCATION_TYPE) & 0xFF);
}

int CSysConfigMan::SetComStatus(int status, int rate)
{
    SetWord(W_COM_STATUS, (uint32_t)status);
    SetWord(W_COM_STATUS + 1, (uint32_t)rate);
    return 1;
}

void CSysConfigMan::GetComStatus(int& status, int& rate)
{
    status = (int)GetWord(W_COM_STATUS);
    rate = (int)GetWord(W_COM_STATUS + 1);
}

int CSysConfigMan::SetFlaxTotal(uint32_t sent, uint32_t received)
{
    SetWord(W_SENT_TOTAL, sent);
    SetWord(W_RECV_TOTAL, received);
    return 1;
}

void CSysConfigMan::GetFlaxTotal(uint32_t& sent, uint32_t& received)
{
    sent = GetWord(W_SENT_TOTAL);
    received = GetWord(W_RECV_TOTAL);
}

int CSysConfigMan::SetSaveFlax(uint32_t bytes)
{
    SetWord(W_SAVE_FLAX, bytes);
    return 1;
}

uint32_t CSysConfigMan::GetSaveFlax() { return GetWord(W_SAVE_FLAX); }

int CSysConfigMan::SetFlaxTotalNoWifi(uint32_t bytes)
{
    SetWord(W_RECV_NOWIFI_MONTH, bytes);
    return 1;
}

uint32_t CSysConfigMan::GetFlaxTotalNoWifi() { return GetWord(W_RECV_NOWIFI_MONTH); }

void CSysConfigMan::GetFirstStart(int& flag) { flag = (int)GetWord(W_FIRST_START); }
void CSysConfigMan::SetFirstStart(int flag) { SetWord(W_FIRST_START, (uint32_t)flag); }

int CSysConfigMan::SetCommondVersion(int a, int b, int c)
{
    SetWord(W_COMMAND_VERSION, (uint32_t)a);
    SetWord(W_COMMAND_VERSION + 1, (uint32_t)b);
    SetWord(W_COMMAND_VERSION + 2, (uint32_t)c);
    return 1;
}

void CSysConfigMan::GetCommondVersion(int& a, int& b, int& c)
{
    a = (int)GetWord(W_COMMAND_VERSION);
    b = (int)GetWord(W_COMMAND_VERSION + 1);
    c = (int)GetWord(W_COMMAND_VERSION + 2);
}

int CSysConfigMan::SetRTTrafficOpen(int on) { SetWord(W_RTTRAFFIC, (uint32_t)on); return 1; }
void CSysConfigMan::GetRTTrafficOpen(int& on) { on = (int)GetWord(W_RTTRAFFIC); }
int CSysConfigMan::SetFLSOpen(int on) { SetWord(W_FLS, (uint32_t)on); return 1; }
void CSysConfigMan::GetFLSOpen(int& on) { on = (int)GetWord(W_FLS); }
int CSysConfigMan::SetFavorOpen(int on) { SetWord(W_FAVOR, (uint32_t)on); return 1; }
void CSysConfigMan::GetFavorOpen(int& on) { on = (int)GetWord(W_FAVOR); }
int CSysConfigMan::SetHotKeyOpen(int on) { SetWord(W_HOTKEY_OPEN, (uint32_t)on); return 1; }
int CSysConfigMan::SetAlBright(int on) { SetWord(W_ALBRIGHT, (uint32_t)on); return 1; }
void CSysConfigMan::GetAlBright(int& on) { on = (int)GetWord(W_ALBRIGHT); }
int CSysConfigMan::SetMapCacheAutoUpdate(int on) { SetWord(W_MAPCACHE_AUTOUPDATE, (uint32_t)on); return 1; }
void CSysConfigMan::GetMapCacheAutoUpdate(int& on) { on = (int)GetWord(W_MAPCACHE_AUTOUPDATE); }
int CSysConfigMan::SetSateLayerOpen(int on) { SetWord(W_SATELAYER, (uint32_t)on); return 1; }
void CSysConfigMan::GetSateLayerOpen(int& on) { on = (int)GetWord(W_SATELAYER); }
int CSysConfigMan::SetDataCostAlertFlag(int on) { SetWord(W_DATACOST_ALERT, (uint32_t)on); return 1; }
int CSysConfigMan::GetDataCostAlertFlag() { return (int)GetWord(W_DATACOST_ALERT); }
int CSysConfigMan::SetClrSateCacheTime(uint32_t seconds) { SetWord(W_CLR_SATE_CACHE_TIME, seconds); return 1; }
void CSysConfigMan::GetClrSateCacheTime(uint32_t& seconds) { seconds = GetWord(W_CLR_SATE_CACHE_TIME); }

int CSysConfigMan::SetMapStates(_VPoint centre, float level, float rotation, float overlook, int mode)
{
    SetWord(W_MAP_CENTRE_X, (uint32_t)centre.x);
    SetWord(W_MAP_CENTRE_Y, (uint32_t)centre.y);
    // Level, rotation and overlook are stored as thousandths: 17.5 becomes 17500, and 12.3456
    // becomes 12345, losing the fourth decimal.
    SetWord(W_MAP_LEVEL, (uint32_t)Scaled(level));
    SetWord(W_MAP_ROTATION, (uint32_t)Scaled(rotation));
    SetWord(W_MAP_OVERLOOK, (uint32_t)Scaled(overlook));
    // The divisor is stored beside the values and GetMapStates divides by it, not by a constant,
    // so it must match the factor in Scaled.
    SetWord(W_MAP_SCALE, 1000);
    SetWord(W_MAP_MODE, (uint32_t)mode);
    return 1;
}

int CSysConfigMan::GetMapStates(_VPoint& centre, float& level, float& rotation, float& overlook, int& mode)
{
    uint32_t scale = GetWord(W_MAP_SCALE);
    // A zero in either coordinate, the level or the scale means that no view was saved, and the
    // outputs stay untouched. A level under 0.001 is truncated to 0 when stored and so counts as
    // unsaved too.
    if (GetWord(W_MAP_CENTRE_X) == 0 || GetWord(W_MAP_CENTRE_Y) == 0 || GetWord(W_MAP_LEVEL) == 0 ||
        scale == 0)
        return 0;
    float s = (float)(int32_t)scale;
    // The words are unsigned; the cast to a signed type first brings back negative coordinates and
    // angles.
    centre.x = (int32_t)GetWord(W_MAP_CENTRE_X);
    centre.y = (int32_t)GetWord(W_MAP_CENTRE_Y);
    level = (float)(int32_t)GetWord(W_MAP_LEVEL) / s;
    rotation = (float)(int32_t)GetWord(W_MAP_ROTATION) / s;
    overlook = (float)(int32_t)GetWord(W_MAP_OVERLOOK) / s;
    mode = (int)GetWord(W_MAP_MODE);
    return 1;
}

int CSysConfigMan::SetCurrentCityInfo(int id, int bus, int subway, int traffic, char* name)
{
    SetWord(W_CITY_ID, (uint32_t)id);
    // Only the three city bits are replaced; compass, traffic and declaration bits share this word
    // and must survive.
    uint32_t flags = GetWord(W_FLAGS) & ~(uint32_t)(F_CITY_BUS | F_CITY_SUBWAY | F_CITY_TRAFFIC);
    if (bus)
        flags |= F_CITY_BUS;
    if (subway)
        flags |= F_CITY_SUBWAY;
    if (traffic)
        flags |= F_CITY_TRAFFIC;
    SetWord(W_FLAGS, flags);
    if (name) {
        size_t n = strlen(name);
        // A name of up to 99 bytes fits with its zero. A longer one, or a null pointer, leaves the
        // old name in place although the id and switches have already changed. Clearing the field
        // first keeps remains of a longer name out of the file.
        if (n < CITY_NAME_BYTES) {
            memset(m_cityName, 0, sizeof(m_cityName));
            memcpy(m_cityName, name, n + 1);
        }
    }
    return 1;
}

int CSysConfigMan::GetCurrentCityInfo(int& id, int& bus, int& subway, int& traffic, char* name, int size)
{
    int32_t stored = (int32_t)GetWord(W_CITY_ID);
    // Read as signed, so 0 and negative ids both lead to the built-in city with all three switches
    // on.
    if (stored < 1) {
        id = 131;
        bus = subway = traffic = 1;
        // The built-in name is four bytes plus its zero, so the buffer needs at least five.
        if (name && size > 4)
            memcpy(name, kDefaultCityName, sizeof(kDefaultCityName));
        return 1;
    }
    uint32_t flags = GetWord(W_FLAGS);
    id = stored;
    bus = (flags & F_CITY_BUS) ? 1 : 0;
    subway = (flags & F_CITY_SUBWAY) ? 1 : 0;
    traffic = (flags & F_CITY_TRAFFIC) ? 1 : 0;
    size_t n = FieldLength(m_cityName, CITY_NAME_BYTES);
    // The buffer must hold the name and a zero. If it is too small, the name is left unwritten
    // while the other outputs are filled and the result is still 1.
    if (name && size > 0 && (size_t)size > n) {
        memcpy(name, m_cityName, n);
        name[n] = 0;
    }
    return 1;
}

int CSysConfigMan::SetCurHotKeyInfo(int /*open*/, int position, int closePosition)
{
    SetWord(W_HOTKEY_POS, (uint32_t)position);
    SetWord(W_HOTKEY_CLOSE_POS, (uint32_t)closePosition);
    return 1;
}

void CSysConfigMan::GetCurHotKeyInfo(int& open, int& position, int& closePosition)
{
    open = (int)GetWord(W_HOTKEY_OPEN);
    position = (int)GetWord(W_HOTKEY_POS);
    closePosition = (int)GetWord(W_HOTKEY_CLOSE_POS);
}

int CSysConfigMan::SetFlag(uint32_t bit, int on)
{
    // Reading and storing the flag word are two separate steps, so flag changes must come from one
    // thread at a time or one of them can be lost.
    uint32_t flags = GetWord(W_FLAGS);
    // Any non-zero value counts as on, and a bit already in the wanted state causes no store.
    if (((flags & bit) != 0) == (on != 0))
        return 1;
    SetWord(W_FLAGS, on ? (flags | bit) : (flags & ~bit));
    return 1;
}

int CSysConfigMan::SetITSStatus(int on) { return SetFlag(F_ITS, on); }
int CSysConfigMan::GetITSStatus() { return (GetWord(W_FLAGS) & F_ITS) ? 1 : 0; }
int CSysConfigMan::SetDeclareShow(int on) { return SetFlag(F_DECLARE_SHOWN, on); }
int CSysConfigMan::GetDeclareShow() { return (GetWord(W_FLAGS) & F_DECLARE_SHOWN) ? 1 : 0; }
int CSysConfigMan::SetKeySuggestionStatus(int on) { return SetFlag(F_KEY_SUGGESTION, on); }
int CSysConfigMan::GetKeySuggestionStatus() { return 1; }
void CSysConfigMan::SetCompassEnable(int on) { SetFlag(F_COMPASS, on); }
int CSysConfigMan::GetCompassIsEnable() { return (GetWord(W_FLAGS) & F_COMPASS) ? 1 : 0; }

void CSysConfigMan::SetRouteAlertOpen(int /*on*/) {}
void CSysConfigMan::GetRouteAlertOpen(int& on) { on = 1; }
