// GLThreadCheck: catches GL calls made off the GL thread. The test executable defines the GL entry
// points the engine uses; each records a violation when it runs on another thread than the one
// named by SetGLThread, then forwards to the driver (or, in stub mode, answers itself without a
// driver, for runs where the driver's own threads would drown a ThreadSanitizer report).
#ifndef TESTS_RENDER_GLTHREADCHECK_H
#define TESTS_RENDER_GLTHREADCHECK_H

#include <string>

namespace glcheck {

// The calling thread becomes the only one allowed to call GL.
void SetGLThread();
// No thread is checked any more.
void ClearGLThread();
// Stub mode: GL calls do nothing (texture names are counted out, glIsTexture knows them).
void SetStub(bool stub);
int Violations();
// Name of the first call made off the GL thread, empty when none.
std::string FirstViolation();
void ResetViolations();

}  // namespace glcheck

#endif
