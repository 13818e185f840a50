#pragma once
// The optional plug-in library: the first "pbm*.so" of the folder "PBM" in the program home, loaded when
// the main window is made and kept until it is freed. It may name the Help menu's plug-in item, give the
// account name sent to the Switchboard, show its about box and add fields to the Instructors and Pupils
// tables (shell/pbm_plugin.h).
//
// The library's buffers and records are not trusted: a text buffer is cut at its last byte, a field count
// below 0 counts as none and one above kPbmMaxFields as that many, and a description without a record, a
// name or a label, or of an unknown kind, is left out.

#include "shell/admin_seam.h"

class TMenuItem;

// Extra fields of one table beyond this many are not asked for.
constexpr int kPbmMaxFields = 256;

// Loads the library (when there is one), names and shows the menu item when it gives a school name,
// keeps its account name, and asks for an upgrade when it gives no version or one below 1.
void LoadPrivateBuildModule(TMenuItem* item);
// Frees the library and forgets its entry points.
void UnloadPrivateBuildModule();
TAdminNeighbour::TPbmAbout PbmAbout();
AnsiString PlugInAccountName();
int PbmFieldCount(TAdminNeighbour::TPbmTable table);
const TPbmFieldDescription* PbmFieldDesc(TAdminNeighbour::TPbmTable table, int index);
