#ifndef VI_UTF8BLOCKS_H
#define VI_UTF8BLOCKS_H

// Block-wise UTF-8 <-> UTF-16 conversion of the forms that make up nearly all of the engine's
// texts (ASCII, two- and three-byte forms, BMP units). Each converts from the start of the text
// for as long as whole blocks fit and hold nothing else, and reports how much input it took; the
// caller's character-by-character loop goes on from there and stays the one place that decides
// cut-short, zero-terminated and unusual input. Where the processor has no byte shuffle they
// take nothing.

// UTF-8 -> UTF-16. Returns the units written (at most outSize); *taken gets the bytes used,
// always whole characters.
int Utf8BlocksToUnits(const unsigned char* p, int length, unsigned short* out, int outSize, int* taken);

// UTF-16 -> UTF-8, stopping before a zero unit or a surrogate. Returns the bytes converted (at
// most outSize); *taken gets the units used. Whole blocks are stored, so bytes up to *reach
// (never past outSize) may have been written beyond the converted ones.
int UnitBlocksToUtf8(const unsigned short* s, int length, unsigned char* out, int outSize, int* taken, int* reach);

#endif
