// The demo's generated map styles (styles.py), and with icons its resource pack (respack.py),
// loaded into a resource manager that stands as the engine's global one for as long as the object
// lives, in a temporary folder of its own; the previous one is put back at the end, also when a
// test stops at a failed assertion. The layers under test read their styles through the global
// record, as the application's do.
#ifndef TESTS_RENDER_GENERATEDSTYLES_H
#define TESTS_RENDER_GENERATEDSTYLES_H

#include <string>

#include "CMapResMan.h"
#include "StyleFixtures.h"

class GeneratedStyles {
public:
    explicit GeneratedStyles(bool withIcons = false);
    ~GeneratedStyles();
    GeneratedStyles(const GeneratedStyles&) = delete;
    GeneratedStyles& operator=(const GeneratedStyles&) = delete;

    // "" when everything loaded; else the step that failed.
    const std::string& Failure() const { return m_failure; }

    stylefix::TempDir dir;
    CMapResMan res;

private:
    std::string m_failure;
    CMapResMan* m_saved = nullptr;
    bool m_installed = false;
};

#endif
