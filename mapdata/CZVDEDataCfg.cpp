/*
 * Prepares the three data folders, loads the configuration records from two of them and routes
 * numbered commands to the record concerned. A folder that cannot be created stops Init, while a
 * record that fails to load does not. The lookup methods return their result through out, and
 * their return value tells only whether out was usable.
 */
#include "CZVDEDataCfg.h"

#include "CVFile.h"

int CZVDEDataCfg::EnsureFolder(const CVString& folder)
{
    const unsigned short* p = folder;
    return CVFile::IsDirectoryExit(p) || CVFile::CreateDirectory(p);
}

int CZVDEDataCfg::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder)
{
    if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty())
        return 0;
    // Empty paths are refused before this point and leave the loaded records alone. A folder that
    // cannot be created fails after it, so the folder strings stay empty.
    Release();
    if (!EnsureFolder(cfgFolder) || !EnsureFolder(vmpFolder) || !EnsureFolder(tmpFolder))
        return 0;
    m_strCfgFolder = cfgFolder;
    m_strVmpFolder = vmpFolder;
    m_strTmpFolder = tmpFolder;
    // A failed load is tolerated so that one bad file does not keep the other records from
    // loading.
    if (!m_version.Init(cfgFolder))
        m_version.Release();
    if (!m_directory.Init(cfgFolder))
        m_directory.Release();
    if (!m_hotcity.Init(cfgFolder))
        m_hotcity.Release();
    m_mapStyle.Init(cfgFolder);
    m_mapRes.Init(cfgFolder);
    m_itsStyle.Init(cfgFolder);
    if (!m_domStyle.Init(cfgFolder))
        m_domStyle.Release();
    if (!m_wifilog.Init(vmpFolder))
        m_wifilog.Release();
    if (!m_userdat.Init(vmpFolder))
        m_userdat.Release();
    return 1;
}

void CZVDEDataCfg::Release()
{
    m_version.Release();
    m_directory.Release();
    m_hotcity.Release();
    m_domStyle.Release();
    m_wifilog.Release();
    m_userdat.Release();
    m_strCfgFolder.Empty();
    m_strVmpFolder.Empty();
    m_strTmpFolder.Empty();
}

// A null text searches for the empty string.
int CZVDEDataCfg::OnDircitySearch(CVString* text, void** out)
{
    if (!out)
        return 0;
    *out = m_directory.Find(text ? *text : CVString());
    return 1;
}

int CZVDEDataCfg::OnHotcityGetAll(void** out)
{
    if (!out)
        return 0;
    *out = m_hotcity.GetData();
    return 1;
}

// A null id still returns 1 with a null result, so callers must test *out as well.
int CZVDEDataCfg::OnDircityIDQuery(int* id, void** out)
{
    if (!out)
        return 0;
    *out = id ? m_directory.GetAt(*id) : nullptr;
    return 1;
}

// Hands out the address of the member itself: it must not be freed, and it ends with this object.
int CZVDEDataCfg::OnDircityGetHandle(CZVDCDirectory** out)
{
    if (!out)
        return 0;
    *out = &m_directory;
    return 1;
}

int CZVDEDataCfg::OnCommand(int action, void*, void** out)
{
    switch (action) {
    case 103:
        return m_directory.Update();
    case 104:
        return m_hotcity.Update();
    case 109:
        // For 109 the caller must pass the address of a CZVDCDirectory pointer, as the cast relies
        // on it. The other cases leave out untouched.
        return OnDircityGetHandle(reinterpret_cast<CZVDCDirectory**>(out));
    case 105:
        return m_mapStyle.Update();
    case 106:
        return m_itsStyle.Update();
    case 107:
        return m_domStyle.Update();
    case 110:
        return m_mapRes.Update();
    default:
        return 0;
    }
}
