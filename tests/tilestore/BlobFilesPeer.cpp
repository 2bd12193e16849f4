/*
 * Helps the tests check blob cache files against a separate Python reader. Test blobs are computed
 * from a length and a seed, so a listing needs only key, length and seed for the script to rebuild
 * the same bytes.
 */
#include "BlobFilesPeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "CommandOutput.h"
#include "NetPeer.h"

std::string BlobPattern(int length, int seed)
{
    std::string s((size_t)length, '\0');
    // 131 is odd, so i * 131 repeats only every 256 bytes, and i >> 9 shifts each 512-byte block
    // by one: with seed 1, byte 0 is 7 and byte 512 is 8.
    for (int i = 0; i < length; ++i)
        s[(size_t)i] = (char)((seed * 7 + i * 131 + (i >> 9)) & 0xFF);
    return s;
}

CVString Utf8Key(const std::string& utf8)
{
    std::vector<unsigned short> units;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        unsigned cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | ((unsigned char)utf8[i + (size_t)k] & 0x3F);
        i += (size_t)n;
        // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, giving 0xD83D and
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back((unsigned short)(0xD800 + (cp >> 10)));
            units.push_back((unsigned short)(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back((unsigned short)cp);
        }
    }
    units.push_back(0);
    return CVString(units.data());
}

bool WriteBlobListing(const std::string& path, const std::vector<BlobEntry>& blobs)
{
    std::string text;
    for (const BlobEntry& b : blobs)
        text += b.key + "\t" + std::to_string(b.length) + "\t" + std::to_string(b.seed) + "\n";
    return WriteFile(path, text);
}

int RunBlobPeer(const std::string& args, std::string* out)
{
    std::string cmd = "python3 '" + SourceDir() + "/tests/tilestore/blob_files.py' " + args + " 2>&1";
    int st = -1;
    std::string text = CommandOutput(cmd, &st);
    if (st == -1)
        return -1;
    if (out)
        *out = text;
    // A script ended by a signal also gives -1, but out is filled by then.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
