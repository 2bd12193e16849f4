// The host's GL surface helper: one off-screen GLES 1.1 pbuffer made current on the Java thread
// that opens it. It is the host's stand-in for the phone's GL view and is never part of the engine.
// Used from one thread (the host's GL thread): open, read and close come from there.
#include <jni.h>

#include <memory>
#include <string>

#include "GLBench.h"

namespace {

std::unique_ptr<glbench::GLBench> g_surface;

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_zorqa_host_EglPbuffer_open(JNIEnv* env, jclass, jint width, jint height)
{
    g_surface.reset(new glbench::GLBench());
    std::string error;
    if (g_surface->Open(width, height, &error))
        return nullptr;
    g_surface.reset();
    return env->NewStringUTF(error.empty() ? "EGL refused the surface" : error.c_str());
}

JNIEXPORT jbyteArray JNICALL Java_com_zorqa_host_EglPbuffer_read(JNIEnv* env, jclass)
{
    if (!g_surface)
        return nullptr;
    glbench::Image image = g_surface->Read();
    jbyteArray out = env->NewByteArray((jsize)image.rgba.size());
    if (out)
        env->SetByteArrayRegion(out, 0, (jsize)image.rgba.size(), (const jbyte*)image.rgba.data());
    return out;
}

JNIEXPORT void JNICALL Java_com_zorqa_host_EglPbuffer_close(JNIEnv*, jclass)
{
    if (g_surface)
        g_surface->Close();
    g_surface.reset();
}

}  // extern "C"
