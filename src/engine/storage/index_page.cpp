#include "engine/storage/index_page.h"

#include <algorithm>
#include <cstring>

namespace {

Integer LoadInteger(const Byte* p) {
    Integer v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreInteger(Byte* p, Integer v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace

void TPage::Initialize(const TIndexDefinition* index) {
    fHeader = TPageHeader{};
    fKeySize = index ? index->KeySize : 0;
    fUnique = index && index->Unique;
    fCompression = index ? index->Compression : 0;
    fNoKeyStatistics = index && index->NoKeyStatistics;
    fEntries.clear();
    fModified = false;
}

void TPage::Copy(const TPage& other) {
    fPageSize = other.fPageSize;
    BufferNumber = other.BufferNumber;
    fModified = other.fModified;
    fHeader = other.fHeader;
    fKeySize = other.fKeySize;
    fUnique = other.fUnique;
    fCompression = other.fCompression;
    fNoKeyStatistics = other.fNoKeyStatistics;
    fEntries = other.fEntries;
}

void TPage::AllocateBuffer() {
    fEntries.assign(static_cast<std::size_t>(std::max(fPageSize - PageHeaderSize, 0)), 0);
}

void TPage::SetPageType(Byte type) {
    if (fHeader.PageType != type) {
        fHeader.PageType = type;
        fModified = true;
    }
    if (type == ptData && fEntries.size() < static_cast<std::size_t>(fPageSize - PageHeaderSize))
        fEntries.resize(static_cast<std::size_t>(fPageSize - PageHeaderSize), 0);
}

void TPage::SetNumberOfKeys(Integer count) {
    if (fHeader.KeyCount != count) {
        fHeader.KeyCount = static_cast<Word>(count);
        fModified = true;
    }
    if (fHeader.PageType != ptData) fEntries.resize(static_cast<std::size_t>(count) * EntryWidth(), 0);
}

void TPage::SetLeftNumber(Integer n) {
    if (fHeader.LeftPage != n) {
        fHeader.LeftPage = n;
        fModified = true;
    }
}

void TPage::SetRightNumber(Integer n) {
    if (fHeader.RightPage != n) {
        fHeader.RightPage = n;
        fModified = true;
    }
}

void TPage::SetCompressedSize(Integer size) {
    if (fHeader.CompressedSize != size) {
        fHeader.CompressedSize = static_cast<Word>(std::max(size, 0));
        fModified = true;
    }
}

Integer TPage::GetRecordNumber(Integer n) const {
    if (n < 1 || n > fHeader.KeyCount) return 0;
    return LoadInteger(Entry(n) + fKeySize);
}

void TPage::SetRecordNumber(Integer n, Integer value) {
    if (n < 1 || n > fHeader.KeyCount || LoadInteger(Entry(n) + fKeySize) == value) return;
    StoreInteger(Entry(n) + fKeySize, value);
    fModified = true;
}

void TPage::InsertKey(const Byte* key, Integer& position) {
    position = std::clamp<Integer>(position, 0, fHeader.KeyCount);
    const auto at = fEntries.begin() + static_cast<std::ptrdiff_t>(position) * EntryWidth();
    fEntries.insert(at, static_cast<std::size_t>(EntryWidth()), 0);
    ++fHeader.KeyCount;
    ++position;
    std::memcpy(Entry(position), key, static_cast<std::size_t>(fKeySize));
    fModified = true;
    CalculateCompressedSize(position, true);
}

void TPage::UpdateKey(const Byte* key, Integer n) {
    if (n < 1 || n > fHeader.KeyCount) return;
    if (Compressed()) CalculateCompressedSize(n, false);
    std::memcpy(Entry(n), key, static_cast<std::size_t>(fKeySize));
    fModified = true;
    if (Compressed()) CalculateCompressedSize(n, true);
}

void TPage::DeleteKey(Integer& position) {
    if (position < 1 || position > fHeader.KeyCount) return;
    CalculateCompressedSize(position, false);
    const auto at = fEntries.begin() + static_cast<std::ptrdiff_t>(position - 1) * EntryWidth();
    fEntries.erase(at, at + EntryWidth());
    --fHeader.KeyCount;
    position = std::min<Integer>(position, fHeader.KeyCount);
    fModified = true;
}

Integer TPage::GetLowerKeyCount(Integer n) const {
    if (IsLeaf()) return 1;
    if (n < 1 || n > fHeader.KeyCount) return 0;
    return LoadInteger(Entry(n) + fKeySize + 4);
}

void TPage::SetLowerKeyCount(Integer n, Integer value) {
    if (IsLeaf() || fNoKeyStatistics || n < 1 || n > fHeader.KeyCount) return;
    if (LoadInteger(Entry(n) + fKeySize + 4) != value) {
        StoreInteger(Entry(n) + fKeySize + 4, value);
        fModified = true;
    }
}

void TPage::IncLowerKeyCount(Integer n) {
    SetLowerKeyCount(n, GetLowerKeyCount(n) + 1);
}

void TPage::DecLowerKeyCount(Integer n, Integer count) {
    SetLowerKeyCount(n, GetLowerKeyCount(n) - count);
}

Integer TPage::GetTotalLowerKeyCount() const {
    if (IsLeaf()) return fHeader.KeyCount;
    Integer total = 0;
    for (Integer n = 1; n <= fHeader.KeyCount; ++n)
        total += GetLowerKeyCount(n);
    return total;
}

Integer TPage::GetPageKeyCount(Integer n) const {
    if (IsLeaf()) return n - 1;
    Integer total = 0;
    for (Integer i = 1; i < n && i <= fHeader.KeyCount; ++i)
        total += GetLowerKeyCount(i);
    return total;
}

Integer TPage::GetMaximumKeys() const {
    const Integer area = fPageSize - PageHeaderSize;
    if (IsNode() && !fNoKeyStatistics) return area / (fKeySize + 8);
    return area / (fKeySize + 4);
}

bool TPage::PageDataOverflowed() const {
    if (Compressed()) return fHeader.CompressedSize > fPageSize - PageHeaderSize;
    return fHeader.KeyCount > GetMaximumKeys();
}

void TPage::SetDuplicateByteCount(Integer n, Integer count) {
    if (Entry(n)[fKeySize + 8] != count) {
        Entry(n)[fKeySize + 8] = static_cast<Byte>(count);
        fModified = true;
    }
}

void TPage::SetTrailingByteCount(Integer n, Integer count) {
    if (Entry(n)[fKeySize + 9] != count) {
        Entry(n)[fKeySize + 9] = static_cast<Byte>(count);
        fModified = true;
    }
}

Integer TPage::CalculateDuplicateByteCount(Integer previous, Integer n) const {
    if (previous < 1 || n < 1) return 0;
    const Byte* a = Entry(previous);
    const Byte* b = Entry(n);
    const Integer limit = std::min(fKeySize, 254);
    Integer d = 0;
    while (d < limit && a[d] == b[d])
        ++d;
    return d;
}

Integer TPage::CalculateTrailingByteCount(Integer n, Integer duplicates) const {
    const Byte* key = Entry(n);
    Integer last, span;
    if (fUnique) {
        last = fKeySize - 1;
        span = fKeySize - duplicates;
    } else {
        if (fKeySize - duplicates < 5) return 0;
        last = fKeySize - 5;
        span = fKeySize - duplicates - 4;
    }
    span = std::min(span, 254);
    Integer t = 0;
    while (t < span && key[last - t] == 0)
        ++t;
    return t;
}

Integer TPage::StoredEntrySize(Integer n) const {
    if (IsNode()) return fKeySize + (fNoKeyStatistics ? 4 : 8);
    switch (fCompression) {
    case icDuplicateByte:
        return fKeySize - GetDuplicateByteCount(n) + 5;
    case icTrailingByte:
        return fKeySize - GetTrailingByteCount(n) + 5;
    case icFull:
        return fKeySize - GetDuplicateByteCount(n) - GetTrailingByteCount(n) + 6;
    default:
        return fKeySize + 4;
    }
}

void TPage::CalculateCompressedSize(Integer n, bool inserting) {
    if (!Compressed()) {
        SetCompressedSize(0);
        return;
    }
    // Sets the counts of entry m as it follows entry previous (0 = first of the page).
    auto recount = [this](Integer m, Integer previous) {
        const Integer d = fCompression == icTrailingByte ? 0 : CalculateDuplicateByteCount(previous, m);
        SetDuplicateByteCount(m, d);
        SetTrailingByteCount(m, fCompression == icDuplicateByte ? 0 : CalculateTrailingByteCount(m, d));
    };
    Integer size = fHeader.CompressedSize;
    const bool hasNext = n + 1 <= fHeader.KeyCount;
    if (inserting) {
        recount(n, n - 1);
        size += StoredEntrySize(n);
        if (hasNext && fCompression != icTrailingByte) {
            size -= StoredEntrySize(n + 1);
            recount(n + 1, n);
            size += StoredEntrySize(n + 1);
        }
    } else {
        size -= StoredEntrySize(n);
        if (hasNext && fCompression != icTrailingByte) {
            size -= StoredEntrySize(n + 1);
            recount(n + 1, n - 1);
            size += StoredEntrySize(n + 1);
        }
    }
    SetCompressedSize(size);
}

void TPage::RecalculateTotalCompressedSize() {
    if (!Compressed()) {
        SetCompressedSize(0);
        return;
    }
    Integer size = 0;
    for (Integer n = 1; n <= fHeader.KeyCount; ++n)
        size += StoredEntrySize(n);
    SetCompressedSize(size);
}

bool TPage::Read(const Byte* raw) {
    std::memcpy(&fHeader, raw, sizeof fHeader);
    fModified = false;
    const Integer area = fPageSize - PageHeaderSize;
    const Byte* in = raw + PageHeaderSize;
    if (fHeader.PageType > ptData || area <= 0) return false;
    if (fHeader.PageType == ptData) {
        fEntries.assign(in, in + area);
        return true;
    }
    const Integer count = fHeader.KeyCount;
    if (count == 0) {
        fEntries.clear();
        return fHeader.CompressedSize <= area;
    }
    if (fKeySize <= 0) return false;
    if (!Compressed() || IsNode()) {
        const Integer stored = IsNode() ? fKeySize + (fNoKeyStatistics ? 4 : 8) : fKeySize + 4;
        if (Int64(count) * stored > area) return false;
    } else if (fHeader.CompressedSize > area) {
        return false;
    }
    fEntries.assign(static_cast<std::size_t>(count) * EntryWidth(), 0);
    const Byte* end = in + area;
    for (Integer n = 1; n <= count; ++n) {
        Byte* e = Entry(n);
        if (IsNode()) {
            const Integer stored = fKeySize + (fNoKeyStatistics ? 4 : 8);
            std::memcpy(e, in, static_cast<std::size_t>(stored));
            in += stored;
            continue;
        }
        Integer d = 0, t = 0;
        if (fCompression == icDuplicateByte || fCompression == icFull) {
            if (in >= end) return false;
            d = n == 1 ? 0 : *in;
            ++in;
        }
        if (fCompression == icTrailingByte || fCompression == icFull) {
            if (in >= end) return false;
            t = *in++;
        }
        // Bytes of the key stored in the entry, and where the trailing zeros sit.
        const bool suffix = !fUnique && fKeySize - d >= 5;
        if (d > fKeySize || t > fKeySize || d + t > fKeySize || (suffix && d + t > fKeySize - 4) ||
            (!fUnique && !suffix && t != 0) || (!fUnique && fKeySize < 5 && t != 0))
            return false;
        const Integer middle = (suffix ? fKeySize - 4 : fKeySize) - d - t;
        const Integer stored = middle + (suffix ? 4 : 0) + 4;
        if (end - in < stored) return false;
        if (d > 0) std::memcpy(e, Entry(n - 1), static_cast<std::size_t>(d));
        std::memcpy(e + d, in, static_cast<std::size_t>(middle));
        in += middle;
        if (suffix) {
            std::memcpy(e + fKeySize - 4, in, 4);
            in += 4;
        }
        std::memcpy(e + fKeySize, in, 4);
        in += 4;
        e[fKeySize + 8] = static_cast<Byte>(d);
        e[fKeySize + 9] = static_cast<Byte>(t);
    }
    if (Compressed() && in - (raw + PageHeaderSize) != fHeader.CompressedSize) return false;
    return true;
}

void TPage::Write(Byte* raw) {
    std::memset(raw, 0, static_cast<std::size_t>(fPageSize));
    std::memcpy(raw, &fHeader, sizeof fHeader);
    Byte* out = raw + PageHeaderSize;
    const Integer area = fPageSize - PageHeaderSize;
    if (fHeader.PageType == ptData) {
        std::memcpy(out, fEntries.data(),
                    std::min<std::size_t>(fEntries.size(), static_cast<std::size_t>(area)));
        fModified = false;
        return;
    }
    Byte* end = out + area;
    for (Integer n = 1; n <= fHeader.KeyCount; ++n) {
        const Byte* e = Entry(n);
        if (IsNode()) {
            const Integer stored = fKeySize + (fNoKeyStatistics ? 4 : 8);
            if (end - out < stored) break;
            std::memcpy(out, e, static_cast<std::size_t>(stored));
            out += stored;
            continue;
        }
        const Integer d =
            fCompression == icDuplicateByte || fCompression == icFull ? (n == 1 ? 0 : e[fKeySize + 8]) : 0;
        const Integer t = fCompression == icTrailingByte || fCompression == icFull ? e[fKeySize + 9] : 0;
        const bool suffix = !fUnique && fKeySize - d >= 5;
        const Integer middle = (suffix ? fKeySize - 4 : fKeySize) - d - t;
        const Integer stored = (fCompression == icFull   ? 2
                                : fCompression == icNone ? 0
                                                         : 1) +
                               middle + (suffix ? 4 : 0) + 4;
        if (end - out < stored) break;
        if (fCompression == icDuplicateByte || fCompression == icFull) *out++ = static_cast<Byte>(d);
        if (fCompression == icTrailingByte || fCompression == icFull) *out++ = static_cast<Byte>(t);
        std::memcpy(out, e + d, static_cast<std::size_t>(middle));
        out += middle;
        if (suffix) {
            std::memcpy(out, e + fKeySize - 4, 4);
            out += 4;
        }
        std::memcpy(out, e + fKeySize, 4);
        out += 4;
    }
    fModified = false;
}
