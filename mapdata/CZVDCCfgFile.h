// CZVDCCfgFile: the rules that every ".cfg" record of the data configuration shares.
//
// Reading: the file is read whole, terminated with a zero byte after the last byte read and parsed
// as GBK JSON. A file shorter than 2 bytes is deleted. A missing file is no failure of the record.
// Files above MAX_BYTES are not read (outside input must not make the engine allocate at will).
// Writing: the record's UTF-16 text is converted to GBK (code page 0) and written with one zero
// byte after it into the file's name + ".tmp", which then replaces the file by a rename, so a
// failed or interrupted save leaves the old file whole. Lists are "[\r\n", the records joined by
// ",\r\n", "\r\n" after the last one, and "]"; an empty list is "[\r\n]".
//
// No state, no lock: the callers' records are used on the Java caller's thread and, inside the
// offline package manager's request lock, on the socket thread.
#ifndef MAPDATA_CZVDCCFGFILE_H
#define MAPDATA_CZVDCCFGFILE_H

#include "CVArray.h"
#include "CVString.h"
#include "cJSON.h"

class CZVDCCfgFile {
public:
    enum { MAX_BYTES = 16 * 1024 * 1024 };
    enum EResult {
        CFG_OK = 0,       // parsed; the caller owns the tree (cJSON_Delete)
        CFG_MISSING = 1,  // no such file
        CFG_SHORT = 2,    // shorter than 2 bytes: deleted
        CFG_BAD = 3       // unreadable, too large or not JSON
    };

    static int Load(const CVString& path, cJSON*& root);
    // 1 when the file holds the text now, 0 when it could not be written (the old file stays).
    static int Save(const CVString& path, const CVString& text);
    static CVString JoinList(const CVArray<CVString, CVString&>& records);
    // A GBK JSON string as UTF-16 text (empty for null).
    static CVString GbkText(const char* gbk);
    // Appends text as the inside of a JSON string: '"' and '\\' escaped, control units as \u00XX,
    // so that what the engine writes always parses again.
    static void AppendJsonText(CVString& out, const CVString& text);
    // A number member of the object, 1 when it is there as a number (value set), else 0.
    static int GetNumber(cJSON* object, const char* key, int& value);
    // A string member of the object, 1 when it is there as a string (value set), else 0.
    static int GetText(cJSON* object, const char* key, CVString& value);
};

#endif
