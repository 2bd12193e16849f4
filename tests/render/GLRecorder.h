// GLRecorder: records the GL calls of the test executable in order, with their arguments, for
// tests that check what a layer asks of GL (which draw calls, ranges, states, how often) beside
// the pixels it draws. The GL entry points of tests/render (GLThreadCheck.cpp) report every call
// here; while a recorder lives, it keeps them. Draw-array calls over float vertex or texture
// coordinate arrays also keep a copy of the floats they read, since the caller's arrays may be
// gone by the time the test looks.
#ifndef TESTS_RENDER_GLRECORDER_H
#define TESTS_RENDER_GLRECORDER_H

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace glrec {

struct Call {
    std::string name;
    std::vector<double> args;      // pointers as their addresses
    std::vector<float> vertices;   // glDrawArrays over a float vertex array: the vertices drawn
    std::vector<float> texcoords;  // ... and its float texture coordinates
};

class GLRecorder {
public:
    GLRecorder();   // becomes the one current recorder
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    std::vector<Call> Calls() const;
    std::vector<Call> Of(const std::string& name) const;
    size_t Count(const std::string& name) const;
    void Clear();

    void Note(const char* name, std::initializer_list<double> args);

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    // The client arrays as last pointed: size, type, stride, address.
    double m_vertex[4] = {0, 0, 0, 0};
    double m_texcoord[4] = {0, 0, 0, 0};
};

// Called by the GL entry points with every call's arguments.
void Note(const char* name, std::initializer_list<double> args);

}  // namespace glrec

#endif
