#include "engine/cursor/data_cursor.h"

#include "engine/cursor/data_directory.h"

TDataCursor::TDataCursor(TDataDirectory& database) : fDatabase(&database) { database.AddDataCursor(this); }

TDataCursor::~TDataCursor() {
    fDatabase->RemoveDataCursor(this);
    Reset();
}

void TDataCursor::Reset() { ClearCallbacks(); }

void TDataCursor::ClearCallbacks() {
    fSteppedProgress = {};
    fLog = {};
    fProgress = {};
    fDataLost = {};
}

void TDataCursor::SetSteppedProgressCallback(TSteppedProgressCallback cb, void* userData) {
    fSteppedProgress = {std::move(cb), userData};
}

void TDataCursor::SetLogCallback(TLogCallback cb, void* userData) { fLog = {std::move(cb), userData}; }

void TDataCursor::SetProgressCallback(TProgressCallback cb, void* userData) {
    fProgress = {std::move(cb), userData};
}

void TDataCursor::SetDataLostCallback(TDataLostCallback cb, void* userData) {
    fDataLost = {std::move(cb), userData};
}

void TDataCursor::DoSteppedProgress(const AnsiString& message, Word percent) {
    if (fSteppedProgress.Function)
        fSteppedProgress.Function(fSteppedProgress.UserData, message, percent);
}

void TDataCursor::DoLog(const AnsiString& message) {
    if (fLog.Function)
        fLog.Function(fLog.UserData, message);
}

void TDataCursor::DoProgress(Word percent) {
    if (fProgress.Function)
        fProgress.Function(fProgress.UserData, percent);
}

void TDataCursor::DoDataLost(Byte cause, const AnsiString& message, bool& stopAsking, bool& continueWork) {
    if (fDataLost.Function)
        fDataLost.Function(fDataLost.UserData, cause, message, stopAsking, continueWork);
}

void TDataCursor::CheckCallbacks(void* userData) {
    if (fSteppedProgress.Function)
        fSteppedProgress.UserData = userData;
    if (fLog.Function)
        fLog.UserData = userData;
    if (fProgress.Function)
        fProgress.UserData = userData;
    if (fDataLost.Function)
        fDataLost.UserData = userData;
}
