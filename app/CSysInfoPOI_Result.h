// CSysInfoPOI_Result: a cursor over one search answer that the search control keeps (the record is
// the control's; the view only points into it). It answers what the place pages ask: counts, rows
// and details at an index, the next and previous row, keywords, totals, flags and share links.
//
// A view is empty (kind -1) until InitPoiListData finds a record of its kind; it then reads that
// record until the next preparation. The control replaces records when answers arrive on the same
// (Java) thread, so a view is read right after it is prepared, on that thread. Every read of an
// empty view, an unknown kind or an index outside 0 .. size - 1 gives 0 and writes nothing.
#ifndef APP_CSYSINFOPOI_RESULT_H
#define APP_CSYSINFOPOI_RESULT_H

#include <stdint.h>

#include "CSysInfoDAT.h"
#include "CVRect.h"
#include "CVString.h"
#include "ResultRecords.h"

class CSearchControl;
struct _VDPoint;

// The option items of a place search (8-bit).
enum ESysInfoPOI_Option_Item : uint8_t {
    POI_OPT_KEYWORD = 0,
    POI_OPT_FORCED = 1,
    POI_OPT_NEARBY = 2,
    POI_OPT_RANGE = 3,
    POI_OPT_DETAIL = 4,
    POI_OPT_BUS_LINE = 5,
    POI_OPT_ROAD_TRAFFIC = 6,
    POI_OPT_SUGGESTION = 7,
    POI_OPT_NONE = 8,
    POI_OPT_RGC = 9,
    POI_OPT_LINKS = 10,
    POI_OPT_NEARBY_CENTRE = 11,
};

class CSysInfoPOI_Result {
public:
    CSysInfoPOI_Result();

    int InitPoiListData(EN_APP_RESULT_TYPE kind);
    int GetKind() const { return m_nKind; }

    int SetPoiListPos(int i);
    int GetPoiListPos() const { return m_nPos; }
    int SetPoiListPage(int page)
    {
        m_nPage = page;
        return 1;
    }
    int GetPoiListPage() const { return m_nPage; }
    CVRect GetPoiDataBound() const { return m_bound; }

    int GetPoiListSize();
    int GetPoiDataTotal();
    int IsAddrSearch();
    int IsCommonSearch();
    int IsPinyinSuggest();
    int GetSearchCity(int& code);
    int GetPoiDataLevel();
    int GetSearchKey(CVString& key);
    int GetSearchOption(ESysInfoPOI_Option_Item& item);

    int GetPoiListAt(int i, CSysInfoDAT_Record& row);
    int GetPoiListNext(CSysInfoDAT_Record& row);
    int GetPoiListPrev(CSysInfoDAT_Record& row);
    int IsHaveListNext();
    int IsHaveListPrev();
    int GetAddrInfo(CSysInfoDAT_Record& row);
    int GetPoiListAt(int i, CSysInfoDAT_Detail& d);

    CVString GetPasslineRst(int unused);
    int GetPoiShareUrl(intptr_t requester, CSysInfoDAT_Detail& d);
    int GetPoiShareUrl(intptr_t requester);
    int GetPoiRGCShareUrl(intptr_t requester, _VDPoint& point, CVString& a, CVString& b);
    int GetPoiBkgInfoByUid(CVString& uid, CSysInfoDAT_Detail& d);
    int SaveToFavorite(CVString name);

private:
    bool IsPlaceList() const;  // 11, 12, 21, 22, 44, 505
    bool IsKeywordKind() const;  // 11, 12, 21, 505
    tag_PoiRst* Places() const;
    // One step of the walkers: 1 with the row and the position moved, else 0.
    int Step(int delta, CSysInfoDAT_Record& row);

    int16_t m_nKind;
    void* m_pRecord;
    int32_t m_nPos;
    int32_t m_nPage;
    CVRect m_bound;
};

// The search control the UI systems send to (the application's, or a test's); null when none.
CSearchControl* UiSearchControl();

#endif
