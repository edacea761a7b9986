#include "largemem.h"

#include <sys/mman.h>

void* MapLargeBlock(size_t bytes, size_t& mapped) {
    constexpr size_t hugePage = size_t{2} << 20;
    mapped = TlargeAllocator<uint8_t>::largeLength(bytes);
    if (mapped < bytes || mapped > SIZE_MAX - hugePage) return nullptr;
    // Mapped a huge page longer than asked, and trimmed to the part that starts on a huge page's
    // boundary: the kernel can back only whole aligned 2 MB stretches by huge pages.
    void* raw = mmap(nullptr, mapped + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + hugePage - 1) & ~uintptr_t{hugePage - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + mapped + hugePage;
    if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, mapped, MADV_HUGEPAGE);
#endif
    return p;
}

void UnmapLargeBlock(void* p, size_t mapped) {
    if (p) munmap(p, mapped);
}
