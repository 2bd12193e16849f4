"""Feature types of the demo city: the style id that every object set of a
generated tile carries, and what the map styles must provide for it.

One table is the single source for the tile generator (which set an object goes
into, from which view level on it is kept) and for the style generator (which
style records a feature type needs at which levels, and the colours and widths
that make the demo city read well).  Change a number here and both follow.

Fields of a `Feature`:
  id          the 16-bit feature type, written as the object set's style id
  key         short ASCII name used in city.json and by the other generators
  layer       layer kind the objects sit in: 3 point labels, 4 lines,
              7 surfaces, 8 buildings, 9 images (road names along lines, layer
              kind 5, use the feature type of their road)
  min_level   lowest view level at which the feature is kept (level mask)
  label_level lowest view level of its names (road-name labels, place names);
              None when it carries no name
  dis_kinds   style record kinds it needs: 0 point icon, 1 line, 2 surface,
              3 house, 4 text, 5 road texture
  fill        suggested RGBA fill colour (lines, surfaces, houses)
  border      suggested RGBA border colour (lines) or wall colour (houses)
  width       suggested line width in pixels at level 18 (roads); narrower
              levels scale it down
  text        suggested (colour, halo, font size) for its names
  icon        suggested icon file name (point labels)
"""

from collections import namedtuple

Feature = namedtuple(
    "Feature",
    "id key layer min_level label_level dis_kinds fill border width text icon",
)

LAYER_POINT = 3
LAYER_LINE = 4
LAYER_ROAD_NAME = 5
LAYER_SURFACE = 7
LAYER_BUILDING = 8
LAYER_IMAGE = 9

DIS_ICON, DIS_LINE, DIS_SURFACE, DIS_HOUSE, DIS_TEXT, DIS_ROAD_TEXTURE = range(6)

_BLACK = (0x33, 0x33, 0x33, 0xFF)
_HALO = (0xFF, 0xFF, 0xFF, 0xFF)

FEATURES = [
    # Roads (lines, layer 4; their names along the line use the same type).
    Feature(101, "expressway", LAYER_LINE, 9, 12, (DIS_LINE, DIS_ROAD_TEXTURE, DIS_TEXT),
            (0xFF, 0xC1, 0x4D, 0xFF), (0xD8, 0x8E, 0x1E, 0xFF), 14,
            ((0x5A, 0x3A, 0x00, 0xFF), _HALO, 14), None),
    Feature(102, "arterial", LAYER_LINE, 11, 14, (DIS_LINE, DIS_ROAD_TEXTURE, DIS_TEXT),
            (0xFF, 0xF3, 0xA6, 0xFF), (0xD9, 0xC2, 0x6A, 0xFF), 10,
            (_BLACK, _HALO, 13), None),
    Feature(103, "street", LAYER_LINE, 14, 16, (DIS_LINE, DIS_TEXT),
            (0xFF, 0xFF, 0xFF, 0xFF), (0xC8, 0xC8, 0xC8, 0xFF), 6,
            ((0x55, 0x55, 0x55, 0xFF), _HALO, 12), None),
    # Surfaces (layer 7).
    Feature(201, "urban", LAYER_SURFACE, 3, None, (DIS_SURFACE,),
            (0xEF, 0xE9, 0xDF, 0xFF), None, None, None, None),
    Feature(202, "water", LAYER_SURFACE, 9, None, (DIS_SURFACE,),
            (0x9C, 0xC8, 0xF0, 0xFF), None, None, None, None),
    Feature(203, "park", LAYER_SURFACE, 12, None, (DIS_SURFACE,),
            (0xBF, 0xE3, 0xA8, 0xFF), None, None, None, None),
    Feature(204, "campus", LAYER_SURFACE, 14, None, (DIS_SURFACE,),
            (0xF2, 0xDE, 0xD8, 0xFF), None, None, None, None),
    # Buildings (layer 8).
    Feature(301, "building", LAYER_BUILDING, 16, None, (DIS_HOUSE,),
            (0xE4, 0xDF, 0xD6, 0xFF), (0xC9, 0xC1, 0xB3, 0xFF), None, None, None),
    Feature(302, "tower", LAYER_BUILDING, 16, None, (DIS_HOUSE,),
            (0xD6, 0xDC, 0xE8, 0xFF), (0xAE, 0xB7, 0xC9, 0xFF), None, None, None),
    # Place names and POIs (point labels, layer 3).
    Feature(401, "city", LAYER_POINT, 3, 3, (DIS_TEXT,),
            None, None, None, ((0x22, 0x22, 0x22, 0xFF), _HALO, 18), None),
    Feature(402, "district", LAYER_POINT, 12, 12, (DIS_TEXT,),
            None, None, None, ((0x66, 0x55, 0x77, 0xFF), _HALO, 15), None),
    Feature(403, "water_name", LAYER_POINT, 12, 12, (DIS_TEXT,),
            None, None, None, ((0x2B, 0x5F, 0x9E, 0xFF), _HALO, 13), None),
    Feature(404, "park_name", LAYER_POINT, 14, 14, (DIS_TEXT,),
            None, None, None, ((0x2E, 0x6B, 0x2E, 0xFF), _HALO, 12), None),
    Feature(410, "government", LAYER_POINT, 13, 13, (DIS_ICON, DIS_TEXT),
            None, None, None, (_BLACK, _HALO, 12), "poi_gov.png"),
    Feature(411, "hospital", LAYER_POINT, 14, 14, (DIS_ICON, DIS_TEXT),
            None, None, None, ((0xC0, 0x20, 0x20, 0xFF), _HALO, 12), "poi_hospital.png"),
    Feature(412, "school", LAYER_POINT, 15, 15, (DIS_ICON, DIS_TEXT),
            None, None, None, (_BLACK, _HALO, 12), "poi_school.png"),
    Feature(413, "hotel", LAYER_POINT, 16, 16, (DIS_ICON, DIS_TEXT),
            None, None, None, (_BLACK, _HALO, 11), "poi_hotel.png"),
    Feature(414, "restaurant", LAYER_POINT, 17, 17, (DIS_ICON, DIS_TEXT),
            None, None, None, ((0x99, 0x55, 0x11, 0xFF), _HALO, 11), "poi_food.png"),
    Feature(415, "bank", LAYER_POINT, 17, 17, (DIS_ICON, DIS_TEXT),
            None, None, None, (_BLACK, _HALO, 11), "poi_bank.png"),
    Feature(416, "mall", LAYER_POINT, 15, 15, (DIS_ICON, DIS_TEXT),
            None, None, None, ((0x80, 0x30, 0x80, 0xFF), _HALO, 12), "poi_mall.png"),
    Feature(417, "subway", LAYER_POINT, 14, 14, (DIS_ICON, DIS_TEXT),
            None, None, None, ((0x10, 0x50, 0xA0, 0xFF), _HALO, 12), "poi_subway.png"),
    Feature(418, "scenic", LAYER_POINT, 13, 13, (DIS_ICON, DIS_TEXT),
            None, None, None, ((0x2E, 0x6B, 0x2E, 0xFF), _HALO, 12), "poi_scenic.png"),
    # The one raster image (layer 9): the emblem on the central square.
    Feature(501, "emblem", LAYER_IMAGE, 16, None, (), None, None, None, None, None),
]

BY_ID = {f.id: f for f in FEATURES}
BY_KEY = {f.key: f for f in FEATURES}

# Road classes in city.json, with their carriageway width in map units.
ROAD_CLASSES = {
    "expressway": (BY_KEY["expressway"], 40),
    "arterial": (BY_KEY["arterial"], 28),
    "street": (BY_KEY["street"], 14),
}


def feature(key):
    """The feature of a key (KeyError for an unknown key)."""
    return BY_KEY[key]


def as_json():
    """The table as plain JSON values, as written into city.json."""
    out = []
    for f in FEATURES:
        d = f._asdict()
        d["dis_kinds"] = list(f.dis_kinds)
        for k in ("fill", "border"):
            if d[k] is not None:
                d[k] = list(d[k])
        if f.text is not None:
            d["text"] = {"colour": list(f.text[0]), "halo": list(f.text[1]), "size": f.text[2]}
        out.append(d)
    return out
