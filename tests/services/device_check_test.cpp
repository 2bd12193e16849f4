// The device-information check value without a network: the DES block code against nettle, the
// check text, Base64, digest and "descri" of an empty device, and which notifications count.
#include <gtest/gtest.h>
#include <nettle/des.h>

#include <random>
#include <string>

#include "Base64.h"
#include "CSysInfo.h"
#include "CVBundle.h"
#include "CUserInfoSecure.h"
#include "CVMainGlobalMan.h"
#include "CodePageEnv.h"
#include "MD5.h"
#include "NarrowText.h"
#include "cJSON.h"

namespace {

// The last argument of Des_Run selects the direction: 1 encrypts, 0 decrypts. The second run takes
// the first run's output, and the strings get an explicit length because a cipher block may
// contain zero bytes.
TEST(DesBlock, KnownVectorBothWays)
{
    const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const unsigned char cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    tagDesContext ctx;
    Des_SetKey(ctx, key);
    unsigned char out[8], back[8];
    Des_Run(ctx, out, plain, 1);
    EXPECT_EQ(std::string((const char*)out, 8), std::string((const char*)cipher, 8));
    Des_Run(ctx, back, out, 0);
    EXPECT_EQ(std::string((const char*)back, 8), std::string((const char*)plain, 8));
}

TEST(DesBlock, RandomKeysAndBlocksAgreeWithNettle)
{
    // The fixed seed makes the sequence repeatable, so the number printed with a failure leads
    // back to the same key and block.
    std::mt19937 rng(4601);
    for (int i = 0; i < 1000; ++i) {
        unsigned char key[8], block[8], ours[8], theirs[8];
        for (int j = 0; j < 8; ++j) {
            key[j] = (unsigned char)rng();
            block[j] = (unsigned char)rng();
        }
        tagDesContext ctx;
        Des_SetKey(ctx, key);
        struct des_ctx ref;
        des_set_key(&ref, key);
        Des_Run(ctx, ours, block, 1);
        des_encrypt(&ref, 8, theirs, block);
        ASSERT_EQ(std::string((const char*)ours, 8), std::string((const char*)theirs, 8)) << "encrypt " << i;
        // Decrypts the random block itself, not the ciphertext from above. Any 8 bytes are a valid
        // DES input, so decryption is compared with nettle even where encryption went wrong.
        Des_Run(ctx, ours, block, 0);
        des_decrypt(&ref, 8, theirs, block);
        ASSERT_EQ(std::string((const char*)ours, 8), std::string((const char*)theirs, 8)) << "decrypt " << i;
    }
}

// Fails if the key schedule sits in storage shared between contexts: setting b's key would then
// change what a produces for the same input.
TEST(DesBlock, TwoContextsDoNotDisturbEachOther)
{
    const unsigned char k1[8] = {1, 2, 3, 4, 5, 6, 7, 8}, k2[8] = {9, 9, 9, 9, 1, 1, 1, 1};
    const unsigned char in[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    tagDesContext a, b;
    Des_SetKey(a, k1);
    unsigned char first[8], again[8];
    Des_Run(a, first, in, 1);
    Des_SetKey(b, k2);  // a second user sets its key between the first one's calls
    Des_Run(a, again, in, 1);
    EXPECT_EQ(std::string((const char*)first, 8), std::string((const char*)again, 8));
}

// The codes member is constructed before SetUp runs, so the code pages are there before the device
// information is created and hung into the global record. Tests get a fresh CSysInfo of their own.
class DeviceUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(codes.Loaded());
        info = new CSysInfo;
        GetGlobalMan()->m_pSysInfo = info;
    }
    void TearDown() override
    {
        // Unhooked first, so the global record does not keep a pointer to the deleted object.
        GetGlobalMan()->m_pSysInfo = nullptr;
        delete info;
    }
    CodePageEnv codes;
    CSysInfo* info = nullptr;
};

TEST_F(DeviceUpload, EmptyDeviceGivesTheKnownCheckChain)
{
    // Blanks what the device information may have picked up, so the check text does not depend on
    // the machine the test runs on.
    info->m_versionInfo = tagVersionInfo();
    info->m_strIMEI.Empty();
    info->m_strResId.Empty();
    info->m_strChannel.Empty();
    CUserInfoSecure secure;
    secure.Init();
    secure.UploadUserInfo();  // no socket manager: nothing goes out, the form is built all the same
    // Pairs are joined without a separator and empty values keep their key: "ap=mapos=" is ap with
    // the value map, followed by an empty os.
    const char* check = "mb=ap=mapos=im=resid=channel=screen=(0,0)dpi=(0,0)ver=3";
    EXPECT_EQ(Narrow(secure.GetCheckText()), check);

    // The 55 characters of the check text make 19 groups of four, 76 in all; 55 leaves one byte
    // over, hence the two pad signs. The zeroed buffer supplies the terminator.
    char b64[128] = {0};
    encode(b64, check);
    EXPECT_STREQ(b64, "bWI9YXA9bWFwb3M9aW09cmVzaWQ9Y2hhbm5lbD1zY3JlZW49KDAsMClkcGk9KDAsMCl2ZXI9Mw==");
    unsigned char digest[MD5::TEXT_SIZE] = {0};
    MD5::MD5Check(digest, (unsigned char*)b64, (unsigned int)strlen(b64));
    EXPECT_STREQ((const char*)digest, "31104afe751b14c4fa3ac3a950e173d6");

    CVString descri;
    // Runs the whole chain from the check text in one call, so a failure here with the stages
    // above passing points at the last step.
    ASSERT_EQ(CUserInfoSecure::MakeCheckValue(secure.GetCheckText(), descri), 1);
    EXPECT_EQ(Narrow(descri), "QkFgjlaMGNE=");
}

TEST_F(DeviceUpload, OnlyTheOwnTypeAndACurrentIdCount)
{
    CUserInfoSecure secure;
    secure.Init();
    secure.UploadUserInfo();
    // The second upload raises the id to 2, which makes id 1 an outdated request for the cases
    // below.
    secure.UploadUserInfo();
    uint32_t id = secure.GetRequestId();
    ASSERT_EQ(id, 2u);
    struct Case {
        unsigned int message, wParam;
        uint32_t id;
        int result, flag;
    } cases[] = {
        {1003, 20, id - 1, -1, 0},      // an older request
        {1003, 19, id, -1, 0},          // another client's type
        {1003, 0x300 | 20, id, 0, 1},   // only the low byte names the type
        {1003, 20, id - 1, -1, 1},      // an older failure leaves the flag
        {1007, 20, id + 1, 0, 0},
        {1003, 20, id, 0, 1},
        {1002, 20, id, 0, 1},           // progress changes nothing
        {1004, 20, id, 0, 0},
    };
    // The rows depend on their order, because one object carries the flag along. 0x300 | 20 is
    // 0x314, whose low byte 0x14 is 20, so row three sets the flag; 1007 with id 3 clears it,
    // since an id above the current one is not outdated; the last two rows show 1002 keeping it
    // and 1004 clearing it.
    for (const Case& c : cases) {
        EXPECT_EQ(secure.MsgProc(c.message, c.wParam, (int32_t)c.id), c.result) << c.message << " " << c.id;
        EXPECT_EQ(secure.IsUpload(), c.flag) << c.message << " " << c.id;
    }
}

TEST_F(DeviceUpload, PairsFromABundle)
{
    CVBundle bundle;
    bundle.SetString(CVString("mb"), CVString("M1"));
    bundle.SetString(CVString("uid"), CVString("U"));
    bundle.SetString(CVString("ap"), CVString("map"));
    bundle.SetString(CVString("screen"), CVString("(480,800)"));
    bundle.SetString(CVString("ver"), CVString("3"));
    CUserInfoSecure secure;
    EXPECT_EQ(secure.SetUserInfo(bundle), 1);
    // Keys missing from the bundle still appear with nothing after the equals sign. uid is in the
    // bundle but has no place in the check text; it shows up in the query text below.
    EXPECT_EQ(Narrow(secure.GetCheckText()), "mb=M1ap=mapos=im=resid=channel=screen=(480,800)dpi=ver=3");
    EXPECT_EQ(Narrow(secure.GetQueryText()),
              "&mb=M1&uid=U&ap=map&pt=&os=&sv=&im=&imrand=&cpu=&glr=&glv=&resid=&channel=&net=&screen=(480,800)"
              "&dpi=&rom=&ver=3&descri=");
}

TEST(DeviceUploadJson, NumericMembersOnly)
{
    cJSON* json = cJSON_Parse("{\"a\": 7, \"b\": \"7\", \"c\": -3.9, \"d\": null}");
    ASSERT_NE(json, nullptr);
    struct Case {
        const char* key;
        int found, value;
    } cases[] = {{"a", 1, 7}, {"b", 0, 99}, {"c", 1, -3}, {"d", 0, 99}, {"e", 0, 99}};
    for (const Case& c : cases) {
        // 99 marks an untouched output: a string, a null or a missing key must leave it alone,
        // while -3.9 is cut towards zero to -3.
        int out = 99;
        EXPECT_EQ(CUserInfoSecure::GetJsonItem(json, c.key, out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
    int out = 99;
    EXPECT_EQ(CUserInfoSecure::GetJsonItem(nullptr, "a", out), 0);
    cJSON_Delete(json);
}

}  // namespace
