/*
 * Writes and flushes a sibling temporary file, closes it, then renames it over the path; a failure
 * after opening deletes the temporary.
 */
#include "FileReplace.h"

#include "CVFile.h"

int ReplaceFileBytes(const CVString& path, const unsigned char* data, uint32_t size)
{
    CVString temp = path + ".tmp";
    CVFile file;
    if (!file.Open(temp, VFILE_CREATE | VFILE_READWRITE))
        return 0;
    bool ok = file.Write(data, size) == size && file.Flush() == 0;
    file.Close();
    if (!ok || !CVFile::Rename(temp, path)) {
        CVFile::Remove(temp);
        return 0;
    }
    return 1;
}
