// Area triangulation of typical tile contours through the engine against GLU's tessellator called
// directly on the same input, and ribbon building for road polylines. Prints per-second figures and
// the triangulation overhead ratio (engine / direct).
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZGLPolygon.h"
#include "ZGLRibbon.h"
#include "RatioReporter.h"

namespace {

// Filled once by MakeInput before the benchmarks start; both triangulation benchmarks read the
// same outlines, which makes their ratio meaningful.
std::vector<std::vector<_VPointS3>> g_areas;
std::vector<std::vector<_VPoint3>> g_roads;
constexpr int kAreas = 10000, kRoads = 10000;

// Parks and water: wobbly star-shaped outlines; blocks: near-rectangles with notches. 10 to 500 points.
void MakeInput() {
  // The fixed seed repeats the same input on each run with the same standard library. All draws
  // share this generator, so adding or reordering one changes every shape after it.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> count(10, 500);
  std::uniform_real_distribution<double> jitter(0.7, 1.0), pos(150, 870), size(20, 140);
  for (int i = 0; i < kAreas; ++i) {
    // Every fourth area has 10 to 500 points, the others 10 to 69.
    const int n = (i % 4 == 0) ? count(rng) : 10 + static_cast<int>(rng() % 60);
    const double cx = pos(rng), cy = pos(rng), r = size(rng);
    std::vector<_VPointS3> ring;
    for (int k = 0; k < n; ++k) {
      // The angle grows steadily around the centre while the radius varies between 0.7 and 1.0 of
      // r. The ring is left open: its last point is not the first one repeated.
      const double a = 2 * M_PI * k / n, rr = r * jitter(rng);
      // Coordinates stay between 10 (150 - 140) and 1010 (870 + 140), well inside 16 bits. Cutting
      // to whole units can make neighbours coincide: 500 points at radius 20 are only about 0.25
      // apart along the arc.
      ring.push_back({static_cast<int16_t>(cx + rr * cos(a)), static_cast<int16_t>(cy + rr * sin(a)), 0});
    }
    g_areas.push_back(ring);
  }
  std::uniform_int_distribution<int> step(-40, 40);
  for (int i = 0; i < kRoads; ++i) {
    const int n = 2 + static_cast<int>(rng() % 30);
    std::vector<_VPoint3> line;
    int x = 1000000 + static_cast<int>(rng() % 5000), y = 2000000 + static_cast<int>(rng() % 5000);
    for (int k = 0; k < n; ++k) {
      line.push_back({x, y, 0});
      // A step in x is -20 to 60, so a road drifts towards larger x but may double back, or repeat
      // a point when both steps are 0.
      x += 20 + step(rng);
      y += step(rng);
    }
    g_roads.push_back(line);
  }
}

void BM_EngineTriangulate(benchmark::State& state) {
  CVArray<_VPointS3, _VPointS3&> v;
  CVArray<unsigned short, unsigned short> idx;
  for (auto _ : state) {
    for (std::vector<_VPointS3>& a : g_areas) {
      // Emptied per area, as the direct version clears its sink, so both hold one area's output at
      // a time.
      v.RemoveAll();
      idx.RemoveAll();
      ZGLCreatePolySurfaceList(v, idx, a.data(), static_cast<unsigned>(a.size()), 0);
    }
    benchmark::DoNotOptimize(idx.GetData());
  }
  state.SetItemsProcessed(state.iterations() * kAreas);
}

struct Sink {
  std::vector<float> xy;
};
// GLU passes back the vertex pointer given to gluTessVertex and, as data, the sink given to
// gluTessBeginPolygon. Keeping x alone is enough to give the output a use.
void APIENTRY Vtx(void* v, void* data) {
  const GLdouble* p = static_cast<const GLdouble*>(v);
  static_cast<Sink*>(data)->xy.push_back(static_cast<float>(p[0]));
}
// The primitive type is dropped. With no edge-flag callback GLU may send fans and strips as well
// as separate triangles, so the sink holds a stream of values, not a mesh.
void APIENTRY Begin(GLenum, void*) {}
void APIENTRY End(void*) {}
void APIENTRY Combine(GLdouble c[3], void*[4], GLfloat[4], void** out, void*) { *out = c; }

void BM_DirectGluTriangulate(benchmark::State& state) {
  std::vector<GLdouble> coords;
  Sink sink;
  for (auto _ : state) {
    for (const std::vector<_VPointS3>& a : g_areas) {
      // Created and deleted for each area, so that cost is part of the direct time.
      GLUtesselator* t = gluNewTess();
      gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(Begin));
      gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(Vtx));
      gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(End));
      gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(Combine));
      // Odd winding fills a region whichever way the ring runs, and leaves out parts covered
      // twice.
      gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
      // Giving the normal spares GLU from working out the plane of the points itself.
      gluTessNormal(t, 0, 0, 1);
      // Sized in full before the first vertex: GLU keeps the pointers until gluTessEndPolygon, and
      // a vector growing in between would invalidate them. The zeros serve as z.
      coords.assign(a.size() * 3, 0);
      sink.xy.clear();
      gluTessBeginPolygon(t, &sink);
      gluTessBeginContour(t);
      for (size_t k = 0; k < a.size(); ++k) {
        coords[k * 3] = a[k].x;
        coords[k * 3 + 1] = a[k].y;
        gluTessVertex(t, &coords[k * 3], &coords[k * 3]);
      }
      gluTessEndContour(t);
      gluTessEndPolygon(t);
      gluDeleteTess(t);
    }
    benchmark::DoNotOptimize(sink.xy.data());
  }
  state.SetItemsProcessed(state.iterations() * kAreas);
}

void BM_EngineRibbons(benchmark::State& state) {
  VRibbonVertices v;
  VRibbonTexCoords t;
  VRibbonIndices idx;
  for (auto _ : state) {
    v.RemoveAll();
    t.RemoveAll();
    idx.RemoveAll();
    for (std::vector<_VPoint3>& r : g_roads) {
      // Tested before a road is added, so the last road may take the array past 60000. The three
      // arrays are cleared together because the indices refer to the vertices.
      if (v.GetSize() > 60000) {  // a new set of arrays, as the renderer does per layer
        v.RemoveAll();
        t.RemoveAll();
        idx.RemoveAll();
      }
      ZGLCreatePolyLineCropFixedList(v, t, idx, r.data(), static_cast<unsigned>(r.size()), 0, 8.0f, 1);
    }
    benchmark::DoNotOptimize(idx.GetData());
  }
  state.SetItemsProcessed(state.iterations() * kRoads);
}

// The unit must agree with the division by 1e3 in main, which turns milliseconds into seconds.
BENCHMARK(BM_EngineTriangulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGluTriangulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRibbons)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, or the benchmarks would loop over empty lists.
  MakeInput();
  InitializeInterleaved(argc, argv, 5, "0.1");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Failed())
      return 1;
  printf("\nmedian of the interleaved repetitions, with its range:\n");
  reporter.PrintRatio("triangulation, engine / GLU direct (goal <= 1.20)", "BM_EngineTriangulate", "BM_DirectGluTriangulate");
  const double engine = reporter.Time("BM_EngineTriangulate"), direct = reporter.Time("BM_DirectGluTriangulate");
  const double ribbons = reporter.Time("BM_EngineRibbons");
  if (engine > 0 && direct > 0) {
    // With 50 ms for the engine and 40 ms for GLU this prints 200000 and 250000 areas/s and an
    // overhead of 1.250.
    printf("triangulation: %.0f areas/s (engine), %.0f areas/s (GLU direct); overhead %.3f (goal <= 1.20)\n",
           kAreas / (engine / 1e3), kAreas / (direct / 1e3), engine / direct);
  }
  if (ribbons > 0) printf("ribbons: %.0f road polylines/s\n", kRoads / (ribbons / 1e3));
  return 0;
}
