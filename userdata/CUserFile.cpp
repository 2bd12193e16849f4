/*
 * Turns wide-character paths into native ones, then reads, replaces or renames whole files with
 * plain POSIX calls. Every path goes through one converter first, so an unusable path fails before
 * any file is touched. Failures come back as 0, with no reason given. The remaining functions move
 * header fields, numbers and text units between memory and a fixed little-endian byte order; they
 * check no buffer sizes, so the caller must supply enough bytes.
 */
#include "CUserFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CVCMMap.h"
#include "VBytes.h"

namespace {

enum { PATH_BYTES = 255 };

// The platform form of a path (GBK); false for an empty or over-long one.
bool NativePath(const CVString& path, char (&out)[PATH_BYTES + 1])
{
    int units = path.GetLength();
    if (units <= 0)
        return false;
    const unsigned short* u = path;
    // The first call only measures. A path above 255 bytes is refused rather than cut, since a cut
    // path would name another file.
    int need = VUtil_WideCharToMultiByte(0, u, units, nullptr, 0, nullptr, nullptr);
    if (need <= 0 || need > PATH_BYTES)
        return false;
    int n = VUtil_WideCharToMultiByte(0, u, units, out, PATH_BYTES, nullptr, nullptr);
    if (n <= 0 || n > PATH_BYTES)
        return false;
    out[n] = 0;
    // A zero unit inside the path would end the C string early and name a different file, so the
    // lengths must agree.
    return strlen(out) == (size_t)n;
}

// One write may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of zero counts as failure, which keeps the loop from
// spinning.
bool WriteWhole(int fd, const unsigned char* data, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= (size_t)w;
    }
    return true;
}

// The rename itself is only durable once the folder's entry is on disk.
void SyncFolderOf(const char* path)
{
    // The copy fits because callers pass a path that NativePath has bounded to the same size.
    // "/a/b.dat" gives "/a", "/b.dat" gives "/", and "b.dat" gives ".".
    char dir[PATH_BYTES + 1];
    strcpy(dir, path);
    char* slash = strrchr(dir, '/');
    if (!slash)
        strcpy(dir, ".");
    else if (slash == dir)
        dir[1] = 0;
    else
        *slash = 0;
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int OpenForReading(const CVString& path)
{
    char native[PATH_BYTES + 1];
    return NativePath(path, native) ? open(native, O_RDONLY) : -1;
}

}  // namespace

int CUserFile::ReadAll(const CVString& path, CUserBytes& bytes)
{
    bytes.clear();
    int fd = OpenForReading(path);
    if (fd < 0)
        return 0;
    struct stat st;
    // Only a regular file is read; one of exactly MAX_READ bytes still passes.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_READ) {
        close(fd);
        return 0;
    }
    bytes.resize((size_t)st.st_size);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (size_t)r;
    }
    close(fd);
    bytes.resize(got);  // a file that shrank meanwhile reads as what is there
    return 1;
}

int CUserFile::Exists(const CVString& path)
{
    char native[PATH_BYTES + 1];
    struct stat st;
    return NativePath(path, native) && stat(native, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int CUserFile::WriteAtomic(const CVString& path, const unsigned char* data, size_t n, const CVString& tmpPath)
{
    char target[PATH_BYTES + 1], tmp[PATH_BYTES + 1];
    CVString tmpName(tmpPath);
    if (tmpName.IsEmpty()) {
        tmpName = path;
        tmpName += ".tmp";
    }
    // rename works only within one file system, so a caller's own temporary path must lie on the
    // target's.
    if (!NativePath(path, target) || !NativePath(tmpName, tmp))
        return 0;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    bool ok = WriteWhole(fd, data, n) && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp, target) != 0) {
        unlink(tmp);
        return 0;
    }
    SyncFolderOf(target);
    return 1;
}

int CUserFile::ReadVersion(const CVString& path, unsigned char version[3])
{
    int fd = OpenForReading(path);
    if (fd < 0)
        return 0;
    unsigned char head[4];
    ssize_t r = read(fd, head, sizeof head);
    close(fd);
    if (r != (ssize_t)sizeof head)
        return 0;
    memcpy(version, head, 3);
    return 1;
}

int CUserFile::SetAside(const CVString& path)
{
    CVString bad(path);
    bad += ".bad";
    char from[PATH_BYTES + 1], to[PATH_BYTES + 1];
    if (!NativePath(path, from) || !NativePath(bad, to))
        return 0;
    if (rename(from, to) != 0)
        return 0;
    SyncFolderOf(to);
    return 1;
}

int CUserFile::GetHeader(const CUserBytes& bytes, Header& out)
{
    if (bytes.size() < HEADER_BYTES)
        return 0;
    // Only the length is checked here; judging the mark and the completion word is left to the
    // caller.
    memcpy(out.version, bytes.data(), 3);
    out.mark = bytes[3];
    out.count = VGetLE32(bytes.data() + 4);
    out.complete = VGetLE32(bytes.data() + 8);
    return 1;
}

void CUserFile::PutHeader(unsigned char* p, const unsigned char version[3], uint32_t count, uint32_t complete)
{
    memset(p, 0, HEADER_BYTES);
    memcpy(p, version, 3);
    p[3] = 'b';
    VPutLE32(p + 4, count);
    VPutLE32(p + 8, complete);
}

uint32_t CUserFile::GetU32(const unsigned char* p) { return VGetLE32(p); }
void CUserFile::PutU32(unsigned char* p, uint32_t v) { VPutLE32(p, v); }

double CUserFile::GetF64(const unsigned char* p)
{
    uint64_t bits = (uint64_t)VGetLE32(p) | ((uint64_t)VGetLE32(p + 4) << 32);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

void CUserFile::PutF64(unsigned char* p, double v)
{
    // Low word first: 1.0 has the bits 0x3FF0000000000000, so six zero bytes are followed by F0
    // 3F.
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    VPutLE32(p, (uint32_t)bits);
    VPutLE32(p + 4, (uint32_t)(bits >> 32));
}

void CUserFile::GetUnits(const unsigned char* p, unsigned short* units, int n)
{
    for (int i = 0; i < n; ++i)
        units[i] = (unsigned short)(p[2 * i] | (p[2 * i + 1] << 8));
    // The last unit is overwritten whatever the file holds, so a field of n units carries at most
    // n - 1 units of text.
    if (n > 0)
        units[n - 1] = 0;
}

void CUserFile::GetUnitText(const unsigned char* p, unsigned short* units, int n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The file's units are little-endian like the host's: the bytes are the units.
    memcpy(units, p, (size_t)n * 2);
#else
    for (int i = 0; i < n; ++i)
        units[i] = (unsigned short)(p[2 * i] | (p[2 * i + 1] << 8));
#endif
    units[n] = 0;
}

void CUserFile::PutUnits(unsigned char* p, const unsigned short* units, int n)
{
    // All n units are written as they stand, with no terminator added; text that fills the field
    // loses its last unit when GetUnits reads it back.
    for (int i = 0; i < n; ++i) {
        p[2 * i] = (unsigned char)(units[i] & 0xFF);
        p[2 * i + 1] = (unsigned char)(units[i] >> 8);
    }
}
