// The generated data the tests serve and draw, made by the generators of tools/mapgen as the demo
// build runs them: the sample city (seed 1) that the local map service answers from, and the map
// styles and resource pack that the application installs in its data folder. The source tree is
// ME_SOURCE_DIR, which every test gets from ctest. A generator's own report goes to standard error,
// so that a failed set-up says why.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_MAPGENDATA_H
#define TESTS_COMMON_MAPGENDATA_H

#include <stdlib.h>

#include <string>

// "python3 '<source>/tools/mapgen/<script>'", to be followed by the script's arguments.
inline std::string MapgenScript(const std::string& script)
{
    const char* src = getenv("ME_SOURCE_DIR");
    return "python3 '" + std::string(src ? src : ".") + "/tools/mapgen/" + script + "'";
}

// The sample city (mapgen.py gen --seed 1) in folder; false when the generator failed.
inline bool GenerateSampleCity(const std::string& folder)
{
    return system((MapgenScript("mapgen.py") + " gen --seed 1 --out '" + folder + "' >/dev/null").c_str()) == 0;
}

// The three style files and the resource pack (styles.py, respack.py build) in folder, made when
// missing: a data folder of one density as the application installs it. False when a step failed.
inline bool GenerateStylesAndPack(const std::string& folder)
{
    return system(("mkdir -p '" + folder + "' && " + MapgenScript("styles.py") + " '" + folder + "' >/dev/null && " +
                   MapgenScript("respack.py") + " build '" + folder + "' >/dev/null")
                      .c_str()) == 0;
}

#endif
