#pragma once
// Counts the bytes that operator new hands out on this thread while an
// AllocationCounter lives (test_db replaces the global operator new).
#include <cstddef>

namespace fbxtest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    size_t bytes() const;

private:
    size_t start_;
};

} // namespace fbxtest
