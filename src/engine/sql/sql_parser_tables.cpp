// The SQL parser of the table, index and maintenance statements: CREATE and ALTER TABLE with their
// columns, keys and table options, CREATE and DROP INDEX, and the one-table statements (EMPTY, OPTIMIZE,
// EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, DROP, RENAME).

#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_parse_helpers.h"
#include "engine/storage/engine_text.h"
#include "platform/rtl/sysutils.h"

namespace {

using detail::IsOneOf;
using detail::ParseIntegerToken;

// Leaves the token stream untouched when IF is absent. Once IF has been read the clause is
// settled, so a missing EXISTS raises an error and the function does not step back.
// ErrorIfNotSymbol only checks the token; the NextToken after it moves on.
bool ReadIfExists(TExpressionParser& p) {
    if (!p.CheckTokenSymbol("IF")) return false;
    p.NextToken();
    p.ErrorIfNotSymbol("EXISTS");
    p.NextToken();
    return true;
}

bool ReadIfNotExists(TExpressionParser& p) {
    if (!p.CheckTokenSymbol("IF")) return false;
    p.NextToken();
    p.ErrorIfNotSymbol("NOT");
    p.NextToken();
    p.ErrorIfNotSymbol("EXISTS");
    p.NextToken();
    return true;
}

// A constant expression's value as text: verified, evaluated (columns read as NULL) and required to be
// a string.
AnsiString EvaluateConstantText(TExpressionVerifier& verifier, TExpToken* root) {
    // Verification has to come before evaluation, because the evaluator works on the types the
    // verifier has settled. The string check sits between the two, so an expression of another
    // type is refused before it is computed.
    verifier.VerifyExpression(root, false, false);
    verifier.CheckStringTypes(root, false);
    EvaluateExpressionToken(
        root, nullptr, nullptr,
        [](void*, const Byte*, TExpToken* field) {
            // Marking the column NULL and reporting success lets evaluation run without a row. An
            // expression that depends on a column therefore usually ends as NULL, and a NULL
            // result becomes an empty string below.
            field->IsNull = true;
            return true;
        },
        0);
    return root->IsNull ? AnsiString() : AnsiString(root->AsText());
}

// A copy of a column's name tree for a PRIMARY KEY or UNIQUE column: the name alone.
TExpToken* CopyNameToken(const TExpToken* name) {
    TExpToken* copy = CopyExpressionTokens(name);
    // The arguments are raw pointers, so clearing the list would only drop them. Each copied
    // subtree is freed first, and the caller then owns the single remaining node.
    for (TExpToken*& argument : copy->Arguments)
        FreeExpressionTokens(argument);
    copy->Arguments.clear();
    return copy;
}

} // namespace

// The flag is only ever raised here, so without the clause the query keeps the value it had. ALTER
// TABLE also reads a separate IF EXISTS for each column, which goes into the column and not into
// this flag.
void TDataQuery::ParseIfExists() {
    if (ReadIfExists(Parser())) IfExists = true;
}

void TDataQuery::ParseIfNotExists() {
    if (ReadIfNotExists(Parser())) IfNotExists = true;
}

// --- CREATE TABLE ------------------------------------------------------------------------------------

void TDataQuery::ParseCreateTableQuery() {
    // Reads the columns first, then at most one table key, then the table options, all inside one
    // pair of parentheses. In (A INTEGER, B INTEGER, PRIMARY KEY (A)) the comma after B leads back
    // to the loop test, which sees PRIMARY and ends the column list. A word in that test therefore
    // cannot begin a column definition.
    TExpressionParser& p = Parser();
    ParseIfNotExists();
    ParseTableName(TargetTableName);
    p.ErrorIfNotSkipToken('(');
    while (!p.CheckToken(')') && !IsOneOf(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT", "DESCRIPTION",
                                               "BLOB", "LOCALE", "ENCRYPTED", "USER"})) {
        auto* column = new TCreateField(this);
        // The column joins the list before it is filled, so an error raised while parsing it
        // leaves it held by the list and not just by a local pointer.
        CreateFields.Add(column);
        ParseCreateColumnExpression(column, true);
        // A comma straight after the type means the column has no attributes. Otherwise the
        // attribute parser runs and simply reads nothing if none of its words is next.
        if (!p.CheckToken(',')) ParseCreateColumnAttributes(column);
        if (!p.SkipToken(',')) break;
    }
    if (IsOneOf(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) ParseTableKey(false, false);
    ParseCreateTableExtensions();
    p.ErrorIfNotSkipToken(')');
    ParseTerm();
}

// A table key or an ALTER TABLE primary-key clause, from CONSTRAINT, UNIQUE, NOCASE or PRIMARY on.
TCreateIndex* TDataQuery::ParseTableKey(bool add, bool redefine) {
    // Serves both CREATE TABLE, which passes false for both flags, and ALTER TABLE, which passes
    // one of them as true. UNIQUE and NOCASE may stand before PRIMARY KEY, in that order. The new
    // index is already in CreateIndexes on return, so the caller may adjust it but must not add it
    // again.
    TExpressionParser& p = Parser();
    auto* index = new TCreateIndex(this);
    CreateIndexes.Add(index);
    index->Add = add;
    index->Redefine = redefine;
    index->Line = p.Line();
    index->Column = p.GetCurColumn();
    if (p.CheckTokenSymbol("CONSTRAINT")) {
        // Two steps: one passes the word CONSTRAINT, the other the constraint's name, which is not
        // stored.
        p.NextToken();
        p.NextToken();
    }
    ParseIndexAttributes(index);
    p.ErrorIfNotSymbol("PRIMARY");
    p.NextToken();
    p.ErrorIfNotSymbol("KEY");
    p.NextToken();
    ParseIndexFields(index);
    ParseIndexCompression(index);
    ParseIndexStatistics(index);
    return index;
}

// Reads a column name and the type after it. A first call on a column fills NameToken and
// FieldName; a second call on the same column finds NameToken set and stores the new name for a
// redefinition instead. The type fields are shared by both calls, so a type given after the new
// name lands in the same place.
void TDataQuery::ParseCreateColumnExpression(TCreateField* column, bool typeRequired) {
    TExpressionParser& p = Parser();
    TExpressionVerifier& v = Verifier();
    p.MarkExpression();
    bool second = bool(column->NameToken);
    TExpToken* name = p.ParseExpression8(0);
    if (second)
        column->NewNameToken.reset(name);
    else
        column->NameToken.reset(name);
    // The text is taken here, before the type is read, so it covers the name expression. On a
    // second call it replaces the text of the old name.
    column->ColumnText = ShortString(p.ExpressionAsString());
    v.CheckFieldTokenType(name);
    if (!second) column->FieldName = ShortString(name->FieldName);
    TExpTree type(new TExpToken);
    type->Line = p.Line();
    type->Column = p.GetCurColumn();
    type->Query = static_cast<TExpQuery*>(this);
    // The last argument makes the type optional. When no type is found the call returns false and
    // the column's type fields stay as they were, which is what dropping or renaming a column
    // relies on.
    if (p.ParseDataTypeExpression(type.get(), 0, !typeRequired)) {
        v.VerifyDataTypeToken(type.get());
        column->DataType = type->DataType;
        column->SubType = type->SubType;
        switch (type->DataType) {
        // The string size in the type token counts one more than the column's size, so a token
        // size of 21 gives a DataSize of 20. Byte types need no such step: 20 stays 20.
        case ntString: column->DataSize = Word(type->DataSize - 1); break;
        case ntBytes:
        case ntVarBytes: column->DataSize = Word(type->DataSize); break;
        case ntBCD: column->Decimals = type->Decimals; break;
        default: break;
        }
    }
    if (second) column->NewFieldName = ShortString(name->FieldName);
}

// Reads the attributes in one fixed order, testing for each once: description, nullability, key,
// default, minimum, maximum, case, compression. With NOT NULL DEFAULT 5 both are taken; with
// DEFAULT 5 NOT NULL the word NOT is left unread for the caller, which does not expect it. The
// Given flags record which attributes were written, so an explicit value can be told from an
// untouched field.
void TDataQuery::ParseCreateColumnAttributes(TCreateField* column) {
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("DESCRIPTION")) {
        p.NextToken();
        column->Description = ShortString(p.TokenAsString());
        column->DescriptionGiven = true;
        p.NextToken();
    }
    if (p.CheckTokenSymbol("NOT")) {
        p.NextToken();
        p.ErrorIfNotSymbol("NULL");
        p.NextToken();
        column->Required = true;
        column->NullabilityGiven = true;
    } else if (p.CheckTokenSymbol("NULLABLE")) {
        p.NextToken();
        column->Required = false;
        column->NullabilityGiven = true;
    }
    if (p.CheckTokenSymbol("PRIMARY") || p.CheckTokenSymbol("UNIQUE")) {
        // The kind is noted before NextToken, since the word that decides it is gone afterwards.
        // The line and column are also taken here, so they point at PRIMARY or UNIQUE.
        bool primary = p.CheckTokenSymbol("PRIMARY");
        auto* index = new TCreateIndex(this);
        CreateIndexes.Add(index);
        index->Line = p.Line();
        index->Column = p.GetCurColumn();
        p.NextToken();
        if (primary) {
            p.ErrorIfNotSymbol("KEY");
            p.NextToken();
        } else {
            index->Unique = true;
            // A UNIQUE column produces an index named after the column itself. A PRIMARY KEY
            // column leaves the name unset.
            index->IndexName = column->FieldName;
        }
        auto* field = new TCreateIndexField(this);
        index->Fields.push_back(field);
        // The index field gets its own copy of the name tree, because the column's NameToken keeps
        // owning the original and both would otherwise free it.
        field->NameToken.reset(CopyNameToken(column->NameToken.get()));
        field->FieldName = ShortString(field->NameToken->FieldName);
        field->Text = ShortString(field->NameToken->Text);
    }
    if (p.CheckTokenSymbol("DEFAULT")) {
        p.NextToken();
        column->DefaultText = ParseValidityCheck(feDefault);
        column->DefaultGiven = true;
    }
    if (p.CheckTokenSymbol("MIN") || p.CheckTokenSymbol("MINIMUM")) {
        p.NextToken();
        column->MinimumText = ParseValidityCheck(feMinimum);
        column->MinimumGiven = true;
    }
    if (p.CheckTokenSymbol("MAX") || p.CheckTokenSymbol("MAXIMUM")) {
        p.NextToken();
        column->MaximumText = ParseValidityCheck(feMaximum);
        column->MaximumGiven = true;
    }
    if (p.CheckTokenSymbol("CHARCASE")) {
        p.NextToken();
        if (p.CheckTokenSymbol("UPPER"))
            column->CharCase = fcUpperCase;
        else if (p.CheckTokenSymbol("LOWER"))
            column->CharCase = fcLowerCase;
        else if (p.CheckTokenSymbol("NOCHANGE"))
            column->CharCase = fcNoChange;
        else
            p.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE", false);
        column->CharCaseGiven = true;
        p.NextToken();
    }
    if (p.CheckTokenSymbol("COMPRESS")) {
        p.NextToken();
        // ParseIntegerToken also moves past the number, which is why no NextToken follows it here
        // or at its other uses.
        column->CompressionLevel = Byte(ParseIntegerToken(p));
        column->CompressionGiven = true;
    }
}

// Returns the source text of a DEFAULT, MIN or MAX value without evaluating it. A sign and its
// number arrive as two tokens and are joined, so - followed by 5 gives "-5". The kind only selects
// the wording of the error.
AnsiString TDataQuery::ParseValidityCheck(TFieldExpressionType kind) {
    TExpressionParser& p = Parser();
    AnsiString text;
    if (p.CheckToken('+') || p.CheckToken('-')) {
        text = p.TokenLiteralString();
        p.NextToken();
        text += p.TokenAsString();
        p.NextToken();
        return ShortString(text);
    }
    if (IsOneOf(p, {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE", "FALSE"}) ||
        p.CheckToken(tkString) || p.CheckToken(tkInteger) || p.CheckToken(tkReal)) {
        text = p.TokenAsString();
        p.NextToken();
        return ShortString(text);
    }
    // Nothing is returned after this call, so the function depends on the error call not coming
    // back.
    p.ExpectedExpressionError(kind == feDefault   ? "default expression"
                              : kind == feMinimum ? "minimum expression"
                                                  : "maximum expression",
                              false);
}

// --- Index parts -------------------------------------------------------------------------------------

void TDataQuery::ParseIndexAttributes(TCreateIndex* index) {
    // Only ever sets the two flags and never clears them, so values the caller stored beforehand
    // survive. UNIQUE must come before NOCASE when both are written.
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("UNIQUE")) {
        index->Unique = true;
        p.NextToken();
    }
    if (p.CheckTokenSymbol("NOCASE")) {
        index->CaseInsensitive = true;
        p.NextToken();
    }
}

void TDataQuery::ParseIndexFields(TCreateIndex* index) {
    TExpressionParser& p = Parser();
    // At least one field is required, because the loop parses a field before it looks for a comma.
    // An empty pair of parentheses is therefore an error here, while a TEXT INDEX accepts one.
    p.ErrorIfNotSkipToken('(');
    for (;;) {
        auto* field = new TCreateIndexField(this);
        index->Fields.push_back(field);
        ParseCreateIndexFieldExpression(field);
        if (!p.SkipToken(',')) break;
    }
    p.ErrorIfNotSkipToken(')');
}

void TDataQuery::ParseCreateIndexFieldExpression(TCreateIndexField* field) {
    TExpressionParser& p = Parser();
    p.MarkExpression();
    field->NameToken.reset(p.ParseExpression8(0));
    // Ascending is what a field has without a direction word, so ASC is accepted and passed over
    // while DESC alone changes the field.
    if (p.CheckTokenSymbol("ASC") || p.CheckTokenSymbol("ASCENDING")) {
        p.NextToken();
    } else if (p.CheckTokenSymbol("DESC") || p.CheckTokenSymbol("DESCENDING")) {
        field->Descending = true;
        p.NextToken();
    }
    // The text is taken after the direction word has been read, whereas the name expression was
    // complete before it. FieldName below comes from the name tree and so holds no direction.
    field->Text = ShortString(p.ExpressionAsString());
    Verifier().CheckFieldTokenType(field->NameToken.get());
    field->FieldName = ShortString(field->NameToken->FieldName);
}

void TDataQuery::ParseIndexCompression(TCreateIndex* index) {
    TExpressionParser& p = Parser();
    // Without COMPRESS the index keeps the compression it was created with. Once the word is read,
    // one of the four kinds must follow.
    if (!p.CheckTokenSymbol("COMPRESS")) return;
    p.NextToken();
    if (p.CheckTokenSymbol("FULL"))
        index->Compression = icFull;
    else if (p.CheckTokenSymbol("DUPBYTE"))
        index->Compression = icDuplicateByte;
    else if (p.CheckTokenSymbol("TRAILBYTE"))
        index->Compression = icTrailingByte;
    else if (p.CheckTokenSymbol("NONE"))
        index->Compression = icNone;
    else
        p.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE", false);
    p.NextToken();
}

void TDataQuery::ParseIndexStatistics(TCreateIndex* index) {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("NOKEYSTATS")) return;
    index->NoKeyStatistics = true;
    p.NextToken();
}

// --- Table options -----------------------------------------------------------------------------------

void TDataQuery::ParseCreateTableExtensions() {
    // Each option parser returns at once if its first word is not next, so every option may be
    // left out, but those present must follow this order. TEXT INDEX and INDEX PAGE SIZE do not
    // clash, because they are told apart by their first word.
    ParseTextIndex();
    ParseDescription();
    ParseIndexPageSize();
    ParseBlobBlockSize();
    ParseLocale();
    ParseEncrypted();
    // Called twice because one call reads a single USER MAJOR VERSION or USER MINOR VERSION
    // clause. Two calls allow both, in either order; if the same one is written twice, the later
    // value wins.
    ParseUserVersion();
    ParseUserVersion();
    ParseLastAutoInc();
}

void TDataQuery::ParseAlterTableExtensions() {
    // ALTER TABLE takes the same options as CREATE TABLE, with NOBACKUP allowed after them.
    ParseCreateTableExtensions();
    ParseNoBackup();
}

void TDataQuery::ParseTextIndex() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("TEXT")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("INDEX");
    // The text index is held by its own pointer and not put in CreateIndexes, so code that walks
    // that list does not meet it. Its position is that of the word INDEX, not TEXT.
    TextIndex = std::make_unique<TCreateIndex>(this);
    TextIndex->Line = p.Line();
    TextIndex->Column = p.GetCurColumn();
    p.NextToken();
    p.ErrorIfNotSkipToken('(');
    // TEXT INDEX () is accepted and yields an index without fields, so a set TextIndex with no
    // fields differs from no TEXT INDEX clause at all.
    if (!p.CheckToken(')')) {
        for (;;) {
            auto* field = new TCreateIndexField(this);
            TextIndex->Fields.push_back(field);
            ParseCreateIndexFieldExpression(field);
            if (!p.SkipToken(',')) break;
        }
    }
    p.ErrorIfNotSkipToken(')');
    // STOP WORDS, SPACE CHARS and INCLUDE CHARS are reached only after a TEXT INDEX clause, and in
    // this order.
    if (p.CheckTokenSymbol("STOP")) {
        p.NextToken();
        p.ErrorIfNotSymbol("WORDS");
        p.NextToken();
        ParseCreateStopWordsExpression();
        StopWordsGiven = true;
    }
    if (p.CheckTokenSymbol("SPACE")) {
        p.NextToken();
        p.ErrorIfNotSymbol("CHARS");
        p.NextToken();
        SpaceChars = ParseCreateCharSetExpression();
        SpaceCharsGiven = true;
    }
    if (p.CheckTokenSymbol("INCLUDE")) {
        p.NextToken();
        p.ErrorIfNotSymbol("CHARS");
        p.NextToken();
        IncludeChars = ParseCreateCharSetExpression();
        IncludeCharsGiven = true;
    }
}

void TDataQuery::ParseCreateStopWordsExpression() {
    TExpTree value(Parser().ParseExpression5(0));
    AnsiString text = EvaluateConstantText(Verifier(), value.get());
    // The text is split at spaces, and runs of spaces yield no empty words. For "the  and" with
    // two spaces, the first pass stores "the" and moves to 4, the second finds a space at 4 and
    // stores nothing, and the third stores "and" from 5 to 8. A NULL or empty text leaves the list
    // empty, yet the caller still sets StopWordsGiven.
    StopWords.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == AnsiString::npos) end = text.size();
        if (end > at) StopWords.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

TSQLCharSet TDataQuery::ParseCreateCharSetExpression() {
    TExpTree value(Parser().ParseExpression5(0));
    // A NULL expression reaches StringToCharSet as an empty string, because EvaluateConstantText
    // maps it so.
    return StringToCharSet(EvaluateConstantText(Verifier(), value.get()));
}

void TDataQuery::ParseDescription() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("DESCRIPTION")) return;
    p.NextToken();
    Description = ShortString(p.TokenAsString());
    DescriptionGiven = true;
    p.NextToken();
}

void TDataQuery::ParseIndexPageSize() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("INDEX")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("PAGE");
    p.NextToken();
    p.ErrorIfNotSymbol("SIZE");
    p.NextToken();
    IndexPageSize = ParseIntegerToken(p);
    IndexPageSizeGiven = true;
}

void TDataQuery::ParseBlobBlockSize() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("BLOB")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("BLOCK");
    p.NextToken();
    p.ErrorIfNotSymbol("SIZE");
    p.NextToken();
    BlobBlockSize = ParseIntegerToken(p);
    BlobBlockSizeGiven = true;
}

void TDataQuery::ParseUserVersion() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("USER")) return;
    p.NextToken();
    bool major = p.CheckTokenSymbol("MAJOR");
    // The test for MINOR runs only if MAJOR was not found, so past this line a false major means
    // MINOR.
    if (!major && !p.CheckTokenSymbol("MINOR")) p.ExpectedExpressionError("MAJOR or MINOR", false);
    p.NextToken();
    p.ErrorIfNotSymbol("VERSION");
    p.NextToken();
    Word value = Word(ParseIntegerToken(p));
    if (major) {
        UserMajorVersion = value;
        UserMajorVersionGiven = true;
    } else {
        UserMinorVersion = value;
        UserMinorVersionGiven = true;
    }
}

void TDataQuery::ParseLastAutoInc() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("LAST")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("AUTOINC");
    p.NextToken();
    LastAutoIncValue = ParseIntegerToken(p);
    // There is no Given flag for this value; the request is recorded by marking the table for
    // restructuring.
    RestructureNeeded = true;
}

void TDataQuery::ParseNoBackup() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("NOBACKUP")) return;
    NoBackup = true;
    p.NextToken();
}

// --- ALTER TABLE -------------------------------------------------------------------------------------

void TDataQuery::ParseAlterTableQuery() {
    // Handles a comma-separated run of ADD, REDEFINE and DROP clauses, then the table options. The
    // run may be empty, so a statement that changes options alone is accepted. Options follow the
    // last clause without a comma, since a comma sends the loop back to look for another clause.
    TExpressionParser& p = Parser();
    ParseIfExists();
    ParseTableName(TargetTableName);
    while (IsOneOf(p, {"ADD", "REDEFINE", "DROP"})) {
        if (p.CheckTokenSymbol("DROP")) {
            // Line and column are saved before the word is passed, so the index entry made for a
            // dropped key points at DROP itself.
            Integer line = p.Line(), column = p.GetCurColumn();
            p.NextToken();
            if (IsOneOf(p, {"CONSTRAINT", "PRIMARY"})) {
                auto* index = new TCreateIndex(this);
                CreateIndexes.Add(index);
                index->Drop = true;
                index->Line = line;
                index->Column = column;
                if (p.CheckTokenSymbol("CONSTRAINT")) {
                    p.NextToken();
                    p.NextToken();
                }
                p.ErrorIfNotSymbol("PRIMARY");
                p.NextToken();
                p.ErrorIfNotSymbol("KEY");
                p.NextToken();
            } else {
                if (p.CheckTokenSymbol("COLUMN")) p.NextToken();
                auto* field = new TCreateField(this);
                CreateFields.Add(field);
                field->Drop = true;
                field->IfExists = ReadIfExists(p);
                // The type is optional here: a dropped column needs only its name. No attributes
                // are read for it.
                ParseCreateColumnExpression(field, false);
            }
        } else {
            // The loop test and the DROP branch leave only ADD and REDEFINE, so a false add means
            // REDEFINE throughout this branch.
            bool add = p.CheckTokenSymbol("ADD");
            Integer line = p.Line(), column = p.GetCurColumn();
            p.NextToken();
            if (IsOneOf(p, {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
                TCreateIndex* index = ParseTableKey(add, !add);
                // ParseTableKey recorded the position where the key begins; it is replaced by that
                // of ADD or REDEFINE, to match the DROP clause.
                index->Line = line;
                index->Column = column;
            } else {
                if (p.CheckTokenSymbol("COLUMN")) p.NextToken();
                auto* field = new TCreateField(this);
                CreateFields.Add(field);
                field->Add = add;
                field->Redefine = !add;
                if (add)
                    field->IfNotExists = ReadIfNotExists(p);
                else
                    field->IfExists = ReadIfExists(p);
                ParseCreateColumnExpression(field, add);
                // Decides whether a redefined column also gets a new name. In REDEFINE A B INTEGER
                // the first call reads A and finds no type, B is a symbol outside this list, and
                // the second call reads B as the new name with INTEGER as its type. The list must
                // hold each word that can open an attribute or a table option here, or that word
                // would be taken for a name.
                if (!add && p.TokenIsSymbol() &&
                    !IsOneOf(p, {"AT", "DESCRIPTION", "NOT", "NULLABLE", "DEFAULT", "MIN", "MINIMUM", "MAX",
                                 "MAXIMUM", "CHARCASE", "COMPRESS", "TEXT", "STOP", "SPACE", "INCLUDE", "INDEX",
                                 "BLOB", "LOCALE", "ENCRYPTED", "USER", "LAST", "NOBACKUP"}))
                    ParseCreateColumnExpression(field, false);
                if (!p.CheckToken(',')) {
                    if (p.CheckTokenSymbol("AT")) {
                        p.NextToken();
                        Integer atLine = p.Line(), atColumn = p.GetCurColumn();
                        Integer position = ParseIntegerToken(p);
                        // Position 0 could not be told from no position at all.
                        if (position < 1)
                            VerifierError("AT column position must be greater than or equal to 1", atLine,
                                          atColumn);
                        // Position is a Word, so the value is capped before the cast: 70000
                        // becomes 65535. Without the cap 65536 would wrap to 0, which means no
                        // position.
                        field->Position = Word(std::min(position, 65535));
                    }
                    ParseCreateColumnAttributes(field);
                }
            }
        }
        if (!p.SkipToken(',')) break;
    }
    ParseAlterTableExtensions();
    ParseTerm();
}

// --- CREATE INDEX, DROP INDEX ------------------------------------------------------------------------

void TDataQuery::ParseCreateIndexQuery() {
    // CreateUnique and CreateNoCase must be set before this runs. They are copied into the index
    // first, and ParseIndexAttributes can then add to them, as when NOCASE follows a UNIQUE that
    // was already read.
    TExpressionParser& p = Parser();
    auto* index = new TCreateIndex(this);
    CreateIndexes.Add(index);
    index->Unique = CreateUnique;
    index->CaseInsensitive = CreateNoCase;
    index->Line = p.Line();
    index->Column = p.GetCurColumn();
    ParseIndexAttributes(index);
    // If either flag is set the word INDEX is still ahead and is required here. Otherwise the
    // parser already stands past it, at IF NOT EXISTS or the index name.
    if (CreateUnique || CreateNoCase) {
        p.ErrorIfNotSymbol("INDEX");
        p.NextToken();
    }
    ParseIfNotExists();
    if (!p.TokenIsSymbol()) p.ExpectedExpressionError("index name", false);
    index->IndexName = ShortString(p.TokenAsString());
    p.NextToken();
    p.ErrorIfNotSymbol("ON");
    p.NextToken();
    ParseTableName(TargetTableName);
    ParseIndexFields(index);
    ParseIndexCompression(index);
    ParseIndexStatistics(index);
    ParseTerm();
}

void TDataQuery::ParseDropIndexQuery() {
    TExpressionParser& p = Parser();
    ParseIfExists();
    ParseTableName(TargetTableName);
    // The index is written as table.index. Without the dot IndexName is left as it was, so the
    // statement names the table alone.
    if (p.CheckToken('.')) {
        p.NextToken();
        if (!p.TokenIsSymbol()) p.ExpectedExpressionError("index name", false);
        IndexName = ShortString(p.TokenAsString());
        p.NextToken();
    }
    ParseTerm();
}

// --- The one-table statements ------------------------------------------------------------------------

void TDataQuery::ParseMaintenanceTarget() {
    // The shared start of the one-table statements. It stops after the table name and leaves
    // ParseTerm to the caller, so that each statement can read its own words in between.
    ParseIfExists();
    ParseTableName(TargetTableName);
}

void TDataQuery::ParseEmptyTableQuery() {
    ParseMaintenanceTarget();
    ParseTerm();
}

void TDataQuery::ParseOptimizeTableQuery() {
    TExpressionParser& p = Parser();
    ParseMaintenanceTarget();
    // ON and an index name must come before NOBACKUP. Without ON, IndexName is not touched.
    if (p.CheckTokenSymbol("ON")) {
        p.NextToken();
        if (!p.TokenIsSymbol()) p.ExpectedExpressionError("index name", false);
        IndexName = ShortString(p.TokenAsString());
        p.NextToken();
    }
    ParseNoBackup();
    ParseTerm();
}

void TDataQuery::ParseExportTableQuery() {
    // Parses both EXPORT and IMPORT, which differ only in one word. StatementKind must already be
    // set: skExportTable asks for TO, and any other kind asks for FROM.
    TExpressionParser& p = Parser();
    ParseMaintenanceTarget();
    if (p.CheckTokenSymbol("EXCLUSIVE")) {
        Exclusive = true;
        p.NextToken();
    }
    p.ErrorIfNotSymbol(StatementKind == skExportTable ? "TO" : "FROM");
    p.NextToken();
    // The file name has to be a symbol token, unlike the date and time formats, which have to be
    // string tokens.
    if (!p.TokenIsSymbol()) p.ExpectedExpressionError("file name", false);
    FileName = ShortString(p.TokenAsString());
    p.NextToken();
    ParseDelimitedTextOptions();
    ParseTerm();
}

void TDataQuery::ParseImportTableQuery() {
    ParseExportTableQuery();
}

void TDataQuery::ParseDelimitedTextOptions() {
    // The order is fixed: DELIMITER, WITH HEADERS, COLUMNS, then DATE, TIME and DECIMAL. Each part
    // is optional and keeps its current setting when left out.
    ParseDelimiter();
    ParseHeaders();
    ParseFields();
    ParseFormats();
}

void TDataQuery::ParseDelimiter() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("DELIMITER")) return;
    p.NextToken();
    Delimiter = ParseDelimiterExpression();
}

namespace {

// The first character of a string constant read as a primary; an empty string keeps the default.
char ParseFirstCharacter(TExpressionParser& p, TExpressionVerifier& v, char fallback) {
    TExpTree value(p.ParseExpression8(0));
    // The value is checked to be a constant and is read straight from its token, with no
    // evaluation step.
    v.CheckConstantTokenType(value.get());
    v.CheckStringTypes(value.get(), false);
    // The NULL test comes first so that the text is looked at only when there is a value. A string
    // of several characters is cut to its first: "tab" gives t.
    if (value->IsNull || value->AsText()[0] == 0) return fallback;
    return value->AsText()[0];
}

} // namespace

char TDataQuery::ParseDelimiterExpression() {
    // The current Delimiter is passed as the fallback, so an empty string leaves the setting
    // unchanged.
    return ParseFirstCharacter(Parser(), Verifier(), Delimiter);
}

char TDataQuery::ParseDecSeparatorExpression() {
    return ParseFirstCharacter(Parser(), Verifier(), DecimalSeparator);
}

void TDataQuery::ParseHeaders() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("WITH")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("HEADERS");
    p.NextToken();
    WithHeaders = true;
}

void TDataQuery::ParseFields() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("COLUMNS")) return;
    p.NextToken();
    p.ErrorIfNotSkipToken('(');
    for (;;) {
        if (!p.TokenIsSymbol()) p.ExpectedExpressionError("column name", false);
        // The list is created with its first name. An unset ColumnNames thus means that no COLUMNS
        // clause was written, and a set one holds at least one name once parsing succeeds.
        if (!ColumnNames) ColumnNames.emplace();
        ColumnNames->push_back(ShortString(p.TokenAsString()));
        p.NextToken();
        if (!p.SkipToken(',')) break;
    }
    p.ErrorIfNotSkipToken(')');
}

void TDataQuery::ParseFormats() {
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("DATE")) {
        p.NextToken();
        if (!p.TokenIsString()) p.ExpectedExpressionError("date format string", false);
        DateFormat = ShortString(p.TokenAsString());
        p.NextToken();
    }
    if (p.CheckTokenSymbol("TIME")) {
        p.NextToken();
        if (!p.TokenIsString()) p.ExpectedExpressionError("time format string", false);
        TimeFormat = ShortString(p.TokenAsString());
        p.NextToken();
    }
    if (p.CheckTokenSymbol("DECIMAL")) {
        p.NextToken();
        DecimalSeparator = ParseDecSeparatorExpression();
    }
}

void TDataQuery::ParseVerifyTableQuery() {
    ParseMaintenanceTarget();
    ParseTerm();
}

void TDataQuery::ParseRepairTableQuery() {
    TExpressionParser& p = Parser();
    ParseMaintenanceTarget();
    if (p.CheckTokenSymbol("FORCEINDEXREBUILD")) {
        ForceIndexRebuild = true;
        p.NextToken();
    }
    ParseTerm();
}

void TDataQuery::ParseUpgradeTableQuery() {
    ParseMaintenanceTarget();
    ParseTerm();
}

void TDataQuery::ParseDropTableQuery() {
    ParseMaintenanceTarget();
    ParseTerm();
}

void TDataQuery::ParseRenameTableQuery() {
    TExpressionParser& p = Parser();
    ParseMaintenanceTarget();
    p.ErrorIfNotSymbol("TO");
    p.NextToken();
    // The new name goes through the same parser as the old one but into NewTableName, so
    // TargetTableName still names the existing table.
    ParseTableName(NewTableName);
    ParseTerm();
}
