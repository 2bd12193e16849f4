#ifndef MAINENGINE_VI_UTIL_MD5_H
#define MAINENGINE_VI_UTIL_MD5_H

// MD5 digest (RFC 1321). The digest itself comes from the platform's crypto library; this class
// only gives it the engine's shape and its text form.

#include <nettle/md5.h>

class MD5 {
public:
    enum { DIGEST_SIZE = 16, TEXT_SIZE = 33 };

    MD5();
    virtual ~MD5();

    void Init();
    void Update(const unsigned char* data, unsigned int length);
    // Writes the 16 digest bytes and starts the object over.
    void Final(unsigned char digest[DIGEST_SIZE]);

    // Writes the digest of length bytes as 32 lowercase hexadecimal digits and a zero (33 bytes)
    // into out. Writes nothing when out or in is null or length is 0.
    static void MD5Check(unsigned char* out, unsigned char* in, unsigned int length);

private:
    struct md5_ctx m_ctx;
};

#endif
