#pragma once
// Asks the processor to bring one cache line towards its first-level cache. Written as a volatile
// instruction where the processor has one: the compiler may otherwise treat a prefetch whose address
// comes from a search loop as having no effect and remove the loop together with the prefetch.

inline void PrefetchLine(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
