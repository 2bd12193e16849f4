/*
 * Scrambles byte blocks by XOR with a table derived from a key text, and layers a check word,
 * hexadecimal text and pairs of 32-bit ids on top. Encoding goes from ids to bytes, check word,
 * XOR and hex digits; decoding walks the same path backwards. Functions that take a context touch
 * no global state, while the overloads without one hold a mutex around a single shared context and
 * return -1 until fcrypt_init has succeeded. The uid functions use neither: each call builds a
 * context from the current uid key and destroys it before returning.
 */
#include "Fcrypt.h"

#include <mutex>
#include <string.h>

#include "FcryptConstants.h"
#include "CVMem.h"
#include "VBytes.h"

namespace {

// The C library's additive-feedback generator in its type 3 form (degree 31, separation 3),
// written out so that the key table does not depend on the platform's own generator.
enum { RAND_TYPE = 3, RAND_DEGREE = 31, RAND_SEPARATION = 3 };

// Seed must run before Next, because construction initialises neither the table nor the indexes.
struct FcryptRandom {
    int32_t table[RAND_DEGREE + 1];  // table[0] holds the generator type, the state follows
    int front;                       // indexes into the state (table + 1)
    int rear;

    int32_t* State() { return table + 1; }

    void Seed(uint32_t seed)
    {
        table[0] = RAND_TYPE;
        int32_t* state = State();
        // Zero would stay zero under the multiplication below and leave the whole state empty, so
        // it is replaced by 1.
        if (seed == 0)
            seed = 1;
        state[0] = static_cast<int32_t>(seed);
        int32_t word = state[0];
        for (int i = 1; i < RAND_DEGREE; ++i) {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage).
            int32_t hi = word / 127773;
            int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            // The difference can fall below zero, and adding the modulus once brings it back into
            // range. With seed 1, hi is 0 and lo is 1, so state[1] becomes 16807.
            if (word < 0)
                word += 2147483647;
            state[i] = word;
        }
        front = RAND_SEPARATION;
        rear = 0;
        // Discards 310 outputs to mix the seed through the state. That is ten full turns, so front
        // and rear end at 3 and 0 again; another count would change every key table.
        for (int i = 0; i < 10 * RAND_DEGREE; ++i)
            Next();
    }

    uint32_t Next()
    {
        int32_t* state = State();
        // Added as unsigned so that the sum wraps modulo 2^32; signed overflow would be undefined.
        uint32_t sum = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
        state[front] = static_cast<int32_t>(sum);
        // The lowest bit is dropped, so outputs have 31 bits.
        uint32_t result = sum >> 1;
        // Both indexes advance on every call and wrap separately, which keeps them three places
        // apart around the ring.
        if (++front >= RAND_DEGREE)
            front = 0;
        if (++rear >= RAND_DEGREE)
            rear = 0;
        return result;
    }
};

// Reads the table as 16-bit halves, low half first: index 5 is the high half of words[2]. The mask
// wraps index 256 to 0, so callers may count past the end and words beyond 127 are not reached.
inline unsigned int KeyEntry(const fcrypt_t* ctx, unsigned int index)
{
    uint32_t word = ctx->words[(index & 0xFF) >> 1];
    return (index & 1) ? (word >> 16) : (word & 0xFFFF);
}

inline uint32_t CheckWord(const unsigned char* data, unsigned int length)
{
    uint32_t sum = fcrypt_checksum_int(data, length);
    const unsigned int r = FCRYPT_CHECK_ROTATION & 31;
    // A rotation of 0 needs its own case because shifting a 32-bit value by 32 is undefined. With
    // 11, a sum of 1 becomes 0x800.
    return r == 0 ? sum : ((sum << r) | (sum >> (32 - r)));
}

// Shifts fix the byte order whatever the processor's own, and p needs no alignment.
inline void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t GetLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// XORs the first count bytes with the key stream from idx: 16-bit words, then a lone byte.
void XorStream(const fcrypt_t* ctx, const unsigned char* in, unsigned char* out, int count, unsigned int idx)
{
    int i = 0;
    for (; i + 1 < count; i += 2, ++idx) {
        unsigned int k = KeyEntry(ctx, idx);
        out[i] = static_cast<unsigned char>(in[i] ^ (k & 0xFF));
        out[i + 1] = static_cast<unsigned char>(in[i + 1] ^ (k >> 8));
    }
    if (i < count)
        out[i] = static_cast<unsigned char>(in[i] ^ (KeyEntry(ctx, idx) & 0xFF));
}

// Does both directions, which differ only in where the plain last word is found. That word picks
// the starting point of the key stream for all bytes before it, so it has to be handled first. The
// result has the same length as the input, and in and out may be the same buffer.
int Scramble(fcrypt_t* ctx, const void* inp, int length, void* outp, int outSize, bool decoding)
{
    if (ctx == nullptr || length < 0 || outSize < length)
        return -1;
    if (length == 0)
        return 0;
    if (inp == nullptr || outp == nullptr)
        return -1;
    const unsigned char* in = static_cast<const unsigned char*>(inp);
    unsigned char* out = static_cast<unsigned char*>(outp);
    // A single byte has no last word to take a starting point from, so it uses the fixed entry 1.
    if (length == 1) {
        out[0] = static_cast<unsigned char>(in[0] ^ (KeyEntry(ctx, 1) & 0xFF));
        return 1;
    }
    const unsigned int n = static_cast<unsigned int>(length);
    const unsigned int lastIn = in[n - 2] | (static_cast<unsigned int>(in[n - 1]) << 8);
    // The last word's key entry depends on the length alone, so a decoder can recover it before
    // knowing anything else.
    const unsigned int lastOut = lastIn ^ KeyEntry(ctx, n & 0xFF);
    // Both directions must use the plain value here, or their streams would start at different
    // entries. For n = 12 and a plain last word of 0x1234, the stream starts at (0x1234 + 12) &
    // 0xFF = 64.
    const unsigned int plain = decoding ? lastOut : lastIn;
    out[n - 2] = static_cast<unsigned char>(lastOut & 0xFF);
    out[n - 1] = static_cast<unsigned char>(lastOut >> 8);
    XorStream(ctx, in, out, length - 2, (plain + n) & 0xFF);
    return length;
}

const char HEX_DIGITS[] = "0123456789abcdef";

// Two digits for each byte of the largest payload plus its 4-byte check word, 2056 in all.
enum { HSTR_MAX_TEXT = 2 * (FCRYPT_MAX_DATA + 4) };

// Guards both the pointer below and the use of the context behind it.
std::mutex g_processLock;
fcrypt_t* g_processContext = nullptr;

std::mutex g_uidKeyLock;
char g_uidKey[FCRYPT_UID_KEY_LENGTH + 1] = {0};  // empty: the default key

}  // namespace

// Sums little-endian 16-bit words modulo 2^32, with an odd last byte added as a low byte: 01 02 03
// gives 0x0201 + 0x03 = 0x0204. Null data gives 0.
unsigned int fcrypt_checksum_int(const void* data, unsigned int length)
{
    if (data == nullptr)
        return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t sum = 0;
    unsigned int i = 0;
    for (; i + 1 < length; i += 2)
        sum += p[i] | (static_cast<uint32_t>(p[i + 1]) << 8);
    if (i < length)
        sum += p[i];
    return sum;
}

unsigned short fcrypt_checksum_short(const void* data, unsigned int length)
{
    uint32_t sum = fcrypt_checksum_int(data, length);
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(sum);
}

// The key's checksum seeds the generator, and each word is one output plus its fixed addend,
// wrapping modulo 2^32. The caller owns the result and releases it with fcrypt_destroy; an empty
// key gives null.
fcrypt_t* fcrypt_create(const char* key)
{
    if (key == nullptr || key[0] == 0)
        return nullptr;
    fcrypt_t* ctx = static_cast<fcrypt_t*>(CVMem::Allocate(sizeof(fcrypt_t)));
    if (ctx == nullptr)
        return nullptr;
    FcryptRandom rng;
    rng.Seed(fcrypt_checksum_int(key, static_cast<unsigned int>(strlen(key))));
    ctx->words[0] = rng.Next() + FCRYPT_FIRST_ADDEND;
    for (int i = 1; i < FCRYPT_CONTEXT_WORDS; ++i)
        ctx->words[i] = rng.Next() + FCRYPT_ADDENDS[i - 1];
    return ctx;
}

int fcrypt_destroy(fcrypt_t* ctx)
{
    if (ctx == nullptr)
        return -1;
    CVMem::Deallocate(ctx);
    return 0;
}

int fcrypt_encode(fcrypt_t* ctx, const void* in, int length, void* out, int outSize)
{
    return Scramble(ctx, in, length, out, outSize, false);
}

int fcrypt_decode(fcrypt_t* ctx, const void* in, int length, void* out, int outSize)
{
    return Scramble(ctx, in, length, out, outSize, true);
}

// Writes length + 4 bytes. Null input is accepted only with length 0, which yields just a coded
// check word.
int fcrypt_encode_hmac(fcrypt_t* ctx, const void* in, int length, void* out, int outSize)
{
    if (ctx == nullptr || length < 0 || out == nullptr || (in == nullptr && length > 0) ||
        outSize < length + 4)
        return -1;
    unsigned char* o = static_cast<unsigned char*>(out);
    // The payload is moved first, with overlap allowed, so the check word covers the plain bytes
    // and the encoding can then run in place.
    if (length > 0)
        memmove(o, in, static_cast<size_t>(length));
    PutLE32(o + length, CheckWord(o, static_cast<unsigned int>(length)));
    return fcrypt_encode(ctx, o, length + 4, o, length + 4);
}

// The output needs room for the check word too: 12 coded bytes holding an 8-byte payload need
// outSize 12. On -2 the decoded bytes are already in out.
int fcrypt_decode_hmac(fcrypt_t* ctx, const void* in, int length, void* out, int outSize)
{
    if (ctx == nullptr || in == nullptr || out == nullptr || length < 4 || outSize < length)
        return -1;
    unsigned char* o = static_cast<unsigned char*>(out);
    if (fcrypt_decode(ctx, in, length, o, outSize) != length)
        return -1;
    const unsigned int body = static_cast<unsigned int>(length - 4);
    if (GetLE32(o + body) != CheckWord(o, body))
        return -2;
    return length - 4;
}

int fcrypt_data_2hstr(fcrypt_t* ctx, const void* data, int length, char* text, int textSize)
{
    if (ctx == nullptr || data == nullptr || text == nullptr)
        return -1;
    if (length < 0 || length > FCRYPT_MAX_DATA || textSize < length * 2 + 8)
        return -3;
    unsigned char coded[FCRYPT_MAX_DATA + 4];
    const int n = fcrypt_encode_hmac(ctx, data, length, coded, static_cast<int>(sizeof(coded)));
    if (n != length + 4)
        return -2;
    // The earlier test admits exactly 2 * n, so this one demands one more: 8 data bytes give 24
    // digits and need a textSize of 25.
    if (textSize <= n * 2)
        return -1;  // no room for the terminating zero
    for (int i = 0; i < n; ++i) {
        text[2 * i] = HEX_DIGITS[coded[i] >> 4];
        text[2 * i + 1] = HEX_DIGITS[coded[i] & 0x0F];
    }
    text[2 * n] = 0;
    return 2 * n;
}

int fcrypt_hstr_2data(fcrypt_t* ctx, const char* text, void* data, int dataSize)
{
    if (ctx == nullptr || text == nullptr || data == nullptr)
        return -1;
    size_t len = 0;
    while (text[len] != 0) {
        // Bounds the scan as well as the buffer below; 2056 digits still pass.
        if (++len > HSTR_MAX_TEXT)
            return -3;
    }
    unsigned char bytes[HSTR_MAX_TEXT / 2];
    // Every character is checked before any is converted, including an odd last one that is
    // dropped later.
    for (size_t i = 0; i < len; ++i) {
        if (VHexDigitValue(static_cast<unsigned char>(text[i])) < 0)
            return -2;
    }
    const int n = static_cast<int>(len / 2);  // an odd final digit is dropped
    for (int i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>((VHexDigitValue(static_cast<unsigned char>(text[2 * i])) << 4) |
                                              VHexDigitValue(static_cast<unsigned char>(text[2 * i + 1])));
    }
    return fcrypt_decode_hmac(ctx, bytes, n, data, dataSize);
}

int fcrypt_id_2hstr(fcrypt_t* ctx, unsigned int first, unsigned int second, char* text, int textSize)
{
    // Leaves an empty string behind if the encoding fails, since the hex step writes nothing until
    // its checks have passed.
    if (text != nullptr && textSize > 0)
        text[0] = 0;
    unsigned char words[8];
    PutLE32(words, first);
    PutLE32(words + 4, second);
    return fcrypt_data_2hstr(ctx, words, 8, text, textSize);
}

int fcrypt_hstr_2id(fcrypt_t* ctx, const char* text, unsigned int* first, unsigned int* second)
{
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
    if (first == nullptr || second == nullptr)
        return -1;
    // Sized for the longest text rather than 8 bytes, because decoding also writes the check word
    // and the payload length is only known afterwards.
    unsigned char bytes[HSTR_MAX_TEXT / 2];
    // Any other payload length, and every error code from below, is reported as -1 with both ids
    // left at 0.
    if (fcrypt_hstr_2data(ctx, text, bytes, static_cast<int>(sizeof(bytes))) != 8)
        return -1;
    *first = GetLE32(bytes);
    *second = GetLE32(bytes + 4);
    return 8;
}

int fcrypt_init(const char* key)
{
    // Built before the lock is taken, so a refused key leaves the current context in place.
    fcrypt_t* ctx = fcrypt_create(key);
    if (ctx == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(g_processLock);
    fcrypt_destroy(g_processContext);
    g_processContext = ctx;
    return 0;
}

int fcrypt_encode(const void* in, int length, void* out, int outSize)
{
    // Held for the whole operation so that fcrypt_init cannot free the context meanwhile. The
    // overload called takes no lock itself, which matters because this mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_encode(g_processContext, in, length, out, outSize);
}

int fcrypt_decode(const void* in, int length, void* out, int outSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_decode(g_processContext, in, length, out, outSize);
}

int fcrypt_encode_hmac(const void* in, int length, void* out, int outSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_encode_hmac(g_processContext, in, length, out, outSize);
}

int fcrypt_decode_hmac(const void* in, int length, void* out, int outSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_decode_hmac(g_processContext, in, length, out, outSize);
}

int fcrypt_data_2hstr(const void* data, int length, char* text, int textSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_data_2hstr(g_processContext, data, length, text, textSize);
}

int fcrypt_hstr_2data(const char* text, void* data, int dataSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_hstr_2data(g_processContext, text, data, dataSize);
}

int fcrypt_id_2hstr(unsigned int first, unsigned int second, char* text, int textSize)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_id_2hstr(g_processContext, first, second, text, textSize);
}

int fcrypt_hstr_2id(const char* text, unsigned int* first, unsigned int* second)
{
    std::lock_guard<std::mutex> lock(g_processLock);
    return fcrypt_hstr_2id(g_processContext, text, first, second);
}

namespace {

// Copies the key under its lock and builds the context after releasing it, so a key change takes
// effect from the next call. The caller must destroy the result.
fcrypt_t* CreateUidContext()
{
    char key[FCRYPT_UID_KEY_LENGTH + 1];
    {
        std::lock_guard<std::mutex> lock(g_uidKeyLock);
        memcpy(key, g_uidKey[0] != 0 ? g_uidKey : FCRYPT_UID_DEFAULT_KEY, sizeof(key));
    }
    return fcrypt_create(key);
}

// The copy above reads 17 bytes from either source, so the default must have exactly that size.
static_assert(sizeof(FCRYPT_UID_DEFAULT_KEY) == FCRYPT_UID_KEY_LENGTH + 1, "uid key length");

const uint64_t UID_MODULUS = 4294967295ull;  // 2^32 - 1

}  // namespace

int FcryptUidCodec_SetKey(const char* key)
{
    if (key == nullptr || strlen(key) != FCRYPT_UID_KEY_LENGTH)
        return 0;
    std::lock_guard<std::mutex> lock(g_uidKeyLock);
    memcpy(g_uidKey, key, FCRYPT_UID_KEY_LENGTH + 1);
    return 1;
}

int FcryptUidCodec_encode(char* out, int outSize, unsigned int a, unsigned int b)
{
    if (out == nullptr || outSize < 0)
        return -1;
    fcrypt_t* ctx = CreateUidContext();
    if (ctx == nullptr)
        return -1;
    // The sum is formed in 64 bits so it cannot wrap before the modulo. For a = 1 it gives
    // 0x99CEC8C1.
    const unsigned int second = static_cast<unsigned int>((static_cast<uint64_t>(a) + FCRYPT_UID_OFFSET) % UID_MODULUS);
    char text[512];
    memset(text, 0, sizeof(text));
    const int n = fcrypt_id_2hstr(ctx, b, second, text, static_cast<int>(sizeof(text)));
    fcrypt_destroy(ctx);
    // The terminating zero is not counted: an outSize of 24 receives the digits alone, 25 or more
    // also a zero.
    if (n < 0 || n > outSize)
        return -1;
    // The whole output is written: the text, then zero bytes.
    const size_t copy = static_cast<size_t>(outSize) < sizeof(text) ? static_cast<size_t>(outSize) : sizeof(text);
    memcpy(out, text, copy);
    if (static_cast<size_t>(outSize) > copy)
        memset(out + copy, 0, static_cast<size_t>(outSize) - copy);
    return n;
}

int FcryptUidCodec_decode(const char* text, unsigned int& a, unsigned int& b)
{
    fcrypt_t* ctx = CreateUidContext();
    if (ctx == nullptr)
        return -1;
    unsigned int first = 0;
    unsigned int second = 0;
    const int n = fcrypt_hstr_2id(ctx, text, &first, &second);
    fcrypt_destroy(ctx);
    if (n < 0)
        return n;
    b = first;
    // Adds the offset's complement instead of subtracting, which keeps the unsigned sum from going
    // below zero: 0x99CEC8C1 leads to 2^32 mod (2^32 - 1) = 1. Values of a up to 0xFFFFFFFE come
    // back unchanged.
    a = static_cast<unsigned int>((static_cast<uint64_t>(second) + (UID_MODULUS - FCRYPT_UID_OFFSET)) % UID_MODULUS);
    return n;
}

unsigned int V_SwapBytesn(unsigned int value, int /*size*/) { return value; }

void V_SwapBytesStepn(void* /*data*/, int /*step*/, int /*count*/) {}
