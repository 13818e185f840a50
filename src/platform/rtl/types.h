#pragma once
// Basic types shared by the whole program: 8-bit Windows-1252 text and the fixed-width integer names
// that the data formats are written in.

#include <cstdint>
#include <string>

// Text is a byte string of Windows-1252 characters everywhere inside the program. It becomes Unicode only
// at the edges (the UI layer and file names handed to the operating system).
using AnsiString = std::string;

using Byte = std::uint8_t;
using Word = std::uint16_t;
using DWord = std::uint32_t;
using SmallInt = std::int16_t;
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;
