// CCacheQueue: a text queue that survives restarts in a file, the store of the idle position
// uploader. Texts lie one after another in a ring of 102400 UTF-16 units, each followed by a zero
// unit; head == tail is empty. The file is the ring's 204800 bytes (units little-endian) and then
// the head and tail indexes, 204808 bytes in all.
//
// Kept safe: the file is replaced whole (temporary file, flush, rename), so a cut write never
// leaves a half queue behind; a file whose indexes lie outside the ring, or whose size is not the
// queue's, loads as an empty queue.
//
// No lock: one thread owns a queue.
#ifndef SERVICES_CCACHEQUEUE_H
#define SERVICES_CCACHEQUEUE_H

#include <stdint.h>

#include <vector>

#include "CVString.h"

class CCacheQueue {
public:
    enum { RING_UNITS = 102400, MAX_TEXT = 102300, FILE_SIZE = RING_UNITS * 2 + 8 };

    CCacheQueue();

    int size() const;
    int getMaxSize() const { return RING_UNITS; }
    void inc(int& index) const;

    // -1 for a text over 102300 units; otherwise the oldest texts make room and the text goes in. 0.
    int push(const CVString& text);
    // The oldest text (empty for an empty queue).
    CVString pop();
    // Pops one text when the queue is more than half full; else an empty text.
    CVString followString();

    // 0, or -1 when the file cannot be written.
    int dump();
    // 0, or -1 (and an empty queue) for a missing or damaged file.
    int load(const CVString& name);

    int Head() const { return m_nHead; }
    int Tail() const { return m_nTail; }

private:
    void Clear();

    CVString m_strFile;
    int32_t m_nHead;
    int32_t m_nTail;
    std::vector<unsigned short> m_ring;
};

#endif
