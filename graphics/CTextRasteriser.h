// CTextRasteriser: the seam behind the text-texture calls (CreateFontTextrue, MeasureFontTextrue,
// GetFontTextrueSize). On the phone text is rendered by the Java side; a test installs its own
// rasteriser here so that label textures and glyph widths are deterministic and need no JVM.
//
// Threads: the calls run on the GL thread (creation) and wherever glyphs are measured; the
// rasteriser is installed by a test while nothing draws, and read through an atomic pointer.
// Without one installed the calls go to the Java side as before.
#ifndef GRAPHICS_CTEXTRASTERISER_H
#define GRAPHICS_CTEXTRASTERISER_H

#include <stdint.h>

class CTextRasteriser {
public:
    virtual ~CTextRasteriser() {}
    // Same contract as CreateFontTextrue: a GL texture of the text, its image and texture sizes;
    // the texture name, 0 on failure.
    virtual unsigned int CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int fontSize,
                                           unsigned int style, unsigned int& width, unsigned int& height,
                                           unsigned int& texWidth, unsigned int& texHeight, uint32_t value1,
                                           uint32_t value2, uint32_t value3, unsigned int value4) = 0;
    // Same contract as MeasureFontTextrue: the sizes CreateFontTextrue would give, 1 when known. A
    // rasteriser that cannot tell before drawing keeps the default: the caller keeps its estimate.
    virtual int MeasureFontTextrue(unsigned short*, unsigned int, unsigned int, unsigned int&, unsigned int&,
                                   unsigned int&, unsigned int&, uint32_t, uint32_t, uint32_t, unsigned int)
    {
        return 0;
    }
    // Same contract as GetFontTextrueSize: the right edge of each character, nonzero on success.
    virtual int GetFontTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths) = 0;

    // Installs the rasteriser every text call uses (null: the Java side); returns the one replaced.
    static CTextRasteriser* Install(CTextRasteriser* rasteriser);
    static CTextRasteriser* Installed();
};

#endif
