// The Python peer of the blob cache files (blob_files.py): the test blobs' bytes, the listing files it
// reads, and running it. The peer is written from the file layout alone, so a check through it is
// not our reader agreeing with our writer.
#ifndef TESTS_MAPDATA_BLOBFILESPEER_H
#define TESTS_MAPDATA_BLOBFILESPEER_H

#include <string>
#include <vector>

#include "CVString.h"

// The bytes of a test blob: the same function as the peer's pattern().
std::string BlobPattern(int length, int seed);

struct BlobEntry {
    std::string key;  // UTF-8 in the listing file
    int length;
    int seed;
};

// UTF-8 text to a CVString (through UTF-16).
CVString Utf8Key(const std::string& utf8);
// Writes the listing file (newest first).
bool WriteBlobListing(const std::string& path, const std::vector<BlobEntry>& blobs);
// Runs "python3 blob_files.py <args>"; returns its exit status and puts its output in out.
int RunBlobPeer(const std::string& args, std::string* out = nullptr);

#endif
