#pragma once
// The locales that the engine offers for tables: ID 0 "ANSI Standard" (byte order) first, then the
// named locales of the system sorted by name.

#include <atomic>
#include <mutex>

#include "engine/storage/data_engine.h"

class TDataLocale {
public:
    TDataLocale(TDataEngine* engine, Cardinal id, AnsiString name, AnsiString abbreviation)
        : fEngine(engine), fLocaleID(id), fName(std::move(name)), fAbbreviation(std::move(abbreviation)) {}

    Cardinal LocaleID() const { return fLocaleID; }
    const AnsiString& Name() const { return fName; }
    const AnsiString& Abbreviation() const { return fAbbreviation; }
    TDataEngine* Engine() const { return fEngine; }
    // Bytes 0..30 as they are, then the characters 31..255 in the locale's order (accents ignored, case
    // respected); built on first use.
    const TLocaleCharMap& GetCharMap();

private:
    TDataEngine* fEngine;
    Cardinal fLocaleID;
    AnsiString fName;
    AnsiString fAbbreviation;
    TLocaleCharMap fCharMap{};
    // Sessions of a server ask for the map from their own threads: the first askers wait for one
    // building, and a map is seen as built only once it is whole.
    std::atomic<bool> fMapBuilt{false};
    std::mutex fMapLock;
};

// One entry while a character map is built.
struct TLocaleCharMapEntry {
    Cardinal LocaleID;
    char Character;
};

int CompareLocaleChars(const TLocaleCharMapEntry& a, const TLocaleCharMapEntry& b);
int CompareLocales(const TDataLocale& a, const TDataLocale& b);
