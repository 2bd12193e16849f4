// CUserInfoSecure: the once-per-start upload of what the device and the installation are, to the
// log service's "/c", as a form with a check value "descri" that the service can recompute.
//
// The check value: the check text (key=value of the signed keys, in the form's order, no separator)
// as GBK, as Base64, its MD5 digest text; a DES key and a DES input sliced from that text
// (DesSliceConst.h), one DES block, and the Base64 of the result up to its first zero byte.
//
// The DES code works on bit arrays; its key schedule lives in a context that each caller owns, so
// two users can never mix one key's schedule into another's block.
//
// "uid" carries the account session cookie. It is read from its owner at the moment of the upload
// (SetCookieSource), handed to the HTTP client with the other fields, and neither logged nor written
// anywhere.
//
// Runs on the thread that starts the engine and delivers engine messages; no lock.
#ifndef SERVICES_CUSERINFOSECURE_H
#define SERVICES_CUSERINFOSECURE_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CVMap.h"
#include "CVString.h"

class CVBundle;
struct cJSON;

// The 16 round keys of one DES key, one bit a byte.
struct tagDesContext {
    unsigned char subKey[16][48];
};

// FIPS 46 key schedule of the 8 key bytes (the parity bits are ignored).
void Des_SetKey(tagDesContext& ctx, const unsigned char key[8]);
// One 8-byte block: encrypts when encrypt is 1, decrypts otherwise. out may be in.
void Des_Run(const tagDesContext& ctx, unsigned char out[8], const unsigned char in[8], int encrypt);

// The account session cookie of its owner.
typedef CVString (*PFN_ACCOUNT_COOKIE)(void* owner);

class CUserInfoSecure {
public:
    CUserInfoSecure();
    ~CUserInfoSecure();
    CUserInfoSecure(const CUserInfoSecure&) = delete;
    CUserInfoSecure& operator=(const CUserInfoSecure&) = delete;

    // One connection, blocks of 20480, relay form, request type 20, gzip. 1.
    int Init();
    // Builds the form from the device information record and posts it to "/c": the POST's result,
    // 0 when the check value could not be made.
    int UploadUserInfo();
    // -1 unless the low byte of wParam is 20 and lParam is at least the request id; then 1003 sets
    // the uploaded flag, 1004 to 1007 clear it, and the result is 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    int IsUpload() const { return m_bUploaded; }
    void Cancel();
    void UnInit();
    // A numeric member of a JSON object into out; 0 when it is missing or not a number.
    static int GetJsonItem(cJSON* json, const char* key, int& out);
    // Pairs, query text and check text from a bundle with the form's keys (no "imsi"). 1.
    int SetUserInfo(const CVBundle& bundle);

    // Where "uid" comes from; without a source it is empty.
    void SetCookieSource(PFN_ACCOUNT_COOKIE source, void* owner);
    // The check value of a check text: 1, or 0 when the digest is not 32 characters.
    static int MakeCheckValue(const CVString& checkText, CVString& descri);

    // The owner's way to the notifications (event callback) of the client.
    CHttpClient& Client() { return m_client; }
    const CVString& GetCheckText() const { return m_strCheck; }
    const CVString& GetQueryText() const { return m_strQuery; }
    uint32_t GetRequestId() const { return m_nReqId; }

private:
    void AddPair(const char* key, const CVString& value, int signedKey);

    CHttpClient m_client;
    int m_bUploaded;
    uint32_t m_nReqId;
    CVString m_strQuery;
    CVString m_strCheck;
    CVMapStringToString m_pairs;
    PFN_ACCOUNT_COOKIE m_pfnCookie;
    void* m_pCookieOwner;
};

#endif
