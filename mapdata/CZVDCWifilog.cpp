/*
 * Keeps a list of ids in memory and rewrites DVWifilog.cfg in full after an id is added or the
 * list is cleared. Init must run first, because it sets the folder that Save writes to.
 */
#include "CZVDCWifilog.h"

#include <stdio.h>

#include "CZVDCCfgFile.h"

int CZVDCWifilog::Init(const CVString& vmpFolder)
{
    Release();
    m_strFolder = vmpFolder;
    if (vmpFolder.IsEmpty())
        return 0;
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(m_strFolder + "DVWifilog.cfg", root);
    // A missing file counts as an empty list and succeeds; other load failures return 0. The
    // folder stays set in both cases, and Release does not clear it, so a later Add can still
    // save.
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    if (root->type == cJSON_Array) {
        for (cJSON* e = root->child; e; e = e->next) {
            cJSON* id = e->type == cJSON_Object ? cJSON_GetObjectItem(e, "i") : nullptr;
            // Entries that are not objects or have no "i" are skipped, and the rest of the list
            // still loads.
            if (!id)
                continue;
            CZVDCWifilogRecord rec;
            rec.m_nId = id->valueint;
            m_aRecords.Add(rec);
        }
    }
    cJSON_Delete(root);
    return 1;
}

int CZVDCWifilog::Add(CZVDCWifilogRecord& record)
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
        if (m_aRecords[i].m_nId == record.m_nId)
            return 0;
    // Taken before the append: an empty list gives 1, and the next new id gives 2.
    int first = m_aRecords.GetSize() == 0;
    m_aRecords.Add(record);
    Save();
    return first ? 1 : 2;
}

int CZVDCWifilog::RemoveAll()
{
    Release();
    return Save();
}

int CZVDCWifilog::Save()
{
    if (m_strFolder.IsEmpty())
        return 0;
    CVArray<CVString, CVString&> lines;
    char buf[32];
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        snprintf(buf, sizeof buf, "{\"i\":%d}", m_aRecords[i].m_nId);
        CVString line(buf);
        lines.Add(line);
    }
    return CZVDCCfgFile::Save(m_strFolder + "DVWifilog.cfg", CZVDCCfgFile::JoinList(lines));
}
