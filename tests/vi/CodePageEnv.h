// Set-up for tests, fuzz targets and benchmarks that convert GBK text: a global record whose
// code-page map holds the tables the build generated. The folder is $ME_CODEPAGE_DIR if set,
// else the one compiled in as ME_CODEPAGE_DIR (fuzz targets and benchmarks run outside ctest),
// else ${ME_BINARY_DIR}/codepage/ as ctest sets it.
//
//   class MyTest : public ::testing::Test { protected: CodePageEnv env; };   // or one per program
//   ASSERT_TRUE(env.Loaded());
#ifndef TESTS_VI_CODEPAGEENV_H
#define TESTS_VI_CODEPAGEENV_H

#include <cstdlib>
#include <new>
#include <string>

#include "CVCMMap.h"
#include "CVMainGlobalMan.h"

// Folder of the generated tables, ending with '/'.
inline std::string CodePageFolder()
{
    std::string dir;
    if (const char* env = getenv("ME_CODEPAGE_DIR")) {
        dir = env;
    } else {
#if defined(ME_CODEPAGE_DIR)
        dir = ME_CODEPAGE_DIR;
#else
        const char* bin = getenv("ME_BINARY_DIR");
        dir = std::string(bin ? bin : ".") + "/codepage";
#endif
    }
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

inline CVString CodePageFolderText()
{
    return CVString(CodePageFolder().c_str());  // ASCII, so no table is needed yet
}

class CodePageEnv {
public:
    CodePageEnv()
    {
        if (!GetGlobalMan()) {
            InitGlobalData();
            m_ownRecord = true;
        }
        CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
        if (g && !g->m_pCMMap) {
            // The record makes its map in malloc'ed memory; do the same so that either side can free it.
            void* p = malloc(sizeof(CVCMMap));
            if (p) {
                g->m_pCMMap = ::new (p) CVCMMap;
                m_ownMap = true;
            }
        }
        if (g && g->m_pCMMap)
            m_loaded = g->m_pCMMap->InitVCMMap(CodePageFolderText()) == 1;
    }
    ~CodePageEnv()
    {
        CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
        if (m_ownMap && g && g->m_pCMMap) {
            g->m_pCMMap->~CVCMMap();
            free(g->m_pCMMap);
            g->m_pCMMap = nullptr;
        }
        if (m_ownRecord)
            UnInitGlobalData();
    }
    CodePageEnv(const CodePageEnv&) = delete;
    CodePageEnv& operator=(const CodePageEnv&) = delete;

    bool Loaded() const { return m_loaded; }
    static CVCMMap* Map()
    {
        CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
        return g ? g->m_pCMMap : nullptr;
    }

private:
    bool m_ownRecord = false;
    bool m_ownMap = false;
    bool m_loaded = false;
};

#endif
