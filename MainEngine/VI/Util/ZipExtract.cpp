#include "ZipExtract.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <unzip.h>

#include "CVCMMap.h"
#include "CVMem.h"

namespace {

const char TMP_NAME[] = "tmp.dat";
const unsigned long UNIX_HOST = 3;  // "version made by" host of entries with Unix modes

// GBK form of a zero-terminated UTF-16 path; false for null or a text that does not convert.
bool ToGbk(const unsigned short* text, std::string& out)
{
    out.clear();
    if (text == nullptr)
        return false;
    int n = VUtil_WideCharToMultiByte(0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n < 0)
        return false;
    out.resize((size_t)n);
    if (n > 0)
        n = VUtil_WideCharToMultiByte(0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(n > 0 ? (size_t)n : 0);
    // The converter may count a terminator; keep only the text.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return true;
}

void EnsureSlash(std::string& folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
}

// A name is taken only as a plain relative path: no leading separator, no "..", no empty name.
// Backslashes count as separators here so that a name written on another system cannot climb out.
bool IsSafeName(const char* name)
{
    if (name[0] == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*p == 0)
                return true;
            part = p + 1;
        }
    }
}

bool IsLinkEntry(const unz_file_info64& info)
{
    return (info.version >> 8) == UNIX_HOST && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Reads the current entry's name and checks it; false for a refused or unreadable entry.
bool CurrentEntry(unzFile zip, char name[ZIP_MAX_NAME + 1], unz_file_info64& info)
{
    memset(name, 0, ZIP_MAX_NAME + 1);
    if (unzGetCurrentFileInfo64(zip, &info, name, ZIP_MAX_NAME + 1, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (info.size_filename > ZIP_MAX_NAME || strlen(name) != info.size_filename)
        return false;  // too long, or a zero byte inside the name
    return IsSafeName(name) && !IsLinkEntry(info);
}

// Creates every folder level of name below folder; each level must be a real folder, not a link.
bool MakeLevels(const std::string& folder, const char* name)
{
    std::string path = folder;
    for (const char* p = name; *p != 0; ++p) {
        if (*p != '/') {
            path += *p;
            continue;
        }
        if (path.back() != '/') {
            if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return false;
        }
        path += '/';
    }
    return true;
}

bool TargetIsSafe(const std::string& target)
{
    struct stat st;
    if (lstat(target.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// Writes the open current entry to a work file in the folder, then moves it over the target. The
// work file gets a name of its own (made with O_EXCL), so that it can never be an entry that was
// extracted before, such as one named "tmp.dat".
int WriteEntry(unzFile zip, const std::string& folder, const std::string& target, unsigned long bufferSize,
               unsigned char* buffer)
{
    std::string tmp = folder + TMP_NAME + ".XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        unzCloseCurrentFile(zip);
        return 0;
    }
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        remove(tmp.c_str());
        unzCloseCurrentFile(zip);
        return 0;
    }
    unsigned int piece = bufferSize > 0x7FFFFFFFul ? 0x7FFFFFFFu : (unsigned int)bufferSize;
    int ok = 1;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer, piece);
        if (n < 0) {
            ok = 0;
            break;
        }
        if (n == 0)
            break;
        if (fwrite(buffer, 1, (size_t)n, f) != (size_t)n) {
            ok = 0;
            break;
        }
    }
    if (fclose(f) != 0)
        ok = 0;
    // Closing the entry checks its CRC.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = 0;
    if (!ok) {
        remove(tmp.c_str());
        return 0;
    }
    remove(target.c_str());
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        remove(tmp.c_str());
        return 0;
    }
    return 1;
}

int ExtractCurrent(unzFile zip, std::string folder, unsigned long bufferSize, unsigned char* buffer)
{
    if (zip == nullptr || buffer == nullptr || bufferSize == 0)
        return 0;
    EnsureSlash(folder);
    char name[ZIP_MAX_NAME + 1];
    unz_file_info64 info;
    if (!CurrentEntry(zip, name, info))
        return 0;
    if (!MakeLevels(folder, name))
        return 0;
    const size_t len = strlen(name);
    if (name[len - 1] == '/')
        return 1;  // a folder entry
    const std::string target = folder + name;
    if (!TargetIsSafe(target))
        return 0;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return 0;
    return WriteEntry(zip, folder, target, bufferSize, buffer);
}

unsigned char* AllocateWorkBuffer(unsigned long& size)
{
    size = ZIP_BUFFER_SIZE;
    for (int i = 0; i < 18 && size > 0; ++i) {
        unsigned char* buffer = static_cast<unsigned char*>(CVMem::Allocate(size));
        if (buffer != nullptr)
            return buffer;
        size /= 2;
    }
    return nullptr;
}

// Opens the archive and creates the folder (with its closing "/" appended to the text).
unzFile OpenArchive(const unsigned short* zipPath, const unsigned short* folderPath, std::string& folder,
                    unz_global_info64& global)
{
    std::string path;
    if (!ToGbk(zipPath, path) || !ToGbk(folderPath, folder) || path.empty() || folder.empty())
        return nullptr;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr)
        return nullptr;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        unzClose(zip);
        return nullptr;
    }
    mkdir(folder.c_str(), 0700);
    EnsureSlash(folder);
    return zip;
}

}  // namespace

int ZipExtractCurrentFile(void* zip, char* folder, unsigned long bufferSize, unsigned char* buffer)
{
    if (folder == nullptr || folder[0] == 0)
        return 0;
    return ExtractCurrent(static_cast<unzFile>(zip), folder, bufferSize, buffer);
}

int ZipExtract(const unsigned short* zipPath, const unsigned short* folderPath)
{
    std::string folder;
    unz_global_info64 global;
    unzFile zip = OpenArchive(zipPath, folderPath, folder, global);
    if (zip == nullptr)
        return 0;

    // Every name is checked before the first byte is written.
    char name[ZIP_MAX_NAME + 1];
    unz_file_info64 info;
    int rc = unzGoToFirstFile(zip);
    for (ZPOS64_T i = 0; i < global.number_entry && rc == UNZ_OK; ++i) {
        if (!CurrentEntry(zip, name, info)) {
            unzClose(zip);
            return 0;
        }
        rc = unzGoToNextFile(zip);
    }

    unsigned long size = 0;
    unsigned char* buffer = AllocateWorkBuffer(size);
    if (buffer == nullptr) {
        unzClose(zip);
        return 0;
    }
    int ok = unzGoToFirstFile(zip) == UNZ_OK || global.number_entry == 0;
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        if (!ExtractCurrent(zip, folder, size, buffer)) {
            ok = 0;
            break;
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK)
            ok = 0;
    }
    CVMem::Deallocate(buffer);
    unzClose(zip);
    return ok;
}

int ZipExtractAppointedFile(const unsigned short* zipPath, const unsigned short* folderPath, const unsigned short* wanted)
{
    std::string match;
    if (!ToGbk(wanted, match) || match.empty())
        return 0;
    std::string folder;
    unz_global_info64 global;
    unzFile zip = OpenArchive(zipPath, folderPath, folder, global);
    if (zip == nullptr)
        return 0;
    int ok = 0;
    char name[ZIP_MAX_NAME + 1];
    unz_file_info64 info;
    int rc = unzGoToFirstFile(zip);
    for (ZPOS64_T i = 0; i < global.number_entry && rc == UNZ_OK; ++i) {
        memset(name, 0, sizeof(name));
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if (strstr(name, match.c_str()) != nullptr) {
            unsigned char* buffer = static_cast<unsigned char*>(CVMem::Allocate(ZIP_BUFFER_SIZE));
            if (buffer != nullptr)
                ok = ExtractCurrent(zip, folder, ZIP_BUFFER_SIZE, buffer);
            CVMem::Deallocate(buffer);
            break;
        }
        rc = unzGoToNextFile(zip);
    }
    unzClose(zip);
    return ok;
}

int ZipAddFile(const unsigned short*, const unsigned short*) { return 1; }

int ZipAddFiles(const unsigned short*, const unsigned short*) { return 1; }

int ZipCompress(const unsigned short*, const unsigned short*) { return 1; }
