/*
 * Names a download's files and moves its bytes through them. Refresh measures the segment to find
 * where to resume, Recevied appends chunks to it and renames it after the last one, and RmCache
 * discards it. All three get their paths from GetFilePath, so its refusal of a bad name or a type
 * without a file stops them before the disk is touched.
 */
#include "CZVDBMission.h"

#include "CVFile.h"

CZVDBMission::CZVDBMission() : m_eType(EZVDB_MISSION_NONE), m_nReceived(0) {}

CZVDBMission::CZVDBMission(const CZVDBMission& other)
    : m_eType(other.m_eType), m_strName(other.m_strName), m_strUrl(other.m_strUrl), m_nReceived(other.m_nReceived)
{
}

CZVDBMission& CZVDBMission::operator=(const CZVDBMission& other)
{
    if (this != &other) {
        m_eType = other.m_eType;
        m_strName = other.m_strName;
        m_strUrl = other.m_strUrl;
        m_nReceived = other.m_nReceived;
    }
    return *this;
}

void CZVDBMission::Release()
{
    m_eType = EZVDB_MISSION_NONE;
    m_strName.Empty();
    m_strUrl.Empty();
    m_nReceived = 0;
}

const char* CZVDBMission::FileExtension(EZVDBMissionType type)
{
    switch (type) {
    case EZVDB_MISSION_DIRECTORY:
    case EZVDB_MISSION_HOTCITY:
        return ".cfg";
    case EZVDB_MISSION_MAPSTYLE:
    case EZVDB_MISSION_ITSSTYLE:
    case EZVDB_MISSION_DOMSTYLE:
        return ".sty";
    case EZVDB_MISSION_CITY:
        return ".dat";
    case EZVDB_MISSION_MAPRES:
        return ".rs";
    default:
        return nullptr;
    }
}

int CZVDBMission::IsUsableName(const CVString& name)
{
    int n = name.GetLength();
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        unsigned short u = name.GetAt(i);
        if (u < 0x20 || u == 0x7F || u == '/' || u == '\\')
            return 0;
        if (u == '.' && i + 1 < n && name.GetAt(i + 1) == '.')
            return 0;
    }
    return 1;
}

int CZVDBMission::IsValid() const
{
    // A type without a file can still be valid; only GetFilePath asks for an extension.
    return m_eType != EZVDB_MISSION_NONE && !m_strUrl.IsEmpty() && IsUsableName(m_strName) ? 1 : 0;
}

int CZVDBMission::GetFilePath(const CVString& folder, const char* suffix, CVString& path) const
{
    const char* ext = FileExtension(m_eType);
    if (folder.IsEmpty() || !ext || !IsUsableName(m_strName))
        return 0;
    // No separator is added, so the folder must end with one: "data/", "a", ".cfg" and "_seg" give
    // "data/a.cfg_seg".
    path = folder;
    path += m_strName;
    path += ext;
    if (suffix)
        path += suffix;
    return 1;
}

int CZVDBMission::RmCache(const CVString& folder)
{
    CVString seg;
    if (!GetFilePath(folder, "_seg", seg))
        return 0;
    // The result is ignored, so a segment that was not there counts as removed. m_nReceived keeps
    // its value until Refresh.
    CVFile::Remove(seg);
    return 1;
}

int CZVDBMission::Refresh(const CVString& folder)
{
    CVString seg;
    if (!GetFilePath(folder, "_seg", seg))
        return 0;
    CVFile f;
    if (!f.Open(seg, VFILE_READ)) {
        m_nReceived = 0;  // no segment (removed, or never begun): the download starts at byte 0
        return 0;
    }
    int n = f.GetLength();
    f.Close();
    m_nReceived = n < 0 ? 0 : n;
    return 1;
}

int CZVDBMission::Recevied(const CVString& folder, const char* data, int length, int last)
{
    CVString seg, svc;
    if (!GetFilePath(folder, "_seg", seg) || !GetFilePath(folder, "_svc", svc))
        return 0;
    if (data && length > 0) {
        CVFile f;
        if (!f.Open(seg, VFILE_READWRITE) && !f.Open(seg, VFILE_READWRITE | VFILE_CREATE))
            return 0;
        // Chunks go to the end of the file whatever m_nReceived says, and that count is not
        // advanced here.
        f.SeekToEnd();
        int ok = f.Write(data, (uint32_t)length) == (uint32_t)length && f.Flush() == 0;
        f.Close();
        if (!ok)
            return 0;
    }
    if (last) {
        // Without a segment the finished file of an earlier download stays as it is.
        CVFile seen;
        if (!seen.Open(seg, VFILE_READ))
            return 0;
        seen.Close();
        // The old file goes only after the probe has found a segment to take its place. If the
        // rename then fails, the segment remains but the old file is gone.
        CVFile::Remove(svc);
        if (!CVFile::Rename(seg, svc))
            return 0;
    }
    return 1;
}
