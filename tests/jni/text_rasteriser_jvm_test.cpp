// The host's real text drawing (the demo's), through the engine's two text calls in a JVM with
// -Xcheck:jni: glyphs in the text colour over a halo, red in the lowest byte and alpha in the
// highest, nothing outside the text image, and the measuring call's right edges matching where the
// glyphs are in that image (road names are cut into one quad a character by those edges).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../vi/JvmHarness.h"
#include "VJavaCall.h"

namespace {

struct Texture {
    unsigned width, height, internalFormat, format, type;
    std::vector<unsigned char> pixels;
};
std::vector<Texture> g_made;

unsigned int Record(unsigned int& texture, unsigned int internalFormat, unsigned int width, unsigned int height,
                    unsigned int format, unsigned int type, char* pixels)
{
    const unsigned char* bytes = (const unsigned char*)pixels;
    g_made.push_back({width, height, internalFormat, format, type, {bytes, bytes + (size_t)width * height * 4}});
    texture = 5;
    return texture;
}

// JNI warnings other than those the JDK's own font scaler (native code inside the JDK) raises.
std::vector<std::string> OwnJniWarnings(const std::string& out)
{
    std::vector<std::string> found;
    size_t at = 0;
    while ((at = out.find("WARNING", at)) != std::string::npos) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t next = end == std::string::npos ? std::string::npos : out.find_first_not_of(" \t", end + 1);
        bool jdkFont = next != std::string::npos && out.compare(next, 12, "at sun.font.") == 0;
        if (!jdkFont)
            found.push_back(line);
        at = end == std::string::npos ? out.size() : end;
    }
    return found;
}

class HostText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(jvmtest::Vm(), nullptr);
        g_pJavaVM = jvmtest::Vm();
        jvmtest::ClearSettings();
        jvmtest::SetSetting("drawText.glyphs", "1");
        jvmtest::TakeOutput();
        JNI_SetCreateTextrue(&Record);
        g_made.clear();
    }
    void TearDown() override
    {
        JNI_SetCreateTextrue(nullptr);
        jvmtest::ClearSettings();
        std::vector<std::string> warnings = OwnJniWarnings(jvmtest::TakeOutput());
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        jvmtest::DrainRecords();
    }
};

// Bytes of a pixel in memory order: red, green, blue, alpha.
bool Near(const unsigned char* p, int r, int g, int b)
{
    return p[3] >= 0xC0 && abs(p[0] - r) <= 0x30 && abs(p[1] - g) <= 0x30 && abs(p[2] - b) <= 0x30;
}

TEST_F(HostText, GlyphsOverAHaloInTheEngineByteOrder)
{
    unsigned short text[] = {'A', 'b', 0x6E56, 0};  // "Ab" and a CJK character
    unsigned int w = 0, h = 0, tw = 0, th = 0;
    // Red text (red in the lowest byte, opaque) with a blue halo of 2 pixels.
    ASSERT_EQ(JNI_GenTextTextrue(text, 24, 2, w, h, tw, th, 0xFF0000FFu, 0xFFFF0000u, 0, 0), 5u);
    ASSERT_EQ(g_made.size(), 1u);
    const Texture& t = g_made[0];
    EXPECT_EQ(t.internalFormat, 0x1908u);
    EXPECT_EQ(t.type, 0x1401u);
    EXPECT_EQ(t.width, tw);
    EXPECT_EQ(t.height, th);
    ASSERT_GT(w, 24u);
    ASSERT_GE(h, 24u);
    EXPECT_GE(tw, w);
    EXPECT_GE(th, h);
    EXPECT_EQ(tw & (tw - 1), 0u);
    EXPECT_EQ(th & (th - 1), 0u);

    int red = 0, blue = 0, inked = 0, outside = 0;
    std::vector<int> redColumns;
    for (unsigned y = 0; y < th; ++y)
        for (unsigned x = 0; x < tw; ++x) {
            const unsigned char* p = &t.pixels[4 * ((size_t)y * tw + x)];
            if (x >= w || y >= h) {
                outside += p[3] != 0;
                continue;
            }
            inked += p[3] != 0;
            if (Near(p, 0xFF, 0, 0)) {
                ++red;
                redColumns.push_back((int)x);
            }
            blue += Near(p, 0, 0, 0xFF);
        }
    EXPECT_GT(red, 40);
    EXPECT_GT(blue, 40);
    EXPECT_EQ(outside, 0);
    // Glyphs, not a solid box: much of the text image stays clear.
    EXPECT_LT(inked, (int)(0.7 * w * h));

    // One right edge a unit, growing, the last within the image; each unit has ink left of its edge.
    unsigned short edges[4] = {0, 0, 0, 0xEEEE};
    ASSERT_EQ(JNI_GenTextTextrueSize(text, 24, edges), 1);
    EXPECT_EQ(edges[3], 0xEEEE);
    EXPECT_GT(edges[0], 2);
    EXPECT_LT(edges[0], edges[1]);
    EXPECT_LT(edges[1], edges[2]);
    EXPECT_LE(edges[2], w);
    for (int unit = 0; unit < 3; ++unit) {
        const int left = unit ? edges[unit - 1] : 0, right = edges[unit];
        int n = 0;
        for (int x : redColumns)
            n += x >= left && x < right;
        EXPECT_GT(n, 5) << "unit " << unit;
    }
}

// Labels are placed with the measured size before their texture exists: it must be the size drawn,
// and measuring (on the loader thread) makes no texture.
TEST_F(HostText, MeasuringGivesTheDrawnSizesWithoutATexture)
{
    struct Case {
        std::vector<unsigned short> text;
        unsigned font, halo;
    };
    const Case cases[] = {{{0x6E56, 0x5B66, 0x6821, 0}, 13, 2}, {{'A', 'b', 'c', 0}, 18, 0}, {{0x5E02, 'x', 0}, 30, 4}};
    for (const Case& c : cases) {
        std::vector<unsigned short> text = c.text;
        unsigned int mw = 7, mh = 7, mtw = 0, mth = 0;
        ASSERT_EQ(JNI_MeasureTextTextrue(text.data(), c.font, c.halo, mw, mh, mtw, mth, 0xFF0000FFu, 0xFFFF0000u, 0, 0), 1);
        EXPECT_TRUE(g_made.empty());
        unsigned int w = 0, h = 0, tw = 0, th = 0;
        ASSERT_EQ(JNI_GenTextTextrue(text.data(), c.font, c.halo, w, h, tw, th, 0xFF0000FFu, 0xFFFF0000u, 0, 0), 5u);
        EXPECT_EQ(mw, w);
        EXPECT_EQ(mh, h);
        EXPECT_EQ(mtw, tw);
        EXPECT_EQ(mth, th);
        // Taller than the font size (line height and halo): what an estimate of the font size misses.
        EXPECT_GT(h, c.font);
        g_made.clear();
    }
    unsigned short empty[] = {0};
    unsigned int w = 3, h = 4, tw = 5, th = 6;
    EXPECT_EQ(JNI_MeasureTextTextrue(empty, 24, 2, w, h, tw, th, 0, 0, 0, 0), 0);
    EXPECT_EQ(w + h + tw + th, 18u);
}

TEST_F(HostText, AnEmptyTextMakesNoTexture)
{
    unsigned short empty[] = {0};
    unsigned int w = 0, h = 0, tw = 0, th = 0;
    EXPECT_EQ(JNI_GenTextTextrue(empty, 24, 2, w, h, tw, th, 0xFF0000FFu, 0xFFFF0000u, 0, 0), 0u);
    EXPECT_TRUE(g_made.empty());
    unsigned short edges[1] = {0xEEEE};
    EXPECT_EQ(JNI_GenTextTextrueSize(empty, 24, edges), 1);
    EXPECT_EQ(edges[0], 0xEEEE);
}

} // namespace
