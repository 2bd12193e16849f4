/*
 * Keeps two sets of version numbers: the installed ones, read from and saved to the configuration
 * file, and the latest ones, taken from the service's answer. Init loads the first set and copies
 * it to the second. GetMission builds the version request, and RstParse reads the reply into the
 * latest set and a list of city offers. Save writes only the installed set.
 */
#include "CZVDCVersion.h"

#include <stdio.h>

#include "CVCMMap.h"
#include "CVMem.h"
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
    // Release empties the folder too, so it has to come before the assignment.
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
            // A key that is absent or not a number is skipped, so a file without "h" still loads
            // the other six.
            if (item && item->type == cJSON_Number)
                *k.field = item->valueint;
        }
        cJSON_Delete(root);
        // Until an answer is parsed, the latest numbers equal the installed ones.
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

// Returns 0 for success and -1 for failure, unlike Init and GetMission, which return 1 on success.
// A failed answer leaves m_rcdLatest and cities untouched, because the numbers are gathered in a
// local record first.
int CZVDCVersion::RstParse(const char* data, unsigned int length, CZVDCUserdatElementArray& cities)
{
    if (!data || length == 0)
        return -1;
    unsigned int size = 0;
    char* gbk = Utf8ToAnsic(data, length, size);
    if (!gbk)
        return -1;
    cJSON* root = cJSON_Parse(gbk);
    // The parsed tree owns its strings, so the converted text can be freed before the root is
    // tested, which covers both paths.
    VFreeCounted(gbk);
    if (!root)
        return -1;
    int ok = 0;
    CZVDCVersionRecord latest;
    cJSON* result = root->type == cJSON_Object ? cJSON_GetObjectItem(root, "result") : nullptr;
    cJSON* content = root->type == cJSON_Object ? cJSON_GetObjectItem(root, "content") : nullptr;
    int error = -1;
    if (result && result->type == cJSON_Object && content && content->type == cJSON_Object &&
        CZVDCCfgFile::GetNumber(result, "error", error) && error == 0) {
        ok = CZVDCCfgFile::GetNumber(content, "v_dat", latest.m_nData) &&
             CZVDCCfgFile::GetNumber(content, "v_msty", latest.m_nMapStyle) &&
             CZVDCCfgFile::GetNumber(content, "v_isty", latest.m_nITSStyle) &&
             CZVDCCfgFile::GetNumber(content, "v_ssty", latest.m_nDOMStyle) &&
             CZVDCCfgFile::GetNumber(content, "v_cdx", latest.m_nDirectory) &&
             CZVDCCfgFile::GetNumber(content, "v_hot", latest.m_nHotcity);
        if (ok) {
            cJSON* date = cJSON_GetObjectItem(content, "v_date");
            if (date && date->type == cJSON_Number) {
                // Truncated to 32 bits, as the stamp travels in a message word.
                double d = date->valuedouble;
                // The range test comes first because converting a NaN or out-of-range double is
                // undefined; such a date becomes 0. The value 4294967301, which is 2^32 + 5, is
                // cut to 5.
                latest.m_nDate = (d >= 0 && d < 18446744073709551616.0) ? (uint32_t)(uint64_t)d : 0;
            }
            // The pack version is optional: the result is ignored, so an answer without it is
            // still accepted.
            CZVDCCfgFile::GetNumber(content, "v_rsc", latest.m_nMapRes);
        }
    }
    if (ok) {
        m_rcdLatest = latest;
        cJSON* extend = cJSON_GetObjectItem(root, "extend");
        // The list is cleared only when the array is there; without it the caller's entries stay.
        if (extend && extend->type == cJSON_Array) {
            cities.SetSize(0, 8);
            for (cJSON* e = extend->child; e; e = e->next) {
                CZVDCUserdatElement city;
                // An entry lacking one of the three numbers is dropped and the rest are kept; the
                // city's other fields hold their defaults.
                if (e->type == cJSON_Object && CZVDCCfgFile::GetNumber(e, "cityid", city.m_nId) &&
                    CZVDCCfgFile::GetNumber(e, "size", city.m_nSize) &&
                    CZVDCCfgFile::GetNumber(e, "ver", city.m_nVersion))
                    cities.Add(city);
            }
        }
    }
    cJSON_Delete(root);
    return ok ? 0 : -1;
}
