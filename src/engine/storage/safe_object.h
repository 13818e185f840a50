#pragma once
// Base of every engine object whose reference leaves the engine as a handle (cursors, databases,
// statements, server sessions). A reference handed back from outside is checked against the registry of
// live objects before it is used, so a stale or foreign reference is answered without touching memory.

#include "platform/rtl/classes.h"

class TSafeObject : public TObject {
public:
    TSafeObject();
    ~TSafeObject() override;
    TSafeObject(const TSafeObject&) = delete;
    TSafeObject& operator=(const TSafeObject&) = delete;

    // True exactly when the reference designates a live engine object.
    static bool IsObject(const void* reference);
    bool IsObject() const { return IsObject(this); }

private:
    // "VANTOR_SIG" with its length byte first; the length byte is cleared on destruction.
    char fSignature[11];
};
