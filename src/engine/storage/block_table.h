#pragma once
// The block cache's table from block number (1 and up) to buffer: open addressing with linear probing in
// one flat array, so that a lookup reads one or two cache lines instead of a bucket, a node and then the
// buffer. Removal shifts the rest of a probe run back, so no deleted markers build up.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/buffer_arena.h"
#include "engine/storage/prefetch.h"
#include "platform/rtl/types.h"

class TBuffer;

class TBlockTable {
public:
    TBuffer* Find(Integer number) const {
        if (fSlots.empty()) return nullptr;
        for (std::size_t i = Home(number);; i = (i + 1) & fMask) {
            const TSlot& slot = fSlots[i];
            if (slot.Number == number) return slot.Buffer;
            if (slot.Number == 0) return nullptr;
        }
    }

    // Asks the processor to load the line where a lookup of the number starts.
    void PrefetchHome(Integer number) const {
        if (!fSlots.empty()) PrefetchLine(&fSlots[Home(number)]);
    }

    // Memory hints for a cached block: its buffer object and its bytes, both known from the entry alone,
    // so that the hints wait for nothing. The block's buffer, or null when it is not cached.
    TBuffer* PrefetchBuffer(Integer number, Integer byteCount) const {
        const TSlot* slot = SlotOf(number);
        if (!slot) return nullptr;
        PrefetchLine(slot->Buffer);
        if (slot->Bytes)
            for (Integer offset = 0; offset < byteCount; offset += 64)
                PrefetchLine(slot->Bytes + offset);
        return slot->Buffer;
    }

    // Memory hints for a cached block's buffer object and the lines of its bytes that hold the given
    // offsets (each below byteCount), for a reader of a few places of the block: the lines it does not
    // read are not loaded. The block's buffer, or null when it is not cached.
    TBuffer* PrefetchBufferParts(Integer number, const Integer* offsets, std::size_t count) const {
        const TSlot* slot = SlotOf(number);
        if (!slot) return nullptr;
        PrefetchLine(slot->Buffer);
        if (slot->Bytes)
            for (std::size_t k = 0; k < count; ++k)
                PrefetchLine(slot->Bytes + offsets[k]);
        return slot->Buffer;
    }

    // Memory hints for the start of a cached block: the first lines of its buffer object (where a page
    // keeps its header) and of its bytes; for a search that reads a few places of a large block.
    void PrefetchBufferHead(Integer number) const {
        if (fSlots.empty()) return;
        for (std::size_t i = Home(number);; i = (i + 1) & fMask) {
            const TSlot& slot = fSlots[i];
            if (slot.Number == 0) return;
            if (slot.Number != number) continue;
            const char* object = reinterpret_cast<const char*>(slot.Buffer);
            for (int offset = 0; offset < 192; offset += 64)
                PrefetchLine(object + offset);
            if (slot.Bytes) PrefetchLine(slot.Bytes);
            return;
        }
    }

    // Enters a number that is not in the table yet; bytes is where its buffer keeps the block (a hint for
    // the prefetch only: it is never read through).
    void Insert(Integer number, TBuffer* buffer, const Byte* bytes = nullptr) {
        if ((fCount + 1) * 4 > fSlots.size() * 3) Grow();
        std::size_t i = Home(number);
        while (fSlots[i].Number != 0)
            i = (i + 1) & fMask;
        fSlots[i] = {number, buffer, bytes};
        ++fCount;
    }

    // Removes the number's entry when it holds this buffer; false otherwise.
    bool Erase(Integer number, const TBuffer* buffer) {
        if (fSlots.empty()) return false;
        std::size_t hole = Home(number);
        while (fSlots[hole].Number != number) {
            if (fSlots[hole].Number == 0) return false;
            hole = (hole + 1) & fMask;
        }
        if (fSlots[hole].Buffer != buffer) return false;
        for (std::size_t j = (hole + 1) & fMask; fSlots[j].Number != 0; j = (j + 1) & fMask) {
            // The entry at j may fill the hole when the hole lies on its probe path.
            const std::size_t home = Home(fSlots[j].Number);
            if (((j - home) & fMask) >= ((j - hole) & fMask)) {
                fSlots[hole] = fSlots[j];
                hole = j;
            }
        }
        fSlots[hole] = TSlot{};
        --fCount;
        return true;
    }

    std::size_t Size() const { return fCount; }

    // Makes room for count entries in all at once, so that a table about to take many entries grows
    // once instead of doubling again and again (each time entering every entry anew).
    void Reserve(std::size_t count) {
        std::size_t size = fSlots.empty() ? 16 : fSlots.size();
        while (count * 4 > size * 3)
            size *= 2;
        if (size > fSlots.size()) Rebuild(size);
    }

    // Empties the table, keeping its room.
    void Clear() {
        std::fill(fSlots.begin(), fSlots.end(), TSlot{});
        fCount = 0;
    }

private:
    struct TSlot {
        Integer Number = 0; // 0: free
        TBuffer* Buffer = nullptr;
        const Byte* Bytes = nullptr;
    };
    // The number's entry, or null when it is not in the table.
    const TSlot* SlotOf(Integer number) const {
        if (fSlots.empty()) return nullptr;
        for (std::size_t i = Home(number);; i = (i + 1) & fMask) {
            const TSlot& slot = fSlots[i];
            if (slot.Number == number) return &slot;
            if (slot.Number == 0) return nullptr;
        }
    }

    // The top bits of the product: its middle bits (bits 32 and up, masked) follow the number's low bits
    // too closely, so that the numbers a large cache holds gathered in runs of taken slots (some 2.5 probes
    // a lookup at 100,000 blocks against 1.1 with the top bits).
    std::size_t Home(Integer number) const {
        return std::size_t((std::uint64_t(std::uint32_t(number)) * 0x9E3779B97F4A7C15ull) >> fShift);
    }

    void Grow() { Rebuild(fSlots.empty() ? 16 : fSlots.size() * 2); }

    void Rebuild(std::size_t size) {
        TSlots old = std::move(fSlots);
        fSlots.assign(size, TSlot{});
        fMask = fSlots.size() - 1;
        fShift = 64;
        for (std::size_t rest = fSlots.size(); rest > 1; rest >>= 1)
            --fShift;
        fCount = 0;
        for (const TSlot& slot : old)
            if (slot.Number != 0) Insert(slot.Number, slot.Buffer, slot.Bytes);
    }

    using TSlots = std::vector<TSlot, buffer_arena::TTableAllocator<TSlot>>;
    TSlots fSlots; // a power of two in size
    std::size_t fMask = 0;
    int fShift = 64; // 64 less the bits of the table's size
    std::size_t fCount = 0;
};
