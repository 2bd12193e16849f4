/*
 * Answers lookups, text searches and map-rectangle queries over the current list of records and
 * their children. Each call fetches the list in use once and walks its top-level records, which
 * pass the question down their own trees. The coverage checks build on Query and then look at
 * flags of the records found. Find keeps its last result together with the text and the list it
 * came from.
 */
#include "CZVDCDirectory.h"

#include <stdio.h>

#include "CZVDBUrl.h"

CZVDCDirectory::CZVDCDirectory() : m_pFound(nullptr) {}

CZVDCDirectory::~CZVDCDirectory()
{
    Release();
}

void CZVDCDirectory::Release()
{
    m_list.Release();
    m_strLastText.Empty();
    // The lists are freed above, and a later one could get the same address, so the remembered
    // pointer must go too.
    m_pFound = nullptr;
    m_aFindResult.SetSize(0, 16);
}

int CZVDCDirectory::Init(const CVString& cfgFolder)
{
    m_strFolder = cfgFolder;
    Release();
    return m_list.Init(cfgFolder, "DVDirectory");
}

int CZVDCDirectory::Update()
{
    return m_list.Update(m_strFolder, "DVDirectory");
}

int CZVDCDirectory::GetMission(CZVDBMission& mission)
{
    char v[16];
    // A 32-bit number needs at most 11 characters and the zero byte, so 16 are enough. The mission
    // stays untouched when no URL can be built.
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
    // The reference is taken once, so an Update during the loop cannot mix two lists. The record
    // returned belongs to the list and is valid until Release.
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
    // The same text is answered from the last result only while the same list is in use. Update
    // publishes a list at a new address and the old one stays allocated, so comparing addresses is
    // enough.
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
    // Levels outside a type's range find nothing: type 16 at level 9 ends here, at level 10 it
    // goes on.
    if ((type == 16 && (level < 10 || level > 20)) || (type == 256 && (level < 3 || level > 19)) ||
        (type == 1 && (level < 3 || level > 20)))
        return 0;
    CZVDCDirectoryRecordArray& records = Current().records;
    for (int i = 0; i < records.GetSize(); ++i)
        records[i].Query(type, level, rect, result);
    // The answer comes from the size of result, not from the records' return values, so result
    // must be empty on entry.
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
    // Only the lowest bit counts: 1 and 3 say yes, 2 says no.
    for (int i = 0; i < found.GetSize(); ++i)
        if (found[i]->m_nITS & 1)
            return 1;
    return 0;
}
