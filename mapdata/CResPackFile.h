// CResPackFile: the resource pack "ResPack.rs", one file that carries the icons of the three map
// styles, the overlay styles, the image table, the empty-satellite image and the subway table under
// path-like names.
//
// File layout (little-endian): "RS", u32 version, u32 compatibility id, u32 J, 32 MD5 characters at
// 14, a GBK JSON table of J bytes at 46 ({"ua": 0 whole / other partial, "files": [{"p", "l", "n"}]}),
// then the data area; a file's bytes lie at 46 + J + p.
//
// Threads: loaded once on the caller's thread; afterwards GetFileLength and ReadFileContent are called
// from the caller's, loader and GL threads without a lock. That is safe because the table of contents
// is never written after loading (a short read does not lower the recorded length: lowering it would
// race the other readers and cut the file for every later caller), and each read opens a file handle
// of its own. The merge and the stamp work on other files and on objects of their own.
//
// Behaviour kept safe: the table length, every offset and every length are checked against the size
// of the file before anything is allocated or read; a pack that fails any check loads with no files
// at all (a half-trusted table of contents would hand out bytes of the wrong file). Replacement packs
// are renamed over the result, never deleted first, so a crash leaves either file whole.
#ifndef MAPDATA_CRESPACKFILE_H
#define MAPDATA_CRESPACKFILE_H

#include <stdint.h>

#include "CVMap.h"
#include "CVString.h"

struct cJSON;
class CVFile;

class CResPackFile {
public:
    enum {
        HEADER_SIZE = 46,              // data of the table starts here
        MD5_OFFSET = 14,               // 32 MD5 characters
        MD5_TEXT_LENGTH = 32,
        WHOLE_DIGEST_LIMIT = 1048622,  // 1 MiB + 46: longer packs are digested by samples
        DIGEST_SAMPLE = 204800,        // three samples of this size
        COPY_BUFFER = 102400           // the merge copies through buffers of this size
    };

    CResPackFile();
    ~CResPackFile();
    CResPackFile(const CResPackFile&) = delete;
    CResPackFile& operator=(const CResPackFile&) = delete;

    // Reads the table of contents of the pack at path; 1 on success. On any failure the object
    // is left with no files (every GetFileLength answers -1).
    int LoadResPackFile(const CVString& path);
    // Builds the entries and the name map from a parsed table (entries are checked against the
    // data area size recorded by LoadResPackFile). 1 on success, 0 (and no files) otherwise.
    int ParseJsonHead(cJSON* root);
    // Length of a named file, -1 when the pack has no such file.
    int GetFileLength(const CVString& name) const;
    // Copies min(length, size) bytes of a named file into buffer; 1 on success, 0 when the name is
    // unknown, the arguments are bad or the pack cannot be read.
    int ReadFileContent(const CVString& name, unsigned char* buffer, int size) const;

    // Writes the MD5 text of the pack file at offset 14 (whole data area up to WHOLE_DIGEST_LIMIT
    // bytes, else the three samples); 1 on success.
    static int AddMd5ToDestFile(const CVString& path);
    // The MD5 text (32 characters and a zero) of an open pack file of length bytes by the same rule;
    // 1 on success, 0 when the file is 46 bytes or shorter, a read or an allocation fails.
    static int ComputePackMd5(CVFile& file, int32_t length, char text[33]);
    // Builds result from an update pack and the installed one (a whole update is renamed to result;
    // a partial one is merged). 1 on success.
    static int Merger2RsFiles(const CVString& installed, const CVString& update, const CVString& result);

    // What the header and the table said (0 before a successful load).
    uint32_t GetVersion() const { return m_nVersion; }
    uint32_t GetCompatibleId() const { return m_nCompatibleId; }
    uint32_t GetJsonLength() const { return m_nJsonLength; }
    uint32_t GetUpdateAll() const { return m_nUpdateAll; }
    int GetFileCount() const { return m_mapNames.GetCount(); }
    const CVString& GetPath() const { return m_strPath; }

    void Release();

private:
    struct tagEntry {
        uint32_t nOffset;  // from the start of the data area
        uint32_t nLength;
    };

    const tagEntry* Find(const CVString& name) const;

    CVString m_strPath;
    CVMapStringToPtr m_mapNames;  // name -> entry in m_pEntries
    cJSON* m_pRoot;               // the parsed table, kept while the object lives
    tagEntry* m_pEntries;
    int m_nEntries;
    uint32_t m_nJsonLength;
    uint32_t m_nUpdateAll;
    uint32_t m_nVersion;
    uint32_t m_nCompatibleId;
    uint32_t m_nDataSize;  // bytes of the data area, what every entry must fit in
};

#endif
