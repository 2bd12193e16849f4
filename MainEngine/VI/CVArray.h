// CVArray: the engine's growable array, over an element type and the type elements are passed in
// (CVArray<CVString, CVString&>, CVArray<int, int>, CVArray<_VPoint, _VPoint>, ...).
//
// Elements 0 .. m_nSize-1 are constructed objects; places m_nSize .. m_nMaxSize-1 are raw memory.
// Elements are moved by plain byte copy when the block grows and when elements are inserted or
// removed, so element types must not point into themselves (CVString, records of strings, pointers
// and nested CVArrays are fine). Every new element is zero-filled, then default-constructed; a
// removed element is destroyed. The first allocation is exactly the size asked for; later growth
// takes max(m_nMaxSize + step, new size), where the step is m_nGrowBy, or when that is 0 an eighth
// of the current size clamped to 4..1024. The block never shrinks except when the size goes to 0.
//
// Callers read m_pData, m_nSize directly (or through the inline accessors). Indexes are not
// checked. When memory runs out while growing, the array is left as it was.
// No locking: an array belongs to one object and is used under that object's locks.
#ifndef VI_CVARRAY_H
#define VI_CVARRAY_H

#include <string.h>
#include <new>
#include <memory>
#include <type_traits>

#include "CVMem.h"

template <class TYPE, class ARG_TYPE>
class CVArray {
public:
    CVArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) {}
    CVArray(const CVArray& src) : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) { Copy(src); }
    virtual ~CVArray()
    {
        DestroyRange(0, m_nSize);
        CVMem::Deallocate(m_pData);
    }
    CVArray& operator=(const CVArray& src)
    {
        Copy(src);
        return *this;
    }

    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int IsEmpty() const { return m_nSize == 0; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE& operator[](int index) { return m_pData[index]; }
    const TYPE& operator[](int index) const { return m_pData[index]; }
    TYPE& ElementAt(int index) { return m_pData[index]; }
    const TYPE& GetAt(int index) const { return m_pData[index]; }
    void SetAt(int index, ARG_TYPE newElement) { m_pData[index] = newElement; }

    // growBy -1 keeps the current grow-by; any other value (0 included) replaces it first.
    void SetSize(int newSize, int growBy = -1);
    // When index >= size the array first grows to index + 1; then element index is assigned.
    void SetAtGrow(int index, ARG_TYPE newElement);
    // SetAtGrow(size, element); returns the new element's index.
    int Add(ARG_TYPE newElement)
    {
        int index = m_nSize;
        SetAtGrow(index, newElement);
        return index;
    }
    void InsertAt(int index, ARG_TYPE newElement, int count = 1);
    // Destroys count elements from index and moves the following ones down; the block stays.
    void RemoveAt(int index, int count = 1);
    // SetSize(0): destroys every element and frees the block.
    void RemoveAll() { SetSize(0, -1); }
    // Returns the old size (the index of the first appended element).
    int Append(const CVArray& src);
    int Append(const TYPE* items, unsigned int count);
    void Copy(const CVArray& src);

    TYPE* m_pData;   // the element block, null when nothing is allocated
    int m_nSize;     // live elements
    int m_nMaxSize;  // places in the block
    int m_nGrowBy;   // places added when the block must grow; 0 selects the automatic step

private:
    // An element passed by reference may be one of this array's own elements.
    static constexpr bool kMayAlias =
        std::is_reference<ARG_TYPE>::value &&
        std::is_same<typename std::remove_cv<typename std::remove_reference<ARG_TYPE>::type>::type, TYPE>::value;

    void ConstructRange(int from, int to)
    {
        if (to <= from)
            return;
        VMemZero((void*)(m_pData + from), (size_t)(to - from) * sizeof(TYPE));
        for (int i = from; i < to; ++i)
            ::new ((void*)(m_pData + i)) TYPE;
    }
    void DestroyRange(int from, int to)
    {
        for (int i = from; i < to; ++i)
            (m_pData + i)->~TYPE();
    }
    int InBlock(const void* p) const
    {
        const unsigned char* b = (const unsigned char*)m_pData;
        const unsigned char* q = (const unsigned char*)p;
        return b && q >= b && q < b + (size_t)m_nMaxSize * sizeof(TYPE);
    }
    template <class E>
    void DoInsertAt(int index, E& newElement, int count);
};

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy)
{
    if (growBy != -1)
        m_nGrowBy = growBy;

    if (newSize <= 0) {
        DestroyRange(0, m_nSize);
        CVMem::Deallocate(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }

    if (m_pData == nullptr) {
        TYPE* p = (TYPE*)CVMem::Allocate((size_t)newSize * sizeof(TYPE));
        if (!p)
            return;
        m_pData = p;
        ConstructRange(0, newSize);
        m_nSize = m_nMaxSize = newSize;
        return;
    }

    if (newSize <= m_nMaxSize) {
        if (newSize > m_nSize)
            ConstructRange(m_nSize, newSize);
        else if (newSize < m_nSize)
            DestroyRange(newSize, m_nSize);
        m_nSize = newSize;
        return;
    }

    long long step = m_nGrowBy;
    if (step == 0) {
        step = m_nSize / 8;
        if (step < 4)
            step = 4;
        else if (step > 1024)
            step = 1024;
    }
    long long newMax = (long long)m_nMaxSize + step;
    if (newMax < newSize)
        newMax = newSize;
    if (newMax > 0x7FFFFFFF)
        newMax = 0x7FFFFFFF;
    TYPE* p = (TYPE*)CVMem::Allocate((size_t)newMax * sizeof(TYPE));
    if (!p)
        return;
    if (m_nSize > 0)
        memcpy((void*)p, (const void*)m_pData, (size_t)m_nSize * sizeof(TYPE));
    CVMem::Deallocate(m_pData);
    m_pData = p;
    ConstructRange(m_nSize, newSize);
    m_nSize = newSize;
    m_nMaxSize = (int)newMax;
}

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::SetAtGrow(int index, ARG_TYPE newElement)
{
    if (index < 0)
        return;
    if (index >= m_nSize) {
        if constexpr (kMayAlias) {
            if (InBlock(std::addressof(newElement))) {
                // The growth may move the block the element lives in.
                TYPE keep(newElement);
                SetSize(index + 1, -1);
                if (index < m_nSize)
                    m_pData[index] = keep;
                return;
            }
        }
        SetSize(index + 1, -1);
        if (index >= m_nSize)
            return;
    }
    m_pData[index] = newElement;
}

template <class TYPE, class ARG_TYPE>
template <class E>
void CVArray<TYPE, ARG_TYPE>::DoInsertAt(int index, E& newElement, int count)
{
    if (index < m_nSize) {
        int oldSize = m_nSize;
        SetSize(m_nSize + count, -1);
        if (m_nSize != oldSize + count)
            return;
        DestroyRange(oldSize, oldSize + count);
        memmove((void*)(m_pData + index + count), (const void*)(m_pData + index),
                (size_t)(oldSize - index) * sizeof(TYPE));
        ConstructRange(index, index + count);
    } else {
        SetSize(index + count, -1);
        if (m_nSize != index + count)
            return;
    }
    for (int i = index; i < index + count; ++i)
        m_pData[i] = newElement;
}

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::InsertAt(int index, ARG_TYPE newElement, int count)
{
    if (index < 0 || count <= 0)
        return;
    if constexpr (kMayAlias) {
        if (InBlock(std::addressof(newElement))) {
            // The element may live in the part that moves up or in a block that the growth frees.
            TYPE keep(newElement);
            DoInsertAt(index, keep, count);
            return;
        }
    }
    DoInsertAt(index, newElement, count);
}

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::RemoveAt(int index, int count)
{
    if (count <= 0)
        return;
    DestroyRange(index, index + count);
    int rest = m_nSize - (index + count);
    if (rest > 0)
        memmove((void*)(m_pData + index), (const void*)(m_pData + index + count), (size_t)rest * sizeof(TYPE));
    m_nSize -= count;
}

template <class TYPE, class ARG_TYPE>
int CVArray<TYPE, ARG_TYPE>::Append(const CVArray& src)
{
    int oldSize = m_nSize;
    int n = src.m_nSize;  // read before growing: src may be this array
    if (n <= 0)
        return oldSize;
    SetSize(oldSize + n, -1);
    if (m_nSize != oldSize + n)
        return oldSize;
    for (int i = 0; i < n; ++i)
        m_pData[oldSize + i] = src.m_pData[i];
    return oldSize;
}

template <class TYPE, class ARG_TYPE>
int CVArray<TYPE, ARG_TYPE>::Append(const TYPE* items, unsigned int count)
{
    int oldSize = m_nSize;
    if (count == 0 || items == nullptr || count > 0x7FFFFFFFu - (unsigned)oldSize)
        return oldSize;
    // items may lie inside this array's block, which the growth may move.
    long long inside = InBlock(items) ? (long long)(items - m_pData) : -1;
    SetSize(oldSize + (int)count, -1);
    if (m_nSize != oldSize + (int)count)
        return oldSize;
    if (inside >= 0)
        items = m_pData + inside;
    if (std::is_trivially_copyable<TYPE>::value) {
        memmove((void*)(m_pData + oldSize), (const void*)items, (size_t)count * sizeof(TYPE));
    } else {
        for (unsigned int i = 0; i < count; ++i)
            m_pData[oldSize + i] = items[i];
    }
    return oldSize;
}

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::Copy(const CVArray& src)
{
    if (&src == this)
        return;
    SetSize(src.m_nSize, -1);
    int n = m_nSize < src.m_nSize ? m_nSize : src.m_nSize;
    for (int i = 0; i < n; ++i)
        m_pData[i] = src.m_pData[i];
}

#endif
