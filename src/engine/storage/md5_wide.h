#pragma once
// Private to the MD5 files: the digests (16 bytes each, one after the other) of eight messages of one
// length side by side in 256-bit registers, where the processor has them (MD5WideLanesAvailable).

#include <cstddef>

bool MD5WideLanesAvailable();
void MD5WideLanes(const unsigned char* const* data, std::size_t length, unsigned char* digests);
