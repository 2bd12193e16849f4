// Helpers of the place record and answer parser tests: GBK fields from UTF-8 literals, texts of
// records back to UTF-8, and the code-page set-up (the generated tables of the build).
#ifndef TESTS_NET_PLACETESTUTIL_H
#define TESTS_NET_PLACETESTUTIL_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "CVCMMap.h"
#include "CVString.h"

namespace placetest {

// The UTF-16 string of a UTF-8 text.
inline CVString Wide(const std::string& utf8)
{
    if (utf8.empty())
        return CVString();
    std::vector<unsigned short> units(utf8.size() + 1, 0);
    int n = VUtil_MultiByteToWideChar(65001, utf8.data(), (int)utf8.size(), units.data(), (int)utf8.size());
    units[n] = 0;
    return CVString(units.data());
}

// The UTF-8 text of a string.
inline std::string Utf8(const CVString& s)
{
    if (s.IsEmpty())
        return std::string();
    std::vector<char> out(s.GetLength() * 3 + 4, 0);
    int n = VUtil_WideCharToMultiByte(65001, (const unsigned short*)s, s.GetLength(), out.data(), (int)out.size(),
                                      nullptr, nullptr);
    return std::string(out.data(), n > 0 ? n - 1 : 0);
}

// The GBK bytes of a UTF-8 text.
inline std::string Gbk(const std::string& utf8)
{
    CVString w = Wide(utf8);
    if (w.IsEmpty())
        return std::string();
    std::vector<char> out(w.GetLength() * 2 + 2, 0);
    int n = VUtil_WideCharToMultiByte(0, (const unsigned short*)w, w.GetLength(), out.data(), (int)out.size(),
                                      nullptr, nullptr);
    return std::string(out.data(), n);
}

// A GBK field text back to UTF-8.
inline std::string FromGbk(const char* gbk)
{
    return Utf8(CVString(gbk));
}

template <size_t N>
void SetField(char (&field)[N], const std::string& utf8)
{
    std::string g = Gbk(utf8);
    ASSERT_LT(g.size(), N) << utf8;
    memset(field, 0, N);
    memcpy(field, g.data(), g.size());
}

// One code-page set-up for the whole test program.
class CodePages : public ::testing::Environment {
public:
    void SetUp() override
    {
        env_ = new CodePageEnv;
        ASSERT_TRUE(env_->Loaded()) << "code-page tables in " << CodePageFolder();
    }
    void TearDown() override
    {
        delete env_;
        env_ = nullptr;
    }

private:
    CodePageEnv* env_ = nullptr;
};

}  // namespace placetest

// Registers the code-page set-up before main runs the tests.
#define PLACETEST_CODE_PAGES() \
    static ::testing::Environment* const placetest_code_pages_ = \
        ::testing::AddGlobalTestEnvironment(new placetest::CodePages)

#endif
