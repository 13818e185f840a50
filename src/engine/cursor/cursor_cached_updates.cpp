// Cached updates: a private session, its in-memory database and a cursor on a temporary table there hold a
// copy of the records a cursor shows; changes are made to the copy and applied to the real table later as a
// change set, each failing record given to the cache-error callback. The copy holds the fields the source
// cursor shows that are not hidden, each taken from its source field by number, so that applying the
// changes touches only those fields.

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/field_mapping.h"
#include "engine/storage/engine_text.h"

TDataCursor* TDataCursor::GetCachedUpdatesCursor() {
    CheckOpen();
    if (!fCacheCursor) {
        try {
            TDataEngine& engine = Session().Engine();
            if (!fCacheSession) {
                InstallDataSessions();
                engine.StartDataSession(fCacheSession);
                if (!fCacheSession)
                    RaiseError(VANTOR_OSENOMEM);
            }
            if (!fCacheDatabase)
                fCacheDatabase = fCacheSession->OpenDataDirectory("Memory", "Temp", false, false, false);
            fCacheCursor = new TDataCursor(*fCacheDatabase);
            TTableStructure structure;
            TTextIndexParams text;
            std::vector<Integer> positions;
            CopyStructure(structure, text, positions, true);
            structure.Encrypted = false;
            structure.Password.clear();
            fCacheCursor->SetTableName(TableFileRoot(fCacheDatabase->GetTempDataTableName(), engine.TableDataExtension));
            fCacheCursor->SetErrorTableName(GetProperTableName());
            fCacheCursor->CachedUpdates = true;
            fCacheCursor->Temporary = true;
            fCacheCursor->Exclusive = true;
            fCacheCursor->NoTriggers = true;
            // A temporary table lives while it is open: it is made and left open.
            fCacheCursor->CreateTable(structure, true, true, &text);
            if (fIndexSlot != PhysicalOrder && fIndexSlot != NoIndexYet)
                fCacheCursor->SetIndexName(fIndex.Name());
            if (LiveResult && SourceCursor) {
                std::vector<TFieldDefinition> mapping;
                for (const TFieldDefinition& field : fFields)
                    if (!field_mapping::Hidden(field))
                        mapping.push_back(field);
                fCacheCursor->SetFieldMapping(mapping);
            }
        } catch (...) {
            FreeCachedUpdates();
            throw;
        }
    }
    PopulateCachedUpdates();
    return fCacheCursor;
}

void TDataCursor::PopulateCachedUpdates() {
    CheckOpen();
    if (!fCacheCursor)
        return;
    fCacheCursor->CachedUpdates = false;
    std::vector<Byte> stream;
    try {
        fStreamSkipsHidden = true;
        try {
            SaveToStream(stream, 1);
        } catch (...) {
            fStreamSkipsHidden = false;
            throw;
        }
        fStreamSkipsHidden = false;
        fCacheCursor->EmptyTable();
        fCacheCursor->LoadFromStream(stream.data(), Integer(stream.size()), 1);
        fCacheCursor->SetLastAutoIncID(fTable->DataFile().GetLastAutoIncID());
    } catch (...) {
        fCacheCursor->CachedUpdates = true;
        fCacheCursor->ForceRefresh();
        throw;
    }
    fCacheCursor->CachedUpdates = true;
    fCacheCursor->ForceRefresh();
}

void TDataCursor::ApplyCachedUpdatesToCursor(TDataCursor& target) {
    CheckOpen();
    if (!CachedUpdates)
        return;
    std::vector<Byte> stream;
    SaveToStream(stream, 2);
    target.LoadFromStream(stream.data(), Integer(stream.size()), 2);
}

void TDataCursor::FreeCachedUpdates() {
    if (fCacheCursor) {
        TDataCursor* cursor = fCacheCursor;
        fCacheCursor = nullptr;
        try {
            cursor->CloseCursor(true);
        } catch (...) {
        }
        delete cursor;
    }
    if (fCacheDatabase && fCacheSession)
        fCacheSession->CloseDataDirectory(fCacheDatabase);
    fCacheDatabase = nullptr;
    if (fCacheSession)
        Session().Engine().CloseDataSession(fCacheSession);
    fCacheSession = nullptr;
}
