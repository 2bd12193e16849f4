#include "CZVDCMapStyle.h"

#include <string.h>

#include <vector>

#include "CVFile.h"
#include "CZVDBUrl.h"
#include "MD5.h"
#include "VBytes.h"

int CZVDCStyleBase::Init(const CVString& cfgFolder)
{
    if (cfgFolder.IsEmpty())
        return 0;
    m_strFolder = cfgFolder;
    return 1;
}

CVString CZVDCStyleBase::GetFilePath() const
{
    CVString path(m_strFolder);
    path += m_pszName;
    path += ".sty";
    return path;
}

int CZVDCStyleBase::GetMission(CZVDBMission& mission)
{
    CZVDBUrl builder;
    CVString url, none;
    // Types other than map and traffic take the satellite URL, so a new style type needs its own
    // branch here.
    int ok = m_eType == EZVDB_MISSION_MAPSTYLE   ? builder.GetFileMapStyle(url, none)
             : m_eType == EZVDB_MISSION_ITSSTYLE ? builder.GetFileITSStyle(url, none)
                                                 : builder.GetFileDOMStyle(url, none);
    if (!ok)
        return 0;
    mission.Release();
    mission.m_eType = m_eType;
    mission.m_strName = m_pszName;
    mission.m_strUrl = url;
    return 1;
}

int CZVDCStyleBase::CheckStyleFile(const CVString& path, uint32_t fileKind)
{
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    int32_t length = file.GetLength();
    // The kind word at 68 must lie inside the file too, not only the 64-byte head.
    if (length <= STYLE_HEAD || length < KIND_OFFSET + 4 || length > MAX_STYLE_BYTES)
        return 0;
    std::vector<unsigned char> data((size_t)length);
    if (file.Read(data.data(), (uint32_t)length) != (uint32_t)length)
        return 0;
    unsigned char text[MD5::TEXT_SIZE];
    MD5::MD5Check(text, data.data() + STYLE_HEAD, (unsigned int)(length - STYLE_HEAD));
    // Only the 32 digest characters are compared, without a terminator. The kind word lies in the
    // hashed part, so changing it alone fails the digest too.
    return memcmp(text, data.data(), 32) == 0 && VGetLE32(data.data() + KIND_OFFSET) == fileKind;
}

int CZVDCStyleBase::Update()
{
    if (m_strFolder.IsEmpty())
        return 0;
    CVString installed = GetFilePath();
    CVString update = installed + "_svc";
    CVFile probe;
    if (!probe.Open(update, VFILE_READ))
        return 1;
    probe.Close();
    if (!CheckStyleFile(update, m_nFileKind))
        return 0;
    return CVFile::Rename(update, installed) ? 1 : 0;
}
