// CVList: doubly linked list over an element type and the type elements are passed in.
//
// Nodes come from blocks of m_nBlockSize nodes (one CVMem allocation each) and are recycled through a
// free list; when the list becomes empty every block goes back to CVMem, and a list that keeps
// elements keeps all its blocks. A position (VPOSITION) is a node pointer handed out as an untyped
// pointer; null means none. Positions passed in must be nodes of the same list.
// No locking: a list belongs to one object and is used under that object's locks.
#ifndef VI_CVLIST_H
#define VI_CVLIST_H

#include <stdint.h>
#include <string.h>
#include <new>

#include "CVMem.h"

#ifndef VI_VPOSITION_DEFINED
#define VI_VPOSITION_DEFINED
// Position of an entry in a list or hash map; null means none.
typedef void* VPOSITION;
#endif

template <class TYPE, class ARG_TYPE>
class CVList {
public:
    struct CVNode {
        CVNode* pNext;
        CVNode* pPrev;
        TYPE data;
    };

    explicit CVList(int blockSize = 10)
        : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0), m_pNodeFree(nullptr), m_pBlocks(nullptr),
          m_nBlockSize(blockSize > 0 ? blockSize : 10)
    {
    }
    virtual ~CVList() { RemoveAll(); }
    CVList(const CVList&) = delete;
    CVList& operator=(const CVList&) = delete;

    int GetCount() const { return m_nCount; }
    int IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    VPOSITION GetHeadPosition() const { return (VPOSITION)m_pNodeHead; }
    VPOSITION GetTailPosition() const { return (VPOSITION)m_pNodeTail; }
    // The element at pos; pos moves to the next (or previous) node, null after the last.
    TYPE& GetNext(VPOSITION& pos)
    {
        CVNode* node = (CVNode*)pos;
        pos = (VPOSITION)node->pNext;
        return node->data;
    }
    TYPE& GetPrev(VPOSITION& pos)
    {
        CVNode* node = (CVNode*)pos;
        pos = (VPOSITION)node->pPrev;
        return node->data;
    }
    TYPE& GetAt(VPOSITION pos) { return ((CVNode*)pos)->data; }
    void SetAt(VPOSITION pos, ARG_TYPE newElement) { ((CVNode*)pos)->data = newElement; }

    VPOSITION AddHead(ARG_TYPE newElement);
    VPOSITION AddTail(ARG_TYPE newElement);
    // A null position is AddHead / AddTail.
    VPOSITION InsertBefore(VPOSITION position, ARG_TYPE newElement);
    VPOSITION InsertAfter(VPOSITION position, ARG_TYPE newElement);
    void RemoveAt(VPOSITION position);
    void RemoveHead() { if (m_pNodeHead) RemoveAt((VPOSITION)m_pNodeHead); }
    void RemoveTail() { if (m_pNodeTail) RemoveAt((VPOSITION)m_pNodeTail); }
    // Position of the node at index counted from the head; null when index < 0 or >= count.
    VPOSITION FindIndex(int index) const;
    // First node after startAfter (from the head when null) whose element equals value; null if none.
    VPOSITION Find(ARG_TYPE value, VPOSITION startAfter = nullptr) const;
    // Destroys every element, empties the list and frees every block.
    void RemoveAll();

    CVNode* m_pNodeHead;
    CVNode* m_pNodeTail;
    int m_nCount;
    CVNode* m_pNodeFree;  // free nodes, chained through pNext
    void* m_pBlocks;      // newest node block; each block links to the one allocated before it
    int m_nBlockSize;     // nodes per block

protected:
    // Takes a node from the free list (allocating a block when it is empty), zero-fills and
    // default-constructs its element; null when memory runs out.
    CVNode* NewNode(CVNode* pPrev, CVNode* pNext);
    // Destroys the element and puts the node on the free list; the last one frees every block.
    void FreeNode(CVNode* node);

private:
    // Block layout: byte size of the block (32-bit), link to the previous block, then the nodes.
    struct BlockHeader {
        uint32_t nBytes;
        BlockHeader* pPrev;
    };
    static size_t HeaderRoom() { return (sizeof(BlockHeader) + 15) & ~(size_t)15; }
};

template <class TYPE, class ARG_TYPE>
typename CVList<TYPE, ARG_TYPE>::CVNode* CVList<TYPE, ARG_TYPE>::NewNode(CVNode* pPrev, CVNode* pNext)
{
    if (m_pNodeFree == nullptr) {
        size_t bytes = HeaderRoom() + (size_t)m_nBlockSize * sizeof(CVNode);
        BlockHeader* block = (BlockHeader*)CVMem::Allocate(bytes);
        if (!block)
            return nullptr;
        block->nBytes = (uint32_t)bytes;
        block->pPrev = (BlockHeader*)m_pBlocks;
        m_pBlocks = block;
        // Chain the nodes in address order so that the first node of the block is used first.
        CVNode* nodes = (CVNode*)((unsigned char*)block + HeaderRoom());
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            nodes[i].pNext = m_pNodeFree;
            m_pNodeFree = &nodes[i];
        }
    }
    CVNode* node = m_pNodeFree;
    m_pNodeFree = node->pNext;
    ++m_nCount;
    node->pPrev = pPrev;
    node->pNext = pNext;
    VMemZero((void*)&node->data, sizeof(TYPE));
    ::new ((void*)&node->data) TYPE;
    return node;
}

template <class TYPE, class ARG_TYPE>
void CVList<TYPE, ARG_TYPE>::FreeNode(CVNode* node)
{
    node->data.~TYPE();
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    --m_nCount;
    if (m_nCount == 0)
        RemoveAll();
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement)
{
    CVNode* node = NewNode(nullptr, m_pNodeHead);
    if (!node)
        return nullptr;
    node->data = newElement;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = node;
    else
        m_pNodeTail = node;
    m_pNodeHead = node;
    return (VPOSITION)node;
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement)
{
    CVNode* node = NewNode(m_pNodeTail, nullptr);
    if (!node)
        return nullptr;
    node->data = newElement;
    if (m_pNodeTail)
        m_pNodeTail->pNext = node;
    else
        m_pNodeHead = node;
    m_pNodeTail = node;
    return (VPOSITION)node;
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::InsertBefore(VPOSITION position, ARG_TYPE newElement)
{
    if (position == nullptr)
        return AddHead(newElement);
    CVNode* old = (CVNode*)position;
    CVNode* node = NewNode(old->pPrev, old);
    if (!node)
        return nullptr;
    node->data = newElement;
    if (old->pPrev)
        old->pPrev->pNext = node;
    else
        m_pNodeHead = node;
    old->pPrev = node;
    return (VPOSITION)node;
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::InsertAfter(VPOSITION position, ARG_TYPE newElement)
{
    if (position == nullptr)
        return AddTail(newElement);
    CVNode* old = (CVNode*)position;
    CVNode* node = NewNode(old, old->pNext);
    if (!node)
        return nullptr;
    node->data = newElement;
    if (old->pNext)
        old->pNext->pPrev = node;
    else
        m_pNodeTail = node;
    old->pNext = node;
    return (VPOSITION)node;
}

template <class TYPE, class ARG_TYPE>
void CVList<TYPE, ARG_TYPE>::RemoveAt(VPOSITION position)
{
    CVNode* node = (CVNode*)position;
    if (!node)
        return;
    if (node == m_pNodeHead)
        m_pNodeHead = node->pNext;
    else
        node->pPrev->pNext = node->pNext;
    if (node == m_pNodeTail)
        m_pNodeTail = node->pPrev;
    else
        node->pNext->pPrev = node->pPrev;
    FreeNode(node);
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::FindIndex(int index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    CVNode* node = m_pNodeHead;
    while (index-- > 0)
        node = node->pNext;
    return (VPOSITION)node;
}

template <class TYPE, class ARG_TYPE>
VPOSITION CVList<TYPE, ARG_TYPE>::Find(ARG_TYPE value, VPOSITION startAfter) const
{
    CVNode* node = startAfter ? ((CVNode*)startAfter)->pNext : m_pNodeHead;
    for (; node; node = node->pNext)
        if (node->data == value)
            return (VPOSITION)node;
    return nullptr;
}

template <class TYPE, class ARG_TYPE>
void CVList<TYPE, ARG_TYPE>::RemoveAll()
{
    for (CVNode* node = m_pNodeHead; node; node = node->pNext)
        node->data.~TYPE();
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
    m_pNodeFree = nullptr;
    BlockHeader* block = (BlockHeader*)m_pBlocks;
    while (block) {
        BlockHeader* prev = block->pPrev;
        CVMem::Deallocate(block);
        block = prev;
    }
    m_pBlocks = nullptr;
}

#endif
