/*
 * Checks a downloaded place-field file, installs it in the folder set earlier, and on
 * SetUpdatedFlag posts the UI message and then calls the registered hook directly.
 */
#include "CPlaceConfigEngine.h"

#include <string>

#include "CCmRequireEngine.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "cJSON.h"

namespace {
PFN_PLACEFIELD_RELOAD g_pfnReload = nullptr;
void* g_pReloadOwner = nullptr;
}  // namespace

void CPlaceConfigEngine::SetReloadHook(PFN_PLACEFIELD_RELOAD hook, void* owner)
{
    g_pfnReload = hook;
    g_pReloadOwner = hook ? owner : nullptr;
}

int CPlaceConfigEngine::LoadData(const char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    // cJSON_Parse needs a terminated text, which the caller's buffer with its separate length need
    // not be; hence the copy.
    cJSON* root = cJSON_Parse(std::string(data, (size_t)length).c_str());
    int ok = root != nullptr;
    cJSON_Delete(root);
    return ok && CCmRequireEngine::InstallFile(m_strFolder, "PlaceField.dat", data, length) ? 1 : 0;
}

int CPlaceConfigEngine::SetUpdatedFlag(int /*value*/)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, MSG_PLACEFIELD_INSTALLED, 0, 0);
    if (g_pfnReload)
        g_pfnReload(g_pReloadOwner);
    return 1;
}
