// Place field definitions read from a real file, reloaded when the installer puts a new one in
// place, with pointers handed out before a reload still readable after it.
#include <gtest/gtest.h>

#include "../net/NetPeer.h"
#include "../userdata/UserFilesPeer.h"
#include "../vi/CodePageEnv.h"
#include "CPlaceFields.h"
#include "CSysUserDataMan.h"

namespace {

TEST(PlaceFieldsTest, ReadsTheFirstMatchAndReloadsAfterAnInstall)
{
    CodePageEnv codes;
    TempDir dir;
    CVString folder = userfiles::Folder(dir.Path());
    CPlaceFields* fields = CPlaceFields::GetInstance();
    CVString path = folder;
    path += "PlaceField.dat";
    fields->SetPlaceFilePath(path);
    // No file yet: nothing, and the next call tries again.
    EXPECT_EQ(fields->GetPlaceFields(CVString("hotel")), nullptr);
    ASSERT_TRUE(WriteFile(dir.Path() + "/PlaceField.dat",
                          R"([7, {"type": 3}, {"type": "hotel", "n": 1}, {"type": "hotel", "n": 2}, {"type": "bank"}])"));
    cJSON* hotel = fields->GetPlaceFields(CVString("hotel"));
    ASSERT_NE(hotel, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(hotel, "n")->valueint, 1);
    EXPECT_EQ(fields->GetPlaceFields(CVString("cinema")), nullptr);

    // The installer writes a new file and calls the registered reload.
    CSysUserDataMan man;
    man.Init(folder);
    char text[] = R"([{"type": "hotel", "n": 3}])";
    ASSERT_EQ(CSysUserDataMan::ConfigLoader(&man, 92, text, (int)sizeof text - 1), 1);
    cJSON* fresh = fields->GetPlaceFields(CVString("hotel"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(fresh, "n")->valueint, 3);
    EXPECT_EQ(cJSON_GetObjectItem(hotel, "n")->valueint, 1);  // the old definition is still whole
    // Not an array: nothing.
    ASSERT_TRUE(WriteFile(dir.Path() + "/PlaceField.dat", R"({"type": "hotel"})"));
    fields->Reload();
    EXPECT_EQ(fields->GetPlaceFields(CVString("hotel")), nullptr);
    CPlaceFields::Release();
}

}  // namespace
