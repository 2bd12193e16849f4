/*
 * Turns a polygon into triangle strips by running GLU's tessellator with callbacks that share one
 * TessState. The contours are fed in between the begin and end of the polygon; the callbacks
 * gather one primitive at a time in current, and OnEnd appends it to the collected strips. These
 * are then copied into a single malloc block that the caller owns until gpc_free_tristrip. The
 * result is cleared first and filled last, so a failure on the way leaves it without strips.
 */
#include "gpc.h"

#include <GL/glu.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <new>
#include <vector>

namespace {

// The tessellator reports fans, strips and loose triangles; strips pass through as they are and
// the others become three-vertex strips, so every strip triangle is one of the tessellator's.
struct TessState {
  // Remembered from OnBegin because the end callback is not told which kind of primitive it
  // closes.
  GLenum mode = 0;
  std::vector<gpc_vertex> current;
  std::vector<gpc_vertex> vertices;  // every strip's vertices, one strip after another
  // The counts add up to vertices.size(); the final copy relies on this to find where each strip
  // starts.
  std::vector<int> counts;           // vertex count of each strip
  std::deque<GLdouble> extra;  // vertices made at intersections; deque keeps their addresses fixed
  bool failed = false;
};

void EmitTriangle(TessState* s, const gpc_vertex& a, const gpc_vertex& b, const gpc_vertex& c) {
  s->vertices.push_back(a);
  s->vertices.push_back(b);
  s->vertices.push_back(c);
  s->counts.push_back(3);
}

void APIENTRY OnBegin(GLenum mode, void* data) {
  auto* s = static_cast<TessState*>(data);
  s->mode = mode;
  s->current.clear();
}

void APIENTRY OnVertex(void* vertex, void* data) {
  auto* s = static_cast<TessState*>(data);
  const GLdouble* v = static_cast<const GLdouble*>(vertex);
  s->current.push_back({static_cast<float>(v[0]), static_cast<float>(v[1])});
}

void APIENTRY OnEnd(void* data) {
  auto* s = static_cast<TessState*>(data);
  const std::vector<gpc_vertex>& v = s->current;
  switch (s->mode) {
    case GL_TRIANGLE_STRIP:
      // Fewer than three vertices make no triangle, so such a strip is dropped.
      if (v.size() >= 3) {
        s->vertices.insert(s->vertices.end(), v.begin(), v.end());
        s->counts.push_back(static_cast<int>(v.size()));
      }
      break;
    case GL_TRIANGLE_FAN:
      // Each triangle shares v[0]: a fan of five vertices gives (0,1,2), (0,2,3) and (0,3,4),
      // stored as three strips.
      for (size_t i = 1; i + 1 < v.size(); ++i) EmitTriangle(s, v[0], v[i], v[i + 1]);
      break;
    case GL_TRIANGLES:
      for (size_t i = 0; i + 2 < v.size(); i += 3) EmitTriangle(s, v[i], v[i + 1], v[i + 2]);
      break;
    default:
      break;
  }
  s->current.clear();
}

void APIENTRY OnCombine(GLdouble coords[3], void* /*vertexData*/[4], GLfloat /*weight*/[4], void** out,
                        void* data) {
  auto* s = static_cast<TessState*>(data);
  s->extra.push_back(coords[0]);
  GLdouble* p = &s->extra.back();
  s->extra.push_back(coords[1]);
  s->extra.push_back(coords[2]);
  *out = p;
}

// Only a flag is set here; it is read after the polygon has ended, and then everything collected
// is discarded.
void APIENTRY OnError(GLenum /*error*/, void* data) { static_cast<TessState*>(data)->failed = true; }

}  // namespace

extern "C" void gpc_polygon_to_tristrip(const gpc_polygon* polygon, gpc_tristrip* result) {
  if (!result) return;
  result->num_strips = 0;
  result->strip = nullptr;
  if (!polygon || polygon->num_contours <= 0 || !polygon->contour) return;

  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  TessState state;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(OnEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(OnError));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  // With z fixed at 0 the plane is known, so the normal is given instead of being worked out from
  // the points.
  gluTessNormal(tess, 0, 0, 1);

  // The tessellator keeps pointers to the coordinates until the polygon ends.
  size_t total = 0;
  for (int c = 0; c < polygon->num_contours; ++c) {
    if (polygon->contour[c].num_vertices > 0) total += static_cast<size_t>(polygon->contour[c].num_vertices);
  }
  std::vector<GLdouble> coords;
  // The full reservation keeps push_back from moving the array, which would leave the tessellator
  // with dangling pointers. Contours skipped below are counted too, so the size is an upper bound.
  coords.reserve(total * 3);
  gluTessBeginPolygon(tess, &state);
  for (int c = 0; c < polygon->num_contours; ++c) {
    const gpc_vertex_list& list = polygon->contour[c];
    if (list.num_vertices < 3 || !list.vertex) continue;
    gluTessBeginContour(tess);
    for (int i = 0; i < list.num_vertices; ++i) {
      coords.push_back(list.vertex[i].x);
      coords.push_back(list.vertex[i].y);
      coords.push_back(0.0);
      GLdouble* p = &coords[coords.size() - 3];
      // The same pointer serves as position and as vertex data; the latter is what OnVertex gets
      // back and reads x and y from.
      gluTessVertex(tess, p, p);
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);

  if (state.failed || state.counts.empty()) return;
  // One block holds the strip records followed by all their vertices: one allocation per polygon,
  // released by gpc_free_tristrip with one free.
  const size_t lists = state.counts.size() * sizeof(gpc_vertex_list);
  void* block = malloc(lists + state.vertices.size() * sizeof(gpc_vertex));
  if (!block) return;
  auto* strips = static_cast<gpc_vertex_list*>(block);
  // The vertices start right behind the records: with two strips and 16-byte records, at byte 32.
  auto* vertices = reinterpret_cast<gpc_vertex*>(static_cast<char*>(block) + lists);
  memcpy(vertices, state.vertices.data(), state.vertices.size() * sizeof(gpc_vertex));
  size_t at = 0;
  for (size_t i = 0; i < state.counts.size(); ++i) {
    strips[i].num_vertices = state.counts[i];
    // With counts 3 and 5, the first strip points at vertex 0 and the second at vertex 3.
    strips[i].vertex = vertices + at;
    at += static_cast<size_t>(state.counts[i]);
  }
  result->num_strips = static_cast<int>(state.counts.size());
  result->strip = strips;
}

extern "C" void gpc_free_tristrip(gpc_tristrip* tristrip) {
  if (!tristrip) return;
  // The strip pointer is the start of the shared block, so this releases the vertices too.
  // Clearing the fields afterwards makes a second call harmless.
  free(tristrip->strip);
  tristrip->num_strips = 0;
  tristrip->strip = nullptr;
}
