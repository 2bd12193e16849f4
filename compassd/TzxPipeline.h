// One measurement from the raw block to the offset-corrected field, and the orientation step.
#ifndef COMPASSD_TZXPIPELINE_H
#define COMPASSD_TZXPIPELINE_H

#include <stdint.h>

#include "TzxState.h"

namespace tzx {

// Result codes of GetMagneticVector.
enum {
  TZX_MV_OK = 0,
  TZX_MV_FORM_CHANGED = 1,
  TZX_MV_DATA_ERROR = 2,
  TZX_MV_OVERFLOW = 4,
  TZX_MV_REBASED = 16,
  TZX_MV_REBASED_CLAMPED = 24,
  TZX_MV_FLUCTUATION = 32,
  TZX_MV_NORM_FAILED = 64,
  TZX_MV_DECOMP_FAILED = 128,
};

extern const int16_t kMagLayoutMatrix[3][3];
extern const int16_t kAccLayoutMatrix[3][3];

int16_t ReadTZ3160FUSEROM(MeasureState* s);
int16_t InitTZ3160_Measure(MeasureState* s);
void LoadFormCalibration(MeasureState* s, int form);
int16_t GetMagneticVector(const int16_t raw[8], MeasureState* s, int16_t form, int16_t decimator);
int16_t CalcDirection(MeasureState* s);
int ConvertByLayout(int32_t layout, int16_t v[3]);

}  // namespace tzx

#endif
