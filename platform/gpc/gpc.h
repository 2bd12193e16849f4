// Polygon to triangle strips, with the call shape the area triangulation uses.
// Our own layer over GLU's tessellator: it covers the same area as the polygon (holes and
// self-touching contours included, odd winding rule) and reports it as strips.
#ifndef PLATFORM_GPC_H
#define PLATFORM_GPC_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  float x;
  float y;
} gpc_vertex;

typedef struct {
  int num_vertices;
  gpc_vertex* vertex;
} gpc_vertex_list;

typedef struct {
  int num_contours;
  int* hole;                 // one flag per contour; with the odd rule a hole needs no special order
  gpc_vertex_list* contour;
} gpc_polygon;

typedef struct {
  int num_strips;
  gpc_vertex_list* strip;
} gpc_tristrip;

// Fills `result` with strips covering `polygon`; on failure (or an empty polygon) `result` has no strip.
// `result` is overwritten, not freed first. The strip records and their vertices share one block:
// release them only with gpc_free_tristrip.
void gpc_polygon_to_tristrip(const gpc_polygon* polygon, gpc_tristrip* result);
void gpc_free_tristrip(gpc_tristrip* tristrip);

#ifdef __cplusplus
}
#endif

#endif
