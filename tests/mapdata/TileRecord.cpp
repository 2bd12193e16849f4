/*
 * Serialises tile records in two passes: the first works out the absolute offset of each body and
 * object, the second writes the bytes. Two passes are needed because a label part may name an
 * object that is written later. Callers make object bytes with the form helpers, place them in
 * sets and layers, and pass these to BuildRecord. Record fields are little-endian; the PNG made by
 * TinyPng uses big-endian ones.
 */
#include "TileRecord.h"

#include <zlib.h>

void PutLE16(Bytes& b, uint32_t v)
{
    b.push_back((unsigned char)(v & 0xFF));
    b.push_back((unsigned char)((v >> 8) & 0xFF));
}

void PutLE32(Bytes& b, uint32_t v)
{
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}

Bytes NameBytes(const std::u16string& name)
{
    Bytes b;
    for (char16_t c : name)
        PutLE16(b, c);
    return b;
}

Bytes BuildRecord(const std::vector<TileLayer>& layers)
{
    // Layout first: the header, then every body in table order.
    size_t sets = 0;
    for (const TileLayer& l : layers)
        sets += l.sets.size();
    // One count byte, 3 bytes per layer and 8 per set: one layer with two sets puts the first body
    // at 1 + 3 + 16 = 20.
    size_t at = 1 + 3 * layers.size() + 8 * sets;
    std::vector<std::vector<std::vector<size_t>>> objAt(layers.size());
    std::vector<size_t> bodyAt;
    for (size_t i = 0; i < layers.size(); ++i) {
        objAt[i].resize(layers[i].sets.size());
        for (size_t j = 0; j < layers[i].sets.size(); ++j) {
            const TileSet& s = layers[i].sets[j];
            bodyAt.push_back(at);
            // A body opens with its object count and one 16-bit length per object, so two objects
            // push the first one 6 bytes in.
            at += 2 + 2 * s.objects.size();
            for (const TileObject& o : s.objects) {
                objAt[i][j].push_back(at);
                // A part takes 6 bytes, a 32-bit offset and a 16-bit length; this must agree with
                // what the second pass writes.
                at += o.bytes.size() + 6 * o.parts.size();
            }
        }
    }
    Bytes r;
    r.push_back((unsigned char)layers.size());
    for (const TileLayer& l : layers) {
        // The override changes only this field. The set table and bodies still follow the real
        // sets, so a test can make the head contradict them.
        PutLE16(r, l.countOverride ? (uint16_t)l.countOverride : (uint32_t)l.sets.size());
        r.push_back((unsigned char)l.kind);
    }
    // Walks bodyAt in the order the first pass filled it, layer by layer and set by set.
    size_t k = 0;
    for (const TileLayer& l : layers)
        for (const TileSet& s : l.sets) {
            PutLE32(r, s.style);
            PutLE32(r, (uint32_t)bodyAt[k++]);
        }
    for (const TileLayer& l : layers)
        for (const TileSet& s : l.sets) {
            PutLE16(r, (uint32_t)s.objects.size());
            for (const TileObject& o : s.objects)
                PutLE16(r, (uint32_t)(o.bytes.size() + 6 * o.parts.size()));
            for (const TileObject& o : s.objects) {
                r.insert(r.end(), o.bytes.begin(), o.bytes.end());
                for (const ObjRef& p : o.parts) {
                    // The indices are not checked, so the target must exist. The length written
                    // leaves out the target's own part table.
                    const TileObject& target = layers[p.layer].sets[p.set].objects[p.obj];
                    PutLE32(r, (uint32_t)objAt[p.layer][p.set][p.obj]);
                    PutLE16(r, (uint32_t)target.bytes.size());
                }
            }
        }
    return r;
}

Bytes PointLabel(uint8_t mask, int32_t x, int32_t y, uint32_t poiB, uint32_t poiA, uint16_t rank, uint8_t nibbles,
                 const Bytes& name)
{
    Bytes b{mask};
    PutLE32(b, (uint32_t)x);
    PutLE32(b, (uint32_t)y);
    PutLE32(b, poiB);
    PutLE32(b, poiA);
    PutLE16(b, rank);
    b.push_back(nibbles);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

static void PutPoints(Bytes& b, const std::vector<std::pair<int, int>>& points)
{
    for (auto& p : points) {
        PutLE16(b, (uint32_t)p.first);
        PutLE16(b, (uint32_t)p.second);
    }
}

Bytes Line(uint8_t mask, const std::vector<std::pair<int, int>>& points)
{
    Bytes b{mask};
    PutPoints(b, points);
    return b;
}

Bytes Surface(uint8_t mask, const std::vector<std::pair<int, int>>& points) { return Line(mask, points); }

Bytes Building(uint16_t height, uint8_t mask, const std::vector<std::pair<int, int>>& points)
{
    Bytes b;
    PutLE16(b, height);
    b.push_back(mask);
    PutPoints(b, points);
    return b;
}

Bytes RoadLabelHead(uint8_t mask, uint16_t attr, int8_t parts, const Bytes& name)
{
    Bytes b{mask};
    PutLE16(b, attr);
    // Written as given: BuildRecord does not compare it with the number of TileObject::parts.
    b.push_back((unsigned char)parts);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

Bytes Image(uint8_t mask, uint16_t x, uint16_t y, uint8_t type, const Bytes& png)
{
    Bytes b{mask};
    PutLE16(b, x);
    PutLE16(b, y);
    // The length sits above a 4-bit type: 100 bytes of type 2 give 100 * 16 + 2 = 1602.
    PutLE32(b, (uint32_t)(png.size() << 4) | (type & 0x0F));
    b.insert(b.end(), png.begin(), png.end());
    return b;
}

static void PutBE32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((unsigned char)(v >> s));
}

static void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    PutBE32(png, (uint32_t)data.size());
    // The PNG checksum covers the type and data but not the length, so those two are gathered
    // first.
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
}

Bytes TinyPng(uint32_t width, uint32_t height)
{
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // 8 bits per channel, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each PNG row starts with a filter byte; 0 leaves the pixels unfiltered.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            raw.insert(raw.end(), {(unsigned char)x, (unsigned char)y, (unsigned char)(x + y)});
    }
    uLongf size = compressBound((uLong)raw.size());
    Bytes z(size);
    compress(z.data(), &size, raw.data(), (uLong)raw.size());
    // compress has replaced the upper bound in size with the real length, so the unused tail is
    // cut off.
    z.resize(size);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}
