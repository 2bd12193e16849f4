#!/usr/bin/env python3
"""Reader, writer and recency model of the blob cache's index and data files, written from the file
layout alone (struct module, little-endian), as the peer that the C++ blob cache is checked against.

  blob_files.py check INDEX DATA LISTING [--free-order N,N,...]
      The files must be a cleanly closed pair that holds exactly the blobs of LISTING, newest first:
      clean mark 1010, the entry count, every chain whole and in range, each first block repeating
      length and key, no block in two chains or in a chain and the free list, no repeated free
      number, the data file whole blocks, and every block either in a chain, free or block 0.
  blob_files.py write INDEX DATA LISTING [--spare N]
      Writes a clean pair holding LISTING (newest first). Blocks are handed out from the end of the
      file backwards, so chains run downwards; N spare blocks at the start go to the free list.
  blob_files.py model OPS MEM ENTRIES LIMIT OUT
      Replays OPS ("add KEY LENGTH" / "ask KEY" lines) on a model of the two levels (MEM memory
      entries, ENTRIES file entries, LIMIT bytes) and writes the keys a listing gives, one a line.

LISTING lines are "KEY<TAB>LENGTH<TAB>SEED"; a blob's bytes are pattern(LENGTH, SEED) below, the same
function as the C++ test's.
"""

import struct
import sys

BLOCK = 2048
MARK = 1010
END = 0xFFFFFFFF


def pattern(length, seed):
    return bytes(((seed * 7 + i * 131 + (i >> 9)) & 0xFF) for i in range(length))


def need(length):
    return (length + 2103) // 2040


def key_field(key):
    units = key.encode("utf-16-le")
    if len(units) > 64:
        raise ValueError("key too long")
    return units + b"\0" * (64 - len(units))


def read_listing(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                k, n, s = line.split("\t")
                out.append((k, int(n), int(s)))
    return out


def fail(msg):
    print("blob_files: " + msg)
    sys.exit(1)


def check(index, data, listing_path, free_order=None):
    listing = read_listing(listing_path)
    idx = open(index, "rb").read()
    dat = open(data, "rb").read()
    if len(dat) % BLOCK:
        fail("data file is not whole blocks: %d bytes" % len(dat))
    blocks = len(dat) // BLOCK
    zero, mark, count = struct.unpack_from("<III", idx, 0)
    if zero != 0 or mark != MARK or idx[12:64] != b"\0" * 52:
        fail("header %d %d" % (zero, mark))
    if count != len(listing):
        fail("entry count %d, expected %d" % (count, len(listing)))
    owner = {}
    for i, (key, length, seed) in enumerate(listing):
        off = 64 + 84 * i
        kf = idx[off:off + 64]
        first, pad, ln = struct.unpack_from("<III", idx, off + 64)
        if kf != key_field(key):
            fail("entry %d key %r, expected %r" % (i, kf, key))
        if pad != 0 or idx[off + 76:off + 84] != b"\0" * 8 or ln != length:
            fail("entry %d fields %d %d" % (i, pad, ln))
        body = b""
        b = first
        for k in range(need(length)):
            if not 1 <= b < blocks:
                fail("entry %d block %d out of range" % (i, b))
            if b in owner:
                fail("block %d in two chains" % b)
            owner[b] = key
            blk = dat[b * BLOCK:(b + 1) * BLOCK]
            head, nxt = struct.unpack_from("<II", blk, 0)
            if k == 0:
                if head != length or blk[8:72] != key_field(key):
                    fail("entry %d first block head" % i)
                body += blk[72:]
            else:
                if head != 0:
                    fail("entry %d block %d head %d" % (i, b, head))
                body += blk[8:]
            b = nxt
        if b != END:
            fail("entry %d chain does not end after %d blocks" % (i, need(length)))
        if body[:length] != pattern(length, seed):
            fail("entry %d bytes differ" % i)
    at = 64 + 84 * count
    (fc,) = struct.unpack_from("<I", idx, at)
    free = list(struct.unpack_from("<%dI" % fc, idx, at + 4))
    if len(idx) != at + 4 + 4 * fc:
        fail("index length %d" % len(idx))
    if len(set(free)) != len(free):
        fail("repeated free number")
    for b in free:
        if not 1 <= b < blocks or b in owner:
            fail("free number %d owned or out of range" % b)
    if set(free) | set(owner) != set(range(1, blocks)):
        fail("blocks neither used nor free: %s" % sorted(set(range(1, blocks)) - set(free) - set(owner)))
    if free_order is not None and free != free_order:
        fail("free list %s, expected %s" % (free, free_order))
    print("ok %d entries %d blocks %d free" % (count, blocks, fc))


def write(index, data, listing_path, spare=0):
    listing = read_listing(listing_path)
    total = sum(need(n) for _, n, _ in listing)
    blocks = 1 + spare + total
    dat = bytearray(blocks * BLOCK)
    nxt_free = blocks - 1
    entries = b""
    for key, length, seed in listing:
        body = pattern(length, seed)
        chain = list(range(nxt_free, nxt_free - need(length), -1))
        nxt_free -= need(length)
        for k, b in enumerate(chain):
            link = chain[k + 1] if k + 1 < len(chain) else END
            if k == 0:
                blk = struct.pack("<II", length, link) + key_field(key) + body[:1976]
            else:
                piece = body[1976 + 2040 * (k - 1):1976 + 2040 * k]
                blk = struct.pack("<II", 0, link) + piece
            dat[b * BLOCK:b * BLOCK + len(blk)] = blk
        entries += key_field(key) + struct.pack("<III", chain[0], 0, length) + b"\0" * 8
    free = list(range(spare, 0, -1))
    idx = struct.pack("<III", 0, MARK, len(listing)) + b"\0" * 52 + entries
    idx += struct.pack("<I", len(free)) + b"".join(struct.pack("<I", b) for b in free)
    open(index, "wb").write(idx)
    open(data, "wb").write(bytes(dat))


class FileModel:
    def __init__(self, entries, limit):
        self.cap = entries
        self.block_cap = limit >> 11
        self.blocks = 1
        self.free = 0
        self.order = []  # newest first: [key, blocks]

    def has(self, key):
        return any(k == key for k, _ in self.order)

    def store(self, key, length):
        if self.has(key):
            return True
        n = need(length)
        if n + 1 > max(self.block_cap, self.blocks):
            return False
        if len(self.order) == self.cap:
            self.free += self.order.pop()[1]
        start = self.blocks
        while self.free < n:
            if self.blocks < self.block_cap:
                self.blocks += 1
                self.free += 1
            elif self.order:
                self.free += self.order.pop()[1]
            else:
                self.free -= self.blocks - start
                self.blocks = start
                return False
        self.free -= n
        self.order.insert(0, [key, n])
        return True

    def ask(self, key):
        for i, (k, n) in enumerate(self.order):
            if k == key:
                self.order.insert(0, self.order.pop(i))
                return True
        return False


def model(ops_path, mem, entries, limit, out_path):
    f = FileModel(entries, limit)
    memory = []

    def keep(key):
        if key in memory:
            return
        if len(memory) == mem:
            memory.pop()
        memory.insert(0, key)

    for line in open(ops_path):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "add":
            keep(parts[1])
            f.store(parts[1], int(parts[2]))
        elif parts[0] == "ask":
            if parts[1] in memory:
                memory.insert(0, memory.pop(memory.index(parts[1])))
            elif f.ask(parts[1]):
                keep(parts[1])
    keys = [k for k, _ in f.order] + [k for k in memory if not f.has(k)]
    open(out_path, "w").write("".join(k + "\n" for k in keys))


def main(argv):
    if argv[1] == "check":
        order = None
        if len(argv) > 5 and argv[5] == "--free-order":
            order = [int(x) for x in argv[6].split(",") if x]
        check(argv[2], argv[3], argv[4], order)
    elif argv[1] == "write":
        spare = int(argv[6]) if len(argv) > 6 and argv[5] == "--spare" else 0
        write(argv[2], argv[3], argv[4], spare)
    elif argv[1] == "model":
        model(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), argv[6])
    else:
        fail("unknown command")


if __name__ == "__main__":
    main(sys.argv)
