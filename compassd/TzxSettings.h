// The calibration settings file: 20 "key = value" lines in a fixed order. A save replaces the
// file as a whole; a file that a load refuses is kept aside as <name>.bad (over an older one), so
// the save at the end of the run cannot destroy a calibration that could still be mended. Every
// load and save error line names the file. Main thread only, while no measurement thread runs.
#ifndef COMPASSD_TZXSETTINGS_H
#define COMPASSD_TZXSETTINGS_H

#include <stdint.h>
#include <stdio.h>

#include "TzxState.h"

namespace tzx {

constexpr const char* kSettingsPath = "/data/misc/tzxd_set.txt";

// The file's path (the default above); tests and the simulator build point it elsewhere.
void SetSettingsPath(const char* path);
const char* SettingsPath();

int16_t SaveParameters(MeasureState* s);
int16_t LoadParameters(MeasureState* s);
void SetDefaultParameters(MeasureState* s);

}  // namespace tzx

#endif
