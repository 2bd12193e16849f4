/*
 * Computes MD5 digests with nettle, piece by piece through Update and Final, or in one call
 * through MD5Check, which works on a context of its own.
 */
#include "MD5.h"

MD5::MD5() { Init(); }

MD5::~MD5() {}

void MD5::Init() { md5_init(&m_ctx); }

void MD5::Update(const unsigned char* data, unsigned int length)
{
    if (data != nullptr && length > 0)
        md5_update(&m_ctx, length, data);
}

void MD5::Final(unsigned char digest[DIGEST_SIZE])
{
    // The library's digest call also resets the context for the next message.
    md5_digest(&m_ctx, DIGEST_SIZE, digest);
}

void MD5::MD5Check(unsigned char* out, unsigned char* in, unsigned int length)
{
    if (out == nullptr || in == nullptr || length == 0)
        return;
    static const char kDigits[] = "0123456789abcdef";
    MD5 md5;
    md5.Update(in, length);
    unsigned char digest[DIGEST_SIZE];
    md5.Final(digest);
    // High half of the byte first: 0x3A becomes '3', then 'a'. The 16 bytes fill out[0] to
    // out[31].
    for (int i = 0; i < DIGEST_SIZE; ++i) {
        out[2 * i] = static_cast<unsigned char>(kDigits[digest[i] >> 4]);
        out[2 * i + 1] = static_cast<unsigned char>(kDigits[digest[i] & 0x0F]);
    }
    out[2 * DIGEST_SIZE] = 0;
}
