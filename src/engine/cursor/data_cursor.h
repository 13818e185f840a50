#pragma once
// The table cursor: the engine's unit of work on one table. It belongs to the database it was made on,
// which frees it when it goes first.

#include <functional>

#include "platform/rtl/types.h"

class TDataDirectory;

class TDataCursor {
public:
    explicit TDataCursor(TDataDirectory& database);
    ~TDataCursor();
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    TDataDirectory& Database() const { return *fDatabase; }
    // Closes the cursor, discarding, and drops what the cursor made for itself.
    void Reset();

    // Callbacks: (function, user data) pairs set by the owner, cleared when the cursor closes.
    using TSteppedProgressCallback = std::function<void(void* userData, const AnsiString& message, Word percent)>;
    using TLogCallback = std::function<void(void* userData, const AnsiString& message)>;
    using TProgressCallback = std::function<void(void* userData, Word percent)>;
    using TDataLostCallback = std::function<void(void* userData, Byte cause, const AnsiString& message,
                                                 bool& stopAsking, bool& continueWork)>;
    void SetSteppedProgressCallback(TSteppedProgressCallback cb, void* userData);
    void SetLogCallback(TLogCallback cb, void* userData);
    void SetProgressCallback(TProgressCallback cb, void* userData);
    void SetDataLostCallback(TDataLostCallback cb, void* userData);
    void DoSteppedProgress(const AnsiString& message, Word percent);
    void DoLog(const AnsiString& message);
    void DoProgress(Word percent);
    void DoDataLost(Byte cause, const AnsiString& message, bool& stopAsking, bool& continueWork);
    bool HasDataLostCallback() const { return bool(fDataLost.Function); }
    // Replaces the user data of every set callback.
    void CheckCallbacks(void* userData);

private:
    template <class F>
    struct TCallback {
        F Function;
        void* UserData = nullptr;
    };
    void ClearCallbacks();

    TDataDirectory* fDatabase;
    TCallback<TSteppedProgressCallback> fSteppedProgress;
    TCallback<TLogCallback> fLog;
    TCallback<TProgressCallback> fProgress;
    TCallback<TDataLostCallback> fDataLost;
};
