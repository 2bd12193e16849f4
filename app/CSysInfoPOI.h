// CSysInfoPOI: the place-search system of the UI model. The UI command router hands it one search
// at a time (a parameter set and an option item); it keeps a copy of the parameters, turns the
// option into one request of the search control and returns at once. When the control announces a
// result (message 2000 with the kind), OnResult prepares and hands out the view of that kind, which
// the marshallers read. It also holds the subway city table of the resource pack and a few
// remembered UI settings.
//
// Java thread only; no lock (the search control copies its lists under its own).
#ifndef APP_CSYSINFOPOI_H
#define APP_CSYSINFOPOI_H

#include <stdint.h>

#include "CSysInfoPOI_Result.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVString.h"

struct CSysInfoPOI_Param {
    CVString keyword;
    int32_t useCurrentCity = 1;
    int32_t cityCode = -1;
    CVString cityName;
    CVString uid;
    int32_t radius = 5000;
    CVString text2;
    double centreX = 0, centreY = 0;
    double bound[4] = {0, 0, 0, 0};  // minimum x, minimum y, maximum x, maximum y
    int32_t firstRecord = 0;
    int32_t recordCount = 10;
    void* requester = nullptr;  // handed unchanged to every search-control request
    int32_t number2 = 0;
    CVString text3;
    int32_t number3 = 0;
    uint8_t byteValue = 0xFF;
    CVMapStringToString extra;  // query fields the control adds to the request

    CSysInfoPOI_Param();
    CSysInfoPOI_Param(const CSysInfoPOI_Param& src);
    CSysInfoPOI_Param& operator=(const CSysInfoPOI_Param& src);
};

typedef int32_t ESysInfoPOI_Entry;
typedef int8_t ESysInfoPOI_UI_List_Option;

// One line of the subway table.
struct tagSubwayLine {
    uint32_t colour = 0;
    CVString name;
    CVString abbr;
    CVString uid;
};

// One city of the subway table: its lines and a map from a line's uid to its entry.
struct tagSubwayCity {
    CVString name;
    int32_t id = 0;
    CVMapStringToPtr byUid;  // uid -> tagSubwayLine*
    tagSubwayLine* lines = nullptr;  // counted array
    int32_t lineCount = 0;

    tagSubwayCity() : byUid(10) {}
};

class CSysInfoPOI {
public:
    enum { VIEW_COUNT = 15 };

    CSysInfoPOI();
    ~CSysInfoPOI();
    CSysInfoPOI(const CSysInfoPOI&) = delete;
    CSysInfoPOI& operator=(const CSysInfoPOI&) = delete;

    int OnSearch(CSysInfoPOI_Param* param, ESysInfoPOI_Option_Item item);
    CSysInfoPOI_Result* OnResult(EN_APP_RESULT_TYPE kind);

    int GetOption(ESysInfoPOI_Option_Item item, CVString& text);
    int GetOption(CVArray<ESysInfoPOI_Option_Item, ESysInfoPOI_Option_Item&>& items);
    int UISetSearchType(ESysInfoPOI_Entry entry);
    ESysInfoPOI_Entry UIGetSearchType(CSysInfoPOI_Param& param, ESysInfoPOI_Option_Item& item);
    int UISetListOption(ESysInfoPOI_UI_List_Option option)
    {
        m_nListOption = option;
        return 1;
    }
    ESysInfoPOI_UI_List_Option UIGetListOption() const { return m_nListOption; }
    int SetCurSelectBus(int bus)
    {
        m_nSelectedBus = bus;
        return 1;
    }
    int GetCurSelectBus() const { return m_nSelectedBus; }

    // The subway city table from "subway.cfg" of the resource pack; 1 when loaded.
    int InitSubwayData();
    void ReleaseSubwayData();
    const tagSubwayCity* GetSubwayCities() const { return m_pSubway; }
    int GetSubwayCityCount() const { return m_nSubwayCities; }
    // Fills the table from a text (the pack's file); 1, or 0 with no table.
    int LoadSubwayData(const char* text, int length);

    const CSysInfoPOI_Param& GetParam() const { return m_param; }
    ESysInfoPOI_Option_Item GetCurrentOption() const { return m_eOption; }

private:
    CSysInfoPOI_Result* ViewOf(int kind);

    CSysInfoPOI_Param m_param;
    ESysInfoPOI_Option_Item m_eOption;
    // 2, 7, 11, 22, 6, 33, 18, 21/12, 26, 505, 506, unused, 44, 513, 510
    CSysInfoPOI_Result m_views[VIEW_COUNT];
    ESysInfoPOI_Entry m_nEntry;
    CSysInfoPOI_Param m_savedParam;
    ESysInfoPOI_Option_Item m_eSavedOption;
    ESysInfoPOI_UI_List_Option m_nListOption;
    int32_t m_nSelectedBus;
    tagSubwayCity* m_pSubway;  // counted array
    int32_t m_nSubwayCities;
};

#endif
