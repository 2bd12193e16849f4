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
    return 1;
}

void CZVDEDataCfg::Release()
{
    m_version.Release();
    m_strCfgFolder.Empty();
    m_strVmpFolder.Empty();
    m_strTmpFolder.Empty();
}

int CZVDEDataCfg::OnCommand(int, void*, void**)
{
    return 0;
}
