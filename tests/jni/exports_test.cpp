// The shipped library exports exactly the 21 Java methods of the export table and nothing else
// (nm -D --defined-only of libmapengine.so).
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>

#include "AppCoreStandIn.h"
#include "BridgeState.h"

namespace {

#ifdef ME_ENGINE_LIB
std::string JniName(const tagBridgeExport& e)
{
    std::string out = "Java_";
    for (const char* p = e.className; *p; ++p)
        out.push_back(*p == '/' ? '_' : *p);
    return out + "_" + e.name;
}
#endif

TEST(ExportsTest, LibraryExportsExactlyTheJavaMethods)
{
    standin::Reset();  // the table's functions are linked over the stand-in here
#ifndef ME_ENGINE_LIB
    GTEST_SKIP() << "libmapengine.so is built once the application core is there";
#else
    std::set<std::string> want;
    for (const tagBridgeExport& e : g_BridgeExports)
        want.insert(JniName(e));
    ASSERT_EQ(want.size(), 21u);
    FILE* p = popen("nm -D --defined-only " ME_ENGINE_LIB, "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> got;
    char line[1024];
    while (fgets(line, sizeof(line), p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        size_t space = s.rfind(' ');
        got.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(got, want);
#endif
}

}  // namespace
