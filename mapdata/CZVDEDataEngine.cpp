/*
 * Builds the shared buffer, the configuration and the three data sets, and shows them to callers
 * only when all of them are ready. Init goes in order of dependency, since each data set is given
 * the configuration and buffer pointers made before it. A failure at any step runs Release, so the
 * engine ends up either complete or empty. Network notices take a separate static path through
 * MsgProc to the application's procedure.
 */
#include "CZVDEDataEngine.h"

#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CZVDBBuffer.h"
#include "CZVDCPhone.h"
#include "CZVDEDataCfg.h"
#include "CZVDEDataDOM.h"
#include "CZVDEDataITS.h"
#include "CZVDEDataMap.h"

// Static because MsgProc has no object to ask. One flag serves the whole class, so the code relies
// on a single engine at a time.
std::atomic<int> CZVDEDataEngine::s_bIntanceOK(0);

CZVDEDataEngine::CZVDEDataEngine()
    : m_pBuffer(nullptr), m_pCfg(nullptr), m_pMap(nullptr), m_pDOM(nullptr), m_pITS(nullptr)
{
}

CZVDEDataEngine::~CZVDEDataEngine()
{
    Release();
}

int CZVDEDataEngine::Init(CVString cfgFolder, CVString vmpFolder, CVString tmpFolder, CVString otherTmpFolder,
                          const CVSize& screen, int screenType, int mapLimit, int satelliteLimit,
                          int trafficLimit)
{
    // Checked before Release, so bad arguments leave a running engine as it was. otherTmpFolder
    // may be empty here.
    if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty() || screen.cx <= 0 || screen.cy <= 0)
        return 0;
    Release();
    CZVDCPhone::SetScreenType(screenType);
    m_pBuffer = VNew<CZVDBBuffer>();
    if (!m_pBuffer || !m_pBuffer->Init(SCRATCH_BYTES)) {
        Release();
        return 0;
    }
    m_pCfg = VNew<CZVDEDataCfg>();
    if (!m_pCfg || !m_pCfg->Init(cfgFolder, vmpFolder, tmpFolder)) {
        Release();
        return 0;
    }
    // Counts 256-pixel steps along the longer side, plus one for a partial step. A 1080 x 1920
    // screen gives 4 + 1 = 5 and 7 + 1 = 8, so n is 8 and the map gets room for 64 indexes and 64
    // entities.
    int n = (screen.cy >> 8) + 1;
    if ((screen.cx >> 8) + 1 > n)
        n = (screen.cx >> 8) + 1;
    m_pMap = VNew<CZVDEDataMap>();
    if (!m_pMap || !m_pMap->Init(cfgFolder, vmpFolder, tmpFolder, otherTmpFolder, m_pCfg, m_pBuffer, n * n, n * n, 2,
                                 2000, mapLimit)) {
        Release();
        return 0;
    }
    m_pDOM = VNew<CZVDEDataDOM>();
    if (!m_pDOM || !m_pDOM->Init(cfgFolder, vmpFolder, tmpFolder, otherTmpFolder, m_pCfg, m_pBuffer, 0, 1, 2, 2000,
                                 satelliteLimit)) {
        Release();
        return 0;
    }
    m_pITS = VNew<CZVDEDataITS>();
    if (!m_pITS || !m_pITS->Init(cfgFolder, vmpFolder, tmpFolder, otherTmpFolder, m_pCfg, m_pBuffer, 10, 1, 2, 2000,
                                 trafficLimit)) {
        Release();
        return 0;
    }
    // Set last: until here the getters return null, even for data sets that already exist.
    s_bIntanceOK = 1;
    return 1;
}

void CZVDEDataEngine::Release()
{
    s_bIntanceOK = 0;
    // The data sets go first: releasing one stops its HTTP client, so no answer can still reach
    // it on the socket thread while the configuration and the buffer it points to are destroyed.
    VDelete(m_pMap);
    m_pMap = nullptr;
    VDelete(m_pDOM);
    m_pDOM = nullptr;
    VDelete(m_pITS);
    m_pITS = nullptr;
    VDelete(m_pCfg);
    m_pCfg = nullptr;
    VDelete(m_pBuffer);
    m_pBuffer = nullptr;
}

CZVDEDataCfg* CZVDEDataEngine::GetCfg()
{
    return s_bIntanceOK ? m_pCfg : nullptr;
}

CZVDEDataMap* CZVDEDataEngine::GetMap()
{
    return s_bIntanceOK ? m_pMap : nullptr;
}

CZVDEDataDOM* CZVDEDataEngine::GetDOM()
{
    return s_bIntanceOK ? m_pDOM : nullptr;
}

CZVDEDataITS* CZVDEDataEngine::GetITS()
{
    return s_bIntanceOK ? m_pITS : nullptr;
}

int32_t CZVDEDataEngine::MsgProc(EMSGTYPE, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    if (!s_bIntanceOK)
        return 0;
    CVMainGlobalMan* g = GetGlobalMan();
    if (!g || !g->m_pAppMan || !g->m_pfnNetMsgProc)
        return 0;
    int known = (code >= 1000 && code <= 1009) || (code >= 1100 && code <= 1102) || code == 1120;
    if (!known)
        return 0;
    return g->m_pfnNetMsgProc(g->m_pAppMan, g->m_pVWnd, code, wParam, lParam);
}
