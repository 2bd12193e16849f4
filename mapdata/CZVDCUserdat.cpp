/*
 * Loads, changes and saves the list of downloaded cities. Init fills the records from the file,
 * ChkMission and GetMission move them between download states, and the removals delete a city's
 * files along with its record; these changes are written back through Save. These methods take the
 * list lock themselves and nest, so it must be recursive. The lookups, GetDataSize, GetDataCIDV
 * and Query take no lock and count on the caller holding it.
 */
#include "CZVDCUserdat.h"

#include <limits.h>
#include <stdio.h>

#include "CZVDCCfgFile.h"
#include "CZVMTAutoLock.h"

CZVDCUserdat::CZVDCUserdat()
{
    m_lock.Create();
}

CZVDCUserdat::~CZVDCUserdat()
{
    Release();
}

void CZVDCUserdat::Release()
{
    CZVMTAutoLock hold(&m_lock);
    m_aRecords.SetSize(0, 8);
}

int CZVDCUserdat::Init(const CVString& vmpFolder)
{
    CZVMTAutoLock hold(&m_lock);
    if (vmpFolder.IsEmpty())
        return 0;
    m_strFolder = vmpFolder;
    // Release drops only the records, so the folder set above stays; it takes the lock a second
    // time on this thread.
    Release();
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(GetFilePath(), root);
    // No file yet is a normal start with an empty list; a file that cannot be loaded gives 0, with
    // the list empty as well.
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    if (root->type == cJSON_Array) {
        for (cJSON* e = root->child; e; e = e->next) {
            CZVDCUserdatRecord rec;
            if (rec.Init(e))
                m_aRecords.Add(rec);
        }
    }
    cJSON_Delete(root);
    return 1;
}

int CZVDCUserdat::Save()
{
    CZVMTAutoLock hold(&m_lock);
    if (m_strFolder.IsEmpty())
        return 0;
    CVArray<CVString, CVString&> lines;
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        CVString line = m_aRecords[i].Format();
        lines.Add(line);
    }
    return CZVDCCfgFile::Save(GetFilePath(), CZVDCCfgFile::JoinList(lines));
}

int CZVDCUserdat::IndexOf(int id) const
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
        if (m_aRecords[i].m_local.m_nId == id)
            return i;
    return -1;
}

CZVDCUserdatRecord* CZVDCUserdat::GetAt(int id)
{
    int i = IndexOf(id);
    return i < 0 ? nullptr : &m_aRecords[i];
}

CZVDCUserdatRecord* CZVDCUserdat::GetAt(const CVString& pinyin)
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
        if (!pinyin.IsEmpty() && m_aRecords[i].m_local.m_strPinyin.Compare((const unsigned short*)pinyin) == 0)
            return &m_aRecords[i];
    return nullptr;
}

int CZVDCUserdat::GetDataSize() const
{
    if (m_strFolder.IsEmpty())
        return 0;
    int total = 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        const CZVDCUserdatElement& e = m_aRecords[i].m_local;
        // An installed city counts in full, the others by percentage: size 2000 at ratio 25 adds
        // 500.
        float add = e.m_cState == 4 ? (float)e.m_nSize : (float)e.m_nSize * ((float)e.m_nRatio / 100.0f);
        // The constant 2147483647.0f is stored as 2147483648, the first value past the int range,
        // so the >= test lets through only sums that convert.
        float sum = (float)total + add;
        // Sizes come from files and answers; a sum past the int range is clamped, never converted
        // out of range.
        if (sum >= 2147483647.0f)
            total = INT_MAX;
        else if (sum <= -2147483648.0f)
            total = INT_MIN;
        else
            total = (int)sum;
    }
    return total;
}

int CZVDCUserdat::GetDataCIDV(CVString& ids, CVString& versions) const
{
    if (m_aRecords.GetSize() == 0)
        return 0;
    char buf[16];
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        // Both texts are extended, not replaced. Started empty, they pair by position: cities 1
        // and 20 at versions 5 and 7 give "1,20" and "5,7".
        if (!ids.IsEmpty())
            ids += ",";
        snprintf(buf, sizeof buf, "%d", m_aRecords[i].m_local.m_nId);
        ids += buf;
        if (!versions.IsEmpty())
            versions += ",";
        snprintf(buf, sizeof buf, "%d", m_aRecords[i].m_local.m_nVersion);
        versions += buf;
    }
    return 1;
}

int CZVDCUserdat::Query(unsigned short level, const CVRect* rect, CVArray<CVString, CVString&>& pinyins) const
{
    if (!rect || rect->IsRectEmpty())
        return 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        const CZVDCUserdatRecord& r = m_aRecords[i];
        bool national = r.m_local.m_nId == 1;
        // Record 1 answers for levels up to 10, the other records for levels from 11: at level 10
        // city 20 is skipped, at level 11 record 1 is.
        if ((level <= 10) != national)
            continue;
        // The comparisons are strict, so bounds that only share an edge do not match.
        if (r.m_rcBound.right > rect->left && r.m_rcBound.left < rect->right && r.m_rcBound.top > rect->bottom &&
            r.m_rcBound.bottom < rect->top) {
            CVString p = r.m_local.m_strPinyin;
            pinyins.Add(p);
            if (national)
                break;
        }
    }
    return pinyins.GetSize() > 0 ? 1 : 0;
}

int CZVDCUserdat::ChkMission()
{
    CZVMTAutoLock hold(&m_lock);
    int changed = 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        signed char& s = m_aRecords[i].m_local.m_cState;
        if (s == 1 || s == 2) {
            s = 3;
            changed = 1;
        }
    }
    if (changed)
        Save();
    return changed;
}

int CZVDCUserdat::RemoveIndex(int index)
{
    // The files go first, while the record still holds the pinyin that names them. The result is
    // that of the save, not of the deletions.
    m_aRecords[index].Remove(m_strFolder);
    m_aRecords.RemoveAt(index);
    return Save();
}

int CZVDCUserdat::RemoveAt(int id)
{
    CZVMTAutoLock hold(&m_lock);
    int i = IndexOf(id);
    if (m_strFolder.IsEmpty() || i < 0)
        return 0;
    return RemoveIndex(i);
}

int CZVDCUserdat::RemoveAt(const CVString& pinyin)
{
    CZVMTAutoLock hold(&m_lock);
    if (m_strFolder.IsEmpty())
        return 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
        if (!pinyin.IsEmpty() && m_aRecords[i].m_local.m_strPinyin.Compare((const unsigned short*)pinyin) == 0)
            return RemoveIndex(i);
    return 0;
}

int CZVDCUserdat::RemoveAll()
{
    CZVMTAutoLock hold(&m_lock);
    if (m_strFolder.IsEmpty())
        return 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
        m_aRecords[i].Remove(m_strFolder);
    m_aRecords.SetSize(0, 8);
    return Save();
}

int CZVDCUserdat::GetMission(CVArray<CZVDBMission, CZVDBMission&>& missions)
{
    CZVMTAutoLock hold(&m_lock);
    int changed = 0, made = 0;
    for (int i = 0; i < m_aRecords.GetSize(); ++i) {
        CZVDCUserdatRecord& r = m_aRecords[i];
        CZVDBMission m;
        if (r.m_local.m_cState == 2 && r.GetMission(m)) {
            missions.Add(m);
            made = 1;
        } else if (r.m_local.m_cState == 1) {
            // A running download goes back to waiting even if no URL can be built, and its mission
            // moves to the front: records A, B, C in states 2, 1, 2 give missions B, A, C.
            r.m_local.m_cState = 2;
            changed = 1;
            if (r.GetMission(m)) {
                missions.InsertAt(0, m);
                made = 1;
            }
        }
    }
    if (changed)
        Save();
    return made;
}
