// Builds tile records for the tests: layers of sets of objects in their byte forms, with road-name
// label parts that name other objects of the same record (resolved to absolute offsets when built).
#ifndef TESTS_MAPDATA_TILERECORD_H
#define TESTS_MAPDATA_TILERECORD_H

#include <stdint.h>

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

// Where an object sits in a record under construction: layer, set, object index.
struct ObjRef {
    int layer, set, obj;
};

struct TileObject {
    Bytes bytes;
    std::vector<ObjRef> parts;  // road-name labels: the part table written at the object's end
};

struct TileSet {
    uint32_t style = 0;
    std::vector<TileObject> objects;
};

struct TileLayer {
    int kind = 0;
    int16_t countOverride = 0;  // non-zero: written as the head's set count instead of sets.size()
    std::vector<TileSet> sets;
};

Bytes BuildRecord(const std::vector<TileLayer>& layers);

void PutLE16(Bytes& b, uint32_t v);
void PutLE32(Bytes& b, uint32_t v);
Bytes NameBytes(const std::u16string& name);

// Object byte forms.
Bytes PointLabel(uint8_t mask, int32_t x, int32_t y, uint32_t poiB, uint32_t poiA, uint16_t rank, uint8_t nibbles,
                 const Bytes& name);
Bytes Line(uint8_t mask, const std::vector<std::pair<int, int>>& points);
Bytes Surface(uint8_t mask, const std::vector<std::pair<int, int>>& points);
Bytes Building(uint16_t height, uint8_t mask, const std::vector<std::pair<int, int>>& points);
// The name part only: the part table is added by BuildRecord from TileObject::parts.
Bytes RoadLabelHead(uint8_t mask, uint16_t attr, int8_t parts, const Bytes& name);
Bytes Image(uint8_t mask, uint16_t x, uint16_t y, uint8_t type, const Bytes& png);
// A small RGB PNG (stored deflate blocks), width x height, pixel (x, y) = (x, y, x + y).
Bytes TinyPng(uint32_t width, uint32_t height);

#endif
