/*
 * Turns one downloaded city into a line of the list file and back, and derives its download
 * mission and file names. ReadSide and AppendSide handle the installed and the service side with
 * one set of field letters, so a field added to one must be added to the other. Init and Format
 * must likewise agree on the keys of the bound.
 */
#include "CZVDCUserdatRecord.h"

#include <stdio.h>

#include "CVFile.h"
#include "CZVDBUrl.h"
#include "CZVDCCfgFile.h"
#include "CZVDCDirectoryRecord.h"

namespace {

// The two-letter key of a side: its letter ("l" installed, "s" service) and the field letter.
struct Key {
    // Side 'l' and field 'i' give "li"; the third character ends the string. The bound keys begin
    // with 'b' and so cannot clash with either side.
    Key(char side, char field) : text{side, field, 0} {}
    char text[3];
};

int ReadSide(cJSON* item, char side, CZVDCUserdatElement& e)
{
    int state = 0;
    // The chain stops at the first key that fails and leaves the side half filled, so the caller
    // must drop the record.
    int ok = CZVDCCfgFile::GetNumber(item, Key(side, 'i').text, e.m_nId) && CZVDCCfgFile::GetText(item, Key(side, 'n').text, e.m_strName) &&
             CZVDCCfgFile::GetText(item, Key(side, 'p').text, e.m_strPinyin) &&
             CZVDCCfgFile::GetText(item, Key(side, 'h').text, e.m_strShort) &&
             CZVDCCfgFile::GetNumber(item, Key(side, 'l').text, e.m_nCityLevel) && CZVDCCfgFile::GetNumber(item, Key(side, 'x').text, e.m_nX) &&
             CZVDCCfgFile::GetNumber(item, Key(side, 'y').text, e.m_nY) && CZVDCCfgFile::GetNumber(item, Key(side, 'v').text, e.m_nVersion) &&
             CZVDCCfgFile::GetNumber(item, Key(side, 's').text, e.m_nSize) && CZVDCCfgFile::GetNumber(item, Key(side, 'r').text, e.m_nRatio) &&
             CZVDCCfgFile::GetNumber(item, Key(side, 'u').text, e.m_nUpdate) && CZVDCCfgFile::GetNumber(item, Key(side, 'd').text, state);
    e.m_cState = (signed char)state;
    return ok;
}

void AppendSide(CVString& out, char side, const CZVDCUserdatElement& e)
{
    char buf[200];
    const CVString* texts[] = {&e.m_strName, &e.m_strPinyin, &e.m_strShort};
    const char names[] = {'n', 'p', 'h'};
    for (int i = 0; i < 3; ++i) {
        snprintf(buf, sizeof buf, "\"%c%c\":\"", side, names[i]);
        out += buf;
        CZVDCCfgFile::AppendJsonText(out, *texts[i]);
        out += "\",";
    }
    // Nine pairs of at most 17 characters, such as "lx":-2147483648 with its comma, come to 153
    // and fit the buffer. The trailing comma is right only because Format writes the bound after
    // both sides.
    snprintf(buf, sizeof buf,
             "\"%ci\":%d,\"%cl\":%d,\"%cx\":%d,\"%cy\":%d,\"%cv\":%d,\"%cs\":%d,\"%cr\":%d,\"%cu\":%d,\"%cd\":%d,", side,
             e.m_nId, side, e.m_nCityLevel, side, e.m_nX, side, e.m_nY, side, e.m_nVersion, side, e.m_nSize, side,
             e.m_nRatio, side, e.m_nUpdate, side, (int)e.m_cState);
    out += buf;
}

}  // namespace

int CZVDCUserdatRecord::Init(cJSON* item)
{
    *this = CZVDCUserdatRecord();
    if (!item || item->type != cJSON_Object)
        return 0;
    if (!ReadSide(item, 'l', m_local) || !ReadSide(item, 's', m_server) ||
        !CZVDCCfgFile::GetNumber(item, "bl", m_rcBound.left) || !CZVDCCfgFile::GetNumber(item, "bt", m_rcBound.top) ||
        !CZVDCCfgFile::GetNumber(item, "br", m_rcBound.right) || !CZVDCCfgFile::GetNumber(item, "bb", m_rcBound.bottom))
        return 0;
    // Only the installed pinyin is tested, as GetMission and Remove build names from that side
    // alone.
    return CZVDCDirectoryRecord::IsUsablePinyin(m_local.m_strPinyin);
}

CVString CZVDCUserdatRecord::Format() const
{
    CVString out("{");
    AppendSide(out, 'l', m_local);
    AppendSide(out, 's', m_server);
    char buf[96];
    snprintf(buf, sizeof buf, "\"bl\":%d,\"bt\":%d,\"br\":%d,\"bb\":%d }", m_rcBound.left, m_rcBound.top,
             m_rcBound.right, m_rcBound.bottom);
    out += buf;
    return out;
}

int CZVDCUserdatRecord::GetMission(CZVDBMission& mission) const
{
    char id[16], version[16];
    snprintf(id, sizeof id, "%d", m_local.m_nId);
    // With the update flag set the installed version is sent, otherwise 0: version 12 gives "12"
    // or "0".
    snprintf(version, sizeof version, "%d", m_local.m_nUpdate ? m_local.m_nVersion : 0);
    CZVDBUrl builder;
    CVString url;
    if (!builder.GetMapOffPackage(url, CVString(id), CVString(version)))
        return 0;
    mission.Release();
    mission.m_eType = EZVDB_MISSION_CITY;
    mission.m_strName = m_local.m_strPinyin;
    mission.m_strUrl = url;
    return 1;
}

int CZVDCUserdatRecord::Remove(const CVString& vmpFolder) const
{
    // The pinyin is tested again because m_local is public and can be filled without Init.
    if (vmpFolder.IsEmpty() || !CZVDCDirectoryRecord::IsUsablePinyin(m_local.m_strPinyin))
        return 0;
    CVString file = vmpFolder + m_local.m_strPinyin + ".dat";
    // The results are ignored: 1 means the deletions were tried, not that the files existed.
    CVFile::Remove(file + "_seg");
    CVFile::Remove(file + "_svc");
    CVFile::Remove(file);
    return 1;
}
