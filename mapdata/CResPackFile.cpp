/*
 * Turns the header and JSON table of a pack into an entry array plus a name map whose values point
 * into that array. A look-up then goes from name to entry to absolute file position, and the bytes
 * are read from the pack's stored path on demand. Loading has to come first, because it records
 * the table length and data size that the entry checks and the position arithmetic depend on.
 * Merging loads both packs into local objects, extends the update's parsed table with the files it
 * lacks, and writes header, table and data in that order. Stamping is a separate step on a
 * finished file.
 */
#include "CResPackFile.h"

#include <string.h>

#include "CVArray.h"
#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMem.h"
#include "MD5.h"
#include "VBytes.h"
#include "cJSON.h"

namespace {

// Frees a CVMem block when it leaves scope.
struct MemBlock {
    // A request for zero bytes still asks for one, so a null p means only that the allocation
    // failed.
    explicit MemBlock(size_t n) : p((unsigned char*)CVMem::Allocate(n ? n : 1)) {}
    ~MemBlock() { CVMem::Deallocate(p); }
    MemBlock(const MemBlock&) = delete;
    MemBlock& operator=(const MemBlock&) = delete;
    unsigned char* p;
};

int ReadAt(CVFile& file, int32_t offset, void* buffer, uint32_t n)
{
    if (file.Seek(offset, VFILE_SEEK_BEGIN) < 0)
        return 0;
    // A short read counts as failure, so callers never work on a partly filled buffer.
    return file.Read(buffer, n) == n ? 1 : 0;
}

// A number member that is a whole value in 0 .. limit.
int GetCount(cJSON* object, const char* name, uint64_t limit, uint32_t& value)
{
    cJSON* item = cJSON_GetObjectItem(object, name);
    if (!item || item->type != cJSON_Number)
        return -1;  // missing: the caller decides
    double v = item->valuedouble;
    // Written as !(v >= 0.0) so that NaN is rejected too. The limit is tested before the cast,
    // which keeps the conversion in range; 12.5 casts to 12, differs, and is refused.
    if (!(v >= 0.0) || v > (double)limit || v != (double)(uint64_t)v)
        return 0;
    value = (uint32_t)v;
    return 1;
}

// Copies n bytes from src at offset to the current end of dst through buffer.
int CopyRange(CVFile& src, int32_t offset, uint32_t n, CVFile& dst, unsigned char* buffer)
{
    if (n == 0)
        return 1;
    if (src.Seek(offset, VFILE_SEEK_BEGIN) < 0)
        return 0;
    while (n > 0) {
        // With the 102400-byte buffer, 250000 bytes go over as 102400, 102400 and 45200. Only the
        // source is positioned; the destination continues where its last write ended.
        uint32_t chunk = n < (uint32_t)CResPackFile::COPY_BUFFER ? n : (uint32_t)CResPackFile::COPY_BUFFER;
        if (src.Read(buffer, chunk) != chunk || dst.Write(buffer, chunk) != chunk)
            return 0;
        n -= chunk;
    }
    return 1;
}

}  // namespace

CResPackFile::CResPackFile()
    : m_mapNames(10), m_pRoot(nullptr), m_pEntries(nullptr), m_nEntries(0), m_nJsonLength(0), m_nUpdateAll(0),
      m_nVersion(0), m_nCompatibleId(0), m_nDataSize(0)
{
}

CResPackFile::~CResPackFile()
{
    Release();
}

// Returns the object to its freshly constructed state, so it can be loaded again. The map only
// borrows pointers into m_pEntries and must not be looked up between the two being cleared.
void CResPackFile::Release()
{
    cJSON_Delete(m_pRoot);
    m_pRoot = nullptr;
    CVMem::Deallocate(m_pEntries);
    m_pEntries = nullptr;
    m_nEntries = 0;
    m_mapNames.RemoveAll();
    m_strPath.Empty();
    m_nJsonLength = m_nUpdateAll = m_nVersion = m_nCompatibleId = m_nDataSize = 0;
}

int CResPackFile::LoadResPackFile(const CVString& path)
{
    Release();
    CVFile file;
    if (!file.Open(path, VFILE_READ))
        return 0;
    m_strPath = path;
    int32_t length = file.GetLength();
    unsigned char head[HEADER_SIZE];
    // The length test comes first, so the subtractions of HEADER_SIZE below cannot go negative.
    if (length < HEADER_SIZE || !ReadAt(file, 0, head, HEADER_SIZE) || head[0] != 'R' || head[1] != 'S') {
        Release();
        return 0;
    }
    uint32_t jsonLength = VGetLE32(head + 10);
    // The table must fit in the file before a byte of it is allocated.
    if (jsonLength == 0 || jsonLength > (uint32_t)(length - HEADER_SIZE)) {
        Release();
        return 0;
    }
    // One byte more than the table, for the terminating zero the parser needs; the file holds
    // none.
    MemBlock text(jsonLength + 1);
    if (!text.p || !ReadAt(file, HEADER_SIZE, text.p, jsonLength)) {
        Release();
        return 0;
    }
    text.p[jsonLength] = 0;
    cJSON* root = cJSON_Parse((const char*)text.p);
    if (!root) {
        Release();
        return 0;
    }
    m_nVersion = VGetLE32(head + 2);
    m_nCompatibleId = VGetLE32(head + 6);
    m_nJsonLength = jsonLength;
    // Must be set before ParseJsonHead, which checks each entry against it. A 1046-byte file with
    // a 200-byte table leaves 800 bytes of data.
    m_nDataSize = (uint32_t)(length - HEADER_SIZE) - jsonLength;
    // The object owns the tree from here on, so the Release in the failure branch below frees it
    // as well.
    m_pRoot = root;
    if (!ParseJsonHead(root)) {
        // Release empties m_strPath, so a copy carries the path across; after a rejected table the
        // object has no files but still knows its path.
        CVString keep(m_strPath);
        Release();
        m_strPath = keep;
        return 0;
    }
    return 1;
}

int CResPackFile::ParseJsonHead(cJSON* root)
{
    CVMem::Deallocate(m_pEntries);
    m_pEntries = nullptr;
    m_nEntries = 0;
    m_mapNames.RemoveAll();
    if (!root || root->type != cJSON_Object)
        return 0;
    cJSON* ua = cJSON_GetObjectItem(root, "ua");
    cJSON* files = cJSON_GetObjectItem(root, "files");
    if (!ua || ua->type != cJSON_Number || !files || files->type != cJSON_Array)
        return 0;
    m_nUpdateAll = (uint32_t)ua->valueint;
    int count = cJSON_GetArraySize(files);
    // An empty list is a valid pack: it loads successfully with no entries.
    if (count == 0)
        return 1;
    // Every element takes at least a few bytes of the table, so count is bounded by J already.
    m_pEntries = (tagEntry*)CVMem::Allocate((size_t)count * sizeof(tagEntry));
    if (!m_pEntries)
        return 0;
    memset(m_pEntries, 0, (size_t)count * sizeof(tagEntry));
    m_nEntries = count;
    m_mapNames.InitHashTable((unsigned int)count);
    int i = 0;
    // The index advances for skipped elements too, so entry i always belongs to element i of the
    // array. Merger2RsFiles relies on this when it compares entry addresses.
    for (cJSON* item = files->child; item; item = item->next, ++i) {
        if (item->type != cJSON_Object)
            continue;
        cJSON* n = cJSON_GetObjectItem(item, "n");
        uint32_t p = 0, l = 0;
        int hasP = GetCount(item, "p", m_nDataSize, p);
        int hasL = GetCount(item, "l", m_nDataSize, l);
        if (!n || n->type != cJSON_String || hasP < 0 || hasL < 0)
            continue;  // an incomplete element is skipped
        // A file outside the data area means the table does not describe this file.
        if (hasP == 0 || hasL == 0 || (uint64_t)p + l > m_nDataSize) {
            // One bad range discards the whole table, including entries already accepted. With 800
            // bytes of data, p 700 and l 100 just fit, while l 101 ends at 801 and fails; the sum
            // is taken in 64 bits so it cannot wrap.
            CVMem::Deallocate(m_pEntries);
            m_pEntries = nullptr;
            m_nEntries = 0;
            m_mapNames.RemoveAll();
            return 0;
        }
        CVString name(n->valuestring);
        if (name.IsEmpty())
            continue;
        m_pEntries[i].nOffset = p;
        m_pEntries[i].nLength = l;
        // A repeated name makes the map point to the later element; the earlier entry stays in the
        // array but can no longer be found by name.
        m_mapNames.SetAt(name, &m_pEntries[i]);
    }
    return 1;
}

const CResPackFile::tagEntry* CResPackFile::Find(const CVString& name) const
{
    void* value = nullptr;
    if (name.IsEmpty() || !m_mapNames.Lookup(name, value))
        return nullptr;
    return (const tagEntry*)value;
}

int CResPackFile::GetFileLength(const CVString& name) const
{
    const tagEntry* e = Find(name);
    // An empty file answers 0, which keeps it distinct from the -1 of an unknown name.
    return e ? (int)e->nLength : -1;
}

int CResPackFile::ReadFileContent(const CVString& name, unsigned char* buffer, int size) const
{
    const tagEntry* e = Find(name);
    if (!e || !buffer || size < 0)
        return 0;
    // A smaller buffer gets the start of the file and the call still succeeds, so a caller that
    // needs all of it must size the buffer with GetFileLength.
    uint32_t n = e->nLength < (uint32_t)size ? e->nLength : (uint32_t)size;
    CVFile file;
    if (!file.Open(m_strPath, VFILE_READ))
        return 0;
    // Entry offsets count from the data area: with a 200-byte table, an entry at 100 is read at 46
    // + 200 + 100 = 346. A length of zero succeeds without reading, provided the pack opens.
    return n == 0 || ReadAt(file, (int32_t)(HEADER_SIZE + m_nJsonLength + e->nOffset), buffer, n);
}

int CResPackFile::ComputePackMd5(CVFile& file, int32_t length, char text[33])
{
    if (length <= HEADER_SIZE)
        return 0;
    // The digest starts after the header, where its own text is stored, so stamping a pack does
    // not change the result of a later computation.
    size_t n = length <= WHOLE_DIGEST_LIMIT ? (size_t)(length - HEADER_SIZE) : (size_t)3 * DIGEST_SAMPLE;
    MemBlock data(n);
    if (!data.p)
        return 0;
    if (length <= WHOLE_DIGEST_LIMIT) {
        if (!ReadAt(file, HEADER_SIZE, data.p, (uint32_t)n))
            return 0;
    } else {
        // For a pack of 2000000 bytes the samples start at 46, 1000000 and 1795200. Above the
        // limit the three can never overlap.
        const int32_t at[3] = {HEADER_SIZE, length / 2, length - DIGEST_SAMPLE};
        for (int k = 0; k < 3; ++k)
            if (!ReadAt(file, at[k], data.p + (size_t)k * DIGEST_SAMPLE, DIGEST_SAMPLE))
                return 0;
    }
    // Makes the length check below well defined even if no text is written.
    text[0] = 0;
    MD5::MD5Check((unsigned char*)text, data.p, (unsigned int)n);
    return strlen(text) == MD5_TEXT_LENGTH ? 1 : 0;
}

int CResPackFile::AddMd5ToDestFile(const CVString& path)
{
    CVFile file;
    if (!file.Open(path, VFILE_READWRITE))
        return 0;
    char text[33];
    if (!ComputePackMd5(file, file.GetLength(), text))
        return 0;
    // The terminating zero is left out: 14 + 32 is exactly 46, so a 33rd byte would overwrite the
    // start of the table.
    if (file.Seek(MD5_OFFSET, VFILE_SEEK_BEGIN) < 0 || file.Write(text, MD5_TEXT_LENGTH) != MD5_TEXT_LENGTH)
        return 0;
    return file.Flush() == 0 ? 1 : 0;
}

int CResPackFile::Merger2RsFiles(const CVString& installed, const CVString& update, const CVString& result)
{
    if (installed.IsEmpty() || update.IsEmpty() || result.IsEmpty())
        return 0;
    CResPackFile up, in;
    if (!up.LoadResPackFile(update))
        return 0;
    if (!in.LoadResPackFile(installed)) {
        // A whole pack needs nothing of the installed one: it also replaces a missing or damaged
        // pack, which could otherwise never be mended by an update.
        return up.m_nUpdateAll == 0 ? CVFile::Rename(update, result) : 0;
    }
    // Updates of another compatibility id are deleted, whole ones included, so the same file is
    // not tried again.
    if (up.m_nCompatibleId != in.m_nCompatibleId) {
        CVFile::Remove(update);
        return 0;
    }
    if (up.m_nUpdateAll == 0)
        return CVFile::Rename(update, result);  // replaces a leftover result in one step
    // Only a partial update gets this far, and it must be strictly newer: version 7 over an
    // installed 7 is deleted and answers 0.
    if ((int32_t)in.m_nVersion >= (int32_t)up.m_nVersion) {
        CVFile::Remove(update);
        return 0;
    }
    cJSON* upFiles = cJSON_GetObjectItem(up.m_pRoot, "files");
    // A newer update that carries no files is used up and reported as success, although no result
    // file is written.
    if (cJSON_GetArraySize(upFiles) == 0) {
        CVFile::Remove(update);
        return 1;
    }
    cJSON* inFiles = cJSON_GetObjectItem(in.m_pRoot, "files");
    if (!upFiles || !inFiles || in.GetFileCount() == 0)
        return 0;

    // Files only the installed pack has go after the update's data area, in the installed table's
    // order (each carries its own offset, so any order reads back the same).
    struct Extra {
        uint32_t offset, length;
    };
    CVArray<Extra, const Extra&> extras;
    // Appended files start where the update's own data ends. With 1000 bytes there, extras of 300
    // and 50 bytes get offsets 1000 and 1300.
    uint64_t running = up.m_nDataSize;
    int i = 0;
    for (cJSON* item = inFiles->child; item; item = item->next, ++i) {
        cJSON* n = item->type == cJSON_Object ? cJSON_GetObjectItem(item, "n") : nullptr;
        if (!n || n->type != cJSON_String)
            continue;
        CVString name(n->valuestring);
        // Both look-ups use the name maps built at load time, so elements added to the update's
        // tree in this loop do not affect them.
        const tagEntry* e = in.Find(name);
        if (e != &in.m_pEntries[i] || up.Find(name))
            continue;  // skipped, shadowed by a later element of the same name, or carried by the update
        cJSON* add = cJSON_CreateObject();
        if (!add)
            return 0;
        // The update's tree now owns the element, so the early returns below leave it to be freed
        // with up.
        cJSON_AddItemToArray(upFiles, add);
        cJSON_AddItemToObject(add, "n", cJSON_CreateString(n->valuestring));
        cJSON_AddItemToObject(add, "p", cJSON_CreateNumber((double)running));
        cJSON_AddItemToObject(add, "l", cJSON_CreateNumber((double)e->nLength));
        // Keeps the offset within the installed pack, while the table gets the new one. The copy
        // loop must follow this same order, or the new offsets would point at the wrong bytes.
        Extra x = {e->nOffset, e->nLength};
        extras.Add(x);
        running += e->nLength;
        // Keeps positions within the signed 32-bit offsets used for seeking.
        if (running > 0x7FFF0000u)
            return 0;
    }
    // The printed table keeps the update's own "ua" value. Its length differs from the update's
    // original table, which is harmless because entry offsets are relative to the data area.
    char* json = cJSON_Print(up.m_pRoot);
    if (!json)
        return 0;
    uint32_t jsonLength = (uint32_t)strlen(json);

    CVFile src, upFile, out;
    MemBlock buffer(COPY_BUFFER);
    // The result is opened last, so a source that cannot be opened leaves an existing result
    // untouched.
    int ok = buffer.p && src.Open(installed, VFILE_READ) && upFile.Open(update, VFILE_READ) && out.Open(result, 0);
    if (ok) {
        unsigned char head[HEADER_SIZE];
        // The 32 digest characters stay zero here; AddMd5ToDestFile is what fills them in.
        memset(head, 0, sizeof head);
        head[0] = 'R';
        head[1] = 'S';
        VPutLE32(head + 2, up.m_nVersion);
        VPutLE32(head + 6, up.m_nCompatibleId);
        VPutLE32(head + 10, jsonLength);
        ok = out.Write(head, HEADER_SIZE) == HEADER_SIZE && out.Write(json, jsonLength) == jsonLength &&
             CopyRange(upFile, (int32_t)(HEADER_SIZE + up.m_nJsonLength), up.m_nDataSize, out, buffer.p);
        for (int k = 0; ok && k < extras.GetSize(); ++k)
            ok = CopyRange(src, (int32_t)(HEADER_SIZE + in.m_nJsonLength + extras[k].offset), extras[k].length, out,
                           buffer.p);
        ok = ok && out.Flush() == 0;
    }
    CVMem::Deallocate(json);
    // The files are closed on success and failure alike, and before the update is removed, since
    // some platforms refuse to delete an open file.
    src.Close();
    upFile.Close();
    out.Close();
    if (!ok)
        return 0;
    // Reached only after the result has been written and flushed; after a failure the update stays
    // in place, so the merge can be tried again.
    CVFile::Remove(update);
    return 1;
}
