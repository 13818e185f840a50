#pragma once
// The exception in which every expression error reaches its caller: the engine's own error class.

#if __has_include("engine/storage/engine_errors.h")
#include "engine/storage/engine_errors.h"
#define TARVELIX_EXPR_HAVE_ENGINE 1
#else
// Until the engine foundation is built into this tree, a minimal class of the same shape carries the
// code, the message context, the line and the column.
#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

struct TErrorContexts {
    Word Code = 0;
    AnsiString Database;
    AnsiString Table;
    AnsiString Message;
    Integer Line = 0;
    Integer Column = 0;
};

class EVANTOREngineError : public Exception {
public:
    explicit EVANTOREngineError(const TErrorContexts& contexts)
        : Exception("VANTOR Engine Error # " + std::to_string(contexts.Code) + " " + contexts.Message),
          fContexts(contexts) {}
    const char* ClassName() const noexcept override { return "EVANTOREngineError"; }
    Word ErrorCode() const { return fContexts.Code; }
    const AnsiString& ErrorDatabase() const { return fContexts.Database; }
    const AnsiString& ErrorTable() const { return fContexts.Table; }
    const AnsiString& ErrorMessage() const { return fContexts.Message; }
    Integer ErrorLine() const { return fContexts.Line; }
    Integer ErrorColumn() const { return fContexts.Column; }

private:
    TErrorContexts fContexts;
};
#endif
