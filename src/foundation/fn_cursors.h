#pragma once
// The program's drag cursors: drawn at build time and registered as the resources "cursors/201.cur",
// "cursors/202.cur" and "cursors/203.cur"; start-up loads them into the screen's cursor table under
// these numbers.

// An arrow beside a page marked 1 (one record), beside two pages marked 2 (several records), and
// beside a hint.
constexpr int crDragRecord = 201;
constexpr int crDragRecords = 202;
constexpr int crDragHint = 203;

// Puts the three cursor files into the resource registry.
void RegisterDragCursors();
