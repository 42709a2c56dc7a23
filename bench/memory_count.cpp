/*
 * Replaces the global operators new and delete so that each block adds its usable size to a
 * running total, which drives a peak that resetPeak() rebases and peakSinceReset() reads back as a
 * difference.
 */
#include "memory_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* allocate(std::size_t size) {
    // A null result for a zero-byte request would look like a failure, so one byte is asked for.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = inUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once another thread has stored a higher
    // peak.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return p;
}

void release(void* p) {
    if (p != nullptr) {
        // The size has to be read before the block is freed.
        inUse.fetch_sub(malloc_usable_size(p));
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace kelvo::bench {

void resetPeak() {
    base = inUse.load();
    peak = base.load();
}

std::size_t peakSinceReset() {
    return peak.load() - base.load();
}

}  // namespace kelvo::bench
