// Integer arithmetic of the compass algorithms. Every result is defined bit for bit because the
// thresholds of the estimation and the direction step are set in these units.
//
// The algorithms were designed on 32-bit two's-complement words that wrap on overflow and on left
// shifts of negative numbers. Both are undefined in C++, so every such step goes through the
// helpers below, which compute the same bits in unsigned arithmetic.
#ifndef COMPASSD_TZXMATH_H
#define COMPASSD_TZXMATH_H

#include <stdint.h>

namespace tzx {

// 32-bit wrap-around arithmetic.
inline int32_t Wrap32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
inline int32_t Add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t Sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t Mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// Left shift of any value (negative ones included), keeping the low 32 bits.
inline int32_t Shl32(int32_t a, int s) { return s >= 32 ? 0 : (int32_t)((uint32_t)a << s); }
// Arithmetic right shift; shifts of 32 or more give the sign.
inline int32_t Sar32(int32_t a, int s) { return s >= 31 ? (a < 0 ? -1 : 0) : (a >> s); }
// Logical right shift.
inline int32_t Shr32(int32_t a, int s) { return s >= 32 ? 0 : (int32_t)((uint32_t)a >> s); }
// Truncation to 16 bits (two's complement) and saturation to 16 bits.
inline int16_t Trunc16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }
inline int16_t Sat16(int32_t v) { return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// Tables built once from their rules (sine of the half-degree points, tangent of the same points
// up to 44.5 degrees, inverse root of 1 + i/16).
const int16_t* SinTable();     // 90 entries
const int16_t* TanTable();     // 45 entries and a closing 0
const int16_t* InvRootTable(); // 49 entries

// Library version reported at start.
int TZSC_GetVersion_Major();
int TZSC_GetVersion_Minor();
int TZSC_GetVersion_Revision();
int TZSC_GetVersion_DateCode();

int32_t IntSqrt(int32_t x);
int16_t WrapAngle(int32_t a, int sign);
int16_t SinQ15(int32_t a);
int16_t CosQ15(int32_t a);
int16_t AtanQ(int32_t t);
int16_t Atan2Angle(int32_t x, int32_t y);
// Mantissa about 2^30 / sqrt(x) and its shift.
int32_t InvSqrt(int32_t x, int16_t* shift);
int16_t DivQ15(int32_t a, int32_t b);
int16_t NormShift16(int16_t a);
int16_t NormShift32(int32_t a);
int16_t FracDivide(int16_t a, int16_t b, int16_t* shift);
int16_t Abs16(int32_t a);
void MatVec3(int16_t v[3], const int16_t m[3][3]);
void PushVectors(const int16_t (*src)[3], int length, int n, int16_t (*buffer)[3]);
void FillEmpty(int16_t (*buffer)[3], int count = 32);
bool IsEmptyVector(const int16_t v[3]);
void MinMaxCentre(const int16_t (*v)[3], int n, int16_t max[3], int16_t min[3], int16_t centre[3],
                  int16_t spread[3]);
int16_t YawFilter(int16_t newYaw, int16_t oldYaw, int16_t k);

const int16_t kEmpty = 0x7fff;

}  // namespace tzx

#endif
