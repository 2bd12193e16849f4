// An entity as the generator's reader dumps a record (screen 1 or 2 form), so that both readers'
// answers can be compared as JSON. The point labels' raw display byte is not kept by the engine,
// so its "nibbles" member is left out (compare with JsonDiff(..., {"nibbles"})).
#ifndef TESTS_MAPDATA_ENTITYDUMP_H
#define TESTS_MAPDATA_ENTITYDUMP_H

#include <stdint.h>

#include <string>

class CZVDBEntiy;

class CZVDBGeoObj;

std::string DumpEntity(const CZVDBEntiy& e, uint32_t length);
// One object of a set of that kind, as DumpEntity writes it.
std::string DumpObject(int kind, const CZVDBGeoObj* o);
// A UTF-16 field of 23 units as a JSON string, trailing zero units removed.
std::string JsonName(const unsigned short* units);

#endif
