// Verification and repair of a table: headers, records (IDs, hashes, BLOB chains), indexes, full-text
// entries and counters, each finding a line of the log. A verification opens the table read-only and
// writes nothing; where a header is damaged it reads the table as the repair would after fixing it, in
// memory only. All BLOB chains of the pass share one bitmap of the blocks they hold, so that a block
// reached from two chains is found and the later chain cut.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/progress_steps.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr Integer kMaxInteger = 2147483647;

// Goes through memcpy because field offsets inside a record need not be aligned for an Integer.
Integer WordAt(const Byte* record, Integer offset) {
    Integer value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void PutWordAt(Byte* record, Integer offset, Integer value) { std::memcpy(record + offset, &value, sizeof value); }

AnsiString RecordText(Integer number, Integer id) {
    return IntToStr(number) + " (logical record ID of " + IntToStr(id) + ")";
}

} // namespace

// The findings and totals of one run, passed by reference from step to step. Result is cleared by
// findings and stays cleared even when a repair has corrected them. Once IndexValid is false, or
// when Force is set, the remaining index checks are skipped, because the outcome is a rebuild of
// all trees anyway.
struct TDataCursor::TRepairPass {
    bool VerifyOnly = true;
    bool Renew = false;
    bool Force = false;
    bool Recover = false;
    bool Result = true;
    bool IndexValid = true;
    // Number of records in use. The record pass counts it, a rebuild lowers it for each duplicate
    // it deletes, and the table's record count is compared with it at the end.
    Integer Live = 0;
    Integer Largest = 0;
    // Stands in for the file's ID counter during a verification: it starts at the last record ID
    // and is advanced for each bad ID, so that the file's own counter is not touched.
    Integer Substitute = 0;
    // The last record ID as it was before a repair began to hand out new ones.
    Integer StartLastID = 0;
    Integer MaxAutoInc = 0;
    // The line ending of a finding: nothing when verifying, ", error fixed" when repairing.
    AnsiString Fixed() const { return VerifyOnly ? AnsiString() : AnsiString(", error fixed"); }
};

// --- Work lists ---------------------------------------------------------------------------------------

// Record IDs compare as unsigned numbers.
bool TDataCursor::FindRecordID(Integer id, Integer& position) const {
    // Binary search, so fRepairIDs must stay sorted by unsigned value. When the ID is absent,
    // position is where it has to be inserted: with 3 and 7 in the list, looking for 5 gives
    // position 1 and false.
    const auto at = std::lower_bound(fRepairIDs.begin(), fRepairIDs.end(), id,
                                     [](Integer a, Integer b) { return Cardinal(a) < Cardinal(b); });
    position = Integer(at - fRepairIDs.begin());
    return at != fRepairIDs.end() && *at == id;
}

bool TDataCursor::FindBlockOffset(Integer block, Integer& position) const {
    // The bitmap is indexed by the block number itself, counted from 1, so the position is simply
    // the block. A number outside the bitmap counts as not held; callers test the range
    // themselves.
    position = block;
    return block >= 1 && block <= fRepairBlocks.NumOfBits() && fRepairBlocks.IsBitSet(block);
}

// --- Headers ------------------------------------------------------------------------------------------

void TDataCursor::RepairHeaders(bool verifyOnly, bool& dataValid, bool& indexValid, bool& blobValid) {
    CheckOpen();
    if (fRemote)
        RaiseRemoteNotBuilt();
    fTable->RepairHeaders([this](const AnsiString& text) { DoLog(text); }, verifyOnly, dataValid, indexValid,
                          blobValid);
}

void TDataCursor::ReattachForRepair() {
    // Runs after the header step, which may have changed the headers, and before the first record
    // is read: the buffers are let go and the cursor is attached to the table again.
    fTable->FreeBuffers(true, false, false);
    AttachTable();
}

// --- The whole check ----------------------------------------------------------------------------------

bool TDataCursor::RepairTable(bool verifyOnly, bool renewBlobSignatures, bool steppedProgressWanted,
                              bool logWanted, bool forceIndexRebuild, bool recoverDeleted) {
    // The cursor must be closed on entry, on either branch, and the local run opens and closes it
    // itself. The return value is true only when nothing was found: a repair that corrected
    // everything it met still returns false.
    if (fRemote) {
        CheckNotOpen();
        return TRemoteCursor::RepairTable(*this, verifyOnly, renewBlobSignatures, steppedProgressWanted, logWanted,
                                          forceIndexRebuild);
    }
    CheckNotOpen();
    CheckExclusive();
    if (!verifyOnly)
        CheckNotReadOnly();
    TRepairPass pass;
    pass.VerifyOnly = verifyOnly;
    pass.Renew = renewBlobSignatures;
    // Deleted records are brought back by a repair only; a verification ignores the request.
    pass.Recover = recoverDeleted && !verifyOnly;
    // A recovered record was in a free slot, and the trees are expected to hold live records only.
    // Its keys have to be added, so recovery always brings a full rebuild.
    pass.Force = forceIndexRebuild || pass.Recover;
    const AnsiString kind = verifyOnly ? "Verification" : "Repair";
    const AnsiString doing = verifyOnly ? "Verifying" : "Repairing";
    fRepairing = true;
    fRepairReadOnly = verifyOnly;
    try {
        OpenCursor();
    } catch (...) {
        // The two repair flags are lowered on each way out: here when the open fails, in the outer
        // handler, and at the normal end.
        fRepairing = fRepairReadOnly = false;
        throw;
    }
    const AnsiString table = GetProperTableName();
    try {
        DoLog(kind + " of table " + table + " started at " + DateTimeToStr(Now()));

        // Headers. A verification goes on with the headers as a repair would leave them, in memory only.
        DoSteppedProgress(doing + " headers", 0);
        bool dataValid = true, indexValid = true, blobValid = true;
        RepairHeaders(verifyOnly, dataValid, indexValid, blobValid);
        pass.Result = dataValid && indexValid && blobValid;
        pass.IndexValid = indexValid;
        // The first call only reported. This second one runs as a repair while both files are
        // switched to memory only. It gets no log function, since the findings are logged already,
        // and its results are dropped so that pass.Result keeps the first outcome.
        if (verifyOnly && !pass.Result) {
            for (TBufferedFile* file : {static_cast<TBufferedFile*>(&fTable->DataFile()),
                                        static_cast<TBufferedFile*>(&fTable->BlobFile())})
                file->RepairInMemory = true;
            bool ignored;
            fTable->RepairHeaders(nullptr, false, ignored, ignored, ignored);
            fTable->DataFile().RepairInMemory = fTable->BlobFile().RepairInMemory = false;
        }
        ReattachForRepair();
        try {
            ReadTextIndexParams();
        } catch (const Exception&) {
            DoLog(verifyOnly ? "Invalid or corrupt text indexing parameters in index"
                             : "Invalid or corrupt text indexing parameters in index, error fixed");
            if (!verifyOnly) {
                // The engine's default stop words and character sets replace the unreadable ones.
                // Marking them as loaded keeps RebuildIndexes from reading the damaged ones again,
                // and clearing IndexValid makes sure the rebuild runs and writes the defaults.
                TStringList words;
                TCharSet space, include;
                Session().Engine().GetDefaultTextIndexParams(words, space, include);
                fStopWords.clear();
                for (int i = 0; i < words.Count(); ++i)
                    fStopWords.push_back(words.Strings(i));
                fSpaceChars = space;
                fIncludeChars = include;
                fTextParamsModified = true;
            }
            fTextParamsLoaded = true;
            pass.IndexValid = false;
            pass.Result = false;
        }
        DoSteppedProgress(doing + " headers", 100);

        // Has to come before the steps below: it supplies the live count for the tree check and
        // the counters, and the block bitmap for the BLOB free chain.
        RepairRecordPass(pass);

        // The index trees hold exactly the live records.
        const Integer indexes = GetIndexCount();
        TProgressSteps indexSteps([&](Word percent) { DoSteppedProgress(doing + " index data", percent); },
                                  Session().GetProgressPercent());
        // Slot 0 is a tree too, so an index count of 2 means three trees, slots 0 to 2. The loop
        // ends at the first bad tree because a rebuild renews all of them.
        for (Integer slot = 0; slot <= indexes && pass.IndexValid && !pass.Force; ++slot) {
            try {
                pass.IndexValid = Tree(Byte(slot)).Tree.VerifyTree(pass.Live, fTable->DataFile().GetPhysicalRecords());
            } catch (const Exception&) {
                pass.IndexValid = false;
            }
            // With an index count of 0 only slot 0 is checked, and there is no total to measure
            // progress against.
            if (indexes > 0)
                indexSteps.Done(slot, indexes);
        }
        indexSteps.Finish();

        // Comes before the counters because a rebuild can delete duplicate records and so lower
        // pass.Live.
        if (pass.Force || !pass.IndexValid)
            RebuildIndexes(pass);
        RepairBlobFreeChain(pass);

        // Counters.
        TDataFile& file = fTable->DataFile();
        if (verifyOnly) {
            // Largest includes the substitute IDs given out during the pass, so it is compared
            // with Substitute and not with the file's counter. A last ID of 10 with a record
            // numbered 12 is reported; a last ID of 12 is accepted. The highest Integer is
            // reported as well.
            if (Cardinal(pass.Substitute) < Cardinal(pass.Largest) || pass.Substitute == kMaxInteger) {
                DoLog("Invalid next available record ID of " + IntToStr(pass.Substitute));
                pass.Result = false;
            }
        } else if (Cardinal(file.GetLastRecordID()) < Cardinal(pass.Largest) || pass.StartLastID == kMaxInteger) {
            // The maximum is tested on StartLastID because handing out new IDs during the pass
            // goes through the file's own counter.
            DoLog("Invalid next available record ID of " + IntToStr(file.GetLastRecordID()) + ", error fixed");
            file.SetLastRecordID(pass.Largest);
            pass.Result = false;
        }
        // Unlike record IDs, these compare as signed numbers. MaxAutoInc starts at 0, so negative
        // values in the records never lower the counter below that.
        if (file.GetLastAutoIncID() < pass.MaxAutoInc || file.GetLastAutoIncID() == kMaxInteger) {
            DoLog("Invalid next available auto-increment value of " + IntToStr(file.GetLastAutoIncID()) + pass.Fixed());
            if (!verifyOnly)
                file.SetLastAutoIncID(pass.MaxAutoInc);
            pass.Result = false;
        }
        if (file.GetRecordCount() != pass.Live) {
            // After a recovery a different count is expected, so the log words it as an
            // adjustment; the result still becomes false.
            if (pass.Recover)
                DoLog("Record count adjusted to reflect undeleted records");
            else
                DoLog("Invalid total record count of " + IntToStr(file.GetRecordCount()) + pass.Fixed());
            if (!verifyOnly)
                file.SetRecordCount(pass.Live);
            pass.Result = false;
        }
        // Flushed last, when the records, indexes and counters all have their final values.
        if (!verifyOnly)
            fTable->FlushBuffers(false, true, true, true);
        DoLog(kind + " of table " + table + " completed at " + DateTimeToStr(Now()));
    } catch (...) {
        fRepairing = fRepairReadOnly = false;
        CloseCursor(true);
        throw;
    }
    fRepairing = fRepairReadOnly = false;
    CloseCursor(verifyOnly);
    // The work lists matter only during a run. After an exception they keep their contents until
    // the next record pass, which resets them at its start.
    fRepairIDs.clear();
    fRepairBlocks.SetNumOfBits(0);
    return pass.Result;
}

// --- Records ------------------------------------------------------------------------------------------

void TDataCursor::RepairRecordPass(TRepairPass& pass) {
    TDataFile& file = fTable->DataFile();
    const AnsiString doing = pass.VerifyOnly ? "Verifying" : "Repairing";
    const AnsiString during = pass.VerifyOnly ? "verification" : "repair";
    const Integer physical = file.GetPhysicalRecords();
    fRepairIDs.clear();
    // One bit for each BLOB block in use; a negative count from the file is taken as 0.
    fRepairBlocks.SetNumOfBits(fTable->HasBlobs() ? std::max(fTable->BlobFile().GetIOBlocksUsed(), 0) : 0);
    fRepairBlocks.ClearBits();
    pass.StartLastID = file.GetLastRecordID();
    pass.Substitute = pass.StartLastID;
    pass.Largest = 0;
    if (!pass.VerifyOnly)
        file.SetNextFreeRecordNumber(0); // the chain of free slots is built again below
    TProgressSteps steps([&](Word percent) { DoSteppedProgress(doing + " record, index, and BLOB data", percent); },
                         Session().GetProgressPercent());
    std::vector<Byte> record;
    TKeyBuffer key;
    for (Integer n = 1; n <= physical; ++n) {
        // Declared outside the try block so that the handler can name the record; it stays 0 when
        // the slot cannot be read.
        Integer id = 0;
        try {
            ReadTableRecord(n, record);
            bool changed = false;
            id = detail::RecordIDOf(record.data());
            Integer position = 0;
            // Zero and an ID already seen at a lower physical number are both invalid. Of two
            // records with the same ID, the one in the lower slot keeps it.
            if (id == 0 || FindRecordID(id, position)) {
                DoLog("Record ID " + IntToStr(id) + " for physical record # " + IntToStr(n) + " is invalid" +
                      pass.Fixed());
                pass.Result = false;
                if (pass.VerifyOnly) {
                    // The verification only simulates the new ID, in the record buffer and in
                    // Substitute, so that the later checks of this record work with a usable
                    // number.
                    pass.Substitute = WrapIncInteger(pass.Substitute);
                    id = pass.Substitute;
                } else {
                    id = file.GetNextRecordID();
                    changed = true;
                }
                detail::SetRecordIDOf(record.data(), id);
                // The position found before belongs to the old ID, so the insertion point is
                // looked up again for the new one.
                FindRecordID(id, position);
            }
            // A substitute ID may itself be in the list already, in which case nothing is
            // inserted. Inserting at the found position keeps the order the binary search relies
            // on.
            if (position >= Integer(fRepairIDs.size()) || fRepairIDs[std::size_t(position)] != id)
                fRepairIDs.insert(fRepairIDs.begin() + position, id);
            // Free slots count as well, because this runs before the record's state is looked at.
            if (Cardinal(id) > Cardinal(pass.Largest))
                pass.Largest = id;

            if (record[0] == RecordFree) {
                if (pass.Recover) {
                    record[0] = RecordInUse;
                    // The same field has two uses: in a live record it holds the record's own
                    // physical number, in a free slot the next free slot. A recovered record
                    // therefore gets n in place of its old link.
                    detail::SetRecordNumberOf(record.data(), n);
                    ++pass.Live;
                    StoreSlot(n, record.data());
                    steps.Done(n, physical);
                    // Skips the common end of the loop, which is why this branch stores the slot
                    // and reports progress itself.
                    continue;
                }
                if (!pass.VerifyOnly) {
                    // Each free slot is put at the head of the new chain. With slots 3 and 7 free,
                    // slot 3 links to 0 and becomes the head, then slot 7 links to 3 and becomes
                    // the head.
                    detail::SetRecordNumberOf(record.data(), file.GetFreeChainHead());
                    file.SetNextFreeRecordNumber(n);
                    changed = true;
                }
                // A free slot keeps the BLOB blocks of its former values, so its chains are
                // checked and entered in the bitmap like those of a live record.
                RepairRecordBlobs(pass, record.data(), n, id, changed);
            } else {
                TMD5Digest digest;
                // The stored hash starts at byte 9 of the record. A repair replaces the hash with
                // one that matches the present data; the data itself is not restored.
                CalcRecordHash(record.data(), digest);
                if (std::memcmp(digest.data(), record.data() + 9, digest.size()) != 0) {
                    DoLog("Checksum for physical record # " + RecordText(n, id) + " is invalid and " +
                          "the data is most likely corrupted" + pass.Fixed());
                    pass.Result = false;
                    if (!pass.VerifyOnly) {
                        std::memcpy(record.data() + 9, digest.data(), digest.size());
                        changed = true;
                    }
                }
                ++pass.Live;
                for (Integer slot = 0; slot <= GetIndexCount() && pass.IndexValid && !pass.Force; ++slot) {
                    try {
                        BuildRecordKey(fSlotLayouts[std::size_t(slot)], record.data(), key.data());
                        auto access = Tree(Byte(slot));
                        TIndexPosition found;
                        // Finding the key is not enough: the entry must also point to this
                        // physical record, or the index is invalid.
                        pass.IndexValid = access.Tree.Descend(isSearch, key.data(), access.Tree.KeySize(), false, found) &&
                                          found.Valid() && found.RecordNumber() == n;
                    } catch (const Exception&) {
                        pass.IndexValid = false;
                    }
                }
                if (fHasAutoInc)
                    for (const TFieldDefinition& field : fFields)
                        if (field.DataType == ntInteger && field.SubType == sbAutoInc && record[field.Offset] != 0)
                            pass.MaxAutoInc = std::max(pass.MaxAutoInc, WordAt(record.data(), field.Offset + 1));
                RepairRecordBlobs(pass, record.data(), n, id, changed);
                if (pass.IndexValid && !pass.Force) {
                    try {
                        pass.IndexValid = VerifyTextIndexes(record.data());
                    } catch (const Exception&) {
                        pass.IndexValid = false;
                    }
                }
            }
            // All changes to a record are gathered in the buffer and written once. A verification
            // also alters the buffer, for a substitute ID, but never stores it.
            if (changed && !pass.VerifyOnly)
                StoreSlot(n, record.data());
        } catch (const Exception& e) {
            // One bad record does not end the pass; it is logged and the loop goes on with the
            // next slot.
            DoLog("Unexpected error '" + AnsiString(e.Message()) + "'" + " during " + during +
                  " for physical record # " + RecordText(n, id) + ", " + "continuing with " + during);
            pass.Result = false;
        }
        steps.Done(n, physical);
    }
    steps.Finish();
}

// The BLOB fields of one record: a reference outside the file, or none for a value, is cut off; any
// other chain is checked. A field keeps the chain of an emptied value, so NULL fields are checked too.
void TDataCursor::RepairRecordBlobs(TRepairPass& pass, Byte* record, Integer number, Integer id, bool& changed) {
    if (!fTable->HasBlobs())
        return;
    const Integer blocks = fTable->BlobFile().GetIOBlocksUsed();
    for (const TFieldDefinition& field : fTable->DataFile().Fields()) {
        if (field.DataType != ntBlob)
            continue;
        // A BLOB field at offset 40 has its NULL flag in byte 40, the number of its first block
        // from byte 41 and the value's signature from byte 45.
        const bool present = record[field.Offset] != 0;
        Integer first = WordAt(record, field.Offset + 1);
        const Integer signature = WordAt(record, field.Offset + 5);
        auto cutOff = [&] {
            if (pass.VerifyOnly)
                DoLog("Invalid BLOB offset into BLOB file for physical record # " + RecordText(number, id));
            else
                DoLog("Invalid BLOB offset into BLOB file for physical record # " + IntToStr(number) +
                      "(logical record ID of " + IntToStr(id) + "), " + "error fixed");
            pass.Result = false;
            if (!pass.VerifyOnly) {
                // Clears the flag byte together with the value, hence the one extra byte; the
                // field becomes NULL and refers to no block.
                std::memset(record + field.Offset, 0, std::size_t(field.DataSize) + 1);
                changed = true;
            }
        };
        // With 100 blocks in use, first blocks of -1 and 101 are cut off, and so is 0 when the
        // field claims a value. A NULL field with 0 has nothing to check, while a NULL field with
        // 50 goes on to the chain check.
        if (first < 0 || first > blocks || (first == 0 && present)) {
            cutOff();
            continue;
        }
        if (first == 0)
            continue;
        const Integer before = first;
        if (!RepairBlob(pass.VerifyOnly, first, pass.Renew, id, number, signature))
            pass.Result = false;
        // RepairBlob sets the first block to 0 when the head of the chain cannot be used; the
        // field is then emptied here.
        if (!pass.VerifyOnly && first != before) {
            if (first == 0)
                std::memset(record + field.Offset, 0, std::size_t(field.DataSize) + 1);
            else
                PutWordAt(record, field.Offset + 1, first);
            changed = true;
        }
    }
}

// --- BLOB chains --------------------------------------------------------------------------------------

bool TDataCursor::RepairBlob(bool verifyOnly, Integer& firstBlock, bool renewSignatures, Integer recordID,
                             Integer physicalNumber, Integer expectedSignature) {
    // Checks one value's chain and returns true when nothing was reported. In a repair, firstBlock
    // comes back as 0 if its head is unusable, and the caller must update the record; a
    // verification leaves it as it was.
    if (firstBlock == 0)
        return true;
    const Integer used = fTable->BlobFile().GetIOBlocksUsed();
    if (fRepairBlocks.NumOfBits() < used)
        fRepairBlocks.SetNumOfBits(used);
    const AnsiString ending = verifyOnly ? AnsiString(")") : AnsiString("), error fixed");
    auto report = [&](const char* head) {
        DoLog(head + IntToStr(physicalNumber) + " (logical record ID of " + IntToStr(recordID) + ending);
    };
    // A block whose header cannot even be read counts like a bad length.
    auto fetch = [&](Integer number) -> TBlock* {
        TBlock* block = nullptr;
        try {
            // A plain false gets a second try, an engine exception does not. A block that is
            // returned belongs to the caller until it is handed back with PutBlock.
            if (!GetBlock(number, 1, block) && !GetBlock(number, 1, block))
                return nullptr;
        } catch (const EVANTOREngineError&) {
            return nullptr;
        }
        return block;
    };
    Integer position;
    TBlock* block = firstBlock >= 1 && firstBlock <= used && !FindBlockOffset(firstBlock, position)
                        ? fetch(firstBlock)
                        : nullptr;
    // The head block must carry the signature kept in the record. When signatures are renewed, the
    // block takes over the record's one and a difference is not a finding; otherwise the block is
    // treated as belonging to another value.
    if (block && block->GetSignature() != expectedSignature) {
        if (renewSignatures) {
            if (!verifyOnly) {
                block->SetSignature(expectedSignature);
                block->SetDirty(true);
            }
        } else {
            fTable->PutBlock(block);
            block = nullptr;
        }
    }
    if (!block) {
        // Not a chain of this value: unreadable, of another value, or already held by another chain.
        report("Invalid BLOB offset in BLOB file for physical record # ");
        if (!verifyOnly)
            firstBlock = 0;
        return false;
    }
    bool sound = true;
    // A head has no predecessor. Wrong back links, here and in the walk below, are corrected
    // without a line in the log.
    if (!verifyOnly && block->GetPrevNumber() != 0) {
        block->SetPrevNumber(0);
        block->SetDirty(true);
    }
    // The head holds the length of the whole value. It is read now because block moves along the
    // chain.
    const Integer total = block->GetTotalLength();
    const Integer capacity = block->Capacity();
    // Marked before any link is followed, so that a loop is found: in a chain 5, 8, 5 the link
    // from 8 meets the bit of 5 and is cut.
    fRepairBlocks.SetBit(firstBlock);
    Integer length = 0;
    // Works on whatever block the walk has reached, since block is captured by reference: that
    // block stays in the chain and becomes its last one.
    auto cut = [&](const char* head) {
        report(head);
        if (!verifyOnly) {
            block->SetNextNumber(0);
            block->SetDirty(true);
        }
        sound = false;
    };
    // The walk follows every link (a chain keeps its surplus blocks after a shorter value), checking
    // the lengths of the blocks that hold the value.
    while (block->GetNextNumber() != 0) {
        // Blocks must be filled in order. With a capacity of 500 and a total of 1200 the expected
        // lengths are 500, 500 and 200. The last block of the chain does not enter the loop; its
        // length is tested through the sum afterwards.
        if (length < total && block->GetLength() != std::min(capacity, total - length)) {
            cut("Invalid block size in BLOB file for physical record # ");
            break;
        }
        const Integer next = block->GetNextNumber();
        if (next < 1 || next > used) {
            cut("Invalid intra-block pointer in BLOB file for physical record # ");
            break;
        }
        if (FindBlockOffset(next, position)) {
            cut("Recursive intra-block pointer in BLOB file for physical record # ");
            break;
        }
        TBlock* following = fetch(next);
        if (!following) {
            cut("Invalid block size in BLOB file for physical record # ");
            break;
        }
        fRepairBlocks.SetBit(next);
        if (length < total)
            length += block->GetLength();
        if (!verifyOnly && following->GetPrevNumber() != block->Number()) {
            following->SetPrevNumber(block->Number());
            following->SetDirty(true);
        }
        // The current block is given back only after the next one is in hand and its back link has
        // been compared.
        fTable->PutBlock(block);
        block = following;
    }
    // The loop adds a block's length only when it moves on, so the last block, or the one where
    // the chain was cut, is still to be added. Surplus blocks add nothing.
    if (length < total)
        length += block->GetLength();
    fTable->PutBlock(block);
    // After a cut the value shrinks to what is left. With a capacity of 500 and a total of 1200, a
    // second block of length 300 ends the chain there, and the total becomes 500 + 300 = 800.
    if (length != total) {
        report("BLOB size mismatch in BLOB file for physical record # ");
        if (!verifyOnly) {
            // The walk has already given the head back, so it is fetched again to store the new
            // total.
            TBlock* first = fetch(firstBlock);
            if (first) {
                first->SetTotalLength(length);
                first->SetDirty(true);
                fTable->PutBlock(first);
            }
        }
        sound = false;
    }
    return sound;
}

// The engine takes free blocks from the head of the BLOB free chain, so a chain that leads into a value's
// blocks would let a write overwrite that value. The repair empties the chain (the engine keeps a
// value's blocks with its record slot and does not need it); a verification reports a bad one.
void TDataCursor::RepairBlobFreeChain(TRepairPass& pass) {
    if (!fTable->HasBlobs())
        return;
    TBlobFile& file = fTable->BlobFile();
    const Integer used = file.GetIOBlocksUsed();
    Integer current = file.GetFreeChainHead();
    bool sound = true;
    // One entry more than there are blocks, so that block numbers, which start at 1, index it
    // directly.
    std::vector<bool> seen(std::size_t(std::max(used, 0)) + 1, false);
    for (Integer steps = 0; current != 0 && sound; ++steps) {
        Integer position;
        // A free chain is bad when it leaves the file, returns to a block it has passed (4, 9, 4)
        // or enters a block marked for a value. The last test needs the bitmap complete, so the
        // record pass must have run. Marking each block also guarantees that the loop ends.
        if (current < 1 || current > used || seen[std::size_t(current)] || FindBlockOffset(current, position)) {
            sound = false;
            break;
        }
        seen[std::size_t(current)] = true;
        TBlock* block = nullptr;
        try {
            if (!GetBlock(current, 1, block))
                sound = false;
        } catch (const EVANTOREngineError&) {
            sound = false;
        }
        if (!block)
            break;
        current = block->GetNextNumber();
        fTable->PutBlock(block);
    }
    if (!sound) {
        DoLog(AnsiString("Invalid free block chain in BLOB file") + pass.Fixed());
        pass.Result = false;
    }
    if (!pass.VerifyOnly && file.GetFreeChainHead() != 0)
        file.SetNextFreeBlockNumber(0);
}

// --- Indexes ------------------------------------------------------------------------------------------

void TDataCursor::RebuildIndexes(TRepairPass& pass) {
    if (!pass.IndexValid)
        DoLog(pass.VerifyOnly ? "Indexes do not match record data and are invalid"
                              : "Indexes do not match record data and are invalid, starting to fix indexes");
    // With Force the tree and key checks were skipped, so IndexValid can be false only because of
    // the headers or the text parameters, and those have already cleared Result.
    if (!pass.Force)
        pass.Result = false;
    if (pass.VerifyOnly)
        return;
    const AnsiString step = pass.Force ? "Rebuilding indexes" : "Repairing indexes";
    TDataFile& file = fTable->DataFile();
    // The text parameters must be in memory before the index is emptied; they are written back
    // after the loop.
    if (!fTextParamsLoaded)
        GetTextIndexParams();
    EmptyIndex();
    TProgressSteps steps([&](Word percent) { DoSteppedProgress(step, percent); }, Session().GetProgressPercent());
    const Integer physical = file.GetPhysicalRecords();
    std::vector<Byte> record;
    TKeyBuffer key;
    for (Integer n = 1; n <= physical; ++n) {
        Integer id = 0;
        try {
            ReadTableRecord(n, record);
            id = detail::RecordIDOf(record.data());
            if (record[0] != RecordFree) {
                bool duplicate = false;
                // All unique indexes are searched before any key is added, so a rejected record
                // leaves no keys behind. Records are taken in physical order: if slots 2 and 5
                // hold the same unique key, 2 stays and 5 is deleted.
                for (Integer slot = 0; slot <= GetIndexCount() && !duplicate; ++slot) {
                    if (!IsUniqueIndex(Byte(slot)))
                        continue;
                    BuildRecordKey(fSlotLayouts[std::size_t(slot)], record.data(), key.data());
                    duplicate = Tree(Byte(slot)).Tree.SearchKey(key.data(), fSlotLayouts[std::size_t(slot)].KeySize);
                }
                if (duplicate) {
                    DoLog("Error rebuilding index keys for physical record # " + RecordText(n, id) + ", " +
                          "error fixed but physical record deleted");
                    // The record leaves: its values emptied (the slot keeps their chains), the slot freed.
                    for (const TFieldDefinition& field : file.Fields()) {
                        if (field.DataType != ntBlob)
                            continue;
                        const Integer first = WordAt(record.data(), field.Offset + 1);
                        // Only the flag byte is cleared. The first block number stays in the
                        // field, which is how the slot keeps its chain.
                        record[field.Offset] = 0;
                        TBlock* block = nullptr;
                        if (first > 0 && GetBlock(first, 1, block)) {
                            block->SetTotalLength(0);
                            block->SetDirty(true);
                            fTable->PutBlock(block);
                        }
                    }
                    record[0] = RecordFree;
                    detail::SetRecordNumberOf(record.data(), file.GetFreeChainHead());
                    file.SetNextFreeRecordNumber(n);
                    StoreSlot(n, record.data());
                    // Keeps the live count right for the record count check that follows the
                    // rebuild.
                    --pass.Live;
                } else {
                    for (Integer slot = 0; slot <= GetIndexCount(); ++slot) {
                        BuildRecordKey(fSlotLayouts[std::size_t(slot)], record.data(), key.data());
                        Tree(Byte(slot)).Tree.AddKey(key.data(), n);
                    }
                    // Set in the buffer for CreateTextIndexes; the slot is not stored again here.
                    detail::SetRecordNumberOf(record.data(), n);
                    CreateTextIndexes(record.data());
                }
            }
        } catch (const Exception& e) {
            DoLog("Unexpected error '" + AnsiString(e.Message()) + "'" +
                  " during rebuild of index keys for physical record # " + RecordText(n, id) + ", " +
                  "continuing with repair");
        }
        steps.Done(n, physical);
    }
    steps.Finish();
    WriteTextIndexParams();
    // The parameters in memory and in the index now agree, including defaults put in for
    // unreadable ones.
    fTextParamsModified = false;
    if (!pass.Force)
        DoLog("Invalid indexes fixed");
}
