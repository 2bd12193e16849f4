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
    Release();
    if (!EnsureFolder(cfgFolder) || !EnsureFolder(vmpFolder) || !EnsureFolder(tmpFolder))
        return 0;
    m_strCfgFolder = cfgFolder;
    m_strVmpFolder = vmpFolder;
    m_strTmpFolder = tmpFolder;
    if (!m_version.Init(cfgFolder))
        m_version.Release();
    m_mapStyle.Init(cfgFolder);
    m_mapRes.Init(cfgFolder);
    m_itsStyle.Init(cfgFolder);
    if (!m_domStyle.Init(cfgFolder))
        m_domStyle.Release();
    return 1;
}

void CZVDEDataCfg::Release()
{
    m_version.Release();
    m_domStyle.Release();
    m_strCfgFolder.Empty();
    m_strVmpFolder.Empty();
    m_strTmpFolder.Empty();
}

int CZVDEDataCfg::OnCommand(int action, void*, void**)
{
    switch (action) {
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
