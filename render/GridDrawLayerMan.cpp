/*
 * Deletes a tile's draw objects on ReleaseData or destruction; neither looks at the reference
 * count first.
 */
#include "GridDrawLayerMan.h"

#include "CVMem.h"

GridDrawLayerMan::GridDrawLayerMan() : m_ulEmpty(0), m_ulAnimStart(0), m_fGrowth(0.0f), m_nRef(0) {}

GridDrawLayerMan::~GridDrawLayerMan()
{
    ReleaseData();
}

void GridDrawLayerMan::ReleaseData()
{
    for (int i = 0; i < m_arObjs.GetSize(); ++i)
        VDelete(m_arObjs[i]);
    m_arObjs.SetSize(0);
}
