// Direction step: yaw, pitch and roll from the magnetic and acceleration vectors.
//
// The rotation matrix holds, row by row, the world's north, west and up axes in device
// coordinates. Row 0 is taken as a x row 1 so that the three rows form a right-handed frame;
// the mirrored form (row 1 x a) gives the right yaw only while the phone lies flat.
#include "TzxAlgo.h"
#include "TzxMath.h"

namespace tzx {

namespace {

// Rounds to nearest by adding the highest bit shifted out: 11 shifted by 2 gives 2 + 1 = 3.
inline int32_t RoundShift(int32_t v, int s) {
  if (s <= 0) return v;
  return Add32(Sar32(v, s), Sar32(v, s - 1) & 1);
}

}  // namespace

// Scales v in place to length 2048 and stores its former length in magnitude. A refused vector
// leaves both untouched.
int UnitVector(int16_t v[3], int16_t* magnitude) {
  if (v[0] == -32768) return 0;
  int32_t s = Add32(Mul32(v[0], v[0]), Mul32(v[1], v[1]));
  // Checked before the third square is added: with s below 2^30, adding at most 2^30 cannot
  // overflow.
  if ((uint32_t)s > 0x3FFFFFFFu) return 0;
  s = Add32(s, Mul32(v[2], v[2]));
  if ((uint32_t)s > 0x3FFFFFFFu) return 0;
  *magnitude = Trunc16(IntSqrt(s));
  int16_t k;
  int32_t m = InvSqrt(s, &k);
  int32_t f = Sar32(m, 16 - k);
  for (int i = 0; i < 3; ++i) {
    int32_t c = Sar32(Add32(Mul32(v[i], f), Shl32(1, k + 2)), k + 3);
    if (c > 2048) c = 2048;
    if (c < -2048) c = -2048;
    v[i] = (int16_t)c;
  }
  return 1;
}

// Takes unit vectors of length 2048 and gives rows where 16384 is 1.0. With h = (2048, 0, 0) and a
// = (0, 0, -2048), r1[1] is 2^22 >> 8 = 16384 and the result is the identity.
void BuildRotation(const int16_t h[3], const int16_t a[3], int16_t R[9]) {
  int32_t r1[3], r0[3];
  r1[0] = Sub32(Mul32(h[1], a[2]), Mul32(h[2], a[1]));
  r1[1] = Sub32(Mul32(h[2], a[0]), Mul32(h[0], a[2]));
  r1[2] = Sub32(Mul32(h[0], a[1]), Mul32(h[1], a[0]));
  for (int i = 0; i < 3; ++i) r1[i] = Sar32(r1[i], 8) + (Sar32(r1[i], 7) & 1);
  // a x row 1 (right-handed).
  r0[0] = Sub32(Mul32(a[1], r1[2]), Mul32(a[2], r1[1]));
  r0[1] = Sub32(Mul32(a[2], r1[0]), Mul32(a[0], r1[2]));
  r0[2] = Sub32(Mul32(a[0], r1[1]), Mul32(a[1], r1[0]));
  for (int i = 0; i < 3; ++i) r0[i] = Sar32(r0[i], 11) + (Sar32(r0[i], 10) & 1);
  for (int i = 0; i < 3; ++i) R[6 + i] = Trunc16(-8 * a[i]);

  // a is a unit vector at right angles to r1, so r0 has the same length as r1 and one factor
  // normalises both rows.
  int32_t s = Add32(Add32(Mul32(r1[0], r1[0]), Mul32(r1[1], r1[1])), Mul32(r1[2], r1[2]));
  int16_t k;
  int32_t m = InvSqrt(s, &k);
  int32_t f = (16 - k > 0) ? Add32(Sar32(m, 16 - k), Sar32(m, 15 - k) & 1) : m;
  for (int i = 0; i < 3; ++i) {
    R[3 + i] = Trunc16(RoundShift(Mul32(r1[i], f), k));
    R[i] = Trunc16(RoundShift(Mul32(r0[i], f), k));
  }
}

// Each t is four times a squared component, so the root of t << 12 is its size with 16384 as 1.0.
// A quarter turn about z has t[0] = 32768, giving 11585.
void RotationToQuat(const int16_t R[9], int16_t q[4]) {
  int32_t t[4];
  t[0] = R[0] + R[4] + R[8] + 16384;
  t[1] = R[0] - R[4] - R[8] + 16384;
  t[2] = R[4] - R[0] - R[8] + 16384;
  t[3] = R[8] - R[4] - R[0] + 16384;
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    if (t[i] <= 0) v[i] = 0;
    else if (t[i] > 65535) v[i] = 16384;
    else v[i] = IntSqrt(t[i] << 12);
  }
  // The roots carry no sign, so signs come from sums and differences of matrix elements, taken
  // relative to the largest component, where these are least affected by rounding.
  int best = 0;
  if (v[1] > v[best]) best = 1;
  if (v[2] > v[best]) best = 2;
  int32_t sg[4];
  if (v[3] > v[best]) {
    sg[0] = R[1] - R[3]; sg[1] = R[2] + R[6]; sg[2] = R[7] + R[5]; sg[3] = 1;
  } else if (best == 0) {
    sg[0] = 1; sg[1] = R[5] - R[7]; sg[2] = R[6] - R[2]; sg[3] = R[1] - R[3];
  } else if (best == 1) {
    sg[0] = R[5] - R[7]; sg[1] = 1; sg[2] = R[1] + R[3]; sg[3] = R[2] + R[6];
  } else {
    sg[0] = R[6] - R[2]; sg[1] = R[3] + R[1]; sg[2] = 1; sg[3] = R[7] + R[5];
  }
  // Signs are made relative to sg[0], so q[0] is never negative; q and -q describe the same
  // rotation.
  for (int i = 1; i < 4; ++i) {
    bool flip = sg[0] >= 0 ? sg[i] < 0 : sg[i] > 0;
    if (flip) v[i] = -v[i];
  }
  for (int i = 0; i < 4; ++i) q[i] = Trunc16(v[i]);
}

int EulerFromRotation(const int16_t R[9], int16_t* first, int16_t* second, int16_t* third) {
  int16_t c = 0;
  // With both elements zero the third angle is undefined; 0 is used and the first angle carries
  // the whole turn.
  if (R[2] != 0 || R[5] != 0) c = Atan2Angle(R[2], R[5]);
  int32_t s = SinQ15(c), k = CosQ15(c);
  int16_t sec = Atan2Angle(R[8], Sar32(Mul32(Add32(Add32(Mul32(R[2], k), Mul32(R[5], s)), 16384), 2), 16));
  if (sec == -1) return 0;
  int32_t x = Sar32(Mul32(Add32(Sub32(Mul32(R[4], k), Mul32(R[1], s)), 16384), 2), 16);
  int32_t y = Sar32(Mul32(Add32(Sub32(Mul32(R[3], k), Mul32(R[0], s)), 16384), 2), 16);
  int16_t fir = Atan2Angle(x, y);
  if (fir == -1) return 0;
  *first = fir;
  *second = sec;
  *third = c;
  return 1;
}

int YawFromRotation(const int16_t R[9], int16_t* yaw) {
  int16_t first, second, c;
  if (!EulerFromRotation(R, &first, &second, &c)) return 0;
  *yaw = WrapAngle(-first - c, 0);
  return 1;
}

int YawToReference(const int16_t R[9], const int16_t d[3], int16_t* yaw) {
  int32_t x = (R[0] * d[0] + R[1] * d[1] + R[2] * d[2] + 64) >> 7;
  // Row 1 points west, so the negated product is the east part and the angle grows from north
  // towards east.
  int32_t y = -((R[3] * d[0] + R[4] * d[1] + R[5] * d[2] + 64) >> 7);
  int16_t r = Atan2Angle(x, y);
  if (r == -1) return 0;
  *yaw = r;
  return 1;
}

void Inclination(const int16_t h[3], const int16_t a[3], int16_t* out) {
  int32_t p = (h[0] * a[0] + h[1] * a[1] + h[2] * a[2] + 64) >> 7;
  int32_t ang = Atan2Angle(IntSqrt((1 << 30) - p * p), p);
  // Folds the angle to a signed one: p = -16384 gives 21120 (330 degrees), which becomes -1920, or
  // -30 degrees.
  if (ang > 5760) ang -= 23040;
  if (p > 32767) ang = 5760;
  else if (p == 0) ang = 0;
  else if (p < -32767) ang = -5760;
  *out = (int16_t)ang;
}

int PitchRoll(const int16_t R[9], int16_t* pitch, int16_t* pitch2, int16_t* roll, int16_t* roll2) {
  int16_t p = Atan2Angle(IntSqrt(R[7] * R[7] + R[8] * R[8]), -R[6]);
  if (p == -1) return 0;
  int16_t p2 = WrapAngle(p, 1);
  int16_t r2 = WrapAngle(Atan2Angle(IntSqrt(R[8] * R[8] + R[6] * R[6]), R[7]), 1);
  *pitch2 = p2;
  *roll2 = r2;
  // With the up axis reversed, the angles are mirrored to the far side of 90 degrees: a p2 of 1280
  // (20 degrees) gives a pitch of 10240 (160). pitch2 and roll2 keep the folded values.
  if (R[8] >= 0) {
    *pitch = p2;
    *roll = r2;
  } else {
    *pitch = (int16_t)((p2 < 0 ? -11520 : 11520) - p2);
    *roll = (int16_t)((r2 < 0 ? -11520 : 11520) - r2);
  }
  return 1;
}

int TZSC_Direction6D(const int16_t hin[3], const int16_t ain[3], const int16_t d[3],
                     const int16_t magLayout[3][3], const int16_t accLayout[3][3], int16_t* yaw,
                     int16_t* inclination, int16_t* hr, int16_t* hrhoriz, int16_t* amag,
                     int16_t* pitch, int16_t* pitch2, int16_t* roll, int16_t* roll2, int16_t R[9],
                     int16_t quat[4]) {
  int16_t h[3] = {hin[0], hin[1], hin[2]};
  int16_t a[3] = {ain[0], ain[1], ain[2]};
  // Bit 0 marks a usable yaw, bit 1 usable pitch and roll. A bad magnetic vector costs only the
  // yaw; a bad acceleration vector costs both, as each angle needs it.
  int status = UnitVector(h, hr) ? 3 : 2;
  if (!UnitVector(a, amag)) status &= ~3;
  MatVec3(h, magLayout);
  MatVec3(a, accLayout);
  BuildRotation(h, a, R);
  RotationToQuat(R, quat);
  // A zero d means no reference direction is set, so the yaw comes from the matrix alone.
  int ok = (d[0] == 0 && d[1] == 0 && d[2] == 0) ? YawFromRotation(R, yaw) : YawToReference(R, d, yaw);
  if (!ok) status &= ~1;
  Inclination(h, a, inclination);
  // The horizontal part is the field strength times the cosine of the inclination: 750 at 60
  // degrees gives 375.
  int32_t prod = *hr * CosQ15(*inclination);
  *hrhoriz = Trunc16((prod >> 15) + ((prod >> 14) & 1));
  if (!PitchRoll(R, pitch, pitch2, roll, roll2)) status &= ~2;
  return status;
}

}  // namespace tzx
