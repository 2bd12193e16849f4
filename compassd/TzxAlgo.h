// The compass algorithm library: decomposition of the chip's raw block, normalisation, the
// fluctuation check, the direction computation and the offset estimation. Integer arithmetic
// only (TzxMath.h); angles in 1/64 degree, field values in 0.06 uT.
#ifndef COMPASSD_TZXALGO_H
#define COMPASSD_TZXALGO_H

#include <stdint.h>

namespace tzx {

struct FluctRecord {
  int16_t ref[3];
  int16_t threshold;
};

// Offset-estimation record.
struct HdoeRecord {
  const int16_t (*customLevels)[14];  // replaces the level table when set; never set here
  int16_t samples[32][3];
  int16_t estimates2[16][3];
  int16_t accepted[16][3];
  int16_t nAccepted;
  int16_t levelIndex;
  int16_t radius2;
  int16_t paramSet;
  const int16_t (*customFirstPass)[14];  // replaces the first-pass table when set; never set here
  int16_t estimates1[16][3];
  int16_t radius1;
  int16_t spare;
};

// Decomposition, normalisation, fluctuation.
int TZSC_Decomp3160(const int16_t raw[8], int16_t nhdata, const int16_t u[3], int16_t hdata[32][3],
                    int32_t hbase[3], int16_t* hn, int16_t have[3], int16_t* dor, int16_t* derr,
                    int16_t* hofl, int16_t* rebased);
int TZSC_VNorm(const int16_t have[3], const int16_t ho[3], const int16_t hs[3], int16_t target,
               int16_t out[3]);
int InitFluctuation(FluctRecord* rec, const int16_t ref[3], int16_t threshold);
int CheckFluctuation(FluctRecord* rec, const int16_t sample[3]);
void RebaseOffset(const int32_t oldBase[3], const int32_t newBase[3], int16_t ho[3], int32_t ho32[3],
                  int16_t* clamped);

// Direction.
int UnitVector(int16_t v[3], int16_t* magnitude);
void BuildRotation(const int16_t h[3], const int16_t a[3], int16_t R[9]);
void RotationToQuat(const int16_t R[9], int16_t q[4]);
int EulerFromRotation(const int16_t R[9], int16_t* first, int16_t* second, int16_t* third);
int YawFromRotation(const int16_t R[9], int16_t* yaw);
int YawToReference(const int16_t R[9], const int16_t d[3], int16_t* yaw);
void Inclination(const int16_t h[3], const int16_t a[3], int16_t* out);
int PitchRoll(const int16_t R[9], int16_t* pitch, int16_t* pitch2, int16_t* roll, int16_t* roll2);
int TZSC_Direction6D(const int16_t h[3], const int16_t a[3], const int16_t d[3],
                     const int16_t magLayout[3][3], const int16_t accLayout[3][3], int16_t* yaw,
                     int16_t* inclination, int16_t* hr, int16_t* hrhoriz, int16_t* amag,
                     int16_t* pitch, int16_t* pitch2, int16_t* roll, int16_t* roll2, int16_t R[9],
                     int16_t quat[4]);

// Offset estimation.
extern const int16_t kHdoeLevels[2][3][14];
extern const int16_t kHdoeFirstPass[3][14];
void InitHdoe(HdoeRecord* rec, const int16_t (*customLevels)[14], const int16_t (*customFirstPass)[14],
              int16_t paramSet, const int16_t ho[3], int32_t level);
void ResetHdoe(HdoeRecord* rec, const int16_t ho[3], int32_t level, int clearBuffers);
int RunHdoe(HdoeRecord* rec, const int16_t hdata[32][3], int16_t hn, int16_t ho[3], int32_t* level);

// Steps of the estimation, open for tests.
struct SphereResult {
  int16_t status;  // 4 when the fit is usable, else 0
  int16_t centre[3];
  int16_t radius;
  int16_t deviation;
  int16_t A[9];  // the scaled normal matrix, before factorisation
};
void SphereFit(const int16_t (*p)[3], int n, SphereResult* out);
int CholeskyFactor(int16_t* A, int n, int32_t m[3]);
void LeastSquaresSolve(const int16_t* L, const int32_t m[3], int n, const int16_t* b, int16_t* x);
int16_t PivotProduct(int32_t e, int32_t m);
int PlaneThickness(const int16_t (*p)[3], int n, const int16_t A[9], int16_t* thickness);
int ValidateFit(const int16_t (*samples)[3], const int16_t (*estimates)[3], const int16_t Q[14],
                int16_t status, int16_t radius, int16_t deviation, const int16_t A[9]);

}  // namespace tzx

#endif
