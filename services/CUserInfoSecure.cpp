/*
 * Gathers device fields into a form, derives a DES-based check value from the signed ones and
 * posts the lot. AddPair fills the pair map and the check text in step, so both are emptied before
 * a new form is built. UploadUserInfo needs Init first; it adds the signed fields, has
 * MakeCheckValue turn the check text into "descri", then hands the pairs to the client under a
 * fresh request id. MsgProc compares answers with that id and keeps the uploaded flag. SetUserInfo
 * fills the same members from a bundle, without posting.
 */
#include "CUserInfoSecure.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "Base64.h"
#include "CSysInfo.h"
#include "CVBundle.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "DesSliceConst.h"
#include "MD5.h"
#include "ServiceAddress.h"
#include "cJSON.h"

namespace {

// FIPS 46 tables, bit positions counted from 1 at the most significant bit.
const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIP: kIP moves input bit 58 to place 1, and the 58th entry here is 1. Des_Run
// relies on the two cancelling out when it decrypts.
const unsigned char kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                               38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                               36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                               34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48: each group of six takes four bits plus the neighbouring bit on either
// side, wrapping around at 32 and 1.
const unsigned char kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Positions 8, 16 and so on to 64 do not occur, which is how the parity bits drop out. The first
// 28 entries form one half, the rest the other.
const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 bits; the first 24 entries come from the first half and the last 24 from the
// second.
const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so after round 16 both halves are back where they started.
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 laid end to end, indexed as row * 16 + column.
const unsigned char kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7,  2,  13, 12, 0,  5, 10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2, 12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9, 12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

void BytesToBits(const unsigned char* bytes, int n, unsigned char* bits)
{
    // The highest bit comes first, as the tables count: byte 0x80 becomes 1 followed by seven
    // zeros.
    for (int i = 0; i < n * 8; ++i)
        bits[i] = (unsigned char)((bytes[i >> 3] >> (7 - (i & 7))) & 1);
}

void BitsToBytes(const unsigned char* bits, int n, unsigned char* bytes)
{
    for (int i = 0; i < n; ++i) {
        unsigned char b = 0;
        for (int j = 0; j < 8; ++j)
            b = (unsigned char)((b << 1) | bits[i * 8 + j]);
        bytes[i] = b;
    }
}

// Here n is the number of output bits, not input bits. The two arrays must not overlap, since
// later entries still read positions that earlier ones would have overwritten.
void Permute(unsigned char* out, const unsigned char* in, const unsigned char* table, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[table[i] - 1];
}

void RotateLeft(unsigned char* half, int n)
{
    for (int k = 0; k < n; ++k) {
        unsigned char first = half[0];
        // The ranges overlap by 26 entries, so this has to be memmove; the saved first bit then
        // closes the circle.
        memmove(half, half + 1, 27);
        half[27] = first;
    }
}

// f(R, K): expansion, key mixing, S-boxes, P.
void Feistel(const unsigned char r[32], const unsigned char key[48], unsigned char out[32])
{
    unsigned char x[48];
    Permute(x, r, kE, 48);
    for (int i = 0; i < 48; ++i)
        x[i] ^= key[i];
    unsigned char s[32];
    for (int box = 0; box < 8; ++box) {
        const unsigned char* b = x + box * 6;
        // The outer two bits choose the row and the inner four the column. For bits 011011 the row
        // is 01 = 1 and the column 1101 = 13; the first box holds 5 at index 29, which goes out as
        // 0101.
        int row = (b[0] << 1) | b[5];
        int col = (b[1] << 3) | (b[2] << 2) | (b[3] << 1) | b[4];
        int v = kS[box][row * 16 + col];
        for (int j = 0; j < 4; ++j)
            s[box * 4 + j] = (unsigned char)((v >> (3 - j)) & 1);
    }
    Permute(out, s, kP, 32);
}

CVString Text(const char* ascii) { return CVString(ascii); }

CSysInfo* DeviceInfo()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pSysInfo : nullptr;
}

CVString Pair(const char* fmt, int a, int b)
{
    // Two ints of up to 11 characters, the brackets, the comma and the terminator take at most 26
    // bytes with the "(%d,%d)" format used here.
    char buf[32];
    snprintf(buf, sizeof(buf), fmt, a, b);
    return CVString(buf);
}

// The GBK bytes of a text, zero-terminated.
std::vector<char> Gbk(const CVString& text)
{
    const unsigned short* u = text;
    // The first call only measures and the second converts. The extra zero byte remains even when
    // there is no text or the conversion fails, so callers can use strlen on the result.
    int n = u ? VUtil_WideCharToMultiByte(0, u, text.GetLength(), nullptr, 0, nullptr, nullptr) : 0;
    std::vector<char> out((size_t)(n > 0 ? n : 0) + 1, 0);
    if (n > 0)
        VUtil_WideCharToMultiByte(0, u, text.GetLength(), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

void Des_SetKey(tagDesContext& ctx, const unsigned char key[8])
{
    unsigned char bits[64], cd[56];
    BytesToBits(key, 8, bits);
    Permute(cd, bits, kPC1, 56);
    // The rotations accumulate: each round turns the halves left by the previous one, so the
    // rounds must be computed in order. The halves rotate separately and are only mixed by kPC2.
    for (int round = 0; round < 16; ++round) {
        RotateLeft(cd, kShifts[round]);
        RotateLeft(cd + 28, kShifts[round]);
        Permute(ctx.subKey[round], cd, kPC2, 48);
    }
}

void Des_Run(const tagDesContext& ctx, unsigned char out[8], const unsigned char in[8], int encrypt)
{
    unsigned char bits[64], lr[64];
    // The input is unpacked completely before anything is written to out, which is what lets both
    // be the same buffer.
    BytesToBits(in, 8, bits);
    Permute(lr, bits, kIP, 64);
    unsigned char* l = lr;
    unsigned char* r = lr + 32;
    for (int round = 0; round < 16; ++round) {
        unsigned char f[32];
        // Decryption is the same network with the round keys taken backwards: round 0 uses
        // subKey[15]. An encrypt value other than 1 selects it.
        Feistel(r, ctx.subKey[encrypt == 1 ? round : 15 - round], f);
        for (int i = 0; i < 32; ++i) {
            unsigned char next = (unsigned char)(l[i] ^ f[i]);
            l[i] = r[i];
            r[i] = next;
        }
    }
    // The last round does not swap: the output is R16 L16.
    unsigned char rl[64];
    memcpy(rl, r, 32);
    memcpy(rl + 32, l, 32);
    Permute(bits, rl, kFP, 64);
    BitsToBytes(bits, 8, out);
}

CUserInfoSecure::CUserInfoSecure()
    : m_bUploaded(0), m_nReqId(0), m_pairs(10), m_pfnCookie(nullptr), m_pCookieOwner(nullptr)
{
}

CUserInfoSecure::~CUserInfoSecure() { UnInit(); }

int CUserInfoSecure::Init()
{
    m_client.Init(1, 20480, 1);
    // MsgProc tests the low byte of wParam against this same type, so the two have to change
    // together.
    m_client.SetRequestType(E_HTTP_REQ_DEVINFO);
    m_client.SetUseGzip(1);
    return 1;
}

void CUserInfoSecure::SetCookieSource(PFN_ACCOUNT_COOKIE source, void* owner)
{
    // The owner is kept as a raw pointer and used at each upload, so it must outlive the uploads
    // or be replaced first.
    m_pfnCookie = source;
    m_pCookieOwner = owner;
}

// Signed pairs are appended to the check text in call order: "mb" with X1 and then "ap" with map
// give "mb=X1ap=map". Reordering the calls therefore changes the check value. An empty value keeps
// its key in the form, and a signed one still adds "key=".
void CUserInfoSecure::AddPair(const char* key, const CVString& value, int signedKey)
{
    CVString k(key);
    m_pairs.SetAt(k, value.IsEmpty() ? Text("") : value);
    if (signedKey) {
        m_strCheck += k;
        m_strCheck += "=";
        m_strCheck += value;
    }
}

int CUserInfoSecure::MakeCheckValue(const CVString& checkText, CVString& descri)
{
    std::vector<char> gbk = Gbk(checkText);
    size_t n = strlen(gbk.data());
    // Base64 writes four characters for each started group of three bytes, plus the terminator: 4
    // bytes need 4 * 2 + 1 = 9.
    std::vector<char> b64(4 * ((n + 2) / 3) + 1, 0);
    encode(b64.data(), gbk.data());
    unsigned char digest[MD5::TEXT_SIZE] = {0};
    MD5::MD5Check(digest, (unsigned char*)b64.data(), (unsigned int)strlen(b64.data()));
    // The key and the input are cut from the digest text, so a digest of another length is refused
    // before slicing.
    if (strlen((const char*)digest) != 32)
        return 0;
    tagDesContext ctx;
    Des_SetKey(ctx, digest + DES_KEY_SLICE_START);
    unsigned char block[DES_SLICE_LENGTH + 1] = {0};
    Des_Run(ctx, block, digest + DES_INPUT_SLICE_START, 1);
    // The service takes the result as a zero-terminated text, so the Base64 stops at its first zero.
    char out[16] = {0};
    // Eight bytes give at most 12 characters and a terminator, which fits the 16. The zero byte
    // kept behind the block ends the input.
    encode(out, (const char*)block);
    descri = CVString(out);
    return 1;
}

int CUserInfoSecure::UploadUserInfo()
{
    m_pairs.RemoveAll();
    m_strCheck.Empty();
    CSysInfo* info = DeviceInfo();
    // Without a device record nothing is posted, and the previous pairs and check text are already
    // gone.
    if (!info)
        return 0;
    const CSysInfo& d = *info;
    // Fetched before the hold below, so the owner's callback does not run while the device texts
    // are held.
    CVString cookie = m_pfnCookie ? m_pfnCookie(m_pCookieOwner) : CVString();
    {
        // Only while the texts are read: the request below takes the client's locks.
        CSysInfo::TextHold texts(info);
        AddPair("mb", d.m_versionInfo.strPhoneType, 1);
        AddPair("uid", cookie, 0);
        AddPair("ap", Text("map"), 1);
        AddPair("pt", CVString(), 0);
        AddPair("os", d.m_versionInfo.strOS, 1);
        char version[16];
        snprintf(version, sizeof(version), "%d.%d.%d", 3, 1, 0);
        AddPair("sv", CVString(version), 0);
        AddPair("im", d.m_strIMEI, 1);
        AddPair("imrand", d.m_strIMEIRand, 0);
        AddPair("imsi", d.m_strIMSI, 0);
        AddPair("cpu", d.m_strCPU, 0);
        AddPair("glr", d.m_strGLRenderer, 0);
        AddPair("glv", d.m_strGLVersion, 0);
        AddPair("resid", d.m_strResId, 1);
        AddPair("channel", d.m_strChannel, 1);
        AddPair("net", d.m_strNetMode, 0);
        AddPair("screen", Pair("(%d,%d)", d.m_versionInfo.nScreenWidth, d.m_versionInfo.nScreenHeight), 1);
        AddPair("dpi", Pair("(%d,%d)", d.m_versionInfo.nXDpi, d.m_versionInfo.nYDpi), 1);
        AddPair("rom", d.m_strAppRom, 0);
    }
    // The last signed pair: the check value is computed right after it, so a signed field added
    // later would be missing from it.
    AddPair("ver", Text("3"), 1);
    CVString descri;
    if (!MakeCheckValue(m_strCheck, descri))
        return 0;
    // Unsigned, because the value cannot be part of the text it was computed from.
    AddPair("descri", descri, 0);

    // The client is reused for each upload, so fields of an earlier form must go first.
    m_client.ClearPostParam();
    m_client.ClearPostData();
    void* pos = m_pairs.GetStartPosition();
    while (pos) {
        CVString key, value;
        m_pairs.GetNextAssoc(pos, key, value);
        m_client.AddPostParam(key, value);
    }
    // Raised before the post, so answers to an earlier upload fall below it in MsgProc. The first
    // upload has id 1, and a failed post still uses up its number.
    ++m_nReqId;
    CVString url = GetServiceAddress(SVC_DEVICE_LOG);
    url += "/c";
    return m_client.RequestPost(url, m_nReqId);
}

int CUserInfoSecure::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    // Once upload 2 is out, a late answer to upload 1 yields -1 and leaves the flag alone. Other
    // messages with a matching type and id return 0 without touching it.
    if ((wParam & 0xFF) != E_HTTP_REQ_DEVINFO || (uint32_t)lParam < m_nReqId)
        return -1;
    if (message == HTTP_NOTIFY_COMPLETE)
        m_bUploaded = 1;
    else if (message >= HTTP_NOTIFY_NET_FAIL && message <= HTTP_NOTIFY_NO_MEMORY)
        m_bUploaded = 0;
    return 0;
}

void CUserInfoSecure::Cancel() { m_client.CancelRequest(nullptr); }

void CUserInfoSecure::UnInit()
{
    // Requests are cancelled before the client is shut down. The destructor comes through here
    // too, so an explicit call makes this run twice.
    Cancel();
    m_client.UnInit();
}

int CUserInfoSecure::GetJsonItem(cJSON* json, const char* key, int& out)
{
    cJSON* item = json && key ? cJSON_GetObjectItem(json, key) : nullptr;
    // On failure out keeps its old value, so callers can preset a default.
    if (!item || item->type != cJSON_Number)
        return 0;
    out = item->valueint;
    return 1;
}

int CUserInfoSecure::SetUserInfo(const CVBundle& bundle)
{
    static const struct {
        const char* key;
        int signedKey;
    } kKeys[] = {{"mb", 1},   {"uid", 0},    {"ap", 1},     {"pt", 0},      {"os", 1},  {"sv", 0},
                 {"im", 1},   {"imrand", 0}, {"cpu", 0},    {"glr", 0},     {"glv", 0}, {"resid", 1},
                 {"channel", 1}, {"net", 0}, {"screen", 1}, {"dpi", 1},     {"rom", 0}, {"ver", 1},
                 {"descri", 0}};
    // The key table below has to agree with UploadUserInfo in the order and marking of the signed
    // keys, or the same data gives a different check text.
    m_pairs.RemoveAll();
    m_strCheck.Empty();
    m_strQuery.Empty();
    for (const auto& k : kKeys) {
        // A key missing from the bundle counts as empty and still enters all three results.
        // "descri" is taken as the bundle has it, not recomputed.
        CVString* v = bundle.GetString(CVString(k.key));
        CVString value = v ? *v : CVString();
        AddPair(k.key, value, k.signedKey);
        // Every key gets a leading "&", so the query text starts with one.
        m_strQuery += "&";
        m_strQuery += k.key;
        m_strQuery += "=";
        m_strQuery += value;
    }
    return 1;
}
