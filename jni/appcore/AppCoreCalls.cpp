// The bridge's calls into the real application core (see AppCoreCalls.h). Where the part of the
// core that a call needs is not built yet (the place record of the POI system, the location-source
// result, the popups), the call answers as that part would with nothing in it: nothing stored, no
// fix, no popup.
#include "AppCoreCalls.h"

#include "CAppMan.h"
#include "CSysUserDataMan.h"
#include "CTileQuery.h"
#include "CUiFunManager.h"
#include "CZVDEQuery.h"
#include "CVMainGlobalMan.h"
#include "UIWndProc.h"
#include "ZorqaMapMain.h"

namespace {

// The grid layer's tile queries answered by the data engine's query handle. Nothing else in the
// start-up installs one yet; a source installed by the application core later replaces this one.
class CDataEngineTileSource : public ITileQuerySource {
public:
    int GetIDSet(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& ids, int request) override
    {
        return m_query.GetIDSet((EZVDEQueryType)type, level, quad, ids, request);
    }
    int GetIDTab(int type, unsigned short level, tagQuadrangle* quad, CZVDBIDList& missing,
                 CZVDBIDList& fallback) override
    {
        return m_query.GetIDTab((EZVDEQueryType)type, level, quad, missing, fallback);
    }
    CZVDBEntiySet* GetBacks(int type, CZVDBID* ids, int count) override
    {
        return m_query.GetBacks((EZVDEQueryType)type, ids, count);
    }
    CZVDBEntiySet* GetLable(int type, unsigned short level, tagQuadrangle* quad, int kind) override
    {
        return m_query.GetLable((EZVDEQueryType)type, level, quad, (EZVDELabelType)kind);
    }

private:
    CZVDEQuery m_query;
};

CDataEngineTileSource g_tileSource;

CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

}  // namespace

int AppCore_Start(int width, int height)
{
    // Installed before the loader thread starts, as the source's contract asks.
    if (!CTileQuery::GetSource())
        CTileQuery::SetSource(&g_tileSource);
    return InitZorqaMap(width, height);
}

int AppCore_RouterExists()
{
    return g_pUiFunManager != nullptr;
}

int AppCore_EngineMsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    return CAppMan::EngineMsgProc(nullptr, message, wParam, (uint32_t)lParam);
}

int AppCore_UIWndProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    return UIWndProc(nullptr, message, wParam, (uint32_t)lParam);
}

void AppCore_ScreenChange(int width, int height)
{
    CAppMan* app = App();
    if (!app)
        return;
    CVRect screen(0, 0, width, height);
    app->m_mapControl.SetScreenSize(screen);
}

intptr_t AppCore_OnCommand(long code, unsigned int w, intptr_t l)
{
    return g_pUiFunManager ? g_pUiFunManager->OnCommand(code, w, l) : 0;
}

int AppCore_HisKeySearch(const CVString& key, CVArray<CVString, CVString&>& found)
{
    if (!g_pUiFunManager || !CSysUserDataMan::Registered())
        return -1;
    CVString text(key);
    return g_pUiFunManager->GetSysManager()->GetHis()->OnHisKeySearch(text, found);
}

int AppCore_HisKeyAdd(const CVString& key)
{
    if (!g_pUiFunManager)
        return 0;
    CVString text(key);
    return g_pUiFunManager->GetSysManager()->GetHis()->OnHisKeyAdd(text);
}

int AppCore_SetPoiInfor(int32_t, int32_t, const char*)
{
    return 0;
}

int AppCore_GetGPSStatus(tagBridgeGpsStatus&)
{
    return 0;
}

int AppCore_IsPressedOnPopup(int, int)
{
    return 0;
}

int AppCore_PressedFlsPopupName(CVString& name)
{
    if (!App())
        return 0;
    name.Empty();
    return 1;
}
