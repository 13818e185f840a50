#pragma once
// What the data, index and BLOB files of a table share: the engine they work for, the signature and
// version test of their headers, and positioned transfers inside the base file's file section.

#include "engine/storage/engine_file.h"
#include "platform/rtl/types.h"

class TDataEngine;
class TDataTable;

// The process's engine; raises when none exists (the table files cannot work without one).
TDataEngine& TableEngine();
// True when a header's signature digest is the engine's own or that of the default signature.
bool AcceptedSignature(const Byte* digest);
// The version and signature test of every table file header: an older valid version raises 12035,
// anything else that is not this format or not signed by this engine (or the default signature) raises
// 12036 for the table.
void CheckVersionAndSignature(const TDataTable& table, Byte version, const Byte* signature);

// Reads count bytes at offset; a short read raises the read error. (Writes of the table files go through
// TBufferedFile::WriteBytes, which the table's journal may take.)
void ReadAt(TEngineFile& file, Int64 offset, void* buffer, Integer count);
// Cuts (or extends) the file to size.
void TruncateAt(TEngineFile& file, Int64 size);
