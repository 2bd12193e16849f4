/*
 * Wraps one stdio stream per object and adds path operations that work without it. Open sets
 * m_pFile, the stream methods return 0 while it is null, and Close clears it. Paths come in as
 * UTF-16 and go through PathToGbk into a stack buffer before the system call; the folder
 * operations then add a closing slash.
 */
#include "CVFile.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

#include "CVArray.h"
#include "CVCMMap.h"

namespace {

// GBK form of path into out (capacity bytes, room for the zero included), or -1 when the path
// does not fit or holds a character that GBK cannot write: such a path would name another file.
int PathToGbk(const unsigned short* path, char* out, int capacity)
{
    // A null or empty path gives 0, not -1: Open, Remove and Rename refuse it, while the folder
    // functions go on and turn it into "/".
    if (!path) {
        out[0] = 0;
        return 0;
    }
    int units = 0, expected = 0;
    for (; path[units]; ++units) {
        // Counts one byte for ASCII and two for any other unit, so "a", U+4E2D, "b" expects 4. A
        // unit the converter drops makes its result shorter, which the comparison below detects.
        expected += path[units] < 0x80 ? 1 : 2;
        if (expected >= capacity)
            return -1;
    }
    int n = units == 0 ? 0 : VUtil_WideCharToMultiByte(0, path, units, out, capacity - 1, nullptr, nullptr);
    if (n != expected)
        return -1;
    out[n] = 0;
    return n;
}

const char* ModeOf(uint32_t flags)
{
    // "r+b" needs an existing file and keeps its contents, while "w+b" creates the file or empties
    // it. Low bits other than 1, 2 and 4 also give "w+b".
    switch (flags & 7) {
    case 1:
        return "rb";
    case 2:
    case 4:
        return (flags & VFILE_CREATE) ? "w+b" : "r+b";
    default:
        return "w+b";
    }
}

// Puts a '/' after the n bytes of a path in a buffer of CVFile::PATH_MAX_BYTES + 1 bytes unless
// it ends with one already (an empty path becomes "/"); false when there is no room left for it.
bool EndWithSlash(char* path, int& n)
{
    if (n > 0 && path[n - 1] == '/')
        return true;
    if (n >= CVFile::PATH_MAX_BYTES)
        return false;
    path[n++] = '/';
    path[n] = 0;
    return true;
}

bool Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

}  // namespace

CVFile::CVFile() : m_pFile(nullptr) {}

CVFile::~CVFile()
{
    Close();
}

int CVFile::Open(const CVString& path, uint32_t flags)
{
    // The previous stream is closed first, so after a failed Open the object holds no file.
    Close();
    char gbk[OPEN_PATH_MAX + 1];
    if (PathToGbk(path, gbk, sizeof gbk) <= 0)
        return 0;
    FILE* f = fopen(gbk, ModeOf(flags));
    if (!f)
        return 0;
    fseek(f, 0, SEEK_SET);
    m_pFile = f;
    return 1;
}

int CVFile::IsOpened() const
{
    return m_pFile ? 1 : 0;
}

void CVFile::Close()
{
    // The stream is gone after fclose whatever it returns; keeping it would close it twice.
    if (m_pFile) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

uint32_t CVFile::Read(void* buffer, uint32_t n)
{
    if (!m_pFile || !buffer || n == 0)
        return 0;
    return (uint32_t)fread(buffer, 1, n, m_pFile);
}

// In the update modes C requires a flush or seek between a write and a following read, and a seek
// between a read and a following write; callers do this with Flush or the seek methods.
uint32_t CVFile::Write(const void* buffer, uint32_t n)
{
    if (!m_pFile || !buffer || n == 0)
        return 0;
    return (uint32_t)fwrite(buffer, 1, n, m_pFile);
}

// Passes on fflush's result, so 0 means success here, and also that no file is open.
int CVFile::Flush()
{
    if (!m_pFile)
        return 0;
    return fflush(m_pFile);
}

int32_t CVFile::GetPosition()
{
    if (!m_pFile)
        return 0;
    return (int32_t)ftell(m_pFile);
}

int32_t CVFile::GetLength()
{
    if (!m_pFile)
        return 0;
    // Measuring moves the stream to its end, so the position is saved and put back for the next
    // read or write.
    long position = ftell(m_pFile);
    fseek(m_pFile, 0, SEEK_END);
    long length = ftell(m_pFile);
    fseek(m_pFile, position, SEEK_SET);
    return (int32_t)length;
}

int32_t CVFile::Seek(int32_t offset, VFileSeekPosition from)
{
    if (!m_pFile)
        return 0;
    fseek(m_pFile, offset, (int)from);
    return (int32_t)ftell(m_pFile);
}

int CVFile::SeekToBegin()
{
    if (!m_pFile)
        return 0;
    return fseek(m_pFile, 0, SEEK_SET);
}

int32_t CVFile::SeekToEnd()
{
    if (!m_pFile)
        return 0;
    fseek(m_pFile, 0, SEEK_END);
    return (int32_t)ftell(m_pFile);
}

int CVFile::SetLength(uint32_t n)
{
    if (!m_pFile)
        return 0;
    long position = ftell(m_pFile);
    fseek(m_pFile, 0, SEEK_END);
    long length = ftell(m_pFile);
    static const unsigned char zeros[4096] = {0};
    // Growing from 5000 to 10000 bytes writes 4096 zeros, then 904. A write that adds nothing ends
    // the loop, which would otherwise never finish.
    while (length >= 0 && (unsigned long)length < n) {
        unsigned long chunk = n - (unsigned long)length;
        if (chunk > sizeof zeros)
            chunk = sizeof zeros;
        size_t wrote = fwrite(zeros, 1, chunk, m_pFile);
        if (wrote == 0)
            break;
        length += (long)wrote;
    }
    fseek(m_pFile, position, SEEK_SET);
    return 1;
}

int CVFile::IsDirectoryExit(const unsigned short* path)
{
    char gbk[PATH_MAX_BYTES + 1];
    int n = PathToGbk(path, gbk, sizeof gbk);
    if (n < 0 || !EndWithSlash(gbk, n))
        return 0;
    // With the closing slash stat fails for a regular file, so only a folder counts.
    return Exists(gbk) ? 1 : 0;
}

int CVFile::CreateDirectory(const unsigned short* path)
{
    char gbk[PATH_MAX_BYTES + 1];
    int n = PathToGbk(path, gbk, sizeof gbk);
    if (n < 0 || !EndWithSlash(gbk, n))
        return 0;
    // Cuts the path at each slash in turn to make parents before children: "/a/b/" tries "/a",
    // then "/a/b". Starting at 1 skips the root slash, and the added closing slash brings in the
    // last folder.
    for (int i = 1; i < n; ++i) {
        if (gbk[i] != '/')
            continue;
        gbk[i] = 0;
        if (!Exists(gbk)) {
            // Another thread may make the same folder at the same moment: that is success too.
            if (mkdir(gbk, 0755) != 0 && !(errno == EEXIST && Exists(gbk)))
                return 0;
        }
        gbk[i] = '/';
    }
    return 1;
}

int CVFile::Remove(const unsigned short* path)
{
    char gbk[PATH_MAX_BYTES + 1];
    if (PathToGbk(path, gbk, sizeof gbk) <= 0)
        return 0;
    return remove(gbk) == 0 ? 1 : 0;
}

int CVFile::Rename(const unsigned short* oldPath, const unsigned short* newPath)
{
    char from[PATH_MAX_BYTES + 1], to[PATH_MAX_BYTES + 1];
    if (PathToGbk(oldPath, from, sizeof from) <= 0 || PathToGbk(newPath, to, sizeof to) <= 0)
        return 0;
    return rename(from, to) == 0 ? 1 : 0;
}

int CVFile::GetDir(CVString& folder, CVString& extension, CVArray<CVString, CVString&>& names)
{
    // Checked before anything changes, so on this failure names keeps its old entries; later
    // failures leave it empty.
    if (folder.GetLength() > DIR_MAX_UNITS || extension.GetLength() > EXT_MAX_UNITS)
        return 0;
    names.RemoveAll();
    // This changes the caller's own string.
    folder.Replace((unsigned short)'\\', (unsigned short)'/');

    char dir[PATH_MAX_BYTES + 1];
    int n = PathToGbk(folder.IsEmpty() ? nullptr : (const unsigned short*)folder, dir, sizeof dir);
    if (n < 0 || !EndWithSlash(dir, n))
        return 0;

    // Room for two bytes per unit, a leading dot and the zero.
    char filter[2 * EXT_MAX_UNITS + 2] = {0};
    if (!extension.IsEmpty()) {
        // "txt" is written from index 1 and gets its dot in front; ".txt" is written from index 0.
        int at = extension.GetAt(0) == '.' ? 0 : 1;
        int m = PathToGbk(extension, filter + at, (int)sizeof filter - at);
        if (m <= 0)
            return 0;
        if (at)
            filter[0] = '.';
    }

    DIR* d = opendir(dir);
    if (!d)
        return 0;
    while (struct dirent* e = readdir(d)) {
        if (filter[0] && !strstr(e->d_name, filter))
            continue;
        CVString name(e->d_name);
        names.Add(name);
    }
    closedir(d);
    return names.GetSize();
}
