#pragma once
// Memory for large working arrays (pictures, grids, per-pixel caches). A block of a megabyte or
// more gets an anonymous mapping of its own: the kernel hands it out zeroed, it starts on a 2 MB
// boundary and is asked to be backed by huge pages where the system has them, so that its first
// writes fault in 2 MB at a time instead of 4 KB (on a virtual machine most of the cost of making
// a new grid or map), and the frame's scattered reads need fewer address translations. Smaller
// blocks come from the heap.
#include <cstddef>
#include <cstdint>
#include <new>

inline constexpr size_t largeBlockMin = size_t{1} << 20;

// A zeroed mapping of at least bytes (bytes >= largeBlockMin), its length in mapped; nullptr when
// the system has no room.
void* MapLargeBlock(size_t bytes, size_t& mapped);
// Gives back a block MapLargeBlock made, with the length it gave.
void UnmapLargeBlock(void* p, size_t mapped);

// The allocator of a container that may grow large: its large blocks come from MapLargeBlock,
// the others from the heap.
template <class T> struct TlargeAllocator {
    using value_type = T;
    TlargeAllocator() noexcept = default;
    template <class U> TlargeAllocator(const TlargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < largeBlockMin) return static_cast<T*>(::operator new(bytes));
        size_t mapped = 0;
        void* p = MapLargeBlock(bytes, mapped);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < largeBlockMin)
            ::operator delete(p);
        else
            UnmapLargeBlock(p, largeLength(bytes));
    }
    template <class U> bool operator==(const TlargeAllocator<U>&) const noexcept { return true; }

    // The length MapLargeBlock maps for a block of bytes.
    static size_t largeLength(size_t bytes) { return (bytes + 4095) & ~size_t{4095}; }
};
