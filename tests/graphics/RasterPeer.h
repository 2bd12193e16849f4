// Shared set-up of the raster tests: a global record with the screen bit depth, a scratch
// folder, third-party peers (Cairo through Python for coverage, ImageMagick for images).
#ifndef TESTS_GRAPHICS_RASTERPEER_H
#define TESTS_GRAPHICS_RASTERPEER_H

#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CVGlobalMan.h"
#include "GDIRaster.h"
#include "TestTempDir.h"

namespace rasterpeer {

// Fonts and the raster path need a global record; the raster reads only its bit depth.
inline void EnsureGlobal() {
    static CVGlobalMan* g = nullptr;
    if (!CVGlobalMan::GetGlobalMan()) {
        if (!g) {
            g = new CVGlobalMan();
            g->m_nScreenBitDepth = 32;
        }
        CVGlobalMan::m_pGlobalMan = g;
    }
    CVGlobalMan::GetGlobalMan()->m_nScreenBitDepth = 32;
}

inline std::string& ScratchPath() {
    static std::string dir;
    return dir;
}

inline void RemoveScratch() {
    if (!ScratchPath().empty()) {
        const std::string cmd = "rm -rf '" + ScratchPath() + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", ScratchPath().c_str());
    }
}

// A folder of this test process, removed when it exits.
inline std::string ScratchDir() {
    std::string& dir = ScratchPath();
    if (dir.empty()) {
        std::string tmplPath = TestTempDir::Template("rastertest");
        char* tmpl = &tmplPath[0];
        if (!mkdtemp(tmpl)) return TestTempDir::Base();
        dir = tmpl;
        atexit(RemoveScratch);
    }
    return dir;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::string SourceDir() {
    const char* s = getenv("ME_SOURCE_DIR");
    return s ? s : ".";
}

// Coverage (0..255 a pixel, rows top-down) of the shapes, one a line, as Cairo rasterizes them;
// see cairo_cover.py for the shape lines.
inline bool CairoCoverage(int w, int h, const std::string& shapes, std::vector<unsigned char>* out) {
    static int serial = 0;
    const std::string base = ScratchDir() + "/cairo" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    WriteFile(base + ".txt", shapes);
    const std::string cmd = "/usr/bin/python3 " + SourceDir() + "/tests/graphics/cairo_cover.py " +
                            std::to_string(w) + " " + std::to_string(h) + " " + base + ".raw < " + base + ".txt";
    if (system(cmd.c_str()) != 0) return false;
    const std::string raw = ReadFile(base + ".raw");
    if (raw.size() != static_cast<size_t>(w) * h) return false;
    out->assign(raw.begin(), raw.end());
    return true;
}

// A context drawing into its own w x h bitmap filled with colour.
struct Canvas {
    void* dc = nullptr;
    tagGDIBITMAP* bitmap = nullptr;
    tagGDIBITMAP* initial = nullptr;
    int w = 0, h = 0;

    Canvas(int width, int height, uint32_t colour = 0xFF000000u) : w(width), h(height) {
        EnsureGlobal();
        dc = GDICreateDC();
        bitmap = GDICreateBitmap(w, h, 32, nullptr);
        initial = GDISelectBitmap(dc, bitmap);
        GDISetRectColor(dc, 0, 0, w, h, colour);
    }
    ~Canvas() {
        GDISelectBitmap(dc, initial);
        GDIDeleteBitmap(bitmap);
        GDIDeleteDC(dc);
    }
    uint32_t At(int x, int y) const {
        uint32_t v;
        memcpy(&v, bitmap->pixels + static_cast<size_t>(y) * bitmap->stride + 4 * static_cast<size_t>(x), 4);
        return v;
    }
    // The blue channel: with white drawn on black, the coverage the raster gave the pixel.
    int Cover(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

}  // namespace rasterpeer

#endif
