/*
 * Turns raw measurement blocks into an offset-corrected field vector and then into yaw, pitch and
 * roll, with all state in MeasureState. The state is initialised first, then the fuse values are
 * read and InitTZ3160_Measure loads the calibration. After that GetMagneticVector handles each
 * block, and CalcDirection works on the hvec it leaves and on avec. The offset, level and base are
 * kept per form, so a change of form can switch calibration.
 */
#include "TzxPipeline.h"

#include <string.h>

#include "TzxDriver.h"
#include "TzxMath.h"

namespace tzx {

const int16_t kMagLayoutMatrix[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
const int16_t kAccLayoutMatrix[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}};

void InitMeasureState(MeasureState* s) {
  // This clears the per-form calibration too, so stored values have to be filled in afterwards,
  // before InitTZ3160_Measure uses them.
  memset(s, 0, sizeof(*s));
  s->hs[0] = s->hs[1] = s->hs[2] = 833;
  s->nhdata = 8;
}

// Returns 0 on success and 128 on failure, the reverse sense of the driver wrappers it calls. uqe
// is needed by the decoding in GetMagneticVector.
int16_t ReadTZ3160FUSEROM(MeasureState* s) {
  uint8_t u[3];
  if (!TZD_SetMode(TZX_MODE_POWER_DOWN) || !TZD_SetMode(TZX_MODE_FUSE_ACCESS)) {
    ReportError("ReadTZ3160FUSEROM", __LINE__);
    return 128;
  }
  if (!TZD_RxData(TZX_FUSE_ASAX, u, 3)) {
    ReportError("ReadTZ3160FUSEROM", __LINE__);
    return 128;
  }
  for (int k = 0; k < 3; ++k) s->uqe[k] = u[k];
  fprintf(g_out, "%s: uqe(dec)=%d,%d,%d\n", "ReadTZ3160FUSEROM", s->uqe[0], s->uqe[1], s->uqe[2]);
  if (!TZD_SetMode(TZX_MODE_POWER_DOWN)) {
    ReportError("ReadTZ3160FUSEROM", __LINE__);
    return 128;
  }
  return 0;
}

// Old samples were taken under another calibration, so the buffer is emptied and the estimator
// restarted. A stored level above 0 makes InitHdoe count the loaded offset as already accepted.
void LoadFormCalibration(MeasureState* s, int form) {
  for (int k = 0; k < 3; ++k) {
    s->ho[k] = s->hoForm[form][k];
    s->ho32[k] = s->ho[k];
    s->hbase[k] = s->hbaseForm[form][k];
  }
  s->level = s->hdstForm[form];
  FillEmpty(s->hdata);
  InitHdoe(&s->hdoe, nullptr, nullptr, 1, s->ho, s->level);
  InitFluctuation(&s->fluct, s->hrefForm[form], 2500);
}

int16_t InitTZ3160_Measure(MeasureState* s) {
  if (!TZD_SetMode(TZX_MODE_POWER_DOWN)) {
    ReportError("InitTZ3160_Measure", __LINE__);
    return 128;
  }
  s->form = 0;
  LoadFormCalibration(s, 0);
  s->settle = 0;
  s->hdoeCountdown = 0;
  return 0;
}

namespace {

// Drops the collected samples and the level but leaves ho alone, so vectors are still corrected
// with the last offset.
void ResetEstimation(MeasureState* s) {
  ResetHdoe(&s->hdoe, s->ho, 0, 1);
  s->level = 0;
}

}  // namespace

int16_t GetMagneticVector(const int16_t raw[8], MeasureState* s, int16_t form, int16_t decimator) {
  int32_t oldBase[3] = {s->hbase[0], s->hbase[1], s->hbase[2]};
  if (s->settle > 0) {
    // The new form's calibration is loaded on the eighth block after the change; until then the
    // previous offset stays in use.
    if (--s->settle == 0) LoadFormCalibration(s, s->form);
  }
  int16_t have[3], dor, derr, hofl, rebased;
  if (!TZSC_Decomp3160(raw, s->nhdata, s->uqe, s->hdata, s->hbase, &s->hn, have, &dor, &derr, &hofl, &rebased)) {
    fprintf(g_err,
            "TZSC_Decomp3160 failed.\n  ST1=0x%02X, ST2=0x%02X\n  XYZ(HEX)=%02X,%02X,%02X,%02X,%02X,%02X\n"
            "  uqe(dec)=%d,%d,%d\n  hbase(dec)=%ld,%ld,%ld\n",
            raw[0], raw[7], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], s->uqe[0], s->uqe[1], s->uqe[2],
            (long)s->hbase[0], (long)s->hbase[1], (long)s->hbase[2]);
    return TZX_MV_DECOMP_FAILED;
  }
  // Checked before the data error and overflow flags, so a form change is noticed even on a bad
  // block. A change during settling starts the wait again.
  if (form != s->form) {
    s->form = form;
    s->settle = 8;
    s->hdoeCountdown = 0;
    return TZX_MV_FORM_CHANGED;
  }
  if (derr) return TZX_MV_DATA_ERROR;
  if (hofl) {
    if (s->settle <= 0) ResetEstimation(s);
    return TZX_MV_OVERFLOW;
  }
  // The samples are relative to hbase, so once that moves, the offset has to be converted and both
  // the fluctuation reference and the estimation restarted.
  if (rebased) {
    int16_t clamped;
    RebaseOffset(oldBase, s->hbase, s->ho, s->ho32, &clamped);
    const int16_t zero[3] = {0, 0, 0};
    InitFluctuation(&s->fluct, zero, 2500);
    if (s->settle <= 0) ResetEstimation(s);
    return clamped ? TZX_MV_REBASED_CLAMPED : TZX_MV_REBASED;
  }
  // While settling, the fluctuation check and estimation are skipped, but the block is still
  // normalised below.
  if (s->settle <= 0) {
    if (CheckFluctuation(&s->fluct, s->hdata[0])) {
      ResetEstimation(s);
      return TZX_MV_FLUCTUATION;
    }
    // The first settled block runs the estimation at once, then every decimator-th one: with 4,
    // the countdown passes 3, 2 and 1 and runs at 0.
    if (--s->hdoeCountdown <= 0) {
      if (RunHdoe(&s->hdoe, s->hdata, s->hn, s->ho, &s->level) > 0) {
        // Keep the wide copy in step with the accepted offset, so that a later re-basing starts
        // from the calibration instead of an older value.
        for (int k = 0; k < 3; ++k) {
          s->ho32[k] = s->ho[k];
          s->hoForm[s->form][k] = s->ho[k];
          s->hrefForm[s->form][k] = s->fluct.ref[k];
          s->hbaseForm[s->form][k] = s->hbase[k];
        }
        s->hdstForm[s->form] = s->level;
      }
      s->hdoeCountdown = decimator;
    }
  }
  if (!TZSC_VNorm(have, s->ho, s->hs, 833, s->hvec)) {
    fprintf(g_err, "TZSC_VNorm failed.\n  have=%6d,%6d,%6d  ho=%6d,%6d,%6d  hs=%6d,%6d,%6d\n", have[0], have[1],
            have[2], s->ho[0], s->ho[1], s->ho[2], s->hs[0], s->hs[1], s->hs[2]);
    return TZX_MV_NORM_FAILED;
  }
  ConvertByLayout(s->layout, s->hvec);
  return TZX_MV_OK;
}

// Each case is a pure rotation, so handedness is kept: layout 2 turns (10, 20, 5) into (20, -10,
// 5). An unknown layout returns 0 and leaves v unchanged.
int ConvertByLayout(int32_t layout, int16_t v[3]) {
  int16_t x = v[0], y = v[1], z = v[2];
  auto neg = [](int16_t a) { return Trunc16(-(int32_t)a); };
  switch (layout) {
    case 1: break;
    case 2: v[0] = y; v[1] = neg(x); v[2] = z; break;
    case 3: v[0] = neg(x); v[1] = neg(y); v[2] = z; break;
    case 4: v[0] = neg(y); v[1] = x; v[2] = z; break;
    case 5: v[0] = neg(x); v[1] = y; v[2] = neg(z); break;
    case 6: v[0] = y; v[1] = x; v[2] = neg(z); break;
    case 7: v[0] = x; v[1] = neg(y); v[2] = neg(z); break;
    case 8: v[0] = neg(y); v[1] = neg(x); v[2] = neg(z); break;
    default: return 0;
  }
  return 1;
}

int16_t CalcDirection(MeasureState* s) {
  int16_t prev = s->theta;
  int16_t yaw = prev;
  int status = TZSC_Direction6D(s->hvec, s->avec, s->dvec, kMagLayoutMatrix, kAccLayoutMatrix, &yaw, &s->delta,
                                &s->hr, &s->hrhoriz, &s->amag, &s->pitch, &s->pitch2, &s->roll, &s->roll2,
                                &s->rotation[0][0], s->quat);
  s->dirStatus = (int16_t)status;
  // The filter runs whatever the status. yaw starts as the previous angle, so if it is not updated
  // theta stays where it was.
  s->theta = YawFilter(yaw, prev, 4128);
  if (status != 3) {
    fprintf(g_err, "TZSC_Direction6D failed (0x%02x).\n  hvec=%d,%d,%d  avec=%d,%d,%d  dvec=%d,%d,%d\n", status,
            s->hvec[0], s->hvec[1], s->hvec[2], s->avec[0], s->avec[1], s->avec[2], s->dvec[0], s->dvec[1],
            s->dvec[2]);
  }
  // Bit 1 is tested by itself, so a status of 2 is logged as a failure above and still has its
  // roll signs reversed.
  if (status & 2) {
    s->roll = Trunc16(-(int32_t)s->roll);
    s->roll2 = Trunc16(-(int32_t)s->roll2);
    if (g_debugMask & 0x80)
      fprintf(g_out, "TZSC_Direction6D (0x%02x):\n  Yaw, Pitch, Roll=%6.1f,%6.1f,%6.1f\n", status, s->theta / 64.0,
              s->pitch / 64.0, s->roll2 / 64.0);
  }
  return 0;
}

}  // namespace tzx
