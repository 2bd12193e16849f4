// Satellite tile images: the JPEG frame check that refuses oversized images before any pixel buffer
// is made, and the image entity the satellite data set builds. JPEGs are made by cjpeg.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CVMem.h"
#include "CZVDBGeoImage.h"
#include "CZVDDDataTMP.h"
#include "ImageConvert.h"
#include "MapgenPeer.h"

namespace {

// A baseline JFIF of w x h grey-green pixels, made by cjpeg.
std::string Jpeg(int w, int h)
{
    std::string dir = TempFolder("sat_jpeg");
    // Binary PPM: a text header with the size and a top value of 255, then three raw bytes per
    // pixel, row by row, which is the order the loop appends them in.
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) {
        // Red follows the pixel index and blue the row (i / w is taken before % 250), so the
        // picture varies in both directions and misplaced pixels would show up in a comparison.
        ppm += (char)(i % 200);
        ppm += (char)100;
        ppm += (char)(i / w % 250);
    }
    WriteFileText(dir + "/in.ppm", ppm);
    // A missing or failing cjpeg gives an empty string, which callers must assert against before
    // they use the data.
    if (system(("cjpeg -quality 80 '" + dir + "/in.ppm' > '" + dir + "/out.jpg'").c_str()) != 0)
        return "";
    std::vector<unsigned char> b = ReadFileVector(dir + "/out.jpg");
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(SatelliteImage, FrameSizesAndTheLimitOfAThousandAndTwentyFourASide)
{
    struct Case {
        int w, h;
        bool entity;
    } cases[] = {{256, 256, true}, {1024, 16, true}, {1025, 16, false}, {16, 1025, false}};
    for (const Case& c : cases) {
        std::string j = Jpeg(c.w, c.h);
        ASSERT_FALSE(j.empty());
        int w = 0, h = 0;
        // The size is reported with result 1 even for 1025 x 16, so reading the frame and refusing
        // it are separate steps: MakeEntity is the one that returns null there.
        ASSERT_EQ(CZVDDDataTMP::JpegSize((const unsigned char*)j.data(), (int)j.size(), w, h), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        CZVDBID key;
        key.m_nColumn = 5;
        CZVDBEntiy* e = CZVDDDataTMP::MakeEntity(key, (const unsigned char*)j.data(), (int)j.size());
        EXPECT_EQ(e != nullptr, c.entity) << c.w << "x" << c.h;
        VDelete(e);
    }
    std::string j = Jpeg(64, 32);
    // The third input ends before any frame header. The last one holds a start marker followed
    // directly by a scan, and needs its explicit length of 6 because it contains a zero byte.
    const std::string broken[] = {"", "not a jpeg", j.substr(0, 20), std::string("\xff\xd8\xff\xda\x00\x02", 6)};
    for (const std::string& b : broken) {
        int w = 0, h = 0;
        EXPECT_EQ(CZVDDDataTMP::JpegSize((const unsigned char*)b.data(), (int)b.size(), w, h), 0);
        EXPECT_EQ(CZVDDDataTMP::MakeEntity(CZVDBID(), (const unsigned char*)b.data(), (int)b.size()), nullptr);
    }
}

TEST(SatelliteImage, TheEntityIsOneImageLayerAndTwoEmptyLineLayers)
{
    std::string j = Jpeg(256, 256);
    ASSERT_FALSE(j.empty());
    CZVDBID key;
    key.m_nColumn = 7;
    key.m_nLine = 9;
    CZVDBEntiy* e = CZVDDDataTMP::MakeEntity(key, (const unsigned char*)j.data(), (int)j.size());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_id.m_nColumn, 7);
    ASSERT_EQ(e->GetSize(), 3);
    EXPECT_EQ(e->GetData()[0]->GetType(), ZVDB_GEO_IMAGE);
    EXPECT_EQ(e->GetData()[1]->GetType(), ZVDB_GEO_BARC);
    EXPECT_EQ(e->GetData()[2]->GetType(), ZVDB_GEO_BARC);
    EXPECT_EQ(e->GetData()[1]->GetSize(), 0);
    EXPECT_EQ(e->GetData()[2]->GetSize(), 0);
    ASSERT_EQ(e->GetData()[0]->GetSize(), 1);
    ASSERT_EQ(e->GetData()[0]->GetData()[0]->GetData().GetSize(), 1);
    const CZVDBGeoImage* img = (const CZVDBGeoImage*)e->GetData()[0]->GetData()[0]->GetData()[0];
    uint32_t w = 0, h = 0, bits = 0;
    const char* px = img->GetData(&w, &h, &bits);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 256u);
    EXPECT_EQ(bits, 24u);
    // In and out value: it enters as the JPEG's length and comes back as the number of decoded
    // bytes, which is then compared with the entity's length.
    int size = (int)j.size();
    unsigned int dw = 0, dh = 0;
    int db = 0;
    char* direct = TranslateJpeg2BmpData(&j[0], &size, &dw, &dh, &db);
    ASSERT_NE(direct, nullptr);
    ASSERT_EQ((uint32_t)size, img->GetLength());
    EXPECT_EQ(std::string(px, img->GetLength()), std::string(direct, (size_t)size));
    CVMem::Deallocate(direct);
    // A copy owns its pixels.
    CZVDBEntiy* copy = VNew<CZVDBEntiy>(*e);
    // The original goes first, so what is read from the copy below cannot come from it. 256 x 256
    // pixels at 3 bytes make 196608 bytes.
    VDelete(e);
    ASSERT_NE(copy, nullptr);
    const CZVDBGeoImage* kept = (const CZVDBGeoImage*)copy->GetData()[0]->GetData()[0]->GetData()[0];
    EXPECT_EQ(kept->GetLength(), 256u * 256 * 3);
    VDelete(copy);
}
