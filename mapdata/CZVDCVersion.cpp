#include "CZVDCVersion.h"

#include <stdio.h>

#include "CZVDBUrl.h"
#include "CZVDCCfgFile.h"

CVString CZVDCVersion::GetFilePath() const
{
    CVString p(m_strFolder);
    p += "DVVersion.cfg";
    return p;
}

CVString CZVDCVersion::FileText(const CZVDCVersionRecord& r)
{
    char text[256];
    snprintf(text, sizeof(text), "{\"d\":%d,\"maps\":%d,\"itss\":%d,\"doms\":%d,\"c\":%d,\"v_rsc\":%d,\"h\":%d}",
             (int)r.m_nData, (int)r.m_nMapStyle, (int)r.m_nITSStyle, (int)r.m_nDOMStyle, (int)r.m_nDirectory,
             (int)r.m_nMapRes, (int)r.m_nHotcity);
    return CVString(text);
}

void CZVDCVersion::Release()
{
    m_strFolder.Empty();
    m_rcdLocal.Release();
    m_rcdLatest.Release();
}

int CZVDCVersion::Init(const CVString& cfgFolder)
{
    if (cfgFolder.IsEmpty())
        return 0;
    Release();
    m_strFolder = cfgFolder;
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(GetFilePath(), root);
    if (r == CZVDCCfgFile::CFG_OK && root->type == cJSON_Object) {
        struct {
            const char* key;
            int32_t* field;
        } keys[] = {{"d", &m_rcdLocal.m_nData},       {"maps", &m_rcdLocal.m_nMapStyle},
                    {"itss", &m_rcdLocal.m_nITSStyle}, {"doms", &m_rcdLocal.m_nDOMStyle},
                    {"c", &m_rcdLocal.m_nDirectory},   {"v_rsc", &m_rcdLocal.m_nMapRes},
                    {"h", &m_rcdLocal.m_nHotcity}};
        for (auto& k : keys) {
            cJSON* item = cJSON_GetObjectItem(root, k.key);
            if (item && item->type == cJSON_Number)
                *k.field = item->valueint;
        }
        cJSON_Delete(root);
        m_rcdLatest = m_rcdLocal;
        return 1;
    }
    cJSON_Delete(root);
    // Missing, too short or not a JSON object: start again from zeros.
    m_rcdLocal.Release();
    m_rcdLatest = m_rcdLocal;
    Save();
    return 1;
}

int CZVDCVersion::Save()
{
    if (m_strFolder.IsEmpty())
        return 0;
    return CZVDCCfgFile::Save(GetFilePath(), FileText(m_rcdLocal));
}

int CZVDCVersion::GetMission(CZVDBMission& mission, const CVString& cityIds, const CVString& versions)
{
    CZVDBUrl url;
    CVString text;
    if (!url.GetLatestVersion(text, cityIds, versions))
        return 0;
    mission.Release();
    mission.m_eType = EZVDB_MISSION_VERSION;
    mission.m_strName = "DVVersion";
    mission.m_strUrl = text;
    return 1;
}
