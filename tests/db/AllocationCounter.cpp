/*
 * Replaces the global operator new and delete with malloc and free, adding each requested size to
 * a per-thread total while a counter lives on that thread.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int counting = 0;
thread_local size_t counted = 0;
} // namespace

// Forwarding to malloc keeps the sanitizers' checks on every allocation.
void* operator new(std::size_t size)
{
    if (counting > 0)
        counted += size;
    // malloc(0) may return null, which would look like a failure here.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace fbxtest {

AllocationCounter::AllocationCounter() : start_(counted)
{
    ++counting;
}

AllocationCounter::~AllocationCounter()
{
    --counting;
}

size_t AllocationCounter::bytes() const
{
    return counted - start_;
}

} // namespace fbxtest
