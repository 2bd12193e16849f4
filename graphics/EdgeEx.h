// EdgeEx: one record of the anti-aliased polygon filler's scanline edge table.
// The table is an array of records, one per pixel row, of which only `next` (the head of the row's
// list) is used; edge records come one after another from a second array through a cursor.
// The clipping front end (GDI_Clip_line_to, line_clip_y, add_edge) fills the fields up to `next`;
// the fields after it belong to the filler, which walks the edges row by row.
#ifndef GRAPHICS_EDGEEX_H
#define GRAPHICS_EDGEEX_H

#include <stdint.h>

struct EdgeEx {
    uint16_t topFraction;     // y of the upper end & 255
    uint16_t bottomFraction;  // y of the lower end & 255
    int xColumn;              // x of the upper end >> 8
    int topRow;               // y of the upper end >> 8
    int dy;                   // lower y - upper y (24.8)
    int dx;                   // lower x - upper x (24.8)
    int direction;            // 0 given top to bottom, 1 bottom to top; unchanged for a horizontal edge
    int bottomRow;            // y of the lower end >> 8
    int xTop;                 // x of the upper end (24.8)
    int xBottom;              // x of the lower end (24.8)
    EdgeEx* next;             // next edge starting in the same row; in a row record, the list head

    // The filler's own state: the edge's place in the list of edges that cross the current row
    // (it computes each row's crossing from the fields above, exactly, so it keeps no running x).
    EdgeEx* active;
};

#endif
