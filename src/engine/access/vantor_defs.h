#pragma once
// The table component's own field and index definitions: what the engine stores about fields and indexes
// beyond the dataset framework's definitions (default, minimum and maximum values, descriptions,
// character case and compression of fields; descending fields, key compression and statistics of
// indexes). Both collections belong to a table, which fills them from its files on demand.

#include "engine/access/vantor_engine.h"
#include "engine/storage/index_format.h"
#include "platform/dataset/db.h"

class TVANTORTable;
class TVANTORFieldDefs;
class TVANTORIndexDefs;

// The size a field definition takes when its type is set.
int DefaultFieldDefSize(TFieldType dataType);

class TVANTORFieldDef : public TNamedItem {
public:
    explicit TVANTORFieldDef(TVANTORFieldDefs* owner);
    // The size is checked against the type first; type and size are stored as given.
    TVANTORFieldDef(TVANTORFieldDefs* owner, const AnsiString& name, TFieldType dataType, int size, bool required,
                    const AnsiString& defaultValue, const AnsiString& minValue, const AnsiString& maxValue,
                    const AnsiString& description, TFieldCharCase charCase, Byte compression, int fieldNo);

    // The engine's field number; 0 for an item not numbered yet.
    int FieldNo() const { return fFieldNo; }
    void SetFieldNo(int value) { fFieldNo = value; }
    TFieldType DataType() const { return fDataType; }
    // Stores the type and gives the item the type's default size.
    void SetDataType(TFieldType value);
    int Size() const { return fSize; }
    // Checked against the type for a typed item and a size other than 0.
    void SetSize(int value);
    TFieldAttributes Attributes() const { return fAttributes; }
    void SetAttributes(TFieldAttributes value);
    bool GetRequired() const { return fAttributes.Contains(faRequired); }
    void SetRequired(bool value);
    const AnsiString& DefaultValue() const { return fDefaultValue; }
    void SetDefaultValue(const AnsiString& value);
    const AnsiString& MinValue() const { return fMinValue; }
    void SetMinValue(const AnsiString& value);
    const AnsiString& MaxValue() const { return fMaxValue; }
    void SetMaxValue(const AnsiString& value);
    const AnsiString& Description() const { return fDescription; }
    void SetDescription(const AnsiString& value);
    TFieldCharCase CharCase() const { return fCharCase; }
    void SetCharCase(TFieldCharCase value);
    Byte Compression() const { return fCompression; }
    void SetCompression(Byte value);

    // The table's field class for the type; none for an item outside a table's collection.
    TFieldClass GetFieldClass() const;
    // A field for this definition owned by `owner` and attached to the table; raises "Field '%s' is of
    // an unknown type" for a type without field class.
    TField* CreateField(TComponent* owner, TField* parentField = nullptr, const AnsiString& fieldName = AnsiString());
    // From a framework definition (number, name, type with its default size, size, attributes) or another
    // item of this kind (everything).
    void Assign(const TFieldDef& source);
    void Assign(const TVANTORFieldDef& source);
    // Into a framework definition: number, name, type, size, precision 0, attributes.
    void AssignTo(TFieldDef& target) const;

private:
    int fFieldNo = 0;
    int fSize = 0;
    TFieldType fDataType = ftUnknown;
    TFieldAttributes fAttributes;
    AnsiString fDefaultValue, fMinValue, fMaxValue, fDescription;
    TFieldCharCase fCharCase = fcNoChange;
    Byte fCompression = 0;
};

class TVANTORFieldDefs : public TDefCollection {
public:
    explicit TVANTORFieldDefs(TVANTORTable* table);

    TVANTORFieldDef* Items(int index) const { return static_cast<TVANTORFieldDef*>(ItemAt(index)); }
    TVANTORFieldDef* operator[](int index) const { return Items(index); }
    TVANTORFieldDef* GetFieldDef(int index) const { return Items(index); }
    void SetFieldDef(int index, const TVANTORFieldDef& value) { Items(index)->Assign(value); }
    // An empty name raises "Field name missing"; the item is freed again when a value is refused.
    TVANTORFieldDef* Add(const AnsiString& name, TFieldType dataType, int size = 0, bool required = false,
                         const AnsiString& defaultValue = AnsiString(), const AnsiString& minValue = AnsiString(),
                         const AnsiString& maxValue = AnsiString(), const AnsiString& description = AnsiString(),
                         TFieldCharCase charCase = fcNoChange, Byte compression = 0);
    TVANTORFieldDef* Add(int fieldNo, const AnsiString& name, TFieldType dataType, int size, bool required,
                         const AnsiString& defaultValue, const AnsiString& minValue, const AnsiString& maxValue,
                         const AnsiString& description, TFieldCharCase charCase, Byte compression);
    TVANTORFieldDef* Insert(int position, const AnsiString& name, TFieldType dataType, int size = 0,
                            bool required = false, const AnsiString& defaultValue = AnsiString(),
                            const AnsiString& minValue = AnsiString(), const AnsiString& maxValue = AnsiString(),
                            const AnsiString& description = AnsiString(), TFieldCharCase charCase = fcNoChange,
                            Byte compression = 0);
    TVANTORFieldDef* Insert(int position, int fieldNo, const AnsiString& name, TFieldType dataType, int size,
                            bool required, const AnsiString& defaultValue, const AnsiString& minValue,
                            const AnsiString& maxValue, const AnsiString& description, TFieldCharCase charCase,
                            Byte compression);
    TVANTORFieldDef* AddFieldDef();
    TVANTORFieldDef* InsertFieldDef(int position);
    // Ignoring case; raises "Field '%s' not found".
    TVANTORFieldDef* Find(const AnsiString& name) const;
    // Brings the definitions up to date from the table's files when they are out of date.
    void Update();
    void Assign(const TVANTORFieldDefs& source);
    const char* CollectionName() const override { return "TVANTORFieldDefs"; }

private:
    TVANTORFieldDef* AddAt(int position, int fieldNo, const AnsiString& name, TFieldType dataType, int size,
                           bool required, const AnsiString& defaultValue, const AnsiString& minValue,
                           const AnsiString& maxValue, const AnsiString& description, TFieldCharCase charCase,
                           Byte compression);
    TVANTORTable* fTable;
};

class TVANTORIndexDef : public TNamedItem {
public:
    explicit TVANTORIndexDef(TVANTORIndexDefs* owner);
    // Everything stored as given, without the rules of the setters.
    TVANTORIndexDef(TVANTORIndexDefs* owner, const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                    const AnsiString& descFields, TIndexCompression compression, bool noKeyStatistics);

    // ";"-separated key field names; empty for an expression index.
    AnsiString GetFields() const;
    AnsiString Fields() const { return GetFields(); }
    void SetFields(const AnsiString& value);
    const AnsiString& DescFields() const { return fDescFields; }
    // A non-empty text adds ixDescending.
    void SetDescFields(const AnsiString& value);
    TIndexOptions Options() const { return fOptions; }
    // ixDescending without descending fields makes every key field descending.
    void SetOptions(TIndexOptions value);
    TIndexCompression Compression() const { return fCompression; }
    void SetCompression(TIndexCompression value);
    bool NoKeyStatistics() const { return fNoKeyStatistics; }
    void SetNoKeyStatistics(bool value);

    void Assign(const TIndexDef& source);
    void Assign(const TVANTORIndexDef& source);
    void AssignTo(TIndexDef& target) const;

protected:
    // An unnamed primary index shows as "<Primary>".
    AnsiString GetDisplayName() const override;

private:
    AnsiString fFields, fDescFields;
    TIndexOptions fOptions;
    TIndexCompression fCompression = icNone;
    bool fNoKeyStatistics = false;
};

class TVANTORIndexDefs : public TDefCollection {
public:
    explicit TVANTORIndexDefs(TVANTORTable* table);

    TVANTORIndexDef* Items(int index) const { return static_cast<TVANTORIndexDef*>(ItemAt(index)); }
    TVANTORIndexDef* operator[](int index) const { return Items(index); }
    TVANTORIndexDef* GetIndexDef(int index) const { return Items(index); }
    void SetIndexDef(int index, const TVANTORIndexDef& value) { Items(index)->Assign(value); }
    // A name already present (ignoring case) raises "Duplicate index name '%s'".
    TVANTORIndexDef* Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                         const AnsiString& descFields = AnsiString(), TIndexCompression compression = icNone,
                         bool noKeyStatistics = false);
    TVANTORIndexDef* AddIndexDef();
    // Raises "Index '%s' not found".
    TVANTORIndexDef* Find(const AnsiString& name) const;
    // An index on exactly these fields, else the first whose fields begin with them followed by ";";
    // never a descending or expression index, and with caseInsensitive only case-insensitive ones.
    TVANTORIndexDef* GetIndexForFields(const AnsiString& fields, bool caseInsensitive);
    // As GetIndexForFields (any case rule); raises "No index for fields '%s'".
    TVANTORIndexDef* FindIndexForFields(const AnsiString& fields);
    // Brings the definitions up to date from the table's files when they are out of date.
    void Update();
    void Assign(const TVANTORIndexDefs& source);
    const char* CollectionName() const override { return "TVANTORIndexDefs"; }

protected:
    void CheckNewName(const AnsiString& name) const override;

private:
    TVANTORTable* fTable;
};
