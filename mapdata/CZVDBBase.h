// CZVDBBase: the common base of the data engine's value classes (tile keys, geo objects, layers,
// sets, entities). It carries nothing but the virtual destructor, so that every such object can be
// released through a base pointer. No state, no locks.
#ifndef MAPDATA_CZVDBBASE_H
#define MAPDATA_CZVDBBASE_H

class CZVDBBase {
public:
    CZVDBBase() {}
    virtual ~CZVDBBase() {}
};

#endif
