"""How vector tiles travel: the stored tile record around an entity and the
tile package that answers one request of the map service.

Tile record: version (u32), 1000, raw length (u32), packed length (u32; 0 when
the entity follows raw), then the entity raw or as a zlib stream.  A record of
one zero byte marks an empty tile.

Tile package: record count n (i32), n pairs (body length i32, unused u32),
then the bodies of the records with a positive length back to back.  A length
of -1 says the tile is empty, -2 that it is unchanged since the version the
request named.
"""

import struct
import zlib

FORMAT_MARK = 1000
EMPTY_TILE = b"\x00"
TILE_EMPTY = -1
TILE_UNCHANGED = -2


class RecordError(ValueError):
    pass


def make_record(entity, version, pack=True):
    """Tile record bytes of an entity; packed only when zlib makes it shorter
    (the engine refuses a packed length not below the raw length)."""
    body = entity
    packed = 0
    if pack:
        z = zlib.compress(entity, 9)
        if len(z) < len(entity):
            body, packed = z, len(z)
    return struct.pack("<IIII", version & 0xFFFFFFFF, FORMAT_MARK, len(entity), packed) + body


def open_record(record):
    """(version, entity bytes) of a tile record, (None, b"") for an empty
    tile; raises RecordError as the engine's store refuses the record."""
    if record == EMPTY_TILE:
        return None, b""
    if len(record) < 16:
        raise RecordError("record shorter than its head")
    version, mark, raw, packed = struct.unpack_from("<IIII", record)
    if mark != FORMAT_MARK or raw == 0 or (packed != 0 and packed >= raw):
        raise RecordError("bad record head")
    if packed == 0:
        entity = record[16:16 + raw]
        if len(entity) != raw:
            raise RecordError("raw entity cut short")
        return version, entity
    try:
        entity = zlib.decompress(record[16:16 + packed])
    except zlib.error as e:
        raise RecordError("zlib: %s" % e)
    if len(entity) != raw:
        raise RecordError("inflated length differs")
    return version, entity


def make_package(answers):
    """Package bytes; answers holds one item per requested tile: record
    bytes, TILE_EMPTY or TILE_UNCHANGED."""
    head = bytearray(struct.pack("<i", len(answers)))
    bodies = bytearray()
    for a in answers:
        if isinstance(a, int):
            head += struct.pack("<iI", a, 0)
        else:
            head += struct.pack("<iI", len(a), 0)
            bodies += a
    return bytes(head + bodies)


def read_package(data):
    """[(length, body or None)] of a complete package; raises RecordError."""
    if len(data) < 4:
        raise RecordError("package shorter than its count")
    n, = struct.unpack_from("<i", data)
    if n < 0 or 4 + 8 * n > len(data):
        raise RecordError("bad record count")
    pos = 4 + 8 * n
    out = []
    for i in range(n):
        ln, = struct.unpack_from("<i", data, 4 + 8 * i)
        if ln > 0:
            if pos + ln > len(data):
                raise RecordError("body past the package")
            out.append((ln, data[pos:pos + ln]))
            pos += ln
        else:
            out.append((ln, None))
    return out
