/*
 * Resizes a BLOB value in memory and turns it into its compressed or expanded form through the
 * engine.
 */
#include "engine/storage/blob_buffer.h"

#include "engine/storage/data_engine.h"

void TBlobBuffer::SetSize(Integer n) {
    if (n < 0 || n == Size()) return;
    Modified = true;
    Value.resize(static_cast<std::size_t>(n), 0);
    Value.shrink_to_fit();
}

void TBlobBuffer::Compress() {
    if (Field.CompressionLevel == 0 || Value.empty()) return;
    // A separate output is needed because the hook reads Value while producing the result.
    std::vector<Byte> output;
    DataEngine()->Compress(Value.data(), Size(), Field.CompressionLevel, output);
    Value.swap(output);
}

void TBlobBuffer::Decompress() {
    if (Field.CompressionLevel == 0 || Value.empty()) return;
    std::vector<Byte> output;
    DataEngine()->Decompress(Value.data(), Size(), output);
    Value.swap(output);
}
