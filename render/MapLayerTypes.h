// The renderer's small enumerations: layer types (which also name the draw order slots of the map
// view), how an extension layer draws, where a layer's icons stand on their point, the reload rule
// bits and the two buffers of a layer's data. Plain values, shared by every thread.
#ifndef RENDER_MAPLAYERTYPES_H
#define RENDER_MAPLAYERTYPES_H

enum ELAYERTYPE {
    LAYER_FREE = 0,  // a free extension slot
    LAYER_MAP = 1,
    LAYER_SATELLITE = 2,
    LAYER_TRAFFIC = 3,
    LAYER_LABEL = 4,
    LAYER_SATELLITE_LABEL = 5,
    LAYER_TRAFFIC_EVENT = 6,
    LAYER_LOCATION = 7,
    LAYER_SHARED_LOCATION = 8,
    LAYER_ROUTE = 10,
    LAYER_ITS_ROUTE = 11,
    LAYER_POI = 12,
    LAYER_FAV_POI = 13,
    LAYER_POI_BKG = 14,
    LAYER_BUS_LINE = 15,
    LAYER_FOCUS_RGC = 16,
    LAYER_CAL_DIS = 17,
    LAYER_COMPASS = 18,
    LAYER_POPUP = 19,
    LAYER_SHARED_POPUP = 20,
    LAYER_LOCATION_POPUP = 21
};

enum ELAYERDRAWTYPE {
    LAYER_DRAW_NONE = 0,
    LAYER_DRAW_VECTOR = 1
};

enum ELAYEROBJALIGNMENT {
    LAYER_ALIGN_NONE = 0,
    LAYER_ALIGN_BOTTOM = 1,  // the icon's bottom centre stands on the point
    LAYER_ALIGN_CENTER = 2   // the icon's centre lies on the point
};

// Reload rule bits of CBaseLayer::IsNeedLoad; a pending reason uses the same values plus 1.
enum EEXTENSIONUPDATATYPE {
    UPDATA_NONE = 0,
    UPDATA_FORCE = 1,     // reason only: asked for by the map view
    UPDATA_CHANGED = 2,   // the view changed
    UPDATA_SETTLED = 4,   // the view rested for longer than the interval
    UPDATA_INTERVAL = 8   // the interval passed
};

enum EDATACONTROLTYPE {
    DATA_CONTROL_FRONT = 0,
    DATA_CONTROL_BACK = 1
};

#endif
