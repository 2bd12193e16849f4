/*
 * Turns the raw block into gain-corrected vectors relative to a movable base, averages them, and
 * scales or compares the results. A sample too far from hbase moves the base onto itself and
 * empties the history in hdata. RebaseOffset then lets an offset follow the base, so that offset
 * plus base still names the same field.
 */
#include "TzxAlgo.h"
#include "TzxMath.h"

namespace tzx {

int TZSC_Decomp3160(const int16_t raw[8], int16_t nhdata, const int16_t u[3], int16_t hdata[32][3],
                    int32_t hbase[3], int16_t* hn, int16_t have[3], int16_t* dor, int16_t* derr,
                    int16_t* hofl, int16_t* rebased) {
  if (nhdata != 1 && nhdata != 2 && nhdata != 4 && nhdata != 8 && nhdata != 16 && nhdata != 32) return 0;
  *hn = 1;
  *dor = *derr = *hofl = *rebased = 0;
  if (raw[0] & 0x02) *dor = 1;
  if (raw[7] & 0x04) *derr = 1;
  if (raw[7] & 0x08) *hofl = 1;
  if (*derr || *hofl) return 1;

  int32_t d[3], h[3];
  for (int k = 0; k < 3; ++k) {
    int16_t r = Trunc16(raw[1 + 2 * k] + 256 * raw[2 + 2 * k]);
    int16_t gain = Trunc16(u[k] + 128);
    d[k] = (r * 5 * gain) >> 8;
    h[k] = Sub32(d[k], hbase[k]);
    // One unsigned compare tests both signs: -29999 to 29999 passes, 30000 moves the base.
    if ((uint32_t)Add32(h[k], 29999) > 59998u) *rebased = 1;
  }
  int16_t sample[1][3];
  if (*rebased) {
    FillEmpty(hdata);
    for (int k = 0; k < 3; ++k) {
      hbase[k] = d[k];
      sample[0][k] = 0;
    }
  } else {
    for (int k = 0; k < 3; ++k) sample[0][k] = Trunc16(h[k]);
  }
  PushVectors(sample, 32, 1, hdata);

  int32_t sum[3] = {hdata[0][0], hdata[0][1], hdata[0][2]};
  int count = 1, shift = 0;
  for (int k = 1; k < nhdata; ++k) {
    // The span doubles only if the whole next block is filled: with 5 vectors held and nhdata 8,
    // hdata[7] is empty at k = 4, so 4 are averaged. count stays a power of two, which the shift
    // needs.
    if ((k & (k - 1)) == 0) {  // k = 1, 2, 4, 8, 16
      if (IsEmptyVector(hdata[2 * k - 1])) break;
    }
    for (int a = 0; a < 3; ++a) sum[a] += hdata[k][a];
    ++count;
  }
  while ((1 << shift) < count) ++shift;
  for (int a = 0; a < 3; ++a) have[a] = Trunc16(sum[a] >> shift);
  return 1;
}

int TZSC_VNorm(const int16_t have[3], const int16_t ho[3], const int16_t hs[3], int16_t target,
               int16_t out[3]) {
  if (target <= 0) return 0;
  for (int k = 0; k < 3; ++k) {
    if (hs[k] <= 0) return 0;
    int16_t s;
    int16_t q = FracDivide(target, hs[k], &s);
    int32_t e = Mul32(q, (int32_t)have[k] - ho[k]);
    if (s + 14 >= 0) e = Sar32(e, s + 15) + (Sar32(e, s + 14) & 1);
    if (e < -32768 || e > 32767) return 0;
    out[k] = (int16_t)e;
  }
  return 1;
}

int InitFluctuation(FluctRecord* rec, const int16_t ref[3], int16_t threshold) {
  for (int k = 0; k < 3; ++k) rec->ref[k] = ref[k];
  if (threshold < 0) {
    rec->threshold = 0;
    return 0;
  }
  rec->threshold = threshold;
  return 1;
}

int CheckFluctuation(FluctRecord* rec, const int16_t sample[3]) {
  for (int k = 0; k < 3; ++k) {
    int32_t d = (int32_t)sample[k] - rec->ref[k];
    if (d < 0) d = -d;
    // The reference moves only here, so slow drift adds up until it is reported.
    if (d >= rec->threshold) {
      for (int a = 0; a < 3; ++a) rec->ref[a] = sample[a];
      return 1;
    }
  }
  return 0;
}

void RebaseOffset(const int32_t oldBase[3], const int32_t newBase[3], int16_t ho[3], int32_t ho32[3],
                  int16_t* clamped) {
  *clamped = 0;
  for (int k = 0; k < 3; ++k) {
    ho32[k] = Add32(ho32[k], Sub32(oldBase[k], newBase[k]));
    ho[k] = Sat16(ho32[k]);
    if (ho[k] != ho32[k]) *clamped = 1;
  }
}

}  // namespace tzx
