/*
 * Exercises MD5 through its two forms: the static MD5Check, which writes the digest as hex text,
 * and an object fed by Update and read out by Final as 16 raw bytes. Md5Text wraps the static form
 * for the fixed vectors and the random buffers. The random buffers are written to a temporary file
 * and hashed by the md5sum command, so that test needs a shell offering it.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "MD5.h"
#include "TestTempDir.h"

namespace {

// Pass only non-empty data: an empty input leaves the 'X' fill untouched, so the string built from
// it would have no terminator.
std::string Md5Text(const std::string& data)
{
    unsigned char out[40];
    memset(out, 'X', sizeof(out));
    MD5::MD5Check(out, (unsigned char*)data.data(), (unsigned int)data.size());
    EXPECT_EQ(out[32], 0);
    EXPECT_EQ(out[33], 'X');  // exactly 33 bytes written
    return std::string((const char*)out);
}

// The test suite of RFC 1321, appendix A.5.
TEST(MD5, Rfc1321Suite)
{
    struct Case { std::string in; const char* digest; };
    const Case cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Text(c.in), c.digest) << c.in;

    // The empty message of the suite: the text form writes nothing for it, the object digests it.
    MD5 md5;
    unsigned char digest[MD5::DIGEST_SIZE];
    md5.Final(digest);
    static const unsigned char empty[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                            0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    EXPECT_EQ(0, memcmp(digest, empty, 16));
}

TEST(MD5, WritesNothingForMissingInput)
{
    // One buffer serves the calls, so a single final loop shows that neither zero length nor null
    // input wrote to it.
    unsigned char out[40];
    unsigned char in[4] = {'a', 'b', 'c', 0};
    memset(out, 'X', sizeof(out));
    MD5::MD5Check(out, in, 0);
    MD5::MD5Check(out, nullptr, 3);
    MD5::MD5Check(nullptr, in, 3);  // must not crash
    for (unsigned char c : out)
        ASSERT_EQ(c, 'X');
}

// Random buffers around the block and padding boundaries, and large ones, against md5sum.
TEST(MD5, RandomBuffersMatchMd5sum)
{
    std::string dirPath = TestTempDir::Template("md5test");
    char* dir = &dirPath[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/data.bin";
    std::mt19937 rng(1321);
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block exactly,
    // while 56 needs a second. 119 and 120 repeat this one block later.
    const size_t sizes[] = {1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 4096, 204800, 1048576 + 7};
    for (size_t size : sizes) {
        std::string data(size, '\0');
        for (char& c : data)
            c = (char)(rng() & 0xFF);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(data.data(), 1, size, f), size);
        // Closing flushes the buffered bytes; md5sum would otherwise hash a shorter file.
        fclose(f);
        FILE* p = popen(("md5sum " + path).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[128] = {0};
        ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
        pclose(p);
        EXPECT_EQ(Md5Text(data), std::string(line, 32)) << "size " << size;
    }
    unlink(path.c_str());
    rmdir(dir);
}

// Incremental updates give the digest of the whole, and Final starts the object over.
TEST(MD5, PiecewiseUpdatesEqualOneUpdate)
{
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 7 + 3);
    MD5 md5;
    unsigned char a[16], b[16];
    // 333 is 5 * 64 + 13, so pieces end inside a block and leave a remainder to carry over. The
    // sixteenth and last piece has 5 bytes.
    for (size_t pos = 0; pos < data.size(); pos += 333)
        md5.Update((const unsigned char*)data.data() + pos, (unsigned int)std::min<size_t>(333, data.size() - pos));
    md5.Final(a);
    md5.Update((const unsigned char*)data.data(), (unsigned int)data.size());
    md5.Final(b);
    EXPECT_EQ(0, memcmp(a, b, 16));
}

}  // namespace
