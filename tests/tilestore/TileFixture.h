// The sample city for the tile store tests: generated once per test program by tools/mapgen into a
// temporary folder (its tiles, city.json and the reader's dumps), with helpers that wrap a tile's
// entity bytes into a stored tile record and records into a tile package, and the keys of a view.
#ifndef TESTS_MAPDATA_TILEFIXTURE_H
#define TESTS_MAPDATA_TILEFIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CVArray.h"
#include "CZVDBID.h"
#include "tagQuadrangle.h"

// The folder of the generated city (seed 1); empty when generation failed.
const std::string& SampleCityDir();
// The city's data version and centre.
uint32_t SampleCityVersion();
void SampleCityCentre(int& x, int& y);
// The entity bytes of the tile with that cache key text; empty when the city has none.
std::string TileEntity(const std::string& cid);
// A stored tile record: version, 1000, raw length, packed length, entity (zlib when packed).
std::string TileRecord(const std::string& entity, uint32_t version, bool packed);
// A tile package: one answer per tile, a record's bytes or a code (-1, -2) given as a length.
struct PackageItem {
    int32_t code;  // 0: the record follows
    std::string record;
};
std::string TilePackage(const std::vector<PackageItem>& items, int32_t countOverride = -100);
// An unrotated view quadrangle of a width and height in map units around a centre.
tagQuadrangle ViewQuad(int cx, int cy, int width, int height);
std::string CidOf(const CZVDBID& id);
std::string RidOf(const CZVDBID& id);
// Runs mapgen.py (or another script of tools/mapgen) with the arguments; its standard output.
std::string RunMapgen(const std::string& args, int* status = nullptr);
std::string RunMapgenScript(const std::string& script, const std::string& args, int* status = nullptr);
// The city's satellite tiles (mapgen sat) in SampleCityDir(), made on first use; false when that failed.
bool SampleCityLive();

#endif
