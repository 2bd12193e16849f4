// The settings record and "config.dat": load, check, re-create and save rules on real files, with
// the file's bytes checked by config_dat.py (Python's struct module) rather than by our own reader.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "CSysConfigMan.h"
#include "CVString.h"
#include "TestTempDir.h"

namespace {

// Drives CSysConfigMan against a real config.dat in a temporary folder made for each test,
// comparing both what the getters answer and what the bytes on disk hold. The file tests load from
// the folder, change values through the setters, save, and then let Check run the Python script
// over the result or read single words directly. Damage is staged between two loads by reading the
// file, patching its bytes and writing it back. Loading must come before saving, because the load
// gives the object its path. Data words are little-endian, with word i at byte 64 + 4 * i, behind
// a 64-byte header.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. Truncation matters for the damage cases that shorten the contents,
// since old bytes would otherwise remain at the end.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Assembles the word byte by byte, so the result does not depend on the byte order of the machine.
// The bytes 09 03 00 00 give 0x309, which is 777. The caller must make sure that offset + 4 lies
// within the string.
uint32_t WordAt(const std::string& bytes, size_t offset)
{
    // Through plain char, a byte of 0x80 or more could be sign-extended and spoil the higher bits.
    const unsigned char* p = (const unsigned char*)bytes.data() + offset;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Counterpart of WordAt: 1009 is 0x3F1 and is stored as F1 03 00 00. It overwrites four existing
// bytes and never extends the string.
void PutWordAt(std::string& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = (char)((v >> (8 * i)) & 0xFF);
}

// Month in local time as 1 to 12; tm_mon counts from 0.
int CurrentMonth()
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    return t.tm_mon + 1;
}

class SysConfigTest : public ::testing::Test {
protected:
    // The assertion ends only SetUp itself, but a fatal failure here also keeps the test body from
    // running.
    void SetUp() override
    {
        std::string tmplPath = TestTempDir::Template("vi_sysconfig_");
        // mkdtemp writes the generated name over the trailing characters of its argument, so it
        // needs a writable buffer and not a literal.
        char* tmpl = &tmplPath[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The trailing slash belongs to the folder argument: the file then turns up as dir +
        // "/config.dat".
        folder = CVString((dir + "/").c_str());
        file = dir + "/config.dat";
    }
    void TearDown() override
    {
        // The file has to go first, as rmdir removes only an empty directory. Tests that leave no
        // file behind just make this unlink fail, which is ignored.
        unlink(file.c_str());
        rmdir(dir.c_str());
    }

    // Runs the struct-module check on the file with the given expectations.
    int Check(const std::string& expectations)
    {
        // Without ME_SOURCE_DIR the script is looked up relative to the working directory.
        const char* src = getenv("ME_SOURCE_DIR");
        std::string script = std::string(src ? src : ".") + "/tests/vi/config_dat.py";
        // The paths are quoted, but the expectations are not, so the shell splits them at the
        // spaces into one argument per word to check.
        std::string cmd = "python3 '" + script + "' '" + file + "' " + expectations;
        // The result is 0 only if the script ran and exited with 0, so a missing interpreter also
        // fails the test.
        return system(cmd.c_str());
    }

    std::string dir;
    std::string file;
    CVString folder;
};

// These values hold before any load and differ from those of a newly created file: the city id is
// 131 here but 0 there, and the flags are 0 here but 0x58 there.
TEST_F(SysConfigTest, ConstructorDefaults)
{
    CSysConfigMan cfg;
    EXPECT_EQ(cfg.GetLocationType(), ELOCATIONTYPE_GPS);
    int a, b, c;
    cfg.GetComStatus(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4800);
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_MAP_SCALE), 1000u);
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_CITY_ID), 131u);
    cfg.GetCommondVersion(a, b, c);
    EXPECT_EQ(a + b + c, 0);
    cfg.GetFLSOpen(a);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_FLAGS), 0u);
    EXPECT_EQ(cfg.GetDataCostAlertFlag(), 1);
    // Five bytes are compared so that the terminator after the four name bytes is checked too.
    EXPECT_EQ(memcmp(cfg.GetCityName(), "\xB1\xB1\xBE\xA9", 5), 0);
}

TEST_F(SysConfigTest, MissingFileIsCreatedAsFirstStart)
{
    CSysConfigMan cfg;
    ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
    // Here w22=1 and a current time in w37 mark a first start; a record re-created after damage
    // has 0 in both. w37 is matched with ~ because its value depends on the moment of the load.
    std::string expect = "complete=1010 w0=2 w1=1 w2=4800 w3=0 w5=0 w8=1000 w9=0 w10=0 w11=0 w13=0"
                         " w14=0 w15=" + std::to_string(CurrentMonth()) +
                         " w22=1 w23=3 w24=1 w25=0 w26=0 w27=1 w28=1 w29=0 w33=1 w34=0 w35=0x58"
                         " w36=1 w37~" + std::to_string((long)time(nullptr)) + " city=";
    EXPECT_EQ(Check(expect), 0);

    // The file holds city id 0 and an empty name, yet the getter answers with the default city
    // 131, its name and all three switches on. The filled buffer shows that the name and its
    // terminator were really written.
    int id = -1, bus = 0, subway = 0, traffic = 0;
    char name[16];
    memset(name, 'x', sizeof(name));
    cfg.GetCurrentCityInfo(id, bus, subway, traffic, name, sizeof(name));
    EXPECT_EQ(id, 131);
    EXPECT_EQ(bus + subway + traffic, 3);
    EXPECT_EQ(memcmp(name, "\xB1\xB1\xBE\xA9", 5), 0);
    int first = 0;
    cfg.GetFirstStart(first);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(cfg.GetKeySuggestionStatus(), 1);
    EXPECT_EQ(cfg.GetCompassIsEnable(), 1);
    EXPECT_EQ(cfg.GetDeclareShow(), 1);
    EXPECT_EQ(cfg.GetITSStatus(), 0);
}

// A file that fails one check is replaced by a re-created record, which is no first start.
TEST_F(SysConfigTest, DamagedFileIsRecreated)
{
    struct Case {
        const char* what;
        void (*damage)(std::string&);
    };
    // The first two cases keep the size and break only the word at byte 8, which must be 1010. The
    // others keep the beginning of the file, as far as it remains, and break the exact size of 316
    // bytes.
    const Case cases[] = {
        {"completion word 1009", [](std::string& b) { PutWordAt(b, 8, 1009); }},
        {"completion word 0 (interrupted save)", [](std::string& b) { PutWordAt(b, 8, 0); }},
        {"one byte longer", [](std::string& b) { b.push_back('\0'); }},
        {"one byte shorter", [](std::string& b) { b.pop_back(); }},
        {"header only", [](std::string& b) { b.resize(64); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CSysConfigMan cfg;
            ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
            // City 2000 is a marker: if the damaged file were accepted, this id would come back in
            // place of 0.
            cfg.SetCurrentCityInfo(2000, 1, 0, 1, (char*)"abc");
            ASSERT_EQ(cfg.SaveSysConfigMan(), 1);
        }
        std::string bytes = ReadAll(file);
        ASSERT_EQ(bytes.size(), 316u);
        c.damage(bytes);
        WriteAll(file, bytes);

        CSysConfigMan cfg;
        ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
        EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_CITY_ID), 0u);
        EXPECT_EQ(Check("complete=1010 w0=2 w10=0 w22=0 w23=3 w35=0x58 w37=0 city="), 0);
        // Lets the next case begin without a file, so that its preparing load is a first start
        // again.
        unlink(file.c_str());
    }
}

TEST_F(SysConfigTest, SavedValuesLoadBackAndHotKeySwitchIsCleared)
{
    {
        CSysConfigMan cfg;
        ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
        _VPoint centre = {12958000, 4825000};
        // Level and angles are stored as thousandths in whole numbers: 12.5 becomes 12500 and -45
        // becomes -45000.
        EXPECT_EQ(cfg.SetMapStates(centre, 12.5f, 30.0f, -45.0f, 2), 1);
        cfg.SetCurrentCityInfo(289, 1, 1, 0, (char*)"\xC9\xCF\xBA\xA3");
        cfg.SetLocationType(ELOCATIONTYPE_NETWORK);
        cfg.SetFlaxTotal(1234567, 7654321);
        cfg.SetSaveFlax(99);
        cfg.SetHotKeyOpen(1);
        cfg.SetCurHotKeyInfo(1, 5, 6);
        cfg.SetCompassEnable(0);
        cfg.SetITSStatus(1);
        // The top bit is set, so a signed treatment of this word on the way to the file would
        // show.
        cfg.SetClrSateCacheTime(0x80000001u);
        ASSERT_EQ(cfg.SaveSysConfigMan(), 1);
        // Saving clears the open switch in the object as well as in the file (w29=0), while the
        // two positions survive in both.
        int open = -1, pos = 0, closePos = 0;
        cfg.GetCurHotKeyInfo(open, pos, closePos);
        EXPECT_EQ(open, 0);
        EXPECT_EQ(pos, 5);
        EXPECT_EQ(closePos, 6);
    }
    // Against the 0x58 of a first start, the flags gain 0x23 and lose 0x10, which gives 0x6B.
    EXPECT_EQ(Check("complete=1010 w0=3 w3=12958000 w4=4825000 w5=12500 w6=30000 w7=-45000 w8=1000"
                    " w9=2 w10=289 w11=1234567 w12=7654321 w13=99 w22=1 w29=0 w30=5 w31=6"
                    " w35=0x6B w37=0x80000001 city=C9CFBAA3"),
              0);

    // A second object is used so that the values can only have come from the file.
    CSysConfigMan cfg;
    ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
    _VPoint centre = {0, 0};
    float level = 0, rotation = 0, overlook = 0;
    int mode = 0;
    ASSERT_EQ(cfg.GetMapStates(centre, level, rotation, overlook, mode), 1);
    EXPECT_EQ(centre.x, 12958000);
    EXPECT_EQ(centre.y, 4825000);
    EXPECT_FLOAT_EQ(level, 12.5f);
    EXPECT_FLOAT_EQ(rotation, 30.0f);
    EXPECT_FLOAT_EQ(overlook, -45.0f);
    EXPECT_EQ(mode, 2);
    int id = 0, bus = 0, subway = 0, traffic = 0;
    char name[8] = {0};
    cfg.GetCurrentCityInfo(id, bus, subway, traffic, name, sizeof(name));
    EXPECT_EQ(id, 289);
    EXPECT_EQ(bus, 1);
    EXPECT_EQ(subway, 1);
    EXPECT_EQ(traffic, 0);
    EXPECT_STREQ(name, "\xC9\xCF\xBA\xA3");
    EXPECT_EQ(cfg.GetLocationType(), ELOCATIONTYPE_NETWORK);
    EXPECT_EQ(cfg.GetITSStatus(), 1);
    EXPECT_EQ(cfg.GetCompassIsEnable(), 0);
}

TEST_F(SysConfigTest, NewMonthRestartsTheNoWifiCount)
{
    {
        CSysConfigMan cfg;
        ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
        cfg.SetFlaxTotalNoWifi(777);
        ASSERT_EQ(cfg.SaveSysConfigMan(), 1);
    }
    std::string bytes = ReadAll(file);
    // Picks a valid month that is never the current one: 6 gives 7, and 12 gives 12 % 12 + 1 = 1.
    int other = CurrentMonth() % 12 + 1;
    // Word 15 is the month, at byte 64 + 60 = 124; the count without Wi-Fi is word 14, at byte
    // 120.
    PutWordAt(bytes, 64 + 4 * 15, (uint32_t)other);
    WriteAll(file, bytes);

    CSysConfigMan cfg;
    ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
    EXPECT_EQ(cfg.GetFlaxTotalNoWifi(), 0u);
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_MONTH), (uint32_t)CurrentMonth());
    // The file changes at the next save only.
    EXPECT_EQ(WordAt(ReadAll(file), 64 + 4 * 14), 777u);
    ASSERT_EQ(cfg.SaveSysConfigMan(), 1);
    EXPECT_EQ(Check("w14=0 w15=" + std::to_string(CurrentMonth())), 0);

    // The same month keeps the count.
    CSysConfigMan again;
    cfg.SetFlaxTotalNoWifi(55);
    ASSERT_EQ(cfg.SaveSysConfigMan(), 1);
    ASSERT_EQ(again.LoadSysConfigMan(folder), 1);
    EXPECT_EQ(again.GetFlaxTotalNoWifi(), 55u);
}

TEST_F(SysConfigTest, SaveNeverCreatesTheFile)
{
    CSysConfigMan cfg;
    EXPECT_EQ(cfg.SaveSysConfigMan(), 0);  // never loaded: no path
    ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
    // Removing the file after a successful load separates the two reasons for a refused save: no
    // path above, no existing file here.
    unlink(file.c_str());
    EXPECT_EQ(cfg.SaveSysConfigMan(), 0);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(SysConfigTest, UncreatableFileLeavesTheRecord)
{
    // A failed load returns 0 and leaves the constructor's values, recognisable by city id 131,
    // which a created record would have as 0.
    CSysConfigMan cfg;
    CVString missing((dir + "/no/such/folder/").c_str());
    EXPECT_EQ(cfg.LoadSysConfigMan(missing), 0);
    EXPECT_EQ(cfg.GetLocationType(), ELOCATIONTYPE_GPS);
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_CITY_ID), 131u);
}

TEST_F(SysConfigTest, ResetKeepsOnlyTheDeclarationBit)
{
    CSysConfigMan cfg;
    ASSERT_EQ(cfg.LoadSysConfigMan(folder), 1);
    cfg.SetITSStatus(1);
    cfg.SetCurrentCityInfo(5, 1, 1, 1, (char*)"x");
    // No save follows, so the check shows that the reset writes the file itself. The map scale
    // becomes 0 here, unlike the 1000 of a first start.
    ASSERT_EQ(cfg.ResetSysConfigMan(), 1);
    EXPECT_EQ(Check("complete=1010 w0=2 w1=1 w2=4800 w8=0 w10=0 w27=0 w35=0x58 city="), 0);
    cfg.SetDeclareShow(0);
    ASSERT_EQ(cfg.ResetSysConfigMan(), 1);
    // With the declaration bit 0x40 cleared beforehand, the reset yields 0x58 - 0x40 = 0x18.
    EXPECT_EQ(Check("w35=0x18"), 0);
}

TEST_F(SysConfigTest, MapStatesRules)
{
    CSysConfigMan cfg;
    _VPoint centre = {0, 4825000};
    float level = 7, rotation = 7, overlook = 7;
    int mode = 7;
    // The level is valid here, so the x of 0 alone makes the getter refuse.
    cfg.SetMapStates(centre, 12.5f, 30.0f, -45.0f, 1);
    EXPECT_EQ(cfg.GetMapStates(centre, level, rotation, overlook, mode), 0);
    EXPECT_EQ(level, 7);  // nothing written
    centre.x = 1;
    // 0.0004 * 1000 is 0.4, stored as 0. With x now 1, the level is the reason for the refusal.
    cfg.SetMapStates(centre, 0.0004f, 0, 0, 1);  // level truncates to 0
    EXPECT_EQ(cfg.GetMapStates(centre, level, rotation, overlook, mode), 0);
    // Out-of-range values are clamped, never converted undefined.
    cfg.SetMapStates(centre, 1e30f, -1e30f, 0.0f / 0.0f, 1);
    EXPECT_EQ((int32_t)cfg.GetWord(CSysConfigMan::W_MAP_LEVEL), 2147483647);
    EXPECT_EQ((int32_t)cfg.GetWord(CSysConfigMan::W_MAP_ROTATION), (int32_t)0x80000000);
    // 0.0f / 0.0f is NaN, which has no nearest limit and is stored as 0.
    EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_MAP_OVERLOOK), 0u);
}

TEST_F(SysConfigTest, CityNameLimits)
{
    CSysConfigMan cfg;
    std::string n99(99, 'a'), n100(100, 'b');
    cfg.SetCurrentCityInfo(10, 0, 0, 0, (char*)n99.c_str());
    // A name of 100 characters is dropped and the earlier one stays, but the id and switches of
    // the same call are still taken.
    cfg.SetCurrentCityInfo(11, 1, 0, 0, (char*)n100.c_str());
    int id, bus, subway, traffic;
    char name[128];
    cfg.GetCurrentCityInfo(id, bus, subway, traffic, name, sizeof(name));
    EXPECT_EQ(id, 11);
    EXPECT_EQ(bus, 1);
    EXPECT_EQ(std::string(name), n99);
    // A buffer no larger than the name is left alone.
    memset(name, 'z', sizeof(name));
    cfg.GetCurrentCityInfo(id, bus, subway, traffic, name, 99);
    EXPECT_EQ(name[0], 'z');
    // 100 bytes are just enough for 99 characters and the terminator.
    cfg.GetCurrentCityInfo(id, bus, subway, traffic, name, 100);
    EXPECT_EQ(std::string(name), n99);
    // The default city fills its name only into more than 4 bytes.
    CSysConfigMan empty;
    // Id 0 reads back as the default city. Its four-byte name needs a fifth byte for the
    // terminator, so a size of 4 leaves the buffer alone.
    empty.SetCurrentCityInfo(0, 0, 0, 0, nullptr);
    memset(name, 'z', sizeof(name));
    empty.GetCurrentCityInfo(id, bus, subway, traffic, name, 4);
    EXPECT_EQ(id, 131);
    EXPECT_EQ(name[0], 'z');
}

TEST_F(SysConfigTest, FlagSettersTouchOnlyTheirBit)
{
    struct Case {
        int (CSysConfigMan::*set)(int);
        int (CSysConfigMan::*get)();
        uint32_t bit;
    };
    const Case cases[] = {
        {&CSysConfigMan::SetITSStatus, &CSysConfigMan::GetITSStatus, CSysConfigMan::F_ITS},
        {&CSysConfigMan::SetDeclareShow, &CSysConfigMan::GetDeclareShow, CSysConfigMan::F_DECLARE_SHOWN},
        {&CSysConfigMan::SetKeySuggestionStatus, nullptr, CSysConfigMan::F_KEY_SUGGESTION},
    };
    for (const Case& c : cases) {
        CSysConfigMan cfg;
        // Sets some other flags first, so that a setter overwriting the whole word would be
        // noticed.
        cfg.SetCurrentCityInfo(1, 1, 0, 1, nullptr);
        uint32_t before = cfg.GetWord(CSysConfigMan::W_FLAGS);
        // Any non-zero argument counts as on: 5 sets just the one bit, and the getter answers 1.
        EXPECT_EQ((cfg.*c.set)(5), 1);
        EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_FLAGS), before | c.bit);
        if (c.get) {
            EXPECT_EQ((cfg.*c.get)(), 1);
        }
        EXPECT_EQ((cfg.*c.set)(0), 1);
        EXPECT_EQ(cfg.GetWord(CSysConfigMan::W_FLAGS), before);
    }
    CSysConfigMan cfg;
    cfg.SetCompassEnable(1);
    EXPECT_EQ(cfg.GetCompassIsEnable(), 1);
    cfg.SetKeySuggestionStatus(0);
    // The getter answers 1 even after 0 was stored, which is why the table above has no getter for
    // this flag and checks the word itself.
    EXPECT_EQ(cfg.GetKeySuggestionStatus(), 1);
    int on = 0;
    cfg.SetRouteAlertOpen(0);
    cfg.GetRouteAlertOpen(on);
    EXPECT_EQ(on, 1);
}

} // namespace
