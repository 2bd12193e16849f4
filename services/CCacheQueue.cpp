/*
 * Keeps UTF-16 texts, each closed by a zero unit, in a fixed ring between a head and a tail index,
 * and copies the ring to and from one file image. push writes at the tail, pop reads from the
 * head, and both wrap through inc. load has to come before dump, because it sets the file name
 * that dump writes to, and changes reach the disk only when dump is called.
 */
#include "CCacheQueue.h"

#include <string.h>

#include "CVFile.h"
#include "FileReplace.h"
#include "VBytes.h"

CCacheQueue::CCacheQueue() : m_nHead(0), m_nTail(0), m_ring(RING_UNITS, 0) {}

int CCacheQueue::size() const
{
    // Units in use, closing zeros included. A wrapped queue with head 102390 and tail 10 holds 10
    // + 102400 - 102390 = 20.
    return m_nTail >= m_nHead ? m_nTail - m_nHead : m_nTail + RING_UNITS - m_nHead;
}

void CCacheQueue::inc(int& index) const
{
    if (++index >= RING_UNITS)
        index = 0;
}

int CCacheQueue::push(const CVString& text)
{
    int n = text.GetLength();
    if (n > MAX_TEXT)
        return -1;
    // After this loop the texts take at most 102300 units with the new one, and its zero makes
    // 102301, so the tail cannot catch up with the head and make a full ring look empty.
    while (size() != 0 && size() + n >= MAX_TEXT + 1)
        pop();
    const unsigned short* u = text;
    int tail = m_nTail;
    for (int i = 0; i < n; ++i) {
        m_ring[tail] = u[i];
        inc(tail);
    }
    m_ring[tail] = 0;
    inc(tail);
    m_nTail = tail;
    return 0;
}

CVString CCacheQueue::pop()
{
    std::vector<unsigned short> units;
    int head = m_nHead;
    while (head != m_nTail) {
        unsigned short c = m_ring[head];
        inc(head);
        if (c == 0)
            break;
        units.push_back(c);
    }
    m_nHead = head;
    // Built by length: a queued text may be longer than a zero-terminated build keeps.
    CVString text;
    if (!units.empty()) {
        unsigned short* out = text.GetBufferSetLength((int)units.size());
        if (out)
            memcpy(out, units.data(), units.size() * sizeof(unsigned short));
    }
    return text;
}

CVString CCacheQueue::followString()
{
    if (size() > RING_UNITS / 2 - 1)
        return pop();
    return CVString();
}

int CCacheQueue::dump()
{
    std::vector<unsigned char> bytes(FILE_SIZE);
    for (int i = 0; i < RING_UNITS; ++i) {
        bytes[2 * i] = (unsigned char)(m_ring[i] & 0xFF);
        bytes[2 * i + 1] = (unsigned char)(m_ring[i] >> 8);
    }
    VPutLE32(&bytes[RING_UNITS * 2], (uint32_t)m_nHead);
    VPutLE32(&bytes[RING_UNITS * 2 + 4], (uint32_t)m_nTail);
    return ReplaceFileBytes(m_strFile, bytes.data(), (uint32_t)bytes.size()) ? 0 : -1;
}

void CCacheQueue::Clear()
{
    m_ring.assign(RING_UNITS, 0);
    m_nHead = m_nTail = 0;
}

int CCacheQueue::load(const CVString& name)
{
    m_strFile = name;
    std::vector<unsigned char> bytes(FILE_SIZE);
    CVFile file;
    bool ok = file.Open(name, VFILE_READ) && file.GetLength() == FILE_SIZE &&
              file.Read(bytes.data(), FILE_SIZE) == (uint32_t)FILE_SIZE;
    file.Close();
    int32_t head = ok ? (int32_t)VGetLE32(&bytes[RING_UNITS * 2]) : -1;
    int32_t tail = ok ? (int32_t)VGetLE32(&bytes[RING_UNITS * 2 + 4]) : -1;
    // A failed read leaves -1 in both indexes, so it ends here in the same way as a damaged file.
    if (head < 0 || head >= RING_UNITS || tail < 0 || tail >= RING_UNITS) {
        Clear();
        return -1;
    }
    for (int i = 0; i < RING_UNITS; ++i)
        m_ring[i] = (unsigned short)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    m_nHead = head;
    m_nTail = tail;
    return 0;
}
