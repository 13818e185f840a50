#pragma once
// The record window that lists its records: a report of every record of the primary dataset, one after
// another with a page break between them, or one HTML page per record.

#include "shell/dlgbasedb.h"

class TFDlgBaseDbPrint : public TFDlgBaseDb {
public:
    TFDlgBaseDbPrint(TComponent* owner, int mode, TDataSource* primary, TDataSource* secondary);

    void ResetReport() override;
    bool ProduceReport(TStrings& head, TPrintStrings& text, char separator) override;

private:
    // Writes each record of the primary dataset that the record filter lets through; the number written.
    int ListRecords(TStrings& head, TPrintStrings& text, char separator);
};
