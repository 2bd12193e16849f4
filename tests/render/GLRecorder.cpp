/*
 * Records GL calls by name and arguments so that tests can inspect them afterwards. The free Note
 * forwards to the current recorder, or drops the call when there is none. Pointer calls update
 * remembered array state, which a later glDrawArrays uses to copy the vertex data it draws.
 */
#include "GLRecorder.h"

#include <GLES/gl.h>
#include <stdint.h>

#include <atomic>

namespace glrec {
namespace {
std::atomic<GLRecorder*> g_current{nullptr};

std::vector<float> Snapshot(const double pointer[4], double first, double count)
{
    std::vector<float> out;
    if (pointer[1] != GL_FLOAT || pointer[3] == 0 || count <= 0)
        return out;
    const int size = (int)pointer[0];
    // GL strides are in bytes and zero means tightly packed: with 4-byte floats, stride 20 gives a
    // step of 5 floats, while stride 0 with size 2 gives 2.
    const int stride = pointer[2] != 0 ? (int)pointer[2] / (int)sizeof(float) : size;
    const float* p = (const float*)(uintptr_t)pointer[3];
    for (int i = (int)first; i < (int)(first + count); ++i)
        for (int k = 0; k < size; ++k)
            out.push_back(p[i * stride + k]);
    return out;
}
}  // namespace

GLRecorder::GLRecorder()
{
    g_current = this;
}

GLRecorder::~GLRecorder()
{
    GLRecorder* self = this;
    // Clears the global only if it still names this recorder, so a newer one stays current.
    g_current.compare_exchange_strong(self, nullptr);
}

std::vector<Call> GLRecorder::Calls() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

std::vector<Call> GLRecorder::Of(const std::string& name) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

size_t GLRecorder::Count(const std::string& name) const
{
    // Takes no lock here because Of locks the same non-recursive mutex.
    return Of(name).size();
}

void GLRecorder::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.clear();
}

void GLRecorder::Note(const char* name, std::initializer_list<double> args)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Call call;
    call.name = name;
    call.args = args;
    if (call.name == "glVertexPointer" && call.args.size() == 4)
        for (int i = 0; i < 4; ++i)
            m_vertex[i] = call.args[i];
    else if (call.name == "glTexCoordPointer" && call.args.size() == 4)
        for (int i = 0; i < 4; ++i)
            m_texcoord[i] = call.args[i];
    else if (call.name == "glDrawArrays" && call.args.size() == 3) {
        // Copied at draw time, since the caller may reuse or free its arrays afterwards.
        call.vertices = Snapshot(m_vertex, call.args[1], call.args[2]);
        call.texcoords = Snapshot(m_texcoord, call.args[1], call.args[2]);
    }
    m_calls.push_back(std::move(call));
}

void Note(const char* name, std::initializer_list<double> args)
{
    if (GLRecorder* r = g_current.load())
        r->Note(name, args);
}

}  // namespace glrec
