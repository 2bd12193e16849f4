// CSearchControl (stand-in): search and route requests with their results, as the application
// core uses them: message routing, cancel, the current city, the route kind word that the route
// layer reads, the kept place-list result and the bounds of the shown results. The real control
// replaces it; the results here are only those a caller stored with SetPoiResult and
// SetResultBound.
//
// It is the user data's result keeper, as the real control will be: Init registers it, UnInit and
// the destructor unregister it, so a history replay never reaches a stopped or destroyed control.
// A kept record is held by its counted reference until the next one of its kind replaces it.
//
// Java thread.
#ifndef APP_CSEARCHCONTROL_H
#define APP_CSEARCHCONTROL_H

#include <stdint.h>

#include <map>

#include "CResultKeeper.h"
#include "CStandInService.h"
#include "CVRect.h"
#include "ResultRecords.h"

class CSearchControl : public CStandInService, public CResultKeeper {
public:
    CSearchControl() : CStandInService("CSearchControl"), m_nRouteKind(0), m_pPoiResult(nullptr) {}
    ~CSearchControl() override { CResultKeeper::Unregister(this); }

    int Init();
    int UnInit();
    int KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record) override;
    // The record kept for a kind (an empty reference when there is none).
    CAppDataRef KeptResult(EN_APP_RESULT_TYPE kind) const;

    int MsgUpdateCityProc(unsigned int message, unsigned int wParam, int32_t lParam);
    int CancelRequest(uint8_t type);
    int RepeatLastReq();
    // The current city as the settings record keeps it.
    int GetCurrentCityInfo(int& code, int& bus, int& subway, int& traffic, char* name, int size);
    void SetCurrentCity(int code, const char* name);
    // 1 with the bounding rectangle of the result of a kind, 0 when there is none.
    int GetSearchResultBound(int kind, CVRect& rect);
    void SetResultBound(int kind, const CVRect& rect) { m_bounds[kind] = rect; }
    // The current place-list result (kinds 11 and 21 share it), or null.
    tag_PoiRst* GetPoiResult() { return m_pPoiResult; }
    void SetPoiResult(tag_PoiRst* result) { m_pPoiResult = result; }
    int UpdateCurrentCity(const CVRect& square, int level);

    int m_nRouteKind;  // 0 car, 1 walking, 3 bus

private:
    tag_PoiRst* m_pPoiResult;
    std::map<int, CVRect> m_bounds;
    std::map<int, CAppDataRef> m_kept;
    int m_nCityCode = 131;
    char m_cityName[100] = {0};
};

#endif
