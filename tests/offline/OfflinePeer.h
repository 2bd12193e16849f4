// The generator's offline packages as the tests' peer: builds a package of the sample city (or the
// national one, or a broken variant) in a folder and hands back its manifest.
//
//   Package p = MakePackage(dir, "");                 // dir/yunhu.dat
//   Package n = MakePackage(dir, "--national");       // dir/quanguo.dat
//   for (const PackageTile& t : p.tiles) ...
#ifndef TESTS_OFFLINE_OFFLINEPEER_H
#define TESTS_OFFLINE_OFFLINEPEER_H

#include <string>
#include <vector>

#include "CVRect.h"

struct PackageTile {
    std::string cid;    // empty for a tile stored as empty
    int row;
    CVRect bound;       // left, top, right, bottom
    std::string state;  // raw, zlib, empty, or hole
};

struct Package {
    std::string file;
    std::string md5;
    long length = 0;
    int cityId = 0;
    std::vector<PackageTile> tiles;  // stored tiles, then (up to a few hundred) holes
};

// Runs the generator over the sample city; args are added to "vmp --city CITY --out dir".
Package MakePackage(const std::string& dir, const std::string& args);
// The lowest and highest view level of a vector row.
void RowLevels(int row, int& low, int& high);

#endif
