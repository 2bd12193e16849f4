// The engine's GL textures: creation from pixel buffers (16, 24 or 32 bits per pixel), mipmapped
// textures whose levels come stacked in one image, text textures rendered by the Java side, and
// drawing a texture on a triangle fan. GL thread only.
//
// Rows are uploaded tightly packed (unpack alignment 1): the engine's buffers have no row padding,
// and with GL's default alignment of 4 a 24-bit image of odd width would be read sheared.
#ifndef GRAPHICS_TEXTRUE_H
#define GRAPHICS_TEXTRUE_H

#include <stdint.h>

#include "CVRect.h"

void DrawTextrue(unsigned int texture, _VPointF3* vertices, _VPointF2* coordinates, unsigned int count, float alpha);
// DrawTextrue in its two halves, for a run of textured fans with nothing else drawn in between:
// TextrueFanStates(true, alpha) sets the states DrawTextrue draws with, DrawTextrueFan draws one
// fan under them, TextrueFanStates(false) leaves GL as DrawTextrue leaves it. Each fan then draws
// exactly as DrawTextrue would draw it, without the states being taken back and set again between
// fans (which makes the driver validate every fan anew).
void TextrueFanStates(bool on, float alpha = 1.0f);
// The states every textured, blended draw of vertex and coordinate arrays shares (no depth test),
// set or taken back; TextrueFanStates adds the fans' colour, the road ribbons a flush.
void TexturedBlendStates(bool on);
void DrawTextrueFan(unsigned int texture, _VPointF3* vertices, _VPointF2* coordinates, unsigned int count);
void ReleaseTextrue(unsigned int& texture);
unsigned int CreateTextrue(unsigned int& texture, unsigned int width, unsigned int height, unsigned int bitsPerPixel,
                           char* pixels);
unsigned int CreateTextrue(unsigned int& texture, unsigned int internalFormat, unsigned int width, unsigned int height,
                           unsigned int format, unsigned int type, char* pixels);
unsigned int CreateMipMapTextrue(unsigned int& texture, unsigned int width, unsigned int height,
                                 unsigned int bitsPerPixel, char* pixels);
unsigned int CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int fontSize, unsigned int style,
                               unsigned int& width, unsigned int& height, unsigned int& texWidth,
                               unsigned int& texHeight, uint32_t value1, uint32_t value2, uint32_t value3,
                               unsigned int value4);
unsigned int CreateFontTextrueOS(unsigned int& texture, unsigned short* text, unsigned int fontSize,
                                 unsigned int style, unsigned int& width, unsigned int& height,
                                 unsigned int& texWidth, unsigned int& texHeight, uint32_t value1, uint32_t value2,
                                 uint32_t value3, unsigned int value4);
// The image and texture sizes CreateFontTextrue will give the text with the same arguments, on any
// thread and without a texture; 1 when measured, 0 (sizes untouched) when the text side cannot tell.
int MeasureFontTextrue(unsigned short* text, unsigned int fontSize, unsigned int style, unsigned int& width,
                       unsigned int& height, unsigned int& texWidth, unsigned int& texHeight, uint32_t value1,
                       uint32_t value2, uint32_t value3, unsigned int value4);
int GetFontTextrueSize(unsigned short* text, unsigned int fontSize, unsigned short* widths);
int GetFontTextrueSizeOS(unsigned short* text, unsigned int fontSize, unsigned short* widths);

#endif
