// Whole-file replacement for the location services' small state files ("Fls.dat", the position
// queue): the bytes go to "<path>.tmp", are flushed, and the temporary file is renamed over the
// path, so a cut write leaves the old file, never half a new one.
#ifndef SERVICES_FILEREPLACE_H
#define SERVICES_FILEREPLACE_H

#include <stdint.h>

#include "CVString.h"

// 1 when the path now holds exactly the bytes; 0 (and the old file untouched) otherwise.
int ReplaceFileBytes(const CVString& path, const unsigned char* data, uint32_t size);

#endif
