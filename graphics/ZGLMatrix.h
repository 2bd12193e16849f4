// 4 x 4 single-precision matrix maths in GL's column-major layout (row r, column c at index 4c + r).
// The GL wrapper's saved modelview and every screen/world conversion go through these, so they are
// written out step by step with a fixed summation order: a conversion gives the same pixel on every
// thread and every run.
#ifndef GRAPHICS_ZGLMATRIX_H
#define GRAPHICS_ZGLMATRIX_H

// result = a * b; result must be distinct from both operands. Null pointers: nothing happens.
void MultiplyMatrices4by4OpenGL_FLOAT(float* result, const float* a, const float* b);
// out = m * v (4-vectors); out distinct from v. Null pointers: nothing happens.
void MultiplyMatrixByVector4by4OpenGL_FLOAT(float* out, const float* m, const float* v);
// Gauss-Jordan with partial pivoting: 1 and out = m^-1, or 0 (singular or null) with out untouched.
int ZGLInvertMatrixf2(const float* m, float* out);
// Projects an object point to window coordinates; 1 when its window depth lies in 0..1.
// A point in the eye plane returns 0 and writes nothing; one outside the depth range writes and returns 0.
int ZGLProjectf(float objX, float objY, float objZ, const float* modelview, const float* projection,
                const int* viewport, float* winX, float* winY, float* winZ);
// The point of the plane z = 0 under a window position: 1, or 0 with nothing written (singular
// projection x modelview, or a ray that does not meet the plane in front of the eye: parallel to
// it, or above the horizon of a tilted view).
int ZGLUnProjectf(float winX, float winY, const float* modelview, const float* projection, const int* viewport,
                  float* objX, float* objY, float* objZ);
// The point of the plane z = 0 that a window column shows at window depth winZ (0 the near plane,
// 1 the far plane), and its window y (which may lie outside the viewport): 1, or 0 with nothing
// written (singular, or the column's points at that depth never reach the plane).
int ZGLUnProjectColumnf(float winX, float winZ, const float* modelview, const float* projection, const int* viewport,
                        float* objX, float* objY, float* objZ, float* winY);

#endif
