#ifndef MAINENGINE_VI_UTIL_CGZIP2A_H
#define MAINENGINE_VI_UTIL_CGZIP2A_H

// In-memory gzip decoder (RFC 1952 framing over zlib's raw inflate). A body is accepted only when
// every member's header, deflate data, CRC-32 and size check out; a failed decode keeps nothing.

// Largest decoded size accepted. Gzip-encoded answers are small JSON texts; the cap keeps a
// hostile or broken body from taking the phone's memory.
static const unsigned int GZIP_MAX_OUTPUT = 32u * 1024u * 1024u;

class CGZIP2A {
public:
    explicit CGZIP2A(unsigned int maxOutput = GZIP_MAX_OUTPUT);
    virtual ~CGZIP2A();

    // Decodes the whole buffer: one or more gzip members, optionally followed by zero padding.
    // Returns 1 and keeps the data (followed by a zero byte), or 0 and keeps nothing.
    int Decode(const unsigned char* in, unsigned int length);

    unsigned char* GetData() const { return m_pData; }
    unsigned int GetLength() const { return m_nLength; }
    // Hands the decoded buffer (a CVMem block) to the caller, who frees it with CVMem::Deallocate.
    unsigned char* Detach();
    void Clear();

private:
    CGZIP2A(const CGZIP2A&);
    CGZIP2A& operator=(const CGZIP2A&);

    // Parses the member header at in[pos]; on success pos is the first byte of deflate data.
    static int ParseHeader(const unsigned char* in, unsigned int length, unsigned int& pos);
    int InflateMember(const unsigned char* in, unsigned int length, unsigned int& pos);
    int Reserve(unsigned long long needed);

    unsigned char* m_pData;
    unsigned int m_nLength;
    unsigned int m_nCapacity;  // bytes usable for data; one more is allocated for the zero
    unsigned int m_nMaxOutput;
};

// Gunzips in[0..length) into a new CVMem buffer (*out, freed by the caller, followed by a zero
// byte) of *outLength bytes. Returns 1, or 0 with *out and *outLength untouched.
int UncompressGzip(char* in, unsigned int length, char** out, unsigned int* outLength);

#endif
