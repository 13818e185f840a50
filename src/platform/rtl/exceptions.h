#pragma once
// The exception family. Every failure the program reports to the user travels as an Exception with a
// message in Windows-1252 text; EAbort is the silent one that unwinds without a message box.

#include <exception>
#include <string>

#include "platform/rtl/types.h"

class Exception : public std::exception {
public:
    explicit Exception(AnsiString msg) : fMessage(std::move(msg)) {}
    Exception(AnsiString msg, int helpContext) : fMessage(std::move(msg)), fHelpContext(helpContext) {}
    ~Exception() override = default;

    const AnsiString& Message() const noexcept { return fMessage; }
    void SetMessage(AnsiString msg) { fMessage = std::move(msg); }
    int HelpContext() const noexcept { return fHelpContext; }
    void SetHelpContext(int ctx) noexcept { fHelpContext = ctx; }
    const char* what() const noexcept override { return fMessage.c_str(); }
    // The most derived class name, used by default exception boxes ("Exception", "EConvertError" ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    AnsiString fMessage;
    int fHelpContext = 0;
};

#define TARVELIX_DECLARE_EXCEPTION(Name, Base)                                                            \
    class Name : public Base {                                                                            \
    public:                                                                                               \
        using Base::Base;                                                                                 \
        const char* ClassName() const noexcept override { return #Name; }                                 \
    };

TARVELIX_DECLARE_EXCEPTION(EAbort, Exception)
TARVELIX_DECLARE_EXCEPTION(EConvertError, Exception)
TARVELIX_DECLARE_EXCEPTION(EInOutError, Exception)
TARVELIX_DECLARE_EXCEPTION(EListError, Exception)
TARVELIX_DECLARE_EXCEPTION(EStringListError, Exception)
TARVELIX_DECLARE_EXCEPTION(EStreamError, Exception)
TARVELIX_DECLARE_EXCEPTION(EFCreateError, EStreamError)
TARVELIX_DECLARE_EXCEPTION(EFOpenError, EStreamError)
TARVELIX_DECLARE_EXCEPTION(EReadError, EStreamError)
TARVELIX_DECLARE_EXCEPTION(EWriteError, EStreamError)
TARVELIX_DECLARE_EXCEPTION(EIniFileException, Exception)
TARVELIX_DECLARE_EXCEPTION(EOSError, Exception)
TARVELIX_DECLARE_EXCEPTION(ERangeError, Exception)
TARVELIX_DECLARE_EXCEPTION(EIntOverflow, Exception)
TARVELIX_DECLARE_EXCEPTION(EDivByZero, Exception)
TARVELIX_DECLARE_EXCEPTION(EZeroDivide, Exception)
TARVELIX_DECLARE_EXCEPTION(EOverflow, Exception)
TARVELIX_DECLARE_EXCEPTION(EInvalidOperation, Exception)
TARVELIX_DECLARE_EXCEPTION(EInvalidPointer, Exception)
TARVELIX_DECLARE_EXCEPTION(EOutOfMemory, Exception)
TARVELIX_DECLARE_EXCEPTION(ENotSupportedException, Exception)
TARVELIX_DECLARE_EXCEPTION(ESocketError, Exception)
TARVELIX_DECLARE_EXCEPTION(EThread, Exception)
// Failures of datasets and of the database components; the engine's errors derive from it.
TARVELIX_DECLARE_EXCEPTION(EDatabaseError, Exception)

// Unwinds the current operation silently.
[[noreturn]] inline void Abort() { throw EAbort("Operation aborted"); }
