#ifndef MAINENGINE_VI_UTIL_ZIPEXTRACT_H
#define MAINENGINE_VI_UTIL_ZIPEXTRACT_H

// Zip archive extraction. Entry names are taken as relative paths below the target folder: a
// name that is absolute, has a ".." part, or belongs to a link entry is refused, as is any path
// below the folder that already runs through a link. Files are written to a work file in the
// folder first and take their name only when the whole entry has been read and checked.

// Work buffer of an extraction.
enum { ZIP_BUFFER_SIZE = 204800 };
// Longest entry name taken, in bytes.
enum { ZIP_MAX_NAME = 256 };

// Extracts every entry of the archive below folder (created with mode 0700 when missing). Every
// name is checked before anything is written; 1, or 0 when the archive cannot be read, a name is
// refused or an entry fails.
int ZipExtract(const unsigned short* zipPath, const unsigned short* folder);
// Extracts the first entry whose name contains name; 0 when none does or it fails.
int ZipExtractAppointedFile(const unsigned short* zipPath, const unsigned short* folder, const unsigned short* name);
// Extracts the archive's current entry (zip is an open unzip handle) below folder (GBK, with or
// without the closing "/") through the caller's buffer; 1, or 0 when refused or failed.
int ZipExtractCurrentFile(void* zip, char* folder, unsigned long bufferSize, unsigned char* buffer);

// Archive writing is not part of the engine; these keep their callers' shape and do nothing.
int ZipAddFile(const unsigned short* zipPath, const unsigned short* file);
int ZipAddFiles(const unsigned short* zipPath, const unsigned short* folder);
int ZipCompress(const unsigned short* folder, const unsigned short* zipPath);

#endif
