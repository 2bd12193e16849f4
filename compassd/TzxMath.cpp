/*
 * Provides the fixed-point arithmetic under the offset fit and the direction step. Angles are in
 * 1/64 degree, so a full turn is 23040, and sines, cosines and ratios are scaled by 2^15. Sine,
 * arctangent and inverse root interpolate in tables that are built on first use. Atan2Angle
 * reduces its arguments to a ratio of at most 1, which FracDivide, DivQ15 and AtanQ then turn into
 * an angle.
 */
#include "TzxMath.h"

#include <math.h>

#include <algorithm>

namespace tzx {

namespace {

struct Tables {
  int16_t sine[90];
  int16_t tangent[46];
  int16_t invRoot[49];
  Tables() {
    const double rad = 3.14159265358979323846 / 180.0;
    for (int i = 0; i < 90; ++i) sine[i] = (int16_t)lround(32767.0 * sin((i + 0.5) * rad));
    for (int i = 0; i < 45; ++i) tangent[i] = (int16_t)(32767.0 * tan((i + 0.5) * rad));
    tangent[45] = 0;
    for (int i = 0; i < 49; ++i) invRoot[i] = (int16_t)lround(32768.0 / sqrt(1.0 + i / 16.0));
    // The exact value 32768 does not fit in 16 bits.
    invRoot[0] = 32767;
  }
};

// A function-local static is built once, even if several threads make the first call together.
const Tables& T() {
  static const Tables tables;
  return tables;
}

}  // namespace

const int16_t* SinTable() { return T().sine; }
const int16_t* TanTable() { return T().tangent; }
const int16_t* InvRootTable() { return T().invRoot; }

int TZSC_GetVersion_Major() { return 2; }
int TZSC_GetVersion_Minor() { return 0; }
int TZSC_GetVersion_Revision() { return 0; }
int TZSC_GetVersion_DateCode() { return 531; }

int32_t IntSqrt(int32_t x) {
  if (x <= 0) return 0;
  // Bit-by-bit square root: exact floor for every non-negative 32-bit value.
  uint32_t v = (uint32_t)x, root = 0, bit = 1u << 30;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return (int32_t)root;
}

// Takes off whole turns in falling powers of two, so any 32-bit angle needs 17 steps. The result
// is 0 to 23039, or -11520 to 11519 when sign is 1: -64 becomes 22976, or stays -64.
int16_t WrapAngle(int32_t a, int sign) {
  if (a >= 0) {
    for (int n = 16; n >= 0; --n) {
      int32_t step = 23040 * (1 << n);
      if (a >= step) a -= step;
    }
  } else {
    for (int n = 16; n >= 0; --n) {
      int32_t step = 23040 * (1 << n);
      if (a < -step) a += step;
    }
    a += 23040;
  }
  if (sign == 1 && a > 11519) a -= 23040;
  return (int16_t)a;
}

int16_t SinQ15(int32_t angle) {
  int32_t a = WrapAngle(angle, 0);
  bool negate = false;
  if (a > 11520) {
    a -= 11520;
    negate = true;
  }
  if (a > 5760) a = 11520 - a;
  const int16_t* t = SinTable();
  // Entry i stands for angle 64 * i + 32, so e is the entry above a. At 1920 (30 degrees) e is 30,
  // and entries 29 and 30 each weigh 32.
  int32_t e = (a + 31) >> 6;
  int32_t r;
  if (e == 0) {
    r = (286 * a * 2048) >> 16;
  } else if (e <= 89) {
    r = ((t[e] * (a - 64 * e + 32) + t[e - 1] * (64 * e + 32 - a)) * 1024) >> 16;
  } else {
    r = ((32767 * (a - 5728) + 32766 * (5760 - a)) * 2048) >> 16;
  }
  return (int16_t)(negate ? -r : r);
}

int16_t CosQ15(int32_t a) { return SinQ15(a > 17279 ? a - 17280 : a + 5760); }

// Expects 0 <= a <= b with b above 0 and rounds down: 1 / 3 gives 10922. Equal arguments give
// 32767, the largest result.
int16_t DivQ15(int32_t a, int32_t b) {
  // Restoring division, one quotient bit a step.
  int32_t r = a, q = 0;
  for (int i = 0; i < 15; ++i) {
    r = Shl32(r, 1);
    q <<= 1;
    if (r >= b) {
      r = Sub32(r, b);
      q |= 1;
    }
  }
  return (int16_t)q;
}

// Expects a ratio from 0 to 32767 and returns 0 to 2880, which is 45 degrees. The ends need their
// own formulas because the table starts at 0.5 degrees and stops at 44.5.
int16_t AtanQ(int32_t t) {
  const int16_t* tt = TanTable();
  if (t <= 284) return (int16_t)((DivQ15(t, 285) * 64 + 32768) >> 16);
  if (t > 32199) return (int16_t)(2848 + ((DivQ15(t - 32200, 567) + 512) >> 10));
  // The entries rise strictly, so the first entry above t closes the interval T[i-1] <= t < T[i].
  int i = (int)(std::upper_bound(tt, tt + 45, t) - tt);
  return (int16_t)(64 * i - 32 + ((DivQ15(t - tt[i - 1], tt[i] - tt[i - 1]) + 256) >> 9));
}

int16_t NormShift16(int16_t a) {
  if (a == 0) return 15;
  int16_t s = 0;
  int32_t v = a;
  if (v > 0) {
    while (v < 0x4000) {
      v <<= 1;
      ++s;
    }
  } else {
    while (v > -0x4000) {
      v *= 2;
      ++s;
    }
  }
  return s;
}

int16_t NormShift32(int32_t a) {
  if (a == 0) return 31;
  int16_t s = 0;
  int64_t v = a;
  if (v > 0) {
    while (v < 0x40000000LL) {
      v <<= 1;
      ++s;
    }
  } else {
    while (v > -0x40000000LL) {
      v *= 2;
      ++s;
    }
  }
  return s;
}

int16_t FracDivide(int16_t a, int16_t b, int16_t* shift) {
  int16_t sa = NormShift16(a), sb = NormShift16(b);
  int32_t an = Shl32(a, sa), bn = Shl32(b, sb);
  an = Trunc16(an);
  bn = Trunc16(bn);
  // Halving a larger numerator keeps the quotient within the range of DivQ15. For 1 / 2 both
  // normalise to 16384 and shift is 1, so the caller gets 32767 >> 1 = 16383.
  if (an > bn) {
    an >>= 1;
    *shift = (int16_t)(sa - sb - 1);
  } else {
    *shift = (int16_t)(sa - sb);
  }
  return DivQ15(an, bn);
}

int16_t Atan2Angle(int32_t x, int32_t y) {
  // -32768 has no positive counterpart in 16 bits, and the octant cases below negate their
  // arguments.
  if (x == -32768) x = -32767;
  if (y == -32768) y = -32767;
  auto r = [](int32_t p, int32_t q) -> int32_t {
    int16_t s;
    int16_t m = FracDivide((int16_t)p, (int16_t)q, &s);
    return AtanQ(Sar32(m, s));
  };
  // Stays -1 when x and y are both zero, since no case matches.
  int32_t res = -1;
  if (x >= y && y > 0) res = r(y, x);
  if (x < y && x >= 0) res = 5760 - r(x, y);
  if (x < 0 && -x <= y) res = 5760 + r(-x, y);
  if (y >= 0 && -x > y) res = 11520 - r(y, -x);
  if (y >= x && y < 0) res = 11520 + r(-y, -x);
  if (y < x && x <= 0) res = 17280 - r(-x, -y);
  if (x > 0 && y <= -x) res = 17280 + r(x, -y);
  if (y <= 0 && y > -x) res = 23040 - r(-y, x);
  if (res == 23040) res = 0;
  return (int16_t)res;
}

int32_t InvSqrt(int32_t x, int16_t* shift) {
  if (x <= 0) {
    *shift = 0;
    return 1 << 30;
  }
  const int16_t* t = InvRootTable();
  int16_t c = NormShift32(x);
  int32_t xn = Shl32(x, c);
  int32_t e = 30 - c;
  // Makes the remaining power of two even, so that its root is a plain shift. After this xn >> 25
  // is 16 to 63, which keeps both i and i + 1 inside the table.
  if ((e & 1) == 0) xn >>= 1;
  int16_t s = (int16_t)(e / 2 + 1);
  int32_t i = (xn >> 25) - 16;
  int32_t f = Shr32(Shl32(xn, 7), 17);
  int32_t m = Sub32(Shl32(t[i], 15), Mul32(f, t[i] - t[i + 1]));
  m = Sar32(Shl32(m, 1), s);
  *shift = s;
  return m;
}

int16_t Abs16(int32_t a) {
  if (a == -32768) return 32767;
  return (int16_t)(a < 0 ? -a : a);
}

void MatVec3(int16_t v[3], const int16_t m[3][3]) {
  // The copy is needed because v is overwritten row by row.
  int32_t in[3] = {v[0], v[1], v[2]};
  for (int r = 0; r < 3; ++r) {
    int32_t s = 0;
    for (int c = 0; c < 3; ++c) s = Add32(s, Mul32(m[r][c], in[c]));
    v[r] = Sat16(s);
  }
}

void PushVectors(const int16_t (*src)[3], int length, int n, int16_t (*buffer)[3]) {
  if (length < n || n <= 0) return;
  // Runs from the end so that each entry is moved before its slot is overwritten; the oldest n
  // fall out.
  for (int i = length - 1; i >= n; --i)
    for (int k = 0; k < 3; ++k) buffer[i][k] = buffer[i - n][k];
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) buffer[i][k] = src[i][k];
}

void FillEmpty(int16_t (*buffer)[3], int count) {
  for (int i = 0; i < count; ++i) buffer[i][0] = buffer[i][1] = buffer[i][2] = kEmpty;
}

bool IsEmptyVector(const int16_t v[3]) { return v[0] == kEmpty && v[1] == kEmpty && v[2] == kEmpty; }

void MinMaxCentre(const int16_t (*v)[3], int n, int16_t max[3], int16_t min[3], int16_t centre[3],
                  int16_t spread[3]) {
  for (int k = 0; k < 3; ++k) {
    int16_t hi = v[0][k], lo = v[0][k];
    for (int i = 1; i < n; ++i) {
      if (v[i][k] > hi) hi = v[i][k];
      if (v[i][k] < lo) lo = v[i][k];
    }
    max[k] = hi;
    min[k] = lo;
    // Halving before adding loses the odd bits, so 1 is added if either value is odd: 3 and 4 give
    // 1 + 2 + 1 = 4.
    int32_t c = (hi >> 1) + (lo >> 1);
    if ((hi & 1) || (lo & 1)) c += 1;
    centre[k] = Trunc16(c);
    int16_t d = Trunc16(hi - lo);
    // A difference too large for 16 bits turns negative and is reported as 32767.
    spread[k] = d < 0 ? 32767 : d;
  }
}

int16_t YawFilter(int16_t newYaw, int16_t oldYaw, int16_t k) {
  int32_t n = WrapAngle(newYaw, 1), o = WrapAngle(oldYaw, 1);
  int32_t d = WrapAngle(n - o, 1);
  int32_t ad = Abs16(d);
  int32_t g = 0;
  // g becomes -1 when k * cos reaches 2^27. With k = 4128 that is a change below about 7 degrees.
  if (k > 0) g = (-((k * CosQ15(ad)) >> 27)) >> 9;
  // Small changes move the yaw by 1/16 of the difference, larger ones by about half, the short way
  // round: from 22400 towards 640 the difference is 1280, the step 640 and the result 0.
  int32_t gain = g == -1 ? 4096 : 32767;
  int32_t step = (ad * gain + 32768) >> 16;
  if (d < 0) step = -step;
  return WrapAngle(o + step, 0);
}

}  // namespace tzx
