#include "CZVDCDirectory.h"

#include <stdio.h>

#include "CVFile.h"
#include "CZVDBUrl.h"
#include "CZVDCCfgFile.h"

CZVDCDirectory::CZVDCDirectory() : m_pCurrent(nullptr), m_pFound(nullptr)
{
    Reset();
}

CZVDCDirectory::~CZVDCDirectory()
{
    Release();
}

void CZVDCDirectory::Reset()
{
    std::lock_guard<std::mutex> hold(m_writeGuard);
    std::unique_ptr<Contents> empty(new Contents);
    m_pCurrent.store(empty.get(), std::memory_order_release);
    m_held.clear();
    m_held.push_back(std::move(empty));
}

void CZVDCDirectory::Release()
{
    Reset();
    m_strLastText.Empty();
    m_pFound = nullptr;
    m_aFindResult.SetSize(0, 16);
}

int CZVDCDirectory::ReadList(const CVString& path, int& fver, int& dver, CZVDCDirectoryRecordArray& records)
{
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(path, root);
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    int ok = 0;
    cJSON* cities = nullptr;
    if (root->type == cJSON_Object && CZVDCCfgFile::GetNumber(root, "fver", fver) && fver == 1 &&
        CZVDCCfgFile::GetNumber(root, "dver", dver)) {
        cities = cJSON_GetObjectItem(root, "cities");
        ok = cities && cities->type == cJSON_Array;
    }
    if (ok) {
        for (cJSON* e = cities->child; e; e = e->next) {
            CZVDCDirectoryRecord rec;
            if (rec.Init(e))
                records.Add(rec);
        }
    }
    cJSON_Delete(root);
    return ok;
}

int CZVDCDirectory::SwapIn(const CVString& folder, const char* name, int* moved)
{
    if (moved)
        *moved = 0;
    if (folder.IsEmpty())
        return 0;
    CVString file = folder + name + ".cfg";
    CVString update = file + "_svc";
    cJSON* root = nullptr;
    int r = CZVDCCfgFile::Load(update, root);
    if (r == CZVDCCfgFile::CFG_MISSING)
        return 1;
    if (r != CZVDCCfgFile::CFG_OK)
        return 0;
    int fver = 0;
    int ok = root->type == cJSON_Object && CZVDCCfgFile::GetNumber(root, "fver", fver) && fver == 1;
    cJSON_Delete(root);
    if (!ok)
        return 0;
    // The rename replaces the old file in one step; it stays in place when the move fails.
    if (!CVFile::Rename(update, file))
        return 0;
    if (moved)
        *moved = 1;
    return 1;
}

int CZVDCDirectory::Init(const CVString& cfgFolder)
{
    m_strFolder = cfgFolder;
    Release();
    if (cfgFolder.IsEmpty())
        return 0;
    std::unique_ptr<Contents> read(new Contents);
    int r = ReadList(cfgFolder + "DVDirectory.cfg", read->fver, read->dver, read->records);
    Publish(std::move(read));
    return r;
}

void CZVDCDirectory::Publish(std::unique_ptr<Contents> contents)
{
    std::lock_guard<std::mutex> hold(m_writeGuard);
    m_held.push_back(std::move(contents));
    m_pCurrent.store(m_held.back().get(), std::memory_order_release);
}

int CZVDCDirectory::Update()
{
    // One update at a time: the move and the read belong together.
    std::lock_guard<std::mutex> one(m_updateGuard);
    int moved = 0;
    if (!SwapIn(m_strFolder, "DVDirectory", &moved))
        return 0;
    if (!moved)
        return 1;
    // The file passed the format check, so a failed read here is a broken city list: the records
    // in use are kept rather than replaced by a part of it.
    std::unique_ptr<Contents> next(new Contents);
    if (ReadList(m_strFolder + "DVDirectory.cfg", next->fver, next->dver, next->records) == 1)
        Publish(std::move(next));
    return 1;
}

int CZVDCDirectory::GetMission(CZVDBMission& mission)
{
    char v[16];
    snprintf(v, sizeof v, "%d", DataVersion());
    CZVDBUrl builder;
    CVString url;
    if (!builder.GetFileCityIdx(url, CVString(v)))
        return 0;
    mission.Release();
    mission.m_eType = EZVDB_MISSION_DIRECTORY;
    mission.m_strName = "DVDirectory";
    mission.m_strUrl = url;
    return 1;
}

CZVDCDirectoryRecord* CZVDCDirectory::GetAt(int id)
{
    CZVDCDirectoryRecordArray& records = Current().records;
    for (int i = 0; i < records.GetSize(); ++i)
        if (CZVDCDirectoryRecord* r = records[i].GetAt(id))
            return r;
    return nullptr;
}

CZVDCDirectoryRecord* CZVDCDirectory::GetAt(const CVString& pinyin)
{
    CZVDCDirectoryRecordArray& records = Current().records;
    for (int i = 0; i < records.GetSize(); ++i)
        if (CZVDCDirectoryRecord* r = records[i].GetAt(pinyin))
            return r;
    return nullptr;
}

CZVDCDirectoryRecordArray* CZVDCDirectory::Find(const CVString& text)
{
    const Contents& current = Current();
    const CZVDCDirectoryRecordArray& records = current.records;
    if (text.IsEmpty()) {
        m_strLastText.Empty();
        m_aFindResult.Copy(records);
        return &m_aFindResult;
    }
    CVString lower(text);
    lower.MakeLower();
    if (m_pFound == &current && !m_strLastText.IsEmpty() &&
        lower.Compare((const unsigned short*)m_strLastText) == 0)
        return &m_aFindResult;
    m_aFindResult.SetSize(0, 16);
    for (int i = 0; i < records.GetSize(); ++i)
        records[i].Find(lower, &m_aFindResult);
    m_strLastText = lower;
    m_pFound = &current;
    return &m_aFindResult;
}

int CZVDCDirectory::Query(int type, unsigned short level, const CVRect* rect, CZVDCDirectoryRecordPtrArray& result)
{
    if (type == -1 || !rect)
        return 0;
    if ((type == 16 && (level < 10 || level > 20)) || (type == 256 && (level < 3 || level > 19)) ||
        (type == 1 && (level < 3 || level > 20)))
        return 0;
    CZVDCDirectoryRecordArray& records = Current().records;
    for (int i = 0; i < records.GetSize(); ++i)
        records[i].Query(type, level, rect, result);
    return result.GetSize() > 0 ? 1 : 0;
}

int CZVDCDirectory::IsHasMap(unsigned short level, const CVRect* rect)
{
    CZVDCDirectoryRecordPtrArray found;
    return Query(1, level, rect, found);
}

int CZVDCDirectory::IsHasDOM(unsigned short level, const CVRect* rect)
{
    CZVDCDirectoryRecordPtrArray found;
    if (!Query(256, level, rect, found))
        return 0;
    for (int i = 0; i < found.GetSize(); ++i)
        if (found[i]->m_nDOM != 0)
            return 1;
    return 0;
}

int CZVDCDirectory::IsHasITS(unsigned short level, const CVRect* rect)
{
    CZVDCDirectoryRecordPtrArray found;
    if (!Query(16, level, rect, found))
        return 0;
    for (int i = 0; i < found.GetSize(); ++i)
        if (found[i]->m_nITS & 1)
            return 1;
    return 0;
}
