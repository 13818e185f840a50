#pragma once
// What the shell asks of the backup, audit, import and plug-in subsystem. Until it installs its own
// object no window opens, no import runs and no plug-in is loaded.

#include "platform/rtl/types.h"
#include "shell/pbm_plugin.h"

class TMenuItem;

class TAdminNeighbour {
public:
    virtual ~TAdminNeighbour() = default;
    virtual void ShowBackup() {}
    virtual void ShowAudit() {}
    virtual void ShowExtractRecords() {}
    // The import of an earlier version's diary: the new diary's folder, or empty when cancelled.
    virtual AnsiString ImportPrevDiary() { return AnsiString(); }
    // Imports the version 1.4b diary found in the folder of the diary being opened; true when imported.
    // Nothing is imported until the import subsystem lands: false, and the diary open ends closed.
    virtual bool ImportDiary14() { return false; }
    // The import window of earlier versions' diaries, run by the maintenance gate for a diary that needs
    // conversion (kind 4 a version 1.4b diary, 5 a diary or common tables of versions 2.3 to 4.1); false
    // stops the maintenance. Until the import subsystem lands no window runs and the maintenance goes on:
    // the tables of an earlier engine format convert themselves as they open, and a version 1.4b diary
    // is refused by ImportDiary14.
    virtual bool ShowImportPrev(int /*kind*/) { return true; }
    // True when an earlier installation's diary or common tables are there to convert, which is asked
    // first; false lets a first installation make its new common tables without a question. Until the
    // import subsystem lands every conversion is asked.
    virtual bool HasOlderData() { return true; }
    // Loads the optional plug-in, which may show and set up the hidden Help menu item.
    virtual void LoadPrivateBuildModule(TMenuItem* /*item*/) {}
    virtual void UnloadPrivateBuildModule() {}

    // ---- The Tools and Help menus ----

    // The postcodes window (with a preset search when given).
    virtual void ShowPostCodes(const AnsiString& /*preset*/) {}
    // The plug-in's "about" entry point; called with a 100-byte buffer holding the Switchboard host,
    // zero-terminated. None without a plug-in.
    using TPbmAbout = void (*)(void* record);
    virtual TPbmAbout PbmAbout() { return nullptr; }
    // The account name the plug-in gives, sent with the Switchboard's requests; empty without a plug-in.
    virtual AnsiString PlugInAccountName() { return AnsiString(); }

    // ---- The plug-in's extra fields, asked by the Instructors and Pupils tables as they define theirs ----

    enum TPbmTable { pbmInstructors, pbmPupils };
    // The number of extra fields of the table: 0 unless the plug-in has both its count and description
    // entry points.
    virtual int PbmFieldCount(TPbmTable /*table*/) { return 0; }
    // Description index (0 to count - 1), valid while the table defines its fields; null for one the
    // plug-in left unusable (no record, no name or label, an unknown kind).
    virtual const TPbmFieldDescription* PbmFieldDesc(TPbmTable /*table*/, int /*index*/) { return nullptr; }
};

TAdminNeighbour& AdminNeighbour();
void InstallAdminNeighbour(TAdminNeighbour* neighbour);
