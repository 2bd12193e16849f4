/*
 * Asks for the resource pack by version and checks what was downloaded. GetMission reads the state
 * of the download from the files beside the pack, so nothing has to be remembered between runs.
 * Update takes a finished "_svc" file through its length, compatibility id and MD5 text before
 * merging it with the installed pack. Both need the folder that Init stored.
 */
#include "CZVDCMapRes.h"

#include <stdio.h>
#include <string.h>

#include "CResPackFile.h"
#include "CVFile.h"
#include "CZVDBUrl.h"
#include "CZVDCVersion.h"
#include "VBytes.h"

int CZVDCMapRes::Init(const CVString& cfgFolder)
{
    if (cfgFolder.IsEmpty())
        return 0;
    m_strFolder = cfgFolder;
    return 1;
}

int CZVDCMapRes::GetMission(CZVDBMission& mission, CZVDCVersion* version)
{
    if (!version || m_strFolder.IsEmpty())
        return 0;
    CVString pack = m_strFolder + "ResPack.rs";
    CVString update = pack + "_svc";
    CVString segment = pack + "_seg";
    CVFile file;
    if (file.Open(update, VFILE_READ)) {
        // A finished download that was not merged counts as received: the download resumes after it.
        file.Close();
        CVFile::Rename(update, segment);
    }
    int32_t target = version->m_rcdLatest.m_nMapRes;
    if (file.Open(segment, VFILE_READ)) {
        unsigned char word[4];
        // The little-endian word at bytes 2 to 5: 05 01 00 00 reads as 261. A partial file under
        // 10 bytes is passed over.
        if (file.GetLength() >= 10 && file.Seek(2, VFILE_SEEK_BEGIN) >= 0 && file.Read(word, 4) == 4)
            target = (int32_t)VGetLE32(word);  // ask for the version the download started with
        file.Close();
    }
    int32_t installed = 0;
    // The recorded version counts only while the pack itself can be opened; without the file, 0 is
    // sent as installed.
    if (file.Open(pack, VFILE_READ)) {
        installed = version->m_rcdLocal.m_nMapRes;
        file.Close();
    } else {
        target = version->m_rcdLatest.m_nMapRes;
    }
    char installedText[16], targetText[16];
    snprintf(installedText, sizeof installedText, "%d", (int)installed);
    snprintf(targetText, sizeof targetText, "%d", (int)target);
    CZVDBUrl builder;
    CVString url;
    if (!builder.GetFileMapRes(url, CVString(installedText), CVString(targetText)))
        return 0;
    mission.Release();
    mission.m_eType = EZVDB_MISSION_MAPRES;
    mission.m_strName = "ResPack";
    mission.m_strUrl = url;
    return 1;
}

int CZVDCMapRes::Update()
{
    if (m_strFolder.IsEmpty())
        return 0;
    CVString pack = m_strFolder + "ResPack.rs";
    CVString update = pack + "_svc";
    CVFile file;
    if (!file.Open(update, VFILE_READ))
        return 1;
    int32_t length = file.GetLength();
    unsigned char head[CResPackFile::HEADER_SIZE];
    if (length <= CResPackFile::HEADER_SIZE || file.Seek(0, VFILE_SEEK_BEGIN) < 0 ||
        file.Read(head, CResPackFile::HEADER_SIZE) != CResPackFile::HEADER_SIZE)
        return 0;
    // The id is tested before the digest, so a pack with another id is deleted without hashing the
    // whole file.
    if (VGetLE32(head + 6) != COMPATIBLE_ID) {
        file.Close();
        CVFile::Remove(update);
        return 0;
    }
    char text[33];
    if (!CResPackFile::ComputePackMd5(file, length, text))
        return 0;
    // Closed before the file is deleted or handed to the merge by path.
    file.Close();
    if (memcmp(text, head + CResPackFile::MD5_OFFSET, CResPackFile::MD5_TEXT_LENGTH) != 0) {
        CVFile::Remove(update);
        return 0;
    }
    return CResPackFile::Merger2RsFiles(pack, update, pack + "_new");
}
