#include "CZVDCHotcity.h"

#include <stdio.h>

#include "CZVDBUrl.h"
#include "CZVDCDirectory.h"

CZVDCHotcity::CZVDCHotcity() : m_nFormatVersion(0), m_nDataVersion(0) {}

void CZVDCHotcity::Release()
{
    m_nFormatVersion = m_nDataVersion = 0;
    m_aRecords.SetSize(0, 16);
}

int CZVDCHotcity::Init(const CVString& cfgFolder)
{
    m_strFolder = cfgFolder;
    Release();
    if (cfgFolder.IsEmpty())
        return 0;
    return CZVDCDirectory::ReadList(cfgFolder + "DVHotcity.cfg", m_nFormatVersion, m_nDataVersion, m_aRecords);
}

int CZVDCHotcity::Update()
{
    return CZVDCDirectory::SwapIn(m_strFolder, "DVHotcity");
}

int CZVDCHotcity::GetMission(CZVDBMission& mission)
{
    char v[16];
    snprintf(v, sizeof v, "%d", m_nDataVersion);
    CZVDBUrl builder;
    CVString url;
    if (!builder.GetFileHotCity(url, CVString(v)))
        return 0;
    mission.Release();
    mission.m_eType = EZVDB_MISSION_HOTCITY;
    mission.m_strName = "DVHotcity";
    mission.m_strUrl = url;
    return 1;
}
