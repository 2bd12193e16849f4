/*
 * Does arithmetic on 4 by 4 float matrices held column by column, element (r, c) at 4 * c + r, and
 * maps between object and window coordinates. ZGLProjectf goes from object to window. The two
 * unprojecting functions multiply P by M, invert the product and look for the point of the plane z
 * = 0 seen at a window position, or on a window column at a given depth. Functions with an int
 * result return 1 on success and 0 on failure.
 */
#include "ZGLMatrix.h"

#include <math.h>
#include <string.h>

#include <cmath>

// The result must not overlap a or b: its entries are written while both are still being read.
void MultiplyMatrices4by4OpenGL_FLOAT(float* result, const float* a, const float* b) {
  if (!result || !a || !b) return;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float s = a[r] * b[4 * c];
      s = s + a[4 + r] * b[4 * c + 1];
      s = s + a[8 + r] * b[4 * c + 2];
      s = s + a[12 + r] * b[4 * c + 3];
      result[4 * c + r] = s;
    }
  }
}

void MultiplyMatrixByVector4by4OpenGL_FLOAT(float* out, const float* m, const float* v) {
  if (!out || !m || !v) return;
  for (int r = 0; r < 4; ++r) {
    float s = m[r] * v[0];
    s = s + m[4 + r] * v[1];
    s = s + m[8 + r] * v[2];
    s = s + m[12 + r] * v[3];
    out[r] = s;
  }
}

namespace {

inline void Swap(float*& a, float*& b) {
  float* t = a;
  a = b;
  b = t;
}

}  // namespace

// Eliminates on the matrix with the identity beside it, taking the largest remaining pivot in each
// column. All of m is copied first, so out may be the same array; a pivot of exactly 0 returns 0
// with out untouched.
int ZGLInvertMatrixf2(const float* m, float* out) {
  if (!m || !out) return 0;
  float wtmp[4][8];
  for (int i = 0; i < 4; ++i) {
    wtmp[i][0] = m[i];
    wtmp[i][1] = m[4 + i];
    wtmp[i][2] = m[8 + i];
    wtmp[i][3] = m[12 + i];
    for (int j = 0; j < 4; ++j) wtmp[i][4 + j] = (i == j) ? 1.0f : 0.0f;
  }
  // Swaps exchange these pointers, and the right half travels with its row, so the order needs no
  // undoing at the end.
  float* r0 = wtmp[0];
  float* r1 = wtmp[1];
  float* r2 = wtmp[2];
  float* r3 = wtmp[3];

  // Column 0.
  if (fabsf(r3[0]) > fabsf(r2[0])) Swap(r3, r2);
  if (fabsf(r2[0]) > fabsf(r1[0])) Swap(r2, r1);
  if (fabsf(r1[0]) > fabsf(r0[0])) Swap(r1, r0);
  if (r0[0] == 0.0f) return 0;
  {
    float* rows[3] = {r1, r2, r3};
    for (float* row : rows) {
      float f = row[0] / r0[0];
      // Column 0 is not cleared in these rows, since nothing reads it there again.
      for (int c = 1; c <= 3; ++c) row[c] -= f * r0[c];
      for (int c = 4; c <= 7; ++c) {
        if (r0[c] != 0.0f) row[c] -= f * r0[c];
      }
    }
  }
  // Column 1.
  if (fabsf(r3[1]) > fabsf(r2[1])) Swap(r3, r2);
  if (fabsf(r2[1]) > fabsf(r1[1])) Swap(r2, r1);
  if (r1[1] == 0.0f) return 0;
  {
    float* rows[2] = {r2, r3};
    for (float* row : rows) {
      float f = row[1] / r1[1];
      for (int c = 2; c <= 3; ++c) row[c] -= f * r1[c];
      for (int c = 4; c <= 7; ++c) {
        if (r1[c] != 0.0f) row[c] -= f * r1[c];
      }
    }
  }
  // Column 2.
  if (fabsf(r3[2]) > fabsf(r2[2])) Swap(r3, r2);
  if (r2[2] == 0.0f) return 0;
  {
    float f = r3[2] / r2[2];
    for (int c = 3; c <= 7; ++c) r3[c] -= f * r2[c];
  }
  if (r3[3] == 0.0f) return 0;

  // Back substitution on the identity half.
  float s = 1.0f / r3[3];
  for (int c = 4; c <= 7; ++c) r3[c] *= s;

  // Rows are finished from the bottom up, because each needs the final rows below it. Only the
  // right half changes; the left still supplies the multipliers.
  float m2 = r2[3];
  s = 1.0f / r2[2];
  for (int c = 4; c <= 7; ++c) r2[c] = s * (r2[c] - r3[c] * m2);
  float m1 = r1[3];
  for (int c = 4; c <= 7; ++c) r1[c] -= r3[c] * m1;
  float m0 = r0[3];
  for (int c = 4; c <= 7; ++c) r0[c] -= r3[c] * m0;

  m1 = r1[2];
  s = 1.0f / r1[1];
  for (int c = 4; c <= 7; ++c) r1[c] = s * (r1[c] - r2[c] * m1);
  m0 = r0[2];
  for (int c = 4; c <= 7; ++c) r0[c] -= r2[c] * m0;

  m0 = r0[1];
  s = 1.0f / r0[0];
  for (int c = 4; c <= 7; ++c) r0[c] = s * (r0[c] - r1[c] * m0);

  const float* rows[4] = {r0, r1, r2, r3};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * j + i] = rows[i][4 + j];
  }
  return 1;
}

int ZGLProjectf(float objX, float objY, float objZ, const float* M, const float* P, const int* V, float* winX,
                float* winY, float* winZ) {
  if (!M || !P || !V || !winX || !winY || !winZ) return 0;
  const float ez = M[2] * objX + M[6] * objY + M[10] * objZ + M[14];
  // The divide uses minus eye z and does not read P[3], P[7], P[11] or P[15], so it fits a
  // perspective P whose last row is (0, 0, -1, 0). A point level with the eye has no image and
  // fails.
  const float w = -ez;
  if (w == 0.0f) return 0;
  const float ex = M[0] * objX + M[4] * objY + M[8] * objZ + M[12];
  const float ey = M[1] * objX + M[5] * objY + M[9] * objZ + M[13];
  const float ew = M[3] * objX + M[7] * objY + M[11] * objZ + M[15];
  const float cx = P[0] * ex + P[4] * ey + P[8] * ez + P[12] * ew;
  const float cy = P[1] * ex + P[5] * ey + P[9] * ez + P[13] * ew;
  const float cz = P[2] * ex + P[6] * ey + P[10] * ez + P[14] * ew;
  const float k = 1.0f / w;
  const float nx = cx * k;
  const float ny = cy * k;
  const float nz = cz * k;
  *winX = static_cast<float>((static_cast<double>(nx) * 0.5 + 0.5) * V[2] + V[0]);
  *winY = static_cast<float>((static_cast<double>(ny) * 0.5 + 0.5) * V[3] + V[1]);
  *winZ = static_cast<float>((static_cast<double>(nz) + 1.0) * 0.5);
  // Only depth decides here; a point beside the viewport still gives 1. The outputs are already
  // written when this returns 0, while the earlier failures leave them alone.
  return (*winZ >= 0.0f && *winZ <= 1.0f) ? 1 : 0;
}

int ZGLUnProjectf(float winX, float winY, const float* M, const float* P, const int* V, float* objX, float* objY,
                  float* objZ) {
  if (!M || !P || !V || !objX || !objY || !objZ) return 0;
  float a[16];
  float inv[16];
  MultiplyMatrices4by4OpenGL_FLOAT(a, P, M);
  if (!ZGLInvertMatrixf2(a, inv)) return 0;
  const float qx = (winX - static_cast<float>(V[0])) / static_cast<float>(V[2]);
  const float qy = (winY - static_cast<float>(V[1])) / static_cast<float>(V[3]);
  const float nx = static_cast<float>(2.0 * qx - 1.0);
  const float ny = static_cast<float>(2.0 * qy - 1.0);
  // Object z before the divide by w is inv[2] * nx + inv[6] * ny + inv[10] * nz + inv[14]; setting
  // it to 0 gives nz. If inv[10] is 0, nz becomes infinite or NaN, which the tests below turn
  // away.
  const float nz = -(inv[2] * nx + inv[6] * ny + inv[14]) / inv[10];
  const float in[4] = {nx, ny, nz, 1.0f};
  float o[4];
  MultiplyMatrixByVector4by4OpenGL_FLOAT(o, inv, in);
  if (o[3] == 0.0f) return 0;
  const float k = 1.0f / o[3];
  const float x = o[0] * k, y = o[1] * k, z = o[2] * k;
  // The line through the window point meets the plane on both sides of the eye; only the side the
  // eye looks at (negative eye z, as in ZGLProjectf) is seen. A ray running above the horizon
  // meets it behind the eye, which would give a point mirrored through the centre.
  const float ez = M[2] * x + M[6] * y + M[10] * z + M[14];
  // The negated comparison makes a NaN ez fail as well.
  if (!(ez < 0.0f) || !std::isfinite(x) || !std::isfinite(y)) return 0;
  *objX = x;
  *objY = y;
  *objZ = z;
  return 1;
}

int ZGLUnProjectColumnf(float winX, float winZ, const float* M, const float* P, const int* V, float* objX,
                        float* objY, float* objZ, float* winY) {
  if (!M || !P || !V || !objX || !objY || !objZ || !winY) return 0;
  float a[16];
  float inv[16];
  MultiplyMatrices4by4OpenGL_FLOAT(a, P, M);
  if (!ZGLInvertMatrixf2(a, inv)) return 0;
  const float qx = (winX - static_cast<float>(V[0])) / static_cast<float>(V[2]);
  const float nx = static_cast<float>(2.0 * qx - 1.0);
  const float nz = static_cast<float>(2.0 * winZ - 1.0);
  // Along the column at that depth the object point is (A + ny B) / (A.w + ny B.w), with B the
  // inverse's second column; it reaches z = 0 at ny = -A.z / B.z.
  const float in[4] = {nx, 0.0f, nz, 1.0f};
  float A[4];
  MultiplyMatrixByVector4by4OpenGL_FLOAT(A, inv, in);
  const float* B = inv + 4;
  // With B[2] at 0 the object z before the divide is the same all along the column, so no single
  // height can be picked.
  if (B[2] == 0.0f) return 0;
  // With A[2] = 3 and B[2] = -6, ny is 0.5, and a viewport of height 600 with V[1] = 0 gives winY
  // = 450. Nothing limits ny to -1 to 1, so winY may lie outside the viewport.
  const float ny = -A[2] / B[2];
  const float w = A[3] + ny * B[3];
  if (w == 0.0f || !std::isfinite(ny)) return 0;
  const float k = 1.0f / w;
  *objX = (A[0] + ny * B[0]) * k;
  *objY = (A[1] + ny * B[1]) * k;
  *objZ = 0.0f;
  *winY = static_cast<float>((static_cast<double>(ny) * 0.5 + 0.5) * V[3] + V[1]);
  return 1;
}
