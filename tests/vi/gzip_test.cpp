/*
 * Checks the gzip decoder by compressing known bytes and comparing what comes back. Sample makes
 * repeatable input, which is packed either by the gzip command, working on files in a temporary
 * directory, or in memory by zlib through ZlibGzip. The round trip ends in Gunzip, which wraps
 * UncompressGzip, copies the result out, frees the decoder's buffer and checks that a failed call
 * left its outputs alone. The cap test also drives CGZIP2A directly, since its constructor takes
 * the output limit.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "CGZIP2A.h"
#include "CVMem.h"
#include "TestTempDir.h"

namespace {

typedef std::vector<unsigned char> Bytes;

class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the end of its argument with the chosen name, so it needs a writable
        // buffer. If it fails the path is empty, and the test asserts on that before writing
        // files.
        std::string tmplPath = TestTempDir::Template("gztest");
        char* tmpl = &tmplPath[0];
        m_path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { EXPECT_EQ(0, system(("rm -rf " + m_path).c_str())); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A failed ASSERT returns from this helper only; the calling test carries on.
void WriteFile(const std::string& path, const Bytes& data)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector may hand out a null pointer, so the write is skipped; fopen has already
    // created the zero-byte file.
    if (!data.empty()) {
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    }
    fclose(f);
}

// A file that cannot be opened reads as empty, so the failure shows up in the caller's checks.
Bytes ReadFile(const std::string& path)
{
    Bytes data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return data;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// Text with repeats (compresses into dynamic Huffman blocks) or random bytes (stored blocks).
Bytes Sample(size_t size, bool text, unsigned seed)
{
    std::mt19937 rng(seed);
    static const char* words[] = {"tile ", "road ", "level ", "\n", "place-", "12345 ", "zorqa "};
    Bytes data;
    while (data.size() < size) {
        if (text) {
            const char* w = words[rng() % 7];
            data.insert(data.end(), w, w + strlen(w));
        } else {
            data.push_back((unsigned char)rng());
        }
    }
    // Text grows by whole words and can run past the target, so the last word is cut. For size 1,
    // just the first byte of the first word remains.
    data.resize(size);
    return data;
}

// Decodes with UncompressGzip; returns 1/0 and the bytes. Checks the zero after the data.
int Gunzip(const Bytes& in, Bytes* out)
{
    // Both outputs start with marker values, so that a failing call that writes to either one is
    // noticed.
    char* data = (char*)0x1;
    unsigned int length = 0xDEADBEEF;
    int rc = UncompressGzip((char*)in.data(), (unsigned int)in.size(), &data, &length);
    if (!rc) {
        EXPECT_EQ(data, (char*)0x1);  // nothing handed out on failure
        EXPECT_EQ(length, 0xDEADBEEFu);
        return 0;
    }
    // This reads one byte beyond the reported length, so the decoder's buffer must hold length + 1
    // bytes.
    EXPECT_EQ(data[length], 0);
    out->assign((unsigned char*)data, (unsigned char*)data + length);
    // On success the buffer belongs to the caller and goes back through CVMem, after its bytes
    // have been copied.
    CVMem::Deallocate(data);
    return 1;
}

// A gzip member written by zlib's own gzip header writer, with the optional header fields asked for.
Bytes ZlibGzip(const Bytes& data, bool extra, bool name, bool comment, bool hcrc)
{
    z_stream s;
    // Zeroed allocator fields make zlib use its default allocator.
    memset(&s, 0, sizeof(s));
    // Window bits 15 select the 32 KB window; the added 16 asks for a gzip wrapper instead of a
    // zlib one.
    EXPECT_EQ(Z_OK, deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY));
    // One subfield: two id bytes, the length 4 in little-endian order, then four data bytes.
    static unsigned char extraField[] = {'Z', 'q', 4, 0, 1, 2, 3, 4};
    static unsigned char nameField[] = "tile-4-12-7.bin";
    static unsigned char commentField[] = "made for the decoder test";
    gz_header h;
    memset(&h, 0, sizeof(h));
    h.time = 1700000000;
    h.os = 3;
    if (extra) {
        h.extra = extraField;
        h.extra_len = sizeof(extraField);
    }
    h.name = name ? nameField : Z_NULL;
    h.comment = comment ? commentField : Z_NULL;
    h.hcrc = hcrc ? 1 : 0;
    // zlib accepts the header only after deflateInit2 and before the first deflate call.
    EXPECT_EQ(Z_OK, deflateSetHeader(&s, &h));
    // The optional fields take at most 2 + 8 for the extra field, 16 for the name, 26 for the
    // comment and 2 for the header check, 54 bytes in all, so 256 spare bytes are plenty.
    Bytes out(deflateBound(&s, data.size()) + 256);
    s.next_in = (Bytef*)data.data();
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    // A single call must finish the stream: Z_STREAM_END comes back only when the whole output
    // fitted.
    EXPECT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(Gunzip, MatchesFilesCompressedByGzip)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    struct Case { size_t size; bool text; const char* options; };
    const Case cases[] = {
        {0, true, ""},            // empty file: a header, an empty block and the trailer
        {1, true, ""},
        {5000, true, ""},         // file name stored
        {5000, true, "-n"},       // no file name
        {300000, true, "-9"},
        {300000, false, "-1"},    // random bytes: stored blocks
        {70000, false, "-n -6"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string plain = dir.Path() + "/sample" + std::to_string(n++) + ".dat";
        Bytes data = Sample(c.size, c.text, 77 + n);
        WriteFile(plain, data);
        ASSERT_EQ(0, system(("gzip -c " + std::string(c.options) + " " + plain + " > " + plain + ".gz").c_str()));
        Bytes packed = ReadFile(plain + ".gz");
        // A fixed 10-byte header and an 8-byte trailer are the least a gzip member can have.
        ASSERT_GE(packed.size(), 18u);
        // Byte 3 holds the header flags, and 0x08 marks a stored file name.
        bool hasName = (packed[3] & 0x08) != 0;
        EXPECT_EQ(hasName, strstr(c.options, "-n") == nullptr) << c.options;
        Bytes out;
        ASSERT_EQ(1, Gunzip(packed, &out)) << c.size << " " << c.options;
        EXPECT_TRUE(out == data) << c.size << " " << c.options;
    }

    // gzip from standard input writes no name; two files cat'ed together are two members.
    const std::string a = dir.Path() + "/a", b = dir.Path() + "/b";
    Bytes da = Sample(2000, true, 1), db = Sample(3000, false, 2);
    WriteFile(a, da);
    WriteFile(b, db);
    ASSERT_EQ(0, system(("gzip -c < " + a + " > " + a + ".gz && gzip -c " + b + " > " + b + ".gz && cat " + a +
                         ".gz " + b + ".gz > " + a + "b.gz")
                            .c_str()));
    Bytes out;
    ASSERT_EQ(1, Gunzip(ReadFile(a + ".gz"), &out));
    EXPECT_TRUE(out == da);
    // The first member has no name and the second has one, so the decoder must parse the second
    // header afresh and append its output.
    ASSERT_EQ(1, Gunzip(ReadFile(a + "b.gz"), &out));
    Bytes both = da;
    both.insert(both.end(), db.begin(), db.end());
    EXPECT_TRUE(out == both);
}

TEST(Gunzip, OptionalHeaderFields)
{
    Bytes data = Sample(20000, true, 5);
    for (int flags = 0; flags < 16; ++flags) {
        Bytes packed = ZlibGzip(data, flags & 1, flags & 2, flags & 4, flags & 8);
        // The loop's bits are in argument order, not in header order: flags 5 asks for extra and
        // comment, which gives 0x04 | 0x10 = 0x14.
        const unsigned char expected = (flags & 1 ? 0x04 : 0) | (flags & 2 ? 0x08 : 0) |
                                       (flags & 4 ? 0x10 : 0) | (flags & 8 ? 0x02 : 0);
        ASSERT_EQ(packed[3], expected);
        Bytes out;
        ASSERT_EQ(1, Gunzip(packed, &out)) << "flags " << flags;
        EXPECT_TRUE(out == data) << "flags " << flags;
    }
}

TEST(Gunzip, EveryTruncationFails)
{
    // With all optional fields present, the cuts fall inside every part of the header as well as
    // in the data and the trailer.
    Bytes packed = ZlibGzip(Sample(3000, true, 9), true, true, true, true);
    Bytes out;
    for (size_t n = 1; n < packed.size(); ++n) {
        Bytes cut(packed.begin(), packed.begin() + n);
        ASSERT_EQ(0, Gunzip(cut, &out)) << "cut at " << n << " of " << packed.size();
    }
}

TEST(Gunzip, DamagedStreamsFail)
{
    const Bytes data = Sample(3000, true, 10);
    const Bytes plain = ZlibGzip(data, false, false, false, false);
    const Bytes checked = ZlibGzip(data, true, true, true, true);
    const size_t n = plain.size();
    struct Case { const char* what; const Bytes* base; size_t offset; unsigned char mask; };
    // The plain stream has its deflate data at offset 10, and its last 8 bytes are the CRC and
    // then the size, low byte first. In the checked stream the extra field's length is at 10 and
    // the header check at 10 + 2 + 8 + 16 + 26 = 62, after the name and comment with their
    // terminators.
    const Case cases[] = {
        {"magic 1", &plain, 0, 0x01},
        {"magic 2", &plain, 1, 0x80},
        {"method", &plain, 2, 0x01},
        {"reserved flag", &plain, 3, 0x20},
        {"crc byte 0", &plain, n - 8, 0x01},
        {"crc byte 3", &plain, n - 5, 0x80},
        {"size byte 0", &plain, n - 4, 0x01},
        {"size byte 3", &plain, n - 1, 0x10},
        {"deflate block type", &plain, 10, 0x06},
        {"mtime under header crc", &checked, 5, 0x01},
        {"os under header crc", &checked, 9, 0x01},
        {"extra length", &checked, 10, 0x40},
        {"header crc", &checked, 10 + 2 + 8 + 16 + 26, 0x01},
    };
    for (const Case& c : cases) {
        Bytes bad = *c.base;
        // XOR with a nonzero mask is sure to change the byte, whatever value it had.
        bad[c.offset] ^= c.mask;
        Bytes out;
        EXPECT_EQ(0, Gunzip(bad, &out)) << c.what;
    }
    // Without a header check the header's time and OS are not part of what is verified.
    Bytes relaxed = plain;
    relaxed[5] ^= 0x01;
    relaxed[9] = 0xFF;
    Bytes out;
    EXPECT_EQ(1, Gunzip(relaxed, &out));
    EXPECT_TRUE(out == data);
}

TEST(Gunzip, WhatFollowsTheLastMember)
{
    const Bytes data = Sample(1000, true, 11);
    Bytes out;
    Bytes padded = ZlibGzip(data, false, false, false, false);
    padded.insert(padded.end(), 16, 0);
    ASSERT_EQ(1, Gunzip(padded, &out));  // zero padding is tolerated
    EXPECT_TRUE(out == data);
    Bytes garbage = ZlibGzip(data, false, false, false, false);
    garbage.push_back('x');
    EXPECT_EQ(0, Gunzip(garbage, &out));
    Bytes halfMember = ZlibGzip(data, false, false, false, false);
    // The two magic bytes alone announce another member, which then ends too early.
    halfMember.push_back(0x1f);
    halfMember.push_back(0x8b);
    EXPECT_EQ(0, Gunzip(halfMember, &out));
}

TEST(Gunzip, RefusesBadArguments)
{
    Bytes packed = ZlibGzip(Sample(10, true, 1), false, false, false, false);
    char* out = nullptr;
    unsigned int length = 0;
    EXPECT_EQ(0, UncompressGzip(nullptr, 10, &out, &length));
    EXPECT_EQ(0, UncompressGzip((char*)packed.data(), 0, &out, &length));
    EXPECT_EQ(0, UncompressGzip((char*)packed.data(), (unsigned int)packed.size(), nullptr, &length));
    EXPECT_EQ(0, UncompressGzip((char*)packed.data(), (unsigned int)packed.size(), &out, nullptr));
    EXPECT_EQ(out, nullptr);
    const char notGzip[] = "{\"error\":0}";
    EXPECT_EQ(0, UncompressGzip((char*)notGzip, sizeof(notGzip) - 1, &out, &length));
}

TEST(Gunzip, OutputCap)
{
    // A small cap on the class shows the exact boundary; the default cap is checked end to end.
    const Bytes data = Sample(50000, true, 12);
    const Bytes packed = ZlibGzip(data, false, false, false, false);
    {
        // The cap is inclusive: 50000 bytes pass with a cap of 50000 and fail below with 49999.
        CGZIP2A exact((unsigned int)data.size());
        ASSERT_EQ(1, exact.Decode(packed.data(), (unsigned int)packed.size()));
        EXPECT_EQ(exact.GetLength(), data.size());
        EXPECT_EQ(0, memcmp(exact.GetData(), data.data(), data.size()));
    }
    {
        CGZIP2A under((unsigned int)data.size() - 1);
        EXPECT_EQ(0, under.Decode(packed.data(), (unsigned int)packed.size()));
        // After a failure the object exposes no partial output.
        EXPECT_EQ(under.GetData(), nullptr);
        EXPECT_EQ(under.GetLength(), 0u);
    }
    {
        // Two members under the cap each, over it together.
        Bytes two = packed;
        two.insert(two.end(), packed.begin(), packed.end());
        // The limit is 99999 for 100000 bytes, so it has to count across members and not restart
        // with each one.
        CGZIP2A gz((unsigned int)data.size() * 2 - 1);
        EXPECT_EQ(0, gz.Decode(two.data(), (unsigned int)two.size()));
    }

    Bytes zeros(GZIP_MAX_OUTPUT + 1, 0);
    Bytes bomb = ZlibGzip(zeros, false, false, false, false);
    EXPECT_LT(bomb.size(), 100000u);
    Bytes out;
    EXPECT_EQ(0, Gunzip(bomb, &out));
    // Dropping one zero leaves exactly GZIP_MAX_OUTPUT bytes, the largest output accepted.
    zeros.pop_back();
    Bytes atCap = ZlibGzip(zeros, false, false, false, false);
    ASSERT_EQ(1, Gunzip(atCap, &out));
    EXPECT_EQ(out.size(), (size_t)GZIP_MAX_OUTPUT);
}

}  // namespace
