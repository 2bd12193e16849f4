// The calibration settings file: 20 "key = value" lines in a fixed order.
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
