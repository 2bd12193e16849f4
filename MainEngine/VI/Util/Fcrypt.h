#ifndef MAINENGINE_VI_UTIL_FCRYPT_H
#define MAINENGINE_VI_UTIL_FCRYPT_H

// The engine's keyed codec: a key-table XOR scrambler, a check word appended before scrambling,
// and a lowercase hexadecimal text form. Results: the length on success, -1 for a bad argument or
// a too small output, -2 for a check word that does not match (or a text that is not hex), -3 for
// a length beyond the text form's limit.

#include <stdint.h>

enum { FCRYPT_CONTEXT_WORDS = 150, FCRYPT_MAX_DATA = 1024 };

// A codec context: 150 words made from the key text; the first 128 words, read as 256
// little-endian 16-bit entries, are the key table.
struct fcrypt_t {
    uint32_t words[FCRYPT_CONTEXT_WORDS];
};

fcrypt_t* fcrypt_create(const char* key);
int fcrypt_destroy(fcrypt_t* ctx);

int fcrypt_encode(fcrypt_t* ctx, const void* in, int length, void* out, int outSize);
int fcrypt_decode(fcrypt_t* ctx, const void* in, int length, void* out, int outSize);
int fcrypt_encode_hmac(fcrypt_t* ctx, const void* in, int length, void* out, int outSize);
int fcrypt_decode_hmac(fcrypt_t* ctx, const void* in, int length, void* out, int outSize);
int fcrypt_data_2hstr(fcrypt_t* ctx, const void* data, int length, char* text, int textSize);
int fcrypt_hstr_2data(fcrypt_t* ctx, const char* text, void* data, int dataSize);
int fcrypt_id_2hstr(fcrypt_t* ctx, unsigned int first, unsigned int second, char* text, int textSize);
int fcrypt_hstr_2id(fcrypt_t* ctx, const char* text, unsigned int* first, unsigned int* second);

// The same operations on one process-wide context that only fcrypt_init sets up.
int fcrypt_init(const char* key);
int fcrypt_encode(const void* in, int length, void* out, int outSize);
int fcrypt_decode(const void* in, int length, void* out, int outSize);
int fcrypt_encode_hmac(const void* in, int length, void* out, int outSize);
int fcrypt_decode_hmac(const void* in, int length, void* out, int outSize);
int fcrypt_data_2hstr(const void* data, int length, char* text, int textSize);
int fcrypt_hstr_2data(const char* text, void* data, int dataSize);
int fcrypt_id_2hstr(unsigned int first, unsigned int second, char* text, int textSize);
int fcrypt_hstr_2id(const char* text, unsigned int* first, unsigned int* second);

unsigned int fcrypt_checksum_int(const void* data, unsigned int length);
unsigned short fcrypt_checksum_short(const void* data, unsigned int length);

// Uid text of a map place from its two id words: 24 digits, or -1 when out is null or outSize is
// below 24. outSize bytes are written (the text, then zero bytes).
int FcryptUidCodec_encode(char* out, int outSize, unsigned int a, unsigned int b);
// 8 with a and b filled, or a negative result with a and b unchanged.
int FcryptUidCodec_decode(const char* text, unsigned int& a, unsigned int& b);
// The uid codec's key setting: a text of exactly 16 characters (1), anything else is refused (0).
int FcryptUidCodec_SetKey(const char* key);

// Byte-order helpers: the engine's data and processor are both little-endian, so they change nothing.
unsigned int V_SwapBytesn(unsigned int value, int size);
void V_SwapBytesStepn(void* data, int step, int count);

#endif
