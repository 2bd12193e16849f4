/*
 * Checks the column-major 4x4 float routines for product, inverse, projection and unprojection
 * against independent answers: the GL driver's matrix stack, hand-made diagonals and GLU. The
 * product is compared with the driver first, and the inversion test then relies on it to multiply
 * each matrix by its inverse. Failure cases preload the outputs with marker values, so a write on
 * a failed call shows up. The random generators have fixed seeds, so each run sees the same
 * matrices.
 */
#include <GLES/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <math.h>

#include <random>

#include "GLBench.h"
#include "ZGLMatrix.h"

namespace {

void Identity(float* m) {
  // Indices 0, 5, 10 and 15 are the diagonal, in row-major and column-major order alike.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void RandomMatrix(std::mt19937& rng, float* m) {
  std::uniform_real_distribution<float> d(-3, 3);
  for (int i = 0; i < 16; ++i) m[i] = d(rng);
}

// The products agree with what the GL driver computes for glLoadMatrixf(a); glMultMatrixf(b).
TEST(ZGLMatrix, ProductMatchesTheDriver) {
  glbench::GLBench bench;
  // The GL calls below need a current context, so the bench has to open first.
  ASSERT_TRUE(bench.Open(8, 8));
  std::mt19937 rng(1);
  for (int round = 0; round < 20; ++round) {
    float a[16], b[16], ours[16], gl[16];
    RandomMatrix(rng, a);
    RandomMatrix(rng, b);
    MultiplyMatrices4by4OpenGL_FLOAT(ours, a, b);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(a);
    glMultMatrixf(b);
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], gl[i], 1e-4f) << i;
  }
  float id[16], m[16], out[16];
  Identity(id);
  RandomMatrix(rng, m);
  MultiplyMatrices4by4OpenGL_FLOAT(out, id, m);
  // Exact equality holds here: each sum is one entry times 1 plus zero products, so nothing is
  // rounded.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);
  MultiplyMatrices4by4OpenGL_FLOAT(out, m, id);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);
}

TEST(ZGLMatrix, InversionCasesAndRandomMatrices) {
  float id[16], out[16];
  Identity(id);
  ASSERT_EQ(ZGLInvertMatrixf2(id, out), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], id[i]);

  float diag[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1};
  ASSERT_EQ(ZGLInvertMatrixf2(diag, out), 1);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[5], 0.25f);
  EXPECT_EQ(out[10], 0.125f);
  EXPECT_EQ(out[15], 1.0f);

  // The first four floats are column 0. With all of them zero no pivot exists, and the call must
  // return 0.
  float zeroColumn[16] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 1, 0, 0, 1};
  float untouched[16];
  for (float& v : untouched) v = 42;
  EXPECT_EQ(ZGLInvertMatrixf2(zeroColumn, untouched), 0);
  for (float v : untouched) EXPECT_EQ(v, 42);
  EXPECT_EQ(ZGLInvertMatrixf2(nullptr, out), 0);

  // Largest first-column entry in the last row: the row exchanges must bring it up.
  float pivot[16] = {0.001f, 0.2f, 0.3f, 9, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::mt19937 rng(2);
  for (int round = 0; round < 50; ++round) {
    float m[16], inv[16], prod[16];
    if (round == 0) {
      for (int i = 0; i < 16; ++i) m[i] = pivot[i];
    } else {
      RandomMatrix(rng, m);
    }
    // Round 0 takes the pivot matrix, later rounds random ones.
    ASSERT_EQ(ZGLInvertMatrixf2(m, inv), 1);
    MultiplyMatrices4by4OpenGL_FLOAT(prod, m, inv);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod[i], id[i], 2e-3f) << "round " << round << " index " << i;
  }
}

// Projection and unprojection through a frustum and the wrapper's base transform agree with GLU's
// double-precision gluProject and invert each other on the map plane.
TEST(ZGLMatrix, ProjectionAgreesWithGluAndRoundTrips) {
  const int vp[4] = {0, 0, 800, 480};
  const float n = 100, f = 5000, mid = 400;
  float P[16] = {0};
  P[0] = (n + n) / 800.0f;
  P[5] = (n + n) / 480.0f;
  P[10] = -(f + n) / (f - n);
  P[11] = -1;
  P[14] = (n * -2 * f) / (f - n);
  float M[16];
  Identity(M);
  const float s = mid / n;
  // Scale 4 and eye depth 400 make one map unit one pixel: x = 10 gives clip x = 0.25 * 40 = 10, w
  // = 400, so window x = 400 + 10 = 410.
  M[0] = M[5] = M[10] = s;
  M[14] = -mid;
  double Md[16], Pd[16];
  for (int i = 0; i < 16; ++i) {
    Md[i] = M[i];
    Pd[i] = P[i];
  }
  const struct {
    float x, y;
  } points[] = {{0, 0}, {10, 10}, {-399, 239}, {123.5f, -77.25f}, {350, -200}};
  for (const auto& p : points) {
    float wx, wy, wz;
    ASSERT_EQ(ZGLProjectf(p.x, p.y, 0, M, P, vp, &wx, &wy, &wz), 1);
    double gx, gy, gz;
    ASSERT_EQ(gluProject(p.x, p.y, 0, Md, Pd, vp, &gx, &gy, &gz), GL_TRUE);
    EXPECT_NEAR(wx, gx, 1e-3);
    EXPECT_NEAR(wy, gy, 1e-3);
    EXPECT_NEAR(wz, gz, 1e-5);
    EXPECT_GT(wz, 0.0f);
    EXPECT_LT(wz, 1.0f);
    float ox, oy, oz;
    // No window depth is passed in; the result is the point on the z = 0 plane, hence the check on
    // oz.
    ASSERT_EQ(ZGLUnProjectf(wx, wy, M, P, vp, &ox, &oy, &oz), 1);
    EXPECT_NEAR(ox, p.x, 1e-2);
    EXPECT_NEAR(oy, p.y, 1e-2);
    EXPECT_NEAR(oz, 0, 1e-3);
  }
  float wx = 7, wy = 7, wz = 7;
  // The eye plane: z = mid / scale puts the point at eye depth 0.
  EXPECT_EQ(ZGLProjectf(0, 0, mid / s, M, P, vp, &wx, &wy, &wz), 0);
  EXPECT_EQ(wx, 7);
  // Beyond the far plane: written, but reported as outside.
  EXPECT_EQ(ZGLProjectf(0, 0, -10000, M, P, vp, &wx, &wy, &wz), 0);
  EXPECT_GT(wz, 1.0f);

  float zeros[16] = {0};
  float ox = 5;
  // An all-zero model matrix makes the combined matrix singular. All three outputs share ox, so a
  // write through any of them would be noticed.
  EXPECT_EQ(ZGLUnProjectf(400, 240, zeros, P, vp, &ox, &ox, &ox), 0);
  EXPECT_EQ(ox, 5);
}

}  // namespace
