/*
 * Creates, draws and releases OpenGL ES 1 textures, including textures made from text. Before
 * storing a new name, a creator deletes the texture the caller's variable still names, so that
 * variable must hold 0 or a texture the caller owns. Drawing switches the textured, blended state
 * on, sends a triangle fan and switches the state off; callers with several fans can make those
 * three steps themselves. Text goes to the installed rasteriser when there is one, otherwise to
 * the Java side through JNI.
 */
#include "Textrue.h"

#include <GLES/gl.h>
#include <math.h>
#include <atomic>
#include <string.h>

#include "CTextRasteriser.h"
#include "CVMem.h"
#include "VJavaCall.h"

namespace {

bool FormatForDepth(unsigned int bitsPerPixel, GLenum* format, GLenum* type) {
    switch (bitsPerPixel) {
        case 16:
            *format = GL_RGB;
            *type = GL_UNSIGNED_SHORT_5_6_5;
            return true;
        case 24:
            *format = GL_RGB;
            *type = GL_UNSIGNED_BYTE;
            return true;
        case 32:
            *format = GL_RGBA;
            *type = GL_UNSIGNED_BYTE;
            return true;
        default:
            return false;
    }
}

// Steps shared by the creators: a new name, bound, with linear filtering and clamped edges.
// 0 when no name was made or binding reported an error.
GLuint NewBoundTexture(GLint minFilter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return 0;
    }
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(minFilter));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Pixel rows are tightly packed. With the default alignment of 4, a 3-pixel RGB row of 9 bytes
    // would be read as if it took 12, skewing the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

// A creator hands its texture back through the caller's name: whatever texture that name still
// holds is the one being replaced, and nothing else would ever delete it.
void ReplaceTextrue(unsigned int& texture) {
    if (texture != 0 && glIsTexture(texture)) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
}

}  // namespace

void TexturedBlendStates(bool on) {
    if (on) {
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        // GL_DEPTH_TEST is not switched back on, so code drawing afterwards that needs it must
        // enable it.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    }
}

void TextrueFanStates(bool on, float alpha) {
    TexturedBlendStates(on);
    // The current colour multiplies the texture under GL's default environment mode, so alpha
    // fades the whole fan. It is sticky state, hence the return to opaque white when switching
    // off.
    glColor4f(1.0f, 1.0f, 1.0f, on ? alpha : 1.0f);
}

void DrawTextrueFan(unsigned int texture, _VPointF3* vertices, _VPointF2* coordinates, unsigned int count) {
    if (texture == 0 || !vertices || !coordinates || count == 0) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    // Needs the client arrays enabled by TextrueFanStates. The points are read during this call,
    // so they must stay valid until it; stride 0 means they lie back to back. Four points give the
    // triangles 0-1-2 and 0-2-3.
    glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(count));
}

void DrawTextrue(unsigned int texture, _VPointF3* vertices, _VPointF2* coordinates, unsigned int count, float alpha) {
    if (texture == 0 || !vertices || !coordinates || count == 0) return;
    TextrueFanStates(true, alpha);
    DrawTextrueFan(texture, vertices, coordinates, count);
    TextrueFanStates(false);
}

void ReleaseTextrue(unsigned int& texture) {
    if (texture != 0) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
}

unsigned int CreateTextrue(unsigned int& texture, unsigned int width, unsigned int height, unsigned int bitsPerPixel,
                           char* pixels) {
    ReplaceTextrue(texture);
    // By now the old texture is gone and texture is 0, so each failure return below leaves the
    // caller without a texture, not with a stale name.
    if (!pixels) return 0;
    GLuint name = NewBoundTexture(GL_LINEAR);
    if (name == 0) return 0;
    GLenum format, type;
    if (FormatForDepth(bitsPerPixel, &format, &type)) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format, type, pixels);
    }
    texture = name;
    return name;
}

unsigned int CreateTextrue(unsigned int& texture, unsigned int internalFormat, unsigned int width, unsigned int height,
                           unsigned int format, unsigned int type, char* pixels) {
    ReplaceTextrue(texture);
    if (!pixels) return 0;
    GLuint name = NewBoundTexture(GL_LINEAR);
    if (name == 0) return 0;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, type, pixels);
    texture = name;
    return name;
}

// pixels holds a ready-made mip chain stacked downwards, each level at the left edge of full-width
// rows, so height is about twice that of level 0. For 256 x 512, level 0 is 256 x 256 from row 0,
// level 1 is 128 x 128 from row 256, and so on to the 1 x 1 level at row 510.
unsigned int CreateMipMapTextrue(unsigned int& texture, unsigned int width, unsigned int height,
                                 unsigned int bitsPerPixel, char* pixels) {
    ReplaceTextrue(texture);
    if (!pixels || width == 0) return 0;
    const int levels = static_cast<int>(log(static_cast<double>(width)) / log(2.0) + 1.0);
    const size_t bytesPerPixel = bitsPerPixel / 8;
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    char* scratch = static_cast<char*>(CVMem::Allocate(stride * height));
    if (!scratch) return 0;
    GLuint name = NewBoundTexture(GL_LINEAR_MIPMAP_LINEAR);
    if (name == 0) {
        CVMem::Deallocate(scratch);
        return 0;
    }
    GLenum format, type;
    const bool known = FormatForDepth(bitsPerPixel, &format, &type);
    size_t sourceRow = 0;
    for (int k = 0; k < levels && k < 32; ++k) {
        const unsigned int rows = k + 1 < 32 ? height >> (k + 1) : 0;  // a 32-bit shift by 32 is undefined
        const unsigned int levelWidth = width >> k;
        const size_t levelRowBytes = static_cast<size_t>(levelWidth) * bytesPerPixel;
        // Packs the level's rows together, as OpenGL ES 1 has no setting for a source stride wider
        // than the image. scratch is big enough for all levels because the first is the largest.
        for (unsigned int i = 0; i < rows; ++i) {
            memcpy(scratch + levelRowBytes * i, pixels + stride * (sourceRow + i), levelRowBytes);
        }
        if (known) {
            glTexImage2D(GL_TEXTURE_2D, k, static_cast<GLint>(format), static_cast<GLsizei>(levelWidth),
                         static_cast<GLsizei>(rows), 0, format, type, scratch);
        }
        sourceRow += rows;
    }
    CVMem::Deallocate(scratch);
    texture = name;
    return name;
}

unsigned int CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int fontSize, unsigned int style,
                               unsigned int& width, unsigned int& height, unsigned int& texWidth,
                               unsigned int& texHeight, uint32_t value1, uint32_t value2, uint32_t value3,
                               unsigned int value4) {
    // Checked before ReplaceTextrue, so empty text leaves the old texture and the size outputs as
    // they were, unlike null pixels in CreateTextrue.
    if (!text || text[0] == 0) return 0;
    ReplaceTextrue(texture);
    if (CTextRasteriser* r = CTextRasteriser::Installed())
        return r->CreateFontTextrue(texture, text, fontSize, style, width, height, texWidth, texHeight, value1,
                                    value2, value3, value4);
    return CreateFontTextrueOS(texture, text, fontSize, style, width, height, texWidth, texHeight, value1, value2,
                               value3, value4);
}

unsigned int CreateFontTextrueOS(unsigned int& texture, unsigned short* text, unsigned int fontSize,
                                 unsigned int style, unsigned int& width, unsigned int& height,
                                 unsigned int& texWidth, unsigned int& texHeight, uint32_t value1, uint32_t value2,
                                 uint32_t value3, unsigned int value4) {
    if (!text || text[0] == 0) return 0;
    ReplaceTextrue(texture);
    texture = JNI_GenTextTextrue(text, fontSize, style, width, height, texWidth, texHeight, value1, value2, value3,
                                 value4);
    return texture;
}

int MeasureFontTextrue(unsigned short* text, unsigned int fontSize, unsigned int style, unsigned int& width,
                       unsigned int& height, unsigned int& texWidth, unsigned int& texHeight, uint32_t value1,
                       uint32_t value2, uint32_t value3, unsigned int value4) {
    if (!text || text[0] == 0) return 0;
    // Makes the same choice as CreateFontTextrue, so sizes and texture come from the same code
    // while the installed rasteriser stays the same.
    if (CTextRasteriser* r = CTextRasteriser::Installed())
        return r->MeasureFontTextrue(text, fontSize, style, width, height, texWidth, texHeight, value1, value2,
                                     value3, value4);
    return JNI_MeasureTextTextrue(text, fontSize, style, width, height, texWidth, texHeight, value1, value2, value3,
                                  value4);
}

int GetFontTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths) {
    if (CTextRasteriser* r = CTextRasteriser::Installed()) return r->GetFontTextrueSize(text, fontSize, widths);
    return GetFontTextrueSizeOS(text, fontSize, widths);
}

// Bypasses the installed rasteriser, so a rasteriser can call this without ending up in itself
// again.
int GetFontTextrueSizeOS(unsigned short* text, unsigned int fontSize, unsigned short* widths) {
    return JNI_GenTextTextrueSize(text, fontSize, widths);
}

namespace {
std::atomic<CTextRasteriser*> g_rasteriser{nullptr};
}

// Returns the rasteriser installed before, or null, and deletes nothing: ownership stays with the
// callers. Passing null sends text back to the Java side.
CTextRasteriser* CTextRasteriser::Install(CTextRasteriser* rasteriser) { return g_rasteriser.exchange(rasteriser); }

// Callers keep the loaded pointer in a local and test that, so a swap between the test and the
// call cannot turn it null.
CTextRasteriser* CTextRasteriser::Installed() { return g_rasteriser.load(); }
