// Offset estimation: collect field samples that differ enough, fit a sphere through them, check
// the fit, and accept its centre as the magnetic offset.
#include <string.h>

#include "TzxAlgo.h"
#include "TzxMath.h"

namespace tzx {

// Indexed by parameter set, then level. Columns as the code uses them: 0 samples per fit, 1
// estimates compared, 2 least step between samples, 3 least spread per axis, 4 least sum of
// spreads, 5 limit on estimate spread, 6 least thickness, 7 and 8 upper and lower radius bounds, 9
// deviation limit in 1/2048 of the radius, 10 acceptances needed to go up a level, 11 offsets
// averaged, 12 radius that switches to set 1, 13 radius that switches back to set 0. A -1 in 12 or
// 13 turns that switch off.
const int16_t kHdoeLevels[2][3][14] = {
    {{16, 3, 16, 144, 928, 80, 64, 1167, 300, 500, 3, 3, 640, -1},
     {20, 6, 48, 176, 1152, 64, 144, 833, 300, 460, 3, 3, 640, -1},
     {24, 8, 48, 208, 1248, 40, 224, 833, 300, 420, 3, 3, 640, -1}},
    {{16, 3, 16, 144, 928, 80, 64, 1167, 300, 500, 3, 3, -1, 480},
     {20, 6, 48, 320, 2080, 80, 240, 1167, 417, 280, 3, 3, -1, 480},
     {24, 8, 48, 384, 2240, 48, 400, 1167, 500, 280, 3, 3, -1, 480}},
};

// Limits for the first pass, one row per level. RunHdoe replaces columns 0 and 2 with those of the
// current level row, and EstimatePass does not read columns 10 to 13.
const int16_t kHdoeFirstPass[3][14] = {
    {16, 3, 16, 144, 928, 80, 64, 1167, 300, 500, 255, 3, -1, -1},
    {20, 3, 48, 144, 928, 80, 64, 1167, 300, 500, 255, 3, -1, -1},
    {24, 3, 48, 144, 928, 80, 64, 1167, 300, 500, 255, 3, -1, -1},
};

// Gives about e * m / 2^31 without a 64-bit product. Each factor is split into a signed high half
// and 15 low bits, and the low-by-low product is dropped. With e = 2^26 and m = 92680 the parts
// are 1024 * 1 + 424 = 1448, doubled to 2896.
int16_t PivotProduct(int32_t e, int32_t m) {
  int32_t hi = Sar32(m, 16), lo = (m & 0xffff) >> 1;
  int32_t eh = Sar32(e, 16), el = (e & 0xffff) >> 1;
  int32_t p = Add32(Add32(Mul32(eh, hi), Sar32(Mul32(eh, lo), 15)), Sar32(Mul32(el, hi), 15));
  return Trunc16(Mul32(p, 2));
}

// Reads the diagonal and upper triangle of A and writes the factor into the part below the
// diagonal. The factor's own diagonal is not stored: m[i] holds its scaled reciprocal, which
// LeastSquaresSolve needs together with A. Returns 0 at the first pivot that is not positive, with
// A partly overwritten.
int CholeskyFactor(int16_t* A, int n, int32_t m[3]) {
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      int32_t sum = 0;
      for (int c = 0; c < i; ++c) sum = Add32(sum, Mul32(A[j * n + c], A[i * n + c]));
      // Stored factor entries are about 90.5 (the root of 2^13) times their true size, so four
      // times their products matches the scale of A shifted left by 15.
      int32_t e = Sub32(Shl32(A[i * n + j], 15), Mul32(4, sum));
      if (j == i) {
        if (e <= 0) return 0;
        int16_t s;
        m[i] = InvSqrt(e, &s);
      } else {
        A[j * n + i] = PivotProduct(e, m[i]);
      }
    }
  }
  return 1;
}

// Solves forward with the factor, then backward with its transpose. The result carries a factor of
// 2^13, so callers shift right by 2 to get units of 1/2048.
void LeastSquaresSolve(const int16_t* L, const int32_t m[3], int n, const int16_t* b, int16_t* x) {
  int16_t y[3];
  for (int i = 0; i < n; ++i) {
    int32_t sum = 0;
    for (int c = 0; c < i; ++c) sum = Add32(sum, Mul32(L[i * n + c], y[c]));
    y[i] = PivotProduct(Sub32(Shl32(b[i], 15), Mul32(4, sum)), m[i]);
  }
  for (int i = n - 1; i >= 0; --i) {
    int32_t sum = 0;
    for (int j = i + 1; j < n; ++j) sum = Add32(sum, Mul32(L[j * n + i], x[j]));
    x[i] = PivotProduct(Sub32(Shl32(y[i], 15), Mul32(4, sum)), m[i]);
  }
}

// Finds the centre c from A * c = b, where A sums (p - mean) * p and b sums half of |p|^2 * (p -
// mean). The result is zeroed first, and status becomes 4 only at the end, so every early return
// reads as a failed fit. The local arrays limit n to 32.
void SphereFit(const int16_t (*p)[3], int n, SphereResult* out) {
  memset(out, 0, sizeof(*out));
  if (n > 32 || n <= 0) return;
  int32_t inv = DivQ15(1, n);
  int32_t mean[3];
  for (int k = 0; k < 3; ++k) {
    int32_t s = 0;
    for (int i = 0; i < n; ++i) s = Add32(s, Mul32(p[i][k], inv));
    mean[k] = Sar32(s, 15);
  }
  int16_t w[32], d[32][3];
  for (int i = 0; i < n; ++i) {
    int32_t sq = Add32(Add32(Mul32(p[i][0], p[i][0]), Mul32(p[i][1], p[i][1])), Mul32(p[i][2], p[i][2]));
    // Squared lengths are divided by 2048 to fit 16 bits. The solution's scale makes up for it: a
    // centre of 100 comes out of the solver as 400, and the shift by 2 gives 100.
    w[i] = Trunc16(Sar32(sq, 11));
    for (int k = 0; k < 3; ++k) d[i][k] = Trunc16(p[i][k] - mean[k]);
  }
  int32_t A[9], b[3];
  for (int r = 0; r < 3; ++r) {
    for (int c = r; c < 3; ++c) {
      int32_t s = 0;
      for (int i = 0; i < n; ++i) s = Add32(s, Mul32(d[i][r], p[i][c]));
      A[r * 3 + c] = A[c * 3 + r] = s;
    }
    int32_t s = 0;
    for (int i = 0; i < n; ++i) s = Add32(s, Mul32(w[i], d[i][r]));
    b[r] = Sar32(s, 1);
  }
  // A and b must share one shift, or the solution would change. The shift brings the largest entry
  // to the top of the word, and the 18-bit shift down then leaves magnitudes of at most 8192.
  int16_t shift = 32;
  for (int i = 0; i < 9; ++i) {
    int16_t s = NormShift32(A[i]);
    if (s < shift) shift = s;
  }
  for (int i = 0; i < 3; ++i) {
    int16_t s = NormShift32(b[i]);
    if (s < shift) shift = s;
  }
  int16_t As[9], bs[3];
  for (int r = 0; r < 3; ++r)
    for (int c = r; c < 3; ++c) As[r * 3 + c] = As[c * 3 + r] = Trunc16(Sar32(Shl32(A[r * 3 + c], shift), 18));
  for (int i = 0; i < 3; ++i) bs[i] = Trunc16(Sar32(Shl32(b[i], shift), 18));
  memcpy(out->A, As, sizeof(As));
  if (!(As[0] > 5 && As[4] > 5 && As[8] > 5)) return;

  int16_t L[9];
  memcpy(L, As, sizeof(L));
  int32_t m[3];
  if (!CholeskyFactor(L, 3, m)) return;
  int16_t x[3];
  LeastSquaresSolve(L, m, 3, bs, x);
  for (int k = 0; k < 3; ++k) out->centre[k] = (int16_t)(x[k] >> 2);

  int32_t sumSq = 0;
  int32_t dmax = 0, dmin = 0x7fffffff;
  for (int i = 0; i < n; ++i) {
    int32_t sq = 0;
    for (int k = 0; k < 3; ++k) {
      int32_t e = (int32_t)p[i][k] - out->centre[k];
      sq = Add32(sq, Mul32(e, e));
    }
    sumSq = Add32(sumSq, sq);
    int32_t dist = IntSqrt(sq);
    if (dist > dmax) dmax = dist;
    if (dist < dmin) dmin = dist;
  }
  // The radius is the root mean square distance, worked out at four times its size to keep two
  // fraction bits. For 16 samples at distance 800, a is 80000 and q is 128, the root is 3200 and
  // the radius 800.
  int32_t a = Sar32(sumSq, 7) + (Sar32(sumSq, 6) & 1);
  int32_t q = (inv >> 4) + ((inv >> 3) & 1);
  int32_t r = IntSqrt(Mul32(a, q));
  out->radius = Trunc16((r >> 2) + ((r >> 1) & 1));
  out->deviation = Trunc16(dmax - dmin);
  out->status = 4;
}

// Measures how far the samples reach along the normal of their best plane. Nearly flat samples
// leave the centre poorly fixed in that direction. The largest 2x2 principal minor decides which
// normal component is set to 1 (2048), which keeps the remaining system well conditioned.
int PlaneThickness(const int16_t (*p)[3], int n, const int16_t A[9], int16_t* thickness) {
  int32_t minors[3] = {
      Sub32(Mul32(A[4], A[8]), Mul32(A[5], A[5])),
      Sub32(Mul32(A[0], A[8]), Mul32(A[6], A[6])),
      Sub32(Mul32(A[0], A[4]), Mul32(A[1], A[1])),
  };
  int best = 0;
  if (minors[1] > minors[best]) best = 1;
  if (minors[2] > minors[best]) best = 2;
  if (minors[best] <= 0) return 0;
  int16_t M[4], rhs[2];
  int axis0, axis1, left;  // solution order and the axis the minor leaves out
  if (best == 0) {
    M[0] = A[4]; M[1] = A[5]; M[2] = A[5]; M[3] = A[8];
    rhs[0] = Trunc16(-A[1]); rhs[1] = Trunc16(-A[6]);
    axis0 = 1; axis1 = 2; left = 0;
  } else if (best == 1) {
    M[0] = A[8]; M[1] = A[6]; M[2] = A[6]; M[3] = A[0];
    rhs[0] = Trunc16(-A[5]); rhs[1] = Trunc16(-A[1]);
    axis0 = 2; axis1 = 0; left = 1;
  } else {
    M[0] = A[0]; M[1] = A[1]; M[2] = A[3]; M[3] = A[4];
    rhs[0] = Trunc16(-A[6]); rhs[1] = Trunc16(-A[5]);
    axis0 = 0; axis1 = 1; left = 2;
  }
  int32_t m[3];
  if (!CholeskyFactor(M, 2, m)) return 0;
  int16_t x[2];
  LeastSquaresSolve(M, m, 2, rhs, x);
  int32_t normal[3];
  normal[left] = 2048;
  normal[axis0] = x[0] >> 2;
  normal[axis1] = x[1] >> 2;
  int32_t len2 = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  int16_t s;
  // Scales the normal to a length of about 2048, so the projections below need a shift of 11 to
  // return to sample units.
  int32_t f = Sar32(InvSqrt(len2, &s), 8);
  int32_t nv[3];
  for (int k = 0; k < 3; ++k) nv[k] = Trunc16(Sar32(Mul32(normal[k], f), 11));
  int32_t pmax = 0, pmin = 0;
  for (int i = 0; i < n; ++i) {
    int32_t d = Add32(Add32(Mul32(p[i][0], nv[0]), Mul32(p[i][1], nv[1])), Mul32(p[i][2], nv[2]));
    if (i == 0 || d > pmax) pmax = d;
    if (i == 0 || d < pmin) pmin = d;
  }
  *thickness = Trunc16(Sar32(Sub32(pmax, pmin), 11));
  return 1;
}

int ValidateFit(const int16_t (*samples)[3], const int16_t (*estimates)[3], const int16_t Q[14],
                int16_t status, int16_t radius, int16_t deviation, const int16_t A[9]) {
  if (status != 4) return 0;
  if (!(Q[8] < radius && radius < Q[7])) return 0;
  // Compares without dividing: with Q[9] = 500 and a radius of 800, a deviation of 195 passes and
  // 196 fails.
  if (!((int32_t)deviation * 2048 < (int32_t)Q[9] * radius)) return 0;
  int16_t mx[3], mn[3], ce[3], sp[3];
  // The newest Q[1] estimates have to agree on each axis. Slots still holding kEmpty normally make
  // the spread far too large, so early fits are turned down.
  MinMaxCentre(estimates, Q[1], mx, mn, ce, sp);
  for (int k = 0; k < 3; ++k)
    if (!(sp[k] < Q[5])) return 0;
  MinMaxCentre(samples, Q[0], mx, mn, ce, sp);
  for (int k = 0; k < 3; ++k)
    if (!(sp[k] > Q[3])) return 0;
  if ((int32_t)sp[0] + sp[1] + sp[2] < Q[4]) return 0;
  int16_t thickness;
  if (!PlaneThickness(samples, Q[0], A, &thickness)) return 0;
  return thickness > Q[6] ? 1 : 0;
}

namespace {

// One pass over a new sample; returns 1 when the fit was accepted.
int EstimatePass(const int16_t v[3], const int16_t Q[14], int16_t samples[32][3], int16_t estimates[16][3],
                 int16_t out[3], int16_t* radius, int mode, int* stored) {
  if (Q[0] <= 0) return 0;
  int n = Q[0];
  // Mode 0 offers v to the buffer. Mode 1 refits the samples already there, so it must follow a
  // mode 0 call that stored v.
  if (mode == 0) {
    // A sample must differ from the newest stored one by at least Q[2] on all three axes,
    // otherwise it is dropped.
    for (int k = 0; k < 3; ++k)
      if (Abs16(Trunc16((int32_t)samples[0][k] - v[k])) < Q[2]) return 0;
    int16_t src[1][3] = {{v[0], v[1], v[2]}};
    PushVectors(src, n, 1, samples);
    *stored = 1;
  }
  // New samples enter at index 0, so an empty slot n - 1 means that fewer than n have been
  // collected.
  if (IsEmptyVector(samples[n - 1])) return 0;
  int16_t mx[3], mn[3], c[3], sp[3];
  MinMaxCentre(samples, n, mx, mn, c, sp);
  // Moving the samples around their midpoint keeps the squares in SphereFit small. The buffer
  // outlives this call, so the same c has to be added back before returning.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) samples[i][k] = Sat16((int32_t)samples[i][k] - c[k]);
  SphereResult fit;
  SphereFit(samples, n, &fit);
  *radius = fit.radius;
  int16_t est[1][3];
  for (int k = 0; k < 3; ++k) out[k] = est[0][k] = Sat16((int32_t)c[k] + fit.centre[k]);
  PushVectors(est, Q[1], 1, estimates);
  int result = 0;
  if (fit.status != 0) result = ValidateFit(samples, estimates, Q, fit.status, fit.radius, fit.deviation, fit.A);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) samples[i][k] = Sat16((int32_t)samples[i][k] + c[k]);
  return result;
}

const int16_t* LevelRow(const HdoeRecord* rec, int set, int index) {
  if (rec->customLevels) return rec->customLevels[set * 3 + index];
  return kHdoeLevels[set][index];
}

const int16_t* FirstPassRow(const HdoeRecord* rec, int index) {
  if (rec->customFirstPass) return rec->customFirstPass[index];
  return kHdoeFirstPass[index];
}

}  // namespace

// A positive level means that ho is already trusted: it is stored as one accepted offset, and
// levels 1 to 3 become indexes 0 to 2. Any other level starts again with nothing accepted. The
// parameter set and radii stay as they are.
void ResetHdoe(HdoeRecord* rec, const int16_t ho[3], int32_t level, int clearBuffers) {
  if (clearBuffers == 1) {
    FillEmpty(rec->samples, 32);
    FillEmpty(rec->estimates2, 16);
    FillEmpty(rec->accepted, 16);
    FillEmpty(rec->estimates1, 16);
  }
  if (level > 0) {
    rec->nAccepted = 1;
    int16_t src[1][3] = {{ho[0], ho[1], ho[2]}};
    PushVectors(src, 16, 1, rec->accepted);
    rec->levelIndex = (int16_t)(level <= 3 ? level - 1 : 2);
  } else {
    rec->nAccepted = 0;
    rec->levelIndex = 0;
  }
}

// The custom tables are kept by pointer and must outlive the record; null selects the built-in
// ones.
void InitHdoe(HdoeRecord* rec, const int16_t (*customLevels)[14], const int16_t (*customFirstPass)[14],
              int16_t paramSet, const int16_t ho[3], int32_t level) {
  rec->customLevels = customLevels;
  rec->customFirstPass = customFirstPass;
  ResetHdoe(rec, ho, level, 1);
  rec->radius2 = 0;
  rec->paramSet = paramSet;
  rec->radius1 = 0;
  rec->spare = 0;
}

// Returns how many fits were accepted. ho changes only on an acceptance, while level is rewritten
// on every call that passes the range check.
int RunHdoe(HdoeRecord* rec, const int16_t hdata[32][3], int16_t hn, int16_t ho[3], int32_t* level) {
  if (hn < 1 || hn > 32 || rec->paramSet > 1 || rec->paramSet < 0 || rec->nAccepted > 16 ||
      rec->levelIndex > 2 || rec->levelIndex < 0)
    return 0;
  int found = 0;
  // Index 0 is the newest vector, so going down feeds the samples in order of time.
  for (int s = hn - 1; s >= 0; --s) {
    const int16_t* v = hdata[s];
    const int16_t* P = LevelRow(rec, rec->paramSet, rec->levelIndex);
    int16_t Q[14];
    memcpy(Q, FirstPassRow(rec, rec->levelIndex), sizeof(Q));
    Q[0] = P[0];
    Q[2] = P[2];
    int16_t out[3];
    int stored = 0;
    int r = EstimatePass(v, Q, rec->samples, rec->estimates1, out, &rec->radius1, 0, &stored);
    if (r == 1) {
      // The two radii form a hysteresis: with the built-in rows, 650 selects set 1, 470 selects
      // set 0, and 550 changes nothing.
      if (rec->paramSet == 0 && P[12] >= 0 && rec->radius1 >= P[12]) rec->paramSet = 1;
      const int16_t* P1 = LevelRow(rec, rec->paramSet, rec->levelIndex);
      if (rec->paramSet == 1 && P1[13] >= 0 && P1[13] >= rec->radius1) rec->paramSet = 0;
    }
    // The row is looked up again because the set may just have changed. The second pass depends on
    // a newly stored sample, not on the first pass being accepted.
    const int16_t* Pp = LevelRow(rec, rec->paramSet, rec->levelIndex);
    if (stored) {
      int unused = 0;
      if (EstimatePass(v, Pp, rec->samples, rec->estimates2, out, &rec->radius2, 1, &unused) == 1) {
        rec->nAccepted = (int16_t)(rec->nAccepted + 1 > 16 ? 16 : rec->nAccepted + 1);
        int16_t src[1][3] = {{out[0], out[1], out[2]}};
        PushVectors(src, 16, 1, rec->accepted);
        ++found;
        if (rec->nAccepted > 1 && Pp[11] > 1) {
          int n = rec->nAccepted < Pp[11] ? rec->nAccepted : Pp[11];
          // The reciprocal is rounded down, so an average can land one low: three offsets of 100
          // give 300 * 10922 >> 15 = 99.
          int32_t inv = DivQ15(1, n);
          for (int k = 0; k < 3; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < n; ++i) sum += rec->accepted[i][k];
            ho[k] = Trunc16(Sar32(Mul32(sum, inv), 15));
          }
        } else {
          for (int k = 0; k < 3; ++k) ho[k] = out[k];
        }
        // Going up a level clears the count, so the reported level does not rise until a fit
        // passes at the new level. A third acceptance at index 0 gives index 1 and count 0, still
        // level 1.
        if (rec->nAccepted >= Pp[10] && rec->levelIndex <= 1) {
          rec->nAccepted = 0;
          rec->levelIndex = (int16_t)(rec->levelIndex + 1);
        }
      }
    }
  }
  *level = rec->levelIndex + (rec->nAccepted > 0 ? 1 : 0);
  return found;
}

}  // namespace tzx
