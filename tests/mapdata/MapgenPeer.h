// The sample-data generator as the tests' peer: runs tools/mapgen (the demo city, its reader, grid,
// thinning and merged labels, written independently of the engine), and compares JSON answers.
//
//   const std::string& dir = CityDir();                  // seed 1, generated once per process
//   JsonPtr answer = ParseJson(Mapgen("grid --batch " + file));
//   EXPECT_EQ(JsonDiff(mine.get(), answer.get()), "");
#ifndef TESTS_MAPDATA_MAPGENPEER_H
#define TESTS_MAPDATA_MAPGENPEER_H

#include <memory>
#include <string>
#include <vector>

#include "cJSON.h"

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
typedef std::unique_ptr<cJSON, JsonDeleter> JsonPtr;

// Runs python3 tools/mapgen/mapgen.py with the arguments; its standard output (empty on failure).
std::string Mapgen(const std::string& args);
// Runs a Python script with the generator's folder as its first argument, then args; its output.
std::string RunPython(const std::string& script, const std::string& args);
// Traffic data written by tests/mapdata/traffic_peer.py from the generator's traffic module: mode
// "package", "record" or "key" with the JSON description that script reads; the bytes (empty on failure).
std::string MapgenTraffic(const std::string& mode, const std::string& desc);
// A folder removed with everything in it when the process ends.
std::string TempFolder(const char* tag);
// The city of seed 1 (city.json, tiles/), generated on first use.
const std::string& CityDir();
// The .bin tile files of a city folder, sorted by name.
std::vector<std::string> TileFiles(const std::string& cityDir);

std::vector<unsigned char> ReadFileVector(const std::string& path);
void WriteFileBytes(const std::string& path, const void* data, size_t size);
void WriteFileText(const std::string& path, const std::string& text);

JsonPtr ParseJson(const std::string& text);
// "" when a and b hold the same values (object members by name, numbers by value), else the path
// of the first difference. Members of b named in ignore are left out.
std::string JsonDiff(const cJSON* a, const cJSON* b, const std::vector<std::string>& ignore = {});

#endif
