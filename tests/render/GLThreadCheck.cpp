/*
 * Defines GL functions inside the test executable, so that engine calls land here before a driver
 * sees them. A call first passes Check, which compares threads; those made by GL_CHECKED are then
 * recorded. After that the call is answered locally in stub mode, or forwarded through a driver
 * pointer looked up on the first real call and kept in a static. The flags and counters are
 * atomics, while g_lock guards the first violation's name and the stub texture names. No call is
 * judged until SetGLThread has run on the thread that owns GL.
 */
#include "GLThreadCheck.h"

#include "GLRecorder.h"

#include <GLES/gl.h>
#include <stdint.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

namespace glcheck {
namespace {

std::atomic<bool> g_checking{false};
std::atomic<std::thread::id> g_glThread{};
std::atomic<bool> g_stub{false};
std::atomic<int> g_violations{0};
std::mutex g_lock;
std::string g_first;
std::set<GLuint> g_stubTextures;
GLuint g_nextStubTexture = 1;

// A violation is counted but does not stop the call, so the caller still goes on to record and
// forward or stub it.
void Check(const char* name)
{
    if (g_checking && std::this_thread::get_id() != g_glThread.load()) {
        // The atomic increment returns the old value, so of several threads failing at once just
        // one sees 0 and stores its name. Later violations raise the count and leave the name
        // alone.
        if (g_violations++ == 0) {
            std::lock_guard<std::mutex> hold(g_lock);
            g_first = name;
        }
    }
}

// The driver's entry point. The executable's own definitions satisfy every GL reference, so the
// linker may leave the driver library out: it is opened here by name.
template <class F>
F Real(const char* name)
{
    // The handle is static per instantiation of F, so functions of different signatures may open
    // the library again; dlopen then gives back the same loaded library.
    static void* driver = dlopen("libGLESv1_CM.so.1", RTLD_NOW | RTLD_GLOBAL);
    void* entry = driver ? dlsym(driver, name) : nullptr;
    // RTLD_NEXT starts the search after this executable. A default search could find the
    // definition made here, and forwarding would then call itself without end.
    if (!entry)
        entry = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<F>(entry);
}

}  // namespace

void SetGLThread()
{
    // The id is stored before checking is switched on. In the other order a call on another thread
    // could be compared with the id of an earlier GL thread, or with the default id, which matches
    // no running thread.
    g_glThread = std::this_thread::get_id();
    g_checking = true;
}

void ClearGLThread()
{
    g_checking = false;
}

void SetStub(bool stub)
{
    g_stub = stub;
}

int Violations()
{
    return g_violations;
}

std::string FirstViolation()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_first;
}

void ResetViolations()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_violations = 0;
    g_first.clear();
}

}  // namespace glcheck

using glcheck::Check;

namespace {
// The conversion is explicit because a braced list of doubles refuses narrowing from integers.
// Pointers go through uintptr_t, as they cannot be cast to double directly, and if constexpr keeps
// the unfitting branch from being compiled. A 32-bit integer fits a double exactly.
template <class T>
double RecordArg(T v)
{
    if constexpr (std::is_pointer<T>::value)
        return (double)(uintptr_t)v;
    else
        return (double)v;
}
template <class... A>
void Record(const char* name, A... a)
{
    glrec::Note(name, {RecordArg(a)...});
}
}  // namespace

// Puts a comma before the arguments only when there are some: (t, n) becomes ", t, n", while ()
// becomes nothing, so glFlush expands to Record("glFlush") without a trailing comma.
#define GL_RECORD_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

// An entry point that returns nothing: checked, then forwarded unless stubbed.
#define GL_CHECKED(name, params, args)                                              \
    extern "C" GL_API void GL_APIENTRY name params                                 \
    {                                                                              \
        Check(#name);                                                              \
        Record(#name GL_RECORD_ARGS args);                                         \
        if (glcheck::g_stub)                                                       \
            return;                                                                \
        static auto real = glcheck::Real<void(GL_APIENTRY*) params>(#name);        \
        real args;                                                                 \
    }

// Recording comes before the stub test, so stubbed calls are recorded too. In stub mode the
// functions with an output pointer, glGetFloatv and glReadPixels, leave the caller's buffer as it
// was.
GL_CHECKED(glBindTexture, (GLenum t, GLuint n), (t, n))
GL_CHECKED(glBlendFunc, (GLenum s, GLenum d), (s, d))
GL_CHECKED(glClear, (GLbitfield m), (m))
GL_CHECKED(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
GL_CHECKED(glCullFace, (GLenum m), (m))
GL_CHECKED(glDepthFunc, (GLenum f), (f))
GL_CHECKED(glFlush, (), ())
GL_CHECKED(glLineWidth, (GLfloat w), (w))
GL_CHECKED(glPolygonOffset, (GLfloat f, GLfloat u), (f, u))
GL_CHECKED(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
GL_CHECKED(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
GL_CHECKED(glColorPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
GL_CHECKED(glDisable, (GLenum c), (c))
GL_CHECKED(glDisableClientState, (GLenum a), (a))
GL_CHECKED(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
GL_CHECKED(glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
GL_CHECKED(glEnable, (GLenum c), (c))
GL_CHECKED(glEnableClientState, (GLenum a), (a))
GL_CHECKED(glFinish, (), ())
GL_CHECKED(glFrontFace, (GLenum m), (m))
GL_CHECKED(glFrustumf, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f))
GL_CHECKED(glGetFloatv, (GLenum p, GLfloat* v), (p, v))
GL_CHECKED(glLoadIdentity, (), ())
GL_CHECKED(glMatrixMode, (GLenum m), (m))
GL_CHECKED(glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f))
GL_CHECKED(glPixelStorei, (GLenum p, GLint v), (p, v))
GL_CHECKED(glPopMatrix, (), ())
GL_CHECKED(glPushMatrix, (), ())
GL_CHECKED(glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p),
           (x, y, w, h, f, t, p))
GL_CHECKED(glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z))
GL_CHECKED(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
GL_CHECKED(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
GL_CHECKED(glShadeModel, (GLenum m), (m))
GL_CHECKED(glTexCoordPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
GL_CHECKED(glTexImage2D,
           (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* p),
           (t, l, i, w, h, b, f, ty, p))
GL_CHECKED(glTexParameterf, (GLenum t, GLenum p, GLfloat v), (t, p, v))
GL_CHECKED(glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
GL_CHECKED(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
GL_CHECKED(glVertexPointer, (GLint s, GLenum t, GLsizei st, const void* p), (s, t, st, p))
GL_CHECKED(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

extern "C" GL_API void GL_APIENTRY glGenTextures(GLsizei n, GLuint* names)
{
    Check("glGenTextures");
    if (glcheck::g_stub) {
        std::lock_guard<std::mutex> hold(glcheck::g_lock);
        for (GLsizei i = 0; i < n; ++i) {
            // Names start at 1, since GL keeps 0 for the default texture, and the counter only
            // rises, so a deleted name is not handed out again.
            names[i] = glcheck::g_nextStubTexture++;
            glcheck::g_stubTextures.insert(names[i]);
        }
        return;
    }
    static auto real = glcheck::Real<void(GL_APIENTRY*)(GLsizei, GLuint*)>("glGenTextures");
    real(n, names);
}

extern "C" GL_API void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* names)
{
    Check("glDeleteTextures");
    if (glcheck::g_stub) {
        std::lock_guard<std::mutex> hold(glcheck::g_lock);
        for (GLsizei i = 0; i < n; ++i)
            glcheck::g_stubTextures.erase(names[i]);
        return;
    }
    static auto real = glcheck::Real<void(GL_APIENTRY*)(GLsizei, const GLuint*)>("glDeleteTextures");
    real(n, names);
}

extern "C" GL_API GLboolean GL_APIENTRY glIsTexture(GLuint name)
{
    Check("glIsTexture");
    // A stub name counts as a texture from glGenTextures until glDeleteTextures, whereas a real
    // driver also wants it bound once.
    if (glcheck::g_stub) {
        std::lock_guard<std::mutex> hold(glcheck::g_lock);
        return glcheck::g_stubTextures.count(name) ? GL_TRUE : GL_FALSE;
    }
    static auto real = glcheck::Real<GLboolean(GL_APIENTRY*)(GLuint)>("glIsTexture");
    return real(name);
}

extern "C" GL_API GLenum GL_APIENTRY glGetError()
{
    Check("glGetError");
    // Reporting no error also ends loops that call glGetError until the queue is empty.
    if (glcheck::g_stub)
        return GL_NO_ERROR;
    static auto real = glcheck::Real<GLenum(GL_APIENTRY*)()>("glGetError");
    return real();
}
