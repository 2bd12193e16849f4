#ifndef MAINENGINE_VI_CVFILE_H
#define MAINENGINE_VI_CVFILE_H

// The engine's one way to files and folders: a stdio stream with the engine's open flags, and
// static path operations. Paths are UTF-16 and reach the platform as GBK with '/' separators.
//
// Open flags: low three bits 1 -> "rb"; 2 or 4 -> "r+b", or "w+b" with VFILE_CREATE; anything
// else -> "w+b". Path limits: Open takes at most 127 GBK bytes, the static operations 255
// (254 where a '/' is appended). A longer path fails; it is never cut to another name.

#include <cstdint>
#include <cstdio>

#include "CVString.h"

template <class TYPE, class ARG_TYPE> class CVArray;

enum VFileSeekPosition {
    VFILE_SEEK_BEGIN = 0,
    VFILE_SEEK_CURRENT = 1,
    VFILE_SEEK_END = 2
};

enum {
    VFILE_READ = 1,
    VFILE_READWRITE = 4,
    VFILE_CREATE = 0x1000
};

class CVFile {
public:
    enum { OPEN_PATH_MAX = 127, PATH_MAX_BYTES = 255, DIR_MAX_UNITS = 255, EXT_MAX_UNITS = 31 };

    CVFile();
    CVFile(const CVFile&) = delete;
    CVFile& operator=(const CVFile&) = delete;
    virtual ~CVFile();

    int Open(const CVString& path, uint32_t flags);
    int IsOpened() const;
    void Close();

    uint32_t Read(void* buffer, uint32_t n);
    uint32_t Write(const void* buffer, uint32_t n);
    int Flush();
    int32_t GetPosition();
    int32_t GetLength();
    int32_t Seek(int32_t offset, VFileSeekPosition from);
    int SeekToBegin();
    int32_t SeekToEnd();
    // Grows a shorter file to n bytes with zero bytes; never shortens. Returns 1.
    int SetLength(uint32_t n);

    static int IsDirectoryExit(const unsigned short* path);
    static int CreateDirectory(const unsigned short* path);
    static int Remove(const unsigned short* path);
    static int Rename(const unsigned short* oldPath, const unsigned short* newPath);
    // Names of folder's entries ('.' and '..' included) whose name contains the extension
    // (a '.' put in front when missing); every entry for an empty extension. Turns '\' into
    // '/' in the caller's folder. Returns the number of names, 0 on failure.
    static int GetDir(CVString& folder, CVString& extension, CVArray<CVString, CVString&>& names);

private:
    FILE* m_pFile;
};

#endif
