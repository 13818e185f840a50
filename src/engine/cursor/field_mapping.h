#pragma once
// What a cursor keeps in the in-memory area of its own copies of the field definitions: the hidden flag
// (a hidden field does not count in the record hash), the origin of the field (table name "." field
// name), the number of the physical field it comes from and the database of its origin. The area is the
// cursor's; table files never carry it.

#include <cstring>

#include "engine/storage/record_format.h"

class TExpToken;

namespace field_mapping {

// Offsets in TFieldDefinition::InMemory; 0..7 hold a calculated field's compiled expression.
constexpr Integer HiddenAt = 8;
constexpr Integer OriginNameAt = 9; // length byte and up to 100 characters
constexpr Integer SourceNumberAt = 110;
constexpr Integer OriginDatabaseAt = 114; // length byte and up to 100 characters
constexpr Integer OriginLength = 100;

// The compiled expression of a calculated field; its maker owns it.
inline TExpToken* Expression(const TFieldDefinition& field) {
    TExpToken* expression;
    std::memcpy(&expression, field.InMemory, sizeof expression);
    return expression;
}
inline void SetExpression(TFieldDefinition& field, TExpToken* expression) {
    std::memcpy(field.InMemory, &expression, sizeof expression);
}

inline bool Hidden(const TFieldDefinition& field) { return field.InMemory[HiddenAt] != 0; }
inline void SetHidden(TFieldDefinition& field, bool hidden) { field.InMemory[HiddenAt] = hidden ? 1 : 0; }

inline AnsiString OriginName(const TFieldDefinition& field) {
    return GetShortText(field.InMemory + OriginNameAt, OriginLength);
}
inline void SetOriginName(TFieldDefinition& field, const AnsiString& name) {
    SetShortText(field.InMemory + OriginNameAt, OriginLength, name.substr(0, OriginLength));
}

inline Word SourceNumber(const TFieldDefinition& field) {
    Word number;
    std::memcpy(&number, field.InMemory + SourceNumberAt, sizeof number);
    return number;
}
inline void SetSourceNumber(TFieldDefinition& field, Word number) {
    std::memcpy(field.InMemory + SourceNumberAt, &number, sizeof number);
}

inline AnsiString OriginDatabase(const TFieldDefinition& field) {
    return GetShortText(field.InMemory + OriginDatabaseAt, OriginLength);
}
inline void SetOriginDatabase(TFieldDefinition& field, const AnsiString& name) {
    SetShortText(field.InMemory + OriginDatabaseAt, OriginLength, name.substr(0, OriginLength));
}

} // namespace field_mapping
