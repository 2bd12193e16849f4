/*
 * Ties the hot city list to its folder and builds its download mission, whose URL carries the data
 * version of the list now in use.
 */
#include "CZVDCHotcity.h"

#include <stdio.h>

#include "CZVDBUrl.h"

int CZVDCHotcity::Init(const CVString& cfgFolder)
{
    m_strFolder = cfgFolder;
    return m_list.Init(cfgFolder, "DVHotcity");
}

int CZVDCHotcity::GetMission(CZVDBMission& mission)
{
    char v[16];
    snprintf(v, sizeof v, "%d", DataVersion());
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
