/*
 * Checks a keyed scrambling codec from its lowest layer upward: the checksum, the key table seeded
 * with it, the raw scramble, the scramble with a 4-byte check word, and the hex texts built on top
 * for data blocks, id pairs and uid pairs. Most tests make their own context through the Context
 * holder and share nothing. Two pieces of state belong to the whole process: the uid key, which
 * KeySetting changes and must put back, and the context set by fcrypt_init, which the last test
 * expects to be unset when it starts.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "Fcrypt.h"
#include "FcryptConstants.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Owns one codec context for the length of a test. ctx is null when the key was refused, and the
// destructor then passes null on, which fcrypt_destroy answers with -1. It must not be copied,
// since both copies would destroy the same context.
struct Context {
    explicit Context(const char* key) : ctx(fcrypt_create(key)) {}
    ~Context() { fcrypt_destroy(ctx); }
    fcrypt_t* ctx;
};

// The C++ standard fixes the sequence of mt19937 for a given seed, so a failure comes back with
// the same bytes on every run.
Bytes Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (unsigned char& c : b)
        c = (unsigned char)rng();
    return b;
}

TEST(FcryptChecksum, Sums)
{
    // The sum adds 16-bit little-endian words into 32 bits, with an odd last byte counted as a low
    // byte. The fold adds the upper half to the lower. Five 0xFF bytes give 0xFFFF + 0xFFFF + 0xFF
    // = 0x200FD, and 0x2 + 0x00FD = 0xFF.
    struct Case { Bytes data; unsigned int sum; unsigned short folded; };
    const Case cases[] = {
        {{}, 0, 0},
        {{0x34}, 0x34, 0x34},                          // odd length: the last byte alone
        {{0x34, 0x12}, 0x1234, 0x1234},                // little-endian words
        {{0xFF, 0xFF, 0x01, 0x00}, 0x10000, 0x0001},   // 0xFFFF + 1 folds to 1
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x200FD, 0x00FF},
        {{0x00, 0x80, 0x00, 0x80, 0x07}, 0x10007, 0x0008},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fcrypt_checksum_int(c.data.data(), (unsigned int)c.data.size()), c.sum);
        EXPECT_EQ(fcrypt_checksum_short(c.data.data(), (unsigned int)c.data.size()), c.folded);
    }
    // The 32-bit sum wraps and the fold runs until 16 bits are left.
    Bytes big(2 * 70000, 0xFF);
    // 70000 words of 0xFFFF add up to 4587450000; less 2^32 that is 292482704, or 0x116EEE90.
    // Folding gives 0x116E + 0xEE90 = 0xFFFE.
    EXPECT_EQ(fcrypt_checksum_int(big.data(), (unsigned int)big.size()), 0x116EEE90u);
    EXPECT_EQ(fcrypt_checksum_short(big.data(), (unsigned int)big.size()), 0xFFFEu);
}

// The key table is the C library's type 3 additive generator plus the codec's addends: compare with
// the C library's own generator, seeded with the checksum of the key.
TEST(FcryptKeyTable, FollowsTheLibraryGenerator)
{
    std::vector<std::string> keys = {"trelk.5836.71.29", "a", "ab", std::string(300, 'z')};
    keys.push_back(std::string(70000, '\xFF'));  // seed above 2^31
    keys.push_back(std::string("\x00\x00", 2));  // treated as the empty text: no context
    for (const std::string& key : keys) {
        Context c(key.c_str());
        // c_str() of the key with two zero bytes reads as an empty text, so no context may come
        // back and there is no table to compare.
        if (key[0] == 0) {
            EXPECT_EQ(c.ctx, nullptr);
            continue;
        }
        ASSERT_NE(c.ctx, nullptr);
        const unsigned int seed = fcrypt_checksum_int(key.data(), (unsigned int)key.size());
        // A state of 128 bytes is what makes initstate_r choose the type 3 generator; another size
        // could select a different one and the words would no longer match.
        char state[128];
        struct random_data rd;
        // initstate_r expects the structure to be zeroed before its first use.
        memset(&rd, 0, sizeof(rd));
        ASSERT_EQ(0, initstate_r(seed, state, sizeof(state), &rd));
        for (int i = 0; i < FCRYPT_CONTEXT_WORDS; ++i) {
            int32_t r;
            random_r(&rd, &r);
            // The first word has an addend of its own, so the table is shifted by one: word 1 uses
            // FCRYPT_ADDENDS[0]. The addition is unsigned and wraps modulo 2^32.
            const uint32_t addend = i == 0 ? FCRYPT_FIRST_ADDEND : FCRYPT_ADDENDS[i - 1];
            ASSERT_EQ(c.ctx->words[i], (uint32_t)r + addend) << "key length " << key.size() << " word " << i;
        }
    }
    EXPECT_EQ(fcrypt_create(nullptr), nullptr);
    EXPECT_EQ(fcrypt_create(""), nullptr);
    EXPECT_EQ(fcrypt_destroy(nullptr), -1);
}

TEST(FcryptScramble, RoundTrips)
{
    Context c("trelk.5836.71.29");
    Context other("trelk.5836.71.30");
    // Odd and even lengths take different paths, as WordLayout shows, and the lengths around 256
    // cross the point where an index masked with 0xFF starts again.
    for (int length : {0, 1, 2, 3, 4, 5, 255, 256, 257, 1023, 1024, 5000}) {
        const Bytes plain = Random((size_t)length, (unsigned)length);
        Bytes coded(plain.size() + 1), back(plain.size() + 1);
        // With nothing to convert, null buffers are accepted and the result is a length of 0, not
        // an error.
        if (length == 0) {
            EXPECT_EQ(0, fcrypt_encode(c.ctx, nullptr, 0, nullptr, 0));
            EXPECT_EQ(0, fcrypt_decode(c.ctx, nullptr, 0, nullptr, 0));
            continue;
        }
        ASSERT_EQ(length, fcrypt_encode(c.ctx, plain.data(), length, coded.data(), length));
        // A single byte is XORed with one key byte, which may be zero for some key, so only longer
        // data is required to look different.
        if (length >= 2) {
            EXPECT_NE(0, memcmp(coded.data(), plain.data(), (size_t)length)) << length;
        }
        ASSERT_EQ(length, fcrypt_decode(c.ctx, coded.data(), length, back.data(), length));
        EXPECT_EQ(0, memcmp(back.data(), plain.data(), (size_t)length)) << length;
        // In place gives the same bytes.
        Bytes inPlace = plain;
        // The spare byte keeps the buffer as long as the coded one; the calls below work on length
        // bytes and leave it out.
        inPlace.push_back(0);
        fcrypt_encode(c.ctx, inPlace.data(), length, inPlace.data(), length);
        EXPECT_EQ(0, memcmp(inPlace.data(), coded.data(), (size_t)length)) << length;
        fcrypt_decode(c.ctx, inPlace.data(), length, inPlace.data(), length);
        EXPECT_EQ(0, memcmp(inPlace.data(), plain.data(), (size_t)length)) << length;
        // Another key does not give the data back.
        if (length >= 2) {
            // The plain scramble carries no check word, so a wrong key is noticed here by
            // comparing the bytes. The hmac functions are the ones that report damaged data.
            fcrypt_decode(other.ctx, coded.data(), length, back.data(), length);
            EXPECT_NE(0, memcmp(back.data(), plain.data(), (size_t)length)) << length;
        }
    }
}

TEST(FcryptScramble, WordLayout)
{
    // One byte uses the low byte of K[1]; a longer text XORs its last word with K[length].
    Context c("key");
    const uint32_t* w = c.ctx->words;
    unsigned char one = 0x5A, out = 0;
    fcrypt_encode(c.ctx, &one, 1, &out, 1);
    // Each 32-bit context word holds two 16-bit key words, the even one in the low half and the
    // odd one in the high half, so K[1] is the upper half of w[0].
    EXPECT_EQ(out, (unsigned char)(0x5A ^ ((w[0] >> 16) & 0xFF)));
    unsigned char three[3] = {0x11, 0x22, 0x33}, coded[3];
    fcrypt_encode(c.ctx, three, 3, coded, 3);
    const unsigned int k3 = w[1] >> 16;  // K[3]
    EXPECT_EQ(coded[1] | (coded[2] << 8), (0x3322u ^ k3) & 0xFFFF);
    // The key word for the remaining byte depends on the plain word after it: 0x3322 + 3 = 0x3325,
    // masked to 0x25 = 37. That is odd, so K[37] is the upper half of w[18].
    const unsigned int idx = (0x3322 + 3) & 0xFF;
    const unsigned int k = (idx & 1) ? (w[idx >> 1] >> 16) : (w[idx >> 1] & 0xFFFF);
    EXPECT_EQ(coded[0], (unsigned char)(0x11 ^ (k & 0xFF)));
}

TEST(FcryptScramble, ErrorCodes)
{
    Context c("key");
    unsigned char in[16] = {1, 2, 3, 4, 5, 6, 7, 8}, out[32];
    struct Case { const char* what; int got; int want; };
    // The calls run while the table is being built, from top to bottom, and later rows rely on it:
    // the row with room for length + 4 fills out with the 12 bytes that the unhmac rows read.
    // Decoding also asks for output room for all 12 bytes, although 8 come back.
    const Case cases[] = {
        {"encode null context", fcrypt_encode(nullptr, in, 8, out, 8), -1},
        {"encode small output", fcrypt_encode(c.ctx, in, 8, out, 7), -1},
        {"decode null context", fcrypt_decode(nullptr, in, 8, out, 8), -1},
        {"decode small output", fcrypt_decode(c.ctx, in, 8, out, 7), -1},
        {"hmac output length + 3", fcrypt_encode_hmac(c.ctx, in, 8, out, 11), -1},
        {"hmac output length + 4", fcrypt_encode_hmac(c.ctx, in, 8, out, 12), 12},
        {"unhmac 3 bytes", fcrypt_decode_hmac(c.ctx, out, 3, in, 16), -1},
        {"unhmac small output", fcrypt_decode_hmac(c.ctx, out, 12, in, 11), -1},
        {"unhmac", fcrypt_decode_hmac(c.ctx, out, 12, in, 12), 8},
        {"unhmac null context", fcrypt_decode_hmac(nullptr, out, 12, in, 12), -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.what;
}

TEST(FcryptHmac, CheckWordCatchesEveryChangedByte)
{
    Context c("trelk.5836.71.29");
    for (int length : {0, 1, 7, 64}) {
        const Bytes plain = Random((size_t)length + 1, 99);  // one spare byte keeps data() valid for 0
        Bytes coded((size_t)length + 4), back((size_t)length + 4);
        ASSERT_EQ(length + 4, fcrypt_encode_hmac(c.ctx, plain.data(), length, coded.data(), length + 4));
        ASSERT_EQ(length, fcrypt_decode_hmac(c.ctx, coded.data(), length + 4, back.data(), length + 4));
        EXPECT_EQ(0, memcmp(back.data(), plain.data(), (size_t)length));
        // Flips one bit in each byte in turn, over the data and the check word alike, always
        // starting from an intact copy. The answer is -2, distinct from the -1 for bad arguments.
        // With length 0 just the four bytes of the check word are left to damage.
        for (int i = 0; i < length + 4; ++i) {
            Bytes bad = coded;
            bad[(size_t)i] ^= 0x01;
            EXPECT_EQ(-2, fcrypt_decode_hmac(c.ctx, bad.data(), length + 4, back.data(), length + 4))
                << "length " << length << " byte " << i;
        }
    }
}

TEST(FcryptText, LengthLimits)
{
    Context c("key");
    Bytes data = Random(1025, 3);
    std::vector<char> text(4000, 'X');
    // The text takes 2 * (length + 4) digits plus a zero. For 8 bytes that is 24 digits: a size of
    // 23 gives -3, 24 leaves no place for the zero and gives -1, and 25 succeeds. More than 1024
    // bytes of data is refused with -3 whatever the size.
    struct Case { int length; int textSize; int want; };
    const Case cases[] = {
        {1025, 4000, -3},
        {1024, 2 * 1024 + 7, -3},
        {1024, 2 * 1024 + 8, -1},  // no room for the terminating zero
        {1024, 2 * 1024 + 9, 2 * 1028},
        {8, 23, -3},
        {8, 24, -1},
        {8, 25, 24},
        {0, 9, 8},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(fcrypt_data_2hstr(c.ctx, data.data(), k.length, text.data(), k.textSize), k.want)
            << k.length << "/" << k.textSize;
        // The returned length does not count the terminating zero, so the zero stands exactly at
        // that index.
        if (k.want > 0) {
            EXPECT_EQ(text[(size_t)k.want], 0);
        }
    }
    EXPECT_EQ(fcrypt_data_2hstr(nullptr, data.data(), 8, text.data(), 100), -1);
    EXPECT_EQ(fcrypt_data_2hstr(c.ctx, nullptr, 8, text.data(), 100), -1);
    EXPECT_EQ(fcrypt_data_2hstr(c.ctx, data.data(), 8, nullptr, 100), -1);
}

TEST(FcryptText, RoundTripAndReading)
{
    Context c("key");
    const Bytes data = Random(1024, 4);
    std::vector<char> text(2 * 1028 + 1);
    ASSERT_EQ(2056, fcrypt_data_2hstr(c.ctx, data.data(), 1024, text.data(), (int)text.size()));
    for (int i = 0; i < 2056; ++i)
        ASSERT_TRUE(strchr("0123456789abcdef", text[(size_t)i]) != nullptr);
    // Decoding needs room for the data and the 4-byte check word, 1028 bytes, although it returns
    // 1024.
    Bytes back(1028);
    EXPECT_EQ(1024, fcrypt_hstr_2data(c.ctx, text.data(), back.data(), 1028));
    EXPECT_EQ(0, memcmp(back.data(), data.data(), 1024));
    EXPECT_EQ(-1, fcrypt_hstr_2data(c.ctx, text.data(), back.data(), 1027));  // room for the check word too

    // The encoder writes lower-case digits, but the reader must take upper case as well.
    std::string upper(text.data());
    for (char& ch : upper)
        ch = (char)toupper((unsigned char)ch);
    EXPECT_EQ(1024, fcrypt_hstr_2data(c.ctx, upper.c_str(), back.data(), 1028));
    char small[64];
    ASSERT_EQ(24, fcrypt_data_2hstr(c.ctx, data.data(), 8, small, 64));
    EXPECT_EQ(8, fcrypt_hstr_2data(c.ctx, (std::string(small) + "7").c_str(), back.data(), 12));  // odd digit dropped
    // Two more digits make 1029 bytes, one over the longest block of 1024 + 4, and that is refused
    // by length before the check word matters.
    EXPECT_EQ(-3, fcrypt_hstr_2data(c.ctx, (std::string(text.data()) + "00").c_str(), back.data(), 2000));
    std::string bad(text.data());
    // A character that is no hex digit gives -2, the same code as a failed check word.
    bad[100] = 'g';
    EXPECT_EQ(-2, fcrypt_hstr_2data(c.ctx, bad.c_str(), back.data(), 1028));
    EXPECT_EQ(-1, fcrypt_hstr_2data(c.ctx, nullptr, back.data(), 1028));
    EXPECT_EQ(-1, fcrypt_hstr_2data(c.ctx, "00", back.data(), 1028));  // shorter than a check word
}

TEST(FcryptId, ChangedDigitFails)
{
    Context c("trelk.5836.71.29");
    const unsigned int pairs[][2] = {{0, 0}, {1, 2}, {0xFFFFFFFFu, 0x80000000u}, {123456789u, 987654321u}};
    for (const auto& p : pairs) {
        char text[64];
        memset(text, 'X', sizeof(text));
        // Two 4-byte ids and the 4-byte check word make 24 digits, so 25 is the smallest size that
        // also holds the zero.
        ASSERT_EQ(24, fcrypt_id_2hstr(c.ctx, p[0], p[1], text, 25));
        ASSERT_EQ(24u, strlen(text));
        // Values that no pair contains, so the results below must have been written by the call.
        unsigned int first = 7, second = 7;
        ASSERT_EQ(8, fcrypt_hstr_2id(c.ctx, text, &first, &second));
        EXPECT_EQ(first, p[0]);
        EXPECT_EQ(second, p[1]);
        for (int i = 0; i < 16; ++i) {
            char bad[64];
            strcpy(bad, text);
            // Picks a digit that is sure to differ from the one in place. The loop covers the
            // first 16 of the 24 digits.
            bad[i] = bad[i] == '0' ? '1' : '0';
            // Set back to 7 before each attempt, so the zeros checked next show that a failed read
            // clears both ids.
            first = second = 7;
            EXPECT_EQ(-1, fcrypt_hstr_2id(c.ctx, bad, &first, &second)) << bad;
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(second, 0u);
        }
    }
    char text[64] = "abc";
    EXPECT_EQ(-1, fcrypt_id_2hstr(c.ctx, 1, 2, text, 24));
    EXPECT_EQ(text[0], 0);  // emptied first
}

TEST(FcryptUid, EncodeDecode)
{
    // The last two pairs sit where adding the offset reaches the modulus 2^32 - 1: the first of
    // them lands exactly on it and wraps to 0, the other stays one below.
    const unsigned int pairs[][2] = {{0, 0}, {1, 1}, {0xFFFFFFFEu, 5}, {0x7FFFFFFFu, 0xFFFFFFFFu},
                                     {4294967295u - FCRYPT_UID_OFFSET, 3}, {4294967295u - FCRYPT_UID_OFFSET - 1, 3}};
    for (const auto& p : pairs) {
        char out[32];
        memset(out, 'X', sizeof(out));
        // The size passed is 31 of 32, so the last byte shows whether the zero fill keeps to the
        // size it was given.
        ASSERT_EQ(24, FcryptUidCodec_encode(out, 31, p[0], p[1]));
        for (int i = 24; i < 31; ++i)
            EXPECT_EQ(out[i], 0);  // the rest of the output is zero-filled
        EXPECT_EQ(out[31], 'X');
        unsigned int a = 1, b = 1;
        ASSERT_EQ(8, FcryptUidCodec_decode(out, a, b));
        EXPECT_EQ(a, p[0]);
        EXPECT_EQ(b, p[1]);
    }

    // The uid encoder accepts room for just the 24 digits and then writes no zero, whereas
    // fcrypt_id_2hstr insists on 25. Such an output must not be used as a C string.
    char exact[25];
    memset(exact, 'X', sizeof(exact));
    EXPECT_EQ(24, FcryptUidCodec_encode(exact, 24, 10, 20));
    EXPECT_EQ(exact[24], 'X');  // 24 digits, no terminator
    EXPECT_EQ(-1, FcryptUidCodec_encode(exact, 23, 10, 20));
    EXPECT_EQ(-1, FcryptUidCodec_encode(nullptr, 31, 10, 20));

    // The offset works modulo 2^32 - 1, so the largest word reads back as 0.
    char text[32];
    ASSERT_EQ(24, FcryptUidCodec_encode(text, 32, 0xFFFFFFFFu, 9));
    unsigned int a = 1, b = 1;
    ASSERT_EQ(8, FcryptUidCodec_decode(text, a, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 9u);

    // A changed digit fails and leaves both words alone.
    ASSERT_EQ(24, FcryptUidCodec_encode(text, 32, 1234, 5678));
    text[3] = text[3] == 'f' ? 'e' : 'f';
    // Preset to 42 because a failed uid read leaves its outputs untouched, unlike fcrypt_hstr_2id,
    // which sets them to zero.
    a = b = 42;
    EXPECT_LT(FcryptUidCodec_decode(text, a, b), 0);
    EXPECT_EQ(a, 42u);
    EXPECT_EQ(b, 42u);
    EXPECT_LT(FcryptUidCodec_decode(nullptr, a, b), 0);
}

// The uid texts already handed out must stay readable: pin one text of the default key.
TEST(FcryptUid, StableTextForTheDefaultKey)
{
    char text[32];
    // Uses whatever uid key the process has at the moment, so it holds only while tests that
    // change the key restore the default.
    ASSERT_EQ(24, FcryptUidCodec_encode(text, 32, 305419896u, 2271560481u));
    EXPECT_STREQ(text, "e3c5c4573cc5f8259b93f5b8");
}

TEST(FcryptUid, KeySetting)
{
    char def[32], other[32];
    ASSERT_EQ(24, FcryptUidCodec_encode(def, 32, 77, 88));
    // A key that is too short or null is refused with 0; the 16-character key below is accepted
    // with 1.
    EXPECT_EQ(0, FcryptUidCodec_SetKey("short"));
    EXPECT_EQ(0, FcryptUidCodec_SetKey(nullptr));
    ASSERT_EQ(1, FcryptUidCodec_SetKey("0123456789abcdef"));
    ASSERT_EQ(24, FcryptUidCodec_encode(other, 32, 77, 88));
    EXPECT_STRNE(def, other);
    unsigned int a = 0, b = 0;
    // A text made under the old key must be rejected under the new one and not decode to other
    // numbers.
    EXPECT_LT(FcryptUidCodec_decode(def, a, b), 0);
    // The key is shared by the whole process, so the default has to be put back for the other uid
    // tests. Reading def again proves that it is.
    ASSERT_EQ(1, FcryptUidCodec_SetKey(FCRYPT_UID_DEFAULT_KEY));
    ASSERT_EQ(8, FcryptUidCodec_decode(def, a, b));
    EXPECT_EQ(a, 77u);
    EXPECT_EQ(b, 88u);
}

TEST(FcryptProcessContext, OnlyAfterInit)
{
    unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[16];
    char text[32];
    unsigned int first, second;
    // Expects -1, so no earlier test in the same process may have called fcrypt_init. The
    // overloads without a context use the one that call sets up.
    EXPECT_EQ(-1, fcrypt_encode(data, 8, out, 8));
    EXPECT_EQ(-1, fcrypt_id_2hstr(1, 2, text, 32));
    EXPECT_EQ(-1, fcrypt_init(""));
    ASSERT_EQ(0, fcrypt_init("trelk.5836.71.29"));
    Context c("trelk.5836.71.29");
    char mine[32];
    ASSERT_EQ(24, fcrypt_id_2hstr(1, 2, text, 32));
    // An explicit context with the same key must give the same text, which shows that both sets of
    // overloads do the same work.
    ASSERT_EQ(24, fcrypt_id_2hstr(c.ctx, 1, 2, mine, 32));
    EXPECT_STREQ(text, mine);
    EXPECT_EQ(8, fcrypt_hstr_2id(text, &first, &second));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(12, fcrypt_encode_hmac(data, 8, out, 16));
    // Decodes in place: out is both the coded input and the destination.
    EXPECT_EQ(8, fcrypt_decode_hmac(out, 12, out, 16));
    EXPECT_EQ(0, memcmp(out, data, 8));
}

}  // namespace
