// The recursive-descent SQL parser: statement dispatch, SELECT with its joins, sub-selects, merges,
// grouping, ordering and trailing options, INSERT, UPDATE, DELETE and the transaction statements. It
// reads the tokens of the statement's expression parser, which also parses every expression inside.

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_session.h"
#include "engine/expr/exp_convert.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_parse_helpers.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/sysutils.h"

namespace {

// Words that end a FROM item instead of naming its alias.
const char* const SelectAliasExclusions[] = {
    "EXCLUSIVE", "LEFT",    "RIGHT",   "INNER",          "JOIN",  "WHERE",     "ORDER",  "GROUP", "HAVING",
    "TOP",       "RANGE",   "ENCRYPTED", "LOCALE",       "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT", nullptr};
// An INSERT takes its commit options after the nested SELECT, so this list adds COMMIT to the
// words above. In INSERT INTO a SELECT * FROM b COMMIT INTERVAL 100, COMMIT would otherwise be
// read as the alias of b.
const char* const InsertSelectAliasExclusions[] = {
    "EXCLUSIVE", "LEFT",    "RIGHT",   "INNER",          "JOIN",  "WHERE",     "ORDER",  "GROUP", "HAVING",
    "TOP",       "RANGE",   "ENCRYPTED", "LOCALE",       "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT",
    "COMMIT",    nullptr};
// COMMIT belongs here because UPDATE and DELETE may end with a commit clause right after their
// last table. The words for grouping, ordering and merging are absent, since neither statement
// reads such clauses.
const char* const UpdateAliasExclusions[] = {"EXCLUSIVE", "LEFT",   "RIGHT",          "INNER", "JOIN",
                                             "WHERE",     "COMMIT", "NOJOINOPTIMIZE", nullptr};
// After a joined table the next clause is ON, so that word must not be taken for an alias: in JOIN
// b ON b.id = a.id the table b has none.
const char* const JoinAliasExclusions[] = {"EXCLUSIVE", "ON", nullptr};
// An opening parenthesis after the table name needs no entry, because it is not a symbol and
// ParseTableAlias stops at it anyway.
const char* const InsertAliasExclusions[] = {"EXCLUSIVE", "VALUES", "SELECT", nullptr};
// Without SET in the list, UPDATE orders SET total = 0 would give the table the alias SET and then
// fail to find the SET clause.
const char* const UpdateTableAliasExclusions[] = {"EXCLUSIVE", "SET", nullptr};

using detail::IsOneOf;
using detail::ParseIntegerToken;
using detail::TCurrentQuery;

// Used with ParseExpression8 wherever a column is named rather than computed: grouping and
// ordering entries, column aliases and the target columns of INSERT and UPDATE.
constexpr TParseOptions QualifierOnly = ParseOption(pmAllowTableQualifier);
// The table qualifier option is left out, unlike in the set above: a VALUES list has no source
// table that a column could come from.
constexpr TParseOptions InsertValueParseOptions = ParseOption(pmAllowParameters) | ParseOption(pmAllowExtPredicates);
// The value in SET a = b.c is parsed with the same options as an ON condition.
constexpr TParseOptions UpdateValueParseOptions = JoinParseOptions;

} // namespace

// --- Dispatch ----------------------------------------------------------------------------------------

void TDataQuery::ParseQuery(TDataQuery* parent) {
    // A query whose Selected flag is already set is left as it is; not even its parent is changed.
    if (Selected) return;
    ParentQuery = parent;
    TExpressionParser& p = Parser();
    // Read before either branch marks a new start, because nested queries share this parser and
    // the mark would otherwise be lost to the containing statement.
    Integer outerStatementStart = p.StatementStart();
    if (p.CheckToken('(')) {
        p.NextToken();
        // Marking after the parenthesis keeps it out of the statement text. The closing one is
        // taken by ParseSelectQuery, which looks at Parenthesised; no other statement kind may be
        // enclosed this way.
        p.MarkStatement();
        p.MarkExpression();
        Parenthesised = true;
        p.ErrorIfNotSymbol("SELECT");
        StatementKind = skSelect;
    } else {
        p.MarkStatement();
        p.MarkExpression();
        // Leaves the parser on TABLE, not behind it. Each branch of the dispatch stops on its last
        // keyword in this way, and the one NextToken after the chain steps over it.
        auto requireTable = [&](Byte kind) {
            p.NextToken();
            p.ErrorIfNotSymbol("TABLE");
            StatementKind = kind;
        };
        if (p.CheckTokenSymbol("SELECT")) {
            StatementKind = skSelect;
        } else if (p.CheckTokenSymbol("INSERT")) {
            StatementKind = skInsert;
        } else if (p.CheckTokenSymbol("UPDATE")) {
            StatementKind = skUpdate;
        } else if (p.CheckTokenSymbol("DELETE")) {
            StatementKind = skDelete;
        } else if (p.CheckTokenSymbol("CREATE")) {
            p.NextToken();
            if (p.CheckTokenSymbol("TABLE")) {
                StatementKind = skCreateTable;
            } else if (p.CheckTokenSymbol("INDEX")) {
                StatementKind = skCreateIndex;
            } else if (p.CheckTokenSymbol("UNIQUE")) {
                StatementKind = skCreateIndex;
                // The token after UNIQUE is not looked at here. The rest of CREATE UNIQUE ... is
                // left to ParseCreateIndexQuery, which starts right behind this word; the same
                // goes for NOCASE below.
                CreateUnique = true;
            } else if (p.CheckTokenSymbol("NOCASE")) {
                StatementKind = skCreateIndex;
                CreateNoCase = true;
            } else {
                p.ExpectedExpressionError("TABLE, INDEX, UNIQUE, or NOCASE", false);
            }
        } else if (p.CheckTokenSymbol("ALTER")) {
            requireTable(skAlterTable);
        } else if (p.CheckTokenSymbol("EMPTY")) {
            requireTable(skEmptyTable);
        } else if (p.CheckTokenSymbol("OPTIMIZE")) {
            requireTable(skOptimizeTable);
        } else if (p.CheckTokenSymbol("EXPORT")) {
            requireTable(skExportTable);
        } else if (p.CheckTokenSymbol("IMPORT")) {
            requireTable(skImportTable);
        } else if (p.CheckTokenSymbol("VERIFY")) {
            requireTable(skVerifyTable);
        } else if (p.CheckTokenSymbol("REPAIR")) {
            requireTable(skRepairTable);
        } else if (p.CheckTokenSymbol("UPGRADE")) {
            requireTable(skUpgradeTable);
        } else if (p.CheckTokenSymbol("RENAME")) {
            requireTable(skRenameTable);
        } else if (p.CheckTokenSymbol("DROP")) {
            p.NextToken();
            if (p.CheckTokenSymbol("TABLE"))
                StatementKind = skDropTable;
            else if (p.CheckTokenSymbol("INDEX"))
                StatementKind = skDropIndex;
            else
                p.ExpectedExpressionError("TABLE or INDEX", false);
        } else if (p.CheckTokenSymbol("START")) {
            p.NextToken();
            p.ErrorIfNotSymbol("TRANSACTION");
            StatementKind = skStartTransaction;
        } else if (p.CheckTokenSymbol("ROLLBACK")) {
            StatementKind = skRollback;
        } else if (p.CheckTokenSymbol("COMMIT")) {
            StatementKind = skCommit;
        } else {
            p.ExpectedExpressionError("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, "
                                      "OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or "
                                      "COMMIT",
                                      false);
        }
    }
    // Steps over the last keyword of the dispatch, so every statement parser starts at the first
    // token after it: ParseSelectQuery after SELECT, ParseInsertQuery at INTO, ParseDeleteQuery at
    // FROM.
    p.NextToken();
    // Has to come before the clauses are parsed, so that errors raised in them already name this
    // statement.
    SetContext();
    switch (StatementKind) {
    case skSelect: ParseSelectQuery(); break;
    case skInsert: ParseInsertQuery(); break;
    case skUpdate: ParseUpdateQuery(); break;
    case skDelete: ParseDeleteQuery(); break;
    case skCreateTable: ParseCreateTableQuery(); break;
    case skAlterTable: ParseAlterTableQuery(); break;
    case skEmptyTable: ParseEmptyTableQuery(); break;
    case skOptimizeTable: ParseOptimizeTableQuery(); break;
    case skExportTable: ParseExportTableQuery(); break;
    case skImportTable: ParseImportTableQuery(); break;
    case skVerifyTable: ParseVerifyTableQuery(); break;
    case skRepairTable: ParseRepairTableQuery(); break;
    case skUpgradeTable: ParseUpgradeTableQuery(); break;
    case skDropTable: ParseDropTableQuery(); break;
    case skRenameTable: ParseRenameTableQuery(); break;
    case skCreateIndex: ParseCreateIndexQuery(); break;
    case skDropIndex: ParseDropIndexQuery(); break;
    case skStartTransaction: ParseStartTransaction(); break;
    case skRollback: ParseRollbackTransaction(); break;
    case skCommit: ParseCommitTransaction(); break;
    default: break;
    }
    // Must come before the start is restored below; afterwards the text of a nested query would
    // begin at the containing statement.
    StatementText = p.StatementAsString();
    // A nested query marked its own start; the containing statement's text starts where it did.
    if (parent) p.RestoreStatementStart(outerStatementStart);
}

// The context of every later message: the first words of the (sub)statement, upper-cased.
void TDataQuery::SetContext() {
    AnsiString words = Parser().StatementAsString();
    // Line breaks are taken out so that a message quoting the context stays on one line.
    words.erase(std::remove_if(words.begin(), words.end(), [](char c) { return c == '\r' || c == '\n'; }),
                words.end());
    AnsiString context = UpperCase(words) + " SQL statement";
    // Parser and verifier raise errors independently and each keeps its own context name, so both
    // have to be set.
    Parser().ContextName = context;
    Verifier().ContextName = context;
}

// Accepts either a semicolon or the end of the input. Statement parsers call it last, which turns
// a leftover token, such as an option in the wrong place, into an error instead of ignoring it.
void TDataQuery::ParseTerm() {
    TExpressionParser& p = Parser();
    // A ";" ends the statement; what follows it is not read.
    if (p.CheckToken(';')) return;
    if (!p.CheckToken(tkEnd)) p.ExpectedExpressionError("end of statement", false);
}

// Reads a name of one or two parts and leaves the parser behind it. For sales\orders the first
// symbol gives "sales", the backslash is seen, and the second symbol makes the result
// "sales\orders"; a backslash with no symbol after it is an error.
void TDataQuery::ParseTableName(AnsiString& name) {
    TExpressionParser& p = Parser();
    if (!p.TokenIsSymbol()) p.ExpectedExpressionError("table name", false);
    name = p.TokenAsString();
    p.NextToken();
    if (p.CheckToken('\\')) {
        p.NextToken();
        if (!p.TokenIsSymbol()) p.ExpectedExpressionError("table name", false);
        name += "\\" + p.TokenAsString();
        p.NextToken();
    }
    name = ShortString(name);
}

// Creates the next source table and puts it in SourceTables at once, so an error later in the
// parse does not leave it without an owner. Numbers rise by one in the order the tables are read.
// The position must be taken before the name is parsed, as the parser then moves on.
TSourceTable* TDataQuery::NewSourceTable(bool withPosition) {
    auto* table = new TSourceTable(this);
    SourceTables.Add(table);
    table->SourceNumber = SmallInt(++fSourceNumber);
    if (withPosition) {
        table->Line = Parser().Line();
        table->Column = Parser().GetCurColumn();
    }
    return table;
}

// Takes an optional alias and tells whether there was one. After AS a symbol is required and the
// exclusions are not consulted; without AS a symbol is an alias unless it is in the list. So in
// FROM a LEFT JOIN b the word LEFT stays unread, and the caller goes on with it.
bool TDataQuery::ParseTableAlias(TSourceTable* table, const char* const* exclusions) {
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("AS")) {
        p.NextToken();
        if (!p.TokenIsSymbol()) p.ExpectedExpressionError("table correlation name", false);
    } else if (!p.TokenIsSymbol() || IsOneOf(p, exclusions)) {
        return false;
    }
    table->SetAliasName(ShortString(p.TokenAsString()));
    p.NextToken();
    return true;
}

// Raises an error if another table of this query already uses the name, as in FROM orders a, items
// a. The table itself is skipped because NewSourceTable has already put it in the list. The
// reported position is that of the earlier table. Nested queries have their own list, so they may
// reuse a name.
void TDataQuery::CheckForDuplicateSourceTable(const AnsiString& correlationName, TSourceTable* table) {
    for (TSourceTable* other : SourceTables)
        if (other != table && detail::SameFileName(other->AliasName, correlationName))
            VerifierError("Duplicate table or table correlation name " + correlationName, other->Line,
                          other->Column);
}

// --- SELECT ------------------------------------------------------------------------------------------

void TDataQuery::ParseSelectQuery() {
    TExpressionParser& p = Parser();
    // SELECT @@IDENTITY arrives as two separate @ tokens and a symbol. It takes no column list,
    // FROM or other clause, so the method finishes here.
    if (p.CheckToken('@')) {
        p.NextToken();
        p.ErrorIfNotToken('@');
        p.NextToken();
        p.ErrorIfNotSymbol("IDENTITY");
        p.NextToken();
        SelectIdentity = true;
        ParseTerm();
        return;
    }
    if (p.CheckTokenSymbol("ALL")) p.NextToken();
    if (p.CheckTokenSymbol("DISTINCT")) {
        Distinct = true;
        p.NextToken();
    }
    for (;;) {
        auto* column = new TResultField(this);
        // The column joins the list before its expression is parsed, so the list holds it even if
        // that parse raises an error.
        ResultFields.Add(column);
        ParseSelectColumnExpression(column);
        if (!p.SkipToken(',')) break;
    }
    // True for a plain SELECT * alone. COUNT(*) also leaves "*" in FieldName, so Calculation has
    // to be tested as well to tell the two apart.
    SingleStar = ResultFields.Count() == 1 && ResultFields[0]->FieldName == "*" &&
                 ResultFields[0]->Calculation == rcNone;
    ParseInto();
    p.ErrorIfNotSymbol("FROM");
    p.NextToken();
    // Inside INSERT the word COMMIT after the last table belongs to the outer statement, hence the
    // separate exclusion list.
    ParseFromItems(SubSelectType == stInsertSelect ? InsertSelectAliasExclusions : SelectAliasExclusions, false);
    ParseWhere();
    ParseGroupBy();
    ParseHaving();
    // A merge part leaves ORDER BY unread, because an ordering written after the last part belongs
    // to the merged result and is read by the query that owns the parts.
    if (MergeType == mtNone) ParseOrderBy();
    ParseSelectExtensions();
    // Closed before merges are looked for, so (SELECT ...) UNION SELECT ... continues with the
    // UNION behind the parenthesis.
    if (Parenthesised) p.ErrorIfNotSkipToken(')');
    // Returning here keeps the merge list flat. In a UNION b UNION c, part b does not look for
    // further parts; the loop of a goes on and collects both b and c.
    if (MergeType != mtNone) return;
    // An explicit ORDER BY ends the query, so a UNION after it is not read and a top-level
    // statement fails on it in ParseTerm. The implicit ordering of a sub-select was never written
    // and therefore must not block a merge.
    if (!OrderByPresent || ImplicitOrderBy) {
        Integer before = MergeQueries.Count();
        ParseMerge();
        // What follows the last merge part orders and limits the merged result.
        if (MergeQueries.Count() > before) {
            ParseOrderBy();
            ParseSelectExtensions();
        }
    }
    // A sub-select is followed by more of the containing statement, which checks the end itself.
    if (SubSelectType == stNone) ParseTerm();
}

// Reads the target table of SELECT ... INTO. The clause is refused in anything but a top-level
// SELECT: a parent, a sub-select type or a merge type each rules it out.
void TDataQuery::ParseInto() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("INTO")) return;
    if (ParentQuery || SubSelectType != stNone || MergeType != mtNone) p.InvalidExpressionError(false);
    p.NextToken();
    ParseTableName(TargetTableName);
}

// Reads the comma-separated FROM list. Parentheses are counted over the whole list and not per
// item, since one opened before the first table may close after a later one: (a, b) counts 1 at a
// and returns to 0 after b.
void TDataQuery::ParseFromItems(const char* const* aliasExclusions, bool updateFrom) {
    (void)updateFrom;
    TExpressionParser& p = Parser();
    fParenCount = 0;
    for (;;) {
        ParseFromItem(aliasExclusions);
        if (!p.CheckToken(',')) break;
        // A comma list counts as a join too, although it adds no join expression.
        JoinsPresent = true;
        p.NextToken();
    }
    if (fParenCount > 0) p.ExpectedExpressionError(")", false);
}

// Reads one table with its optional alias and EXCLUSIVE, then the joins that hang on it. The order
// matters: the duplicate check needs the final alias, and the joins must be read before the
// remaining parentheses are closed.
void TDataQuery::ParseFromItem(const char* const* aliasExclusions) {
    TExpressionParser& p = Parser();
    ParseJoinLeftParens();
    // For DELETE the tables get no position in the source text.
    TSourceTable* table = NewSourceTable(StatementKind != skDelete);
    AnsiString name;
    ParseTableName(name);
    table->SetTableName(name);
    ParseTableAlias(table, aliasExclusions);
    if (p.CheckTokenSymbol("EXCLUSIVE")) {
        table->Exclusive = true;
        p.NextToken();
    }
    CheckForDuplicateSourceTable(table->AliasName, table);
    ParseJoins(aliasExclusions);
    while (fParenCount > 0 && p.CheckToken(')')) {
        p.NextToken();
        --fParenCount;
    }
}

void TDataQuery::ParseJoinLeftParens() {
    TExpressionParser& p = Parser();
    while (p.CheckToken('(')) {
        ++fParenCount;
        p.NextToken();
    }
}

// Reads a chain of joins, adding one source table and one join expression for each. In ((a JOIN b
// ON x) LEFT JOIN c ON y) the count starts at 2, drops to 1 after x and to 0 after y. With no join
// at hand it returns at once and leaves the parentheses to the caller.
void TDataQuery::ParseJoins(const char* const* aliasExclusions) {
    (void)aliasExclusions;
    TExpressionParser& p = Parser();
    auto atJoin = [&] {
        return p.CheckTokenSymbol("JOIN") || p.CheckTokenSymbol("INNER") || p.CheckTokenSymbol("LEFT") ||
               p.CheckTokenSymbol("RIGHT");
    };
    if (!atJoin()) return;
    while (atJoin()) {
        // A bare JOIN means the same as INNER JOIN.
        TJoinType type = jtInner;
        if (p.CheckTokenSymbol("INNER")) {
            p.NextToken();
            p.ErrorIfNotSymbol("JOIN");
        } else if (p.CheckTokenSymbol("LEFT") || p.CheckTokenSymbol("RIGHT")) {
            type = p.CheckTokenSymbol("LEFT") ? jtLeftOuter : jtRightOuter;
            p.NextToken();
            // OUTER is optional and changes nothing: LEFT JOIN and LEFT OUTER JOIN give the same
            // type.
            if (p.CheckTokenSymbol("OUTER")) p.NextToken();
            p.ErrorIfNotSymbol("JOIN");
        }
        p.NextToken();
        TSourceTable* table = NewSourceTable(StatementKind != skDelete);
        AnsiString name;
        ParseTableName(name);
        table->SetTableName(name);
        ParseTableAlias(table, JoinAliasExclusions);
        if (p.CheckTokenSymbol("EXCLUSIVE")) {
            table->Exclusive = true;
            p.NextToken();
        }
        CheckForDuplicateSourceTable(table->AliasName, table);
        p.ErrorIfNotSymbol("ON");
        p.NextToken();
        TExpToken* condition = ParseJoinExpression();
        JoinExpressions.Add(new TJoinExpression(this, type, table, condition));
        JoinsPresent = true;
        // Closing inside the loop lets a further join follow a parenthesised one.
        while (fParenCount > 0 && p.CheckToken(')')) {
            p.NextToken();
            --fParenCount;
        }
    }
    // Full outer joins are not supported; the word is caught here to give an error of its own.
    if (p.CheckTokenSymbol("FULL")) p.InvalidExpressionError(false);
    if (fParenCount > 0) p.ExpectedExpressionError(")", false);
}

TExpToken* TDataQuery::ParseJoinExpression() {
    return Parser().ParseExpression1(JoinParseOptions);
}

// Collects the parts of a UNION, INTERSECT or EXCEPT chain into MergeQueries, from left to right.
// The operator before a part is stored in that part, so a UNION ALL b EXCEPT c gives b the type
// mtUnionAll and c the type mtExcept.
void TDataQuery::ParseMerge() {
    TExpressionParser& p = Parser();
    while (p.CheckTokenSymbol("UNION") || p.CheckTokenSymbol("INTERSECT") || p.CheckTokenSymbol("EXCEPT")) {
        auto* merge = new TDataQuery(Statement);
        merge->RequestLive = true;
        // Handed over before it is parsed, so a part that fails to parse still belongs to this
        // query.
        AddMergeQuery(merge);
        bool unionWord = p.CheckTokenSymbol("UNION"), intersect = p.CheckTokenSymbol("INTERSECT");
        p.NextToken();
        bool all = false;
        if (p.CheckTokenSymbol("ALL")) {
            all = true;
            p.NextToken();
        } else if (p.CheckTokenSymbol("DISTINCT")) {
            // DISTINCT is the default and leaves all at false, so UNION DISTINCT equals UNION.
            p.NextToken();
        }
        merge->MergeType = unionWord ? (all ? mtUnionAll : mtUnion)
                           : intersect ? (all ? mtIntersectAll : mtIntersect)
                                       : (all ? mtExceptAll : mtExcept);
        // A merge part is a SELECT; another statement kind here would be parsed as a part otherwise.
        if (!p.CheckToken('(')) p.ErrorIfNotSymbol("SELECT");
        // Lives for one pass of the loop, so the parser points back to this query before the next
        // operator is read.
        TCurrentQuery current(p, merge);
        merge->ParseQuery(this);
    }
}

void TDataQuery::ParseWhere() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("WHERE")) return;
    WherePresent = true;
    p.NextToken();
    WhereExpression.reset(ParseWhereExpression(true));
}

// Parses a condition with the options for WHERE; passing false removes the sub-select option and
// keeps the others.
TExpToken* TDataQuery::ParseWhereExpression(bool allowSubSelects) {
    TParseOptions options = WhereSubSelectParseOptions;
    if (!allowSubSelects) options = TParseOptions(options & ~ParseOption(pmAllowSubSelects));
    return Parser().ParseExpression1(options);
}

void TDataQuery::ParseGroupBy() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("GROUP")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("BY");
    p.NextToken();
    GroupByPresent = true;
    for (;;) {
        auto* item = new TGroupByField(this);
        GroupByFields.Add(item);
        ParseGroupByFieldExpression(item);
        if (!p.SkipToken(',')) break;
    }
}

void TDataQuery::ParseHaving() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("HAVING")) return;
    HavingPresent = true;
    HavingSeen = true;
    p.NextToken();
    HavingExpression.reset(ParseHavingExpression());
}

TExpToken* TDataQuery::ParseHavingExpression() {
    return Parser().ParseExpression1(HavingParseOptions);
}

// Reads ORDER BY, or gives a sub-select an implicit one. It can run twice for one query: before
// the merges and again after them. An ordering written after the merges replaces the implicit one,
// and if none is written the test of ImplicitOrderBy prevents a second implicit entry.
void TDataQuery::ParseOrderBy() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("ORDER")) {
        // A sub-select is read in the order of its first column.
        if (SubSelectType == stSubSelect && !OrderByPresent && !ImplicitOrderBy) {
            auto* item = new TOrderByField(this);
            OrderByFields.Add(item);
            item->Text = "1";
            item->ColumnPosition = 1;
            // The constant token is built by hand to look as if ORDER BY 1 had been parsed, so the
            // item has an expression like any written one.
            auto* one = new TExpToken;
            one->TokenType = etCONST;
            one->DataType = ntInteger;
            one->DataSize = 4;
            one->Text = "1";
            one->Query = static_cast<TExpQuery*>(this);
            Integer value = 1;
            std::memcpy(one->Value(), &value, 4);
            item->Expression.reset(one);
            OrderByPresent = true;
            ImplicitOrderBy = true;
            OrderByNoCase = false;
        }
        return;
    }
    p.NextToken();
    p.ErrorIfNotSymbol("BY");
    p.NextToken();
    if (ImplicitOrderBy) {
        // The implicit entry must go first, or the written columns would only sort within the
        // order of column 1.
        FreeOrderByFields();
        ImplicitOrderBy = false;
    }
    OrderByPresent = true;
    for (;;) {
        auto* item = new TOrderByField(this);
        OrderByFields.Add(item);
        ParseOrderByFieldExpression(item);
        if (!p.SkipToken(',')) break;
    }
    // Stands once after the last entry and holds for the whole list, as in ORDER BY a, b DESC
    // NOCASE.
    if (p.CheckTokenSymbol("NOCASE")) {
        OrderByNoCase = true;
        p.NextToken();
    }
}

namespace {

// A GROUP BY or ORDER BY entry: a column (its name and qualifier) or an integer column position.
template <class T>
void TakeColumnOrPosition(TExpressionVerifier& verifier, T* item) {
    // The caller must have parsed the expression already. The verifier call comes first because
    // the code below knows two cases: a column reference, or otherwise a constant that has to be
    // an integer.
    TExpToken* token = item->Expression.get();
    verifier.CheckFieldConstantTokenType(token);
    if (token->TokenType == etFIELD) {
        item->FieldName = ShortString(token->FieldName);
        item->TableQualifier = ShortString(token->TableName);
        return;
    }
    verifier.CheckIntegerTypes(token, false);
    // A large integer is read in its full 64 bits, so the range test below sees the true number.
    Int64 position = token->DataType == ntLargeInt ? *reinterpret_cast<const Int64*>(token->Value())
                                                   : ConvertToInteger(token->DataType, token->Value());
    // Positions count from 1 and are stored as a Word. The range is tested before the cast because
    // 65537 would otherwise wrap to 1 and silently pick the first column; anything outside 1 to
    // 65535 becomes 0, which is no column.
    item->ColumnPosition = position >= 1 && position <= 65535 ? Word(position) : 0;
}

} // namespace

void TDataQuery::ParseGroupByFieldExpression(TGroupByField* item) {
    TExpressionParser& p = Parser();
    // Sets the start of the text that ExpressionAsString returns below.
    p.MarkExpression();
    item->Expression.reset(p.ParseExpression8(QualifierOnly));
    item->Text = ShortString(p.ExpressionAsString());
    TakeColumnOrPosition(Verifier(), item);
}

void TDataQuery::ParseOrderByFieldExpression(TOrderByField* item) {
    TExpressionParser& p = Parser();
    p.MarkExpression();
    item->Expression.reset(p.ParseExpression8(QualifierOnly));
    // Ascending is the default, so ASC is skipped without being recorded.
    if (p.CheckTokenSymbol("ASC") || p.CheckTokenSymbol("ASCENDING")) {
        p.NextToken();
    } else if (p.CheckTokenSymbol("DESC") || p.CheckTokenSymbol("DESCENDING")) {
        item->Descending = true;
        p.NextToken();
    }
    item->Text = ShortString(p.ExpressionAsString());
    TakeColumnOrPosition(Verifier(), item);
}

// --- Trailing options --------------------------------------------------------------------------------


void TDataQuery::ParseTop() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("TOP")) return;
    p.NextToken();
    TopCount = ParseIntegerToken(p);
}

// Accepts a numeric code after LOCALE CODE or a locale constant directly after LOCALE. Both are
// checked with the session's engine before LocaleID is set, so an unknown locale fails during the
// parse.
void TDataQuery::ParseLocale() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("LOCALE")) return;
    p.NextToken();
    TDataEngine& engine = GetDataSession().Engine();
    if (p.CheckTokenSymbol("CODE")) {
        p.NextToken();
        Integer code = 0;
        if (!p.CheckToken(tkInteger) || !detail::IsAnInteger(p.TokenLiteralString(), code) ||
            !engine.IsValidLocale(Cardinal(code)))
            p.ExpectedExpressionError("locale code", false);
        LocaleID = Cardinal(code);
    } else {
        if (!p.TokenIsSymbol() || !engine.IsValidLocaleConstant(p.TokenAsString()))
            p.ExpectedExpressionError("locale constant", false);
        LocaleID = engine.ConvertLocaleConstantToID(p.TokenAsString());
    }
    // Recorded apart from LocaleID, so a locale that was asked for can be told from the value the
    // field held before.
    LocaleGiven = true;
    p.NextToken();
}

void TDataQuery::ParseEncrypted() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("ENCRYPTED")) return;
    p.NextToken();
    p.ErrorIfNotSymbol("WITH");
    p.NextToken();
    if (!p.TokenIsString()) p.ExpectedExpressionError("String", false);
    Password = ShortString(p.TokenAsString());
    // Encrypted depends on the password, while EncryptedGiven records that the clause was written
    // at all.
    Encrypted = !Password.empty();
    EncryptedGiven = true;
    p.NextToken();
}

void TDataQuery::ParseNoJoinOptimize() {
    if (!Parser().CheckTokenSymbol("NOJOINOPTIMIZE")) return;
    NoJoinOptimize = true;
    Parser().NextToken();
}

void TDataQuery::ParseJoinOptimizeCosts() {
    if (!Parser().CheckTokenSymbol("JOINOPTIMIZECOSTS")) return;
    JoinOptimizeCosts = true;
    Parser().NextToken();
}

// The options are tried once each in this fixed order. TOP 10 NOJOINOPTIMIZE is accepted, but in
// NOJOINOPTIMIZE TOP 10 the word TOP stays unread and a top-level statement fails on it in
// ParseTerm.
void TDataQuery::ParseSelectExtensions() {
    ParseTop();
    ParseLocale();
    ParseEncrypted();
    ParseNoJoinOptimize();
    ParseJoinOptimizeCosts();
}

// Accepts COMMIT INTERVAL 500, COMMIT INTERVAL 500 FLUSH and COMMIT FLUSH. COMMIT alone is an
// error here, unlike the COMMIT statement, which ParseCommitTransaction reads.
void TDataQuery::ParseCommitInterval() {
    TExpressionParser& p = Parser();
    if (!p.CheckTokenSymbol("COMMIT")) return;
    p.NextToken();
    if (p.CheckTokenSymbol("INTERVAL")) {
        p.NextToken();
        CommitInterval = ParseIntegerToken(p);
        CommitIntervalGiven = true;
        if (p.CheckTokenSymbol("FLUSH")) {
            Flush = true;
            p.NextToken();
        }
    } else if (p.CheckTokenSymbol("FLUSH")) {
        Flush = true;
        p.NextToken();
    } else {
        p.ExpectedExpressionError("INTERVAL and/or FLUSH", false);
    }
}

void TDataQuery::ParseInsertExtensions() {
    ParseCommitInterval();
}

void TDataQuery::ParseUpdateExtensions() {
    ParseCommitInterval();
    ParseNoJoinOptimize();
    ParseJoinOptimizeCosts();
}

void TDataQuery::ParseDeleteExtensions() {
    ParseUpdateExtensions();
}

// --- Select columns and aggregates -------------------------------------------------------------------

void TDataQuery::ParseSelectColumnExpression(TResultField* column) {
    TExpressionParser& p = Parser();
    p.MarkExpression();
    column->Expression.reset(p.ParseExpression1(SelectColumnParseOptions));
    if (p.CheckTokenSymbol("AS")) {
        p.NextToken();
        // An alias goes through the expression parser like a column name; CheckFieldTokenType
        // below then refuses anything else, such as a number.
        column->Alias.reset(p.ParseExpression8(QualifierOnly));
    } else if (p.TokenIsSymbol() && !p.CheckTokenSymbol("INTO") && !p.CheckTokenSymbol("FROM")) {
        column->Alias.reset(p.ParseExpression8(QualifierOnly));
    }
    TExpToken* expression = column->Expression.get();
    if (expression->TokenType == etFIELD) {
        column->IsExpression = false;
        column->TableQualifier = ShortString(expression->TableName);
        column->SetFieldName(expression->FieldName);
    } else if (GetAggregateToken(expression)) {
        AnsiString text = p.ExpressionAsString();
        // SUM(x) on its own is calculated in this column. SUM(x) / COUNT(*) is not: both calls
        // become hidden columns, and the visible column is marked as an expression over
        // aggregates.
        if (expression->TokenType == etFUNC && IsAggregateOperator(expression->Operator)) {
            SetupAggregateResultField(column, text);
        } else {
            CreateAggregateResultFields(column, expression);
            column->IsExpression = true;
            column->AggregateExpression = true;
            HasExpressionColumns = true;
            HasAggregateExpressionColumns = true;
        }
    } else {
        column->IsExpression = true;
        HasExpressionColumns = true;
    }
    AnsiString text = p.ExpressionAsString();
    column->ExpressionText = ShortString(text);
    if (column->Alias) {
        // A written alias replaces the label that SetFieldName or the aggregate setup left, so
        // this has to come last.
        Verifier().CheckFieldTokenType(column->Alias.get());
        column->DisplayLabel = ShortString(column->Alias->FieldName);
        column->DerivedLabel = false;
    }
}

namespace {

// The separator of LIST: its second argument evaluated once, as a constant (columns read as NULL).
AnsiString ConstantText(TExpToken* token) {
    // The callback answers each request for a column with NULL, because no row exists during the
    // parse.
    EvaluateExpressionToken(
        token, nullptr, nullptr,
        [](void*, const Byte*, TExpToken* field) {
            field->IsNull = true;
            return true;
        },
        0);
    // A NULL or non-string result gives no separator text, so a number as the second argument of
    // LIST joins the values directly.
    if (token->IsNull || token->DataType != ntString) return "";
    return token->AsText();
}

} // namespace

// Turns a column whose expression is an aggregate call into a calculated column. It serves visible
// columns and the hidden ones made by CreateAggregateResultFields. The caller must have set
// Expression to the call itself, since the operator and the arguments are read from it.
void TDataQuery::SetupAggregateResultField(TResultField* column, const AnsiString& expressionText) {
    TExpToken* call = column->Expression.get();
    TExpToken* argument = call->GetArgumentExpToken(0);
    // SUM(MAX(x)) is refused here, and so is an aggregate deeper in the first argument, as in
    // SUM(1 + MAX(x)).
    if (argument && GetAggregateToken(argument))
        Verifier().GeneralError(GetAggregateToken(argument), "Invalid nesting of aggregate functions");
    switch (call->Operator) {
    case eoSUM: column->Calculation = rcSum; break;
    case eoRUNSUM:
        column->Calculation = rcRunSum;
        HasRunSum = true;
        break;
    case eoCOUNT: column->Calculation = rcCount; break;
    case eoMIN: column->Calculation = rcMin; break;
    case eoMAX: column->Calculation = rcMax; break;
    case eoAVG:
        column->Calculation = rcAvg;
        HasAvg = true;
        break;
    case eoSTDDEV:
        column->Calculation = rcStdDev;
        HasStdDev = true;
        break;
    case eoLIST: {
        column->Calculation = rcList;
        TExpToken* separator = call->GetArgumentExpToken(1);
        // LIST(name) joins with a comma; LIST(name, ';') uses the given text.
        column->ListSeparator = separator ? ShortString(ConstantText(separator)) : AnsiString(",");
        break;
    }
    default: break;
    }
    // SUM(orders.amount) can read its column directly, so the qualifier and name are copied.
    // SUM(price * qty) has to be evaluated for each row and takes the branch below.
    if (argument && argument->TokenType == etFIELD) {
        column->IsExpression = false;
        column->TableQualifier = ShortString(argument->TableName);
        column->FieldName = ShortString(argument->FieldName);
        column->DisplayLabel.clear();
        // COUNT(*) counts rows and COUNT(x) looks at a column; this flag keeps them apart.
        column->CountAll = call->Operator == eoCOUNT && argument->FieldName == "*";
    } else {
        column->IsExpression = true;
        HasExpressionColumns = true;
    }
    column->ExpressionText = ShortString(expressionText);
}

// Walks an expression that mixes aggregates with other terms and makes a hidden column for each
// aggregate call. For ROUND(SUM(a)) + COUNT(*) it goes through the binary token into ROUND, takes
// out SUM(a), then takes out COUNT(*). Constants need nothing and end in the default case.
void TDataQuery::CreateAggregateResultFields(TResultField* column, TExpToken* token) {
    if (!token) return;
    switch (token->TokenType) {
    case etFIELD:
        // A column outside an aggregate has no single value for a group of rows, so SUM(a) + b is
        // refused.
        Verifier().GeneralError(token, "Invalid use of non-aggregated column in expression");
    case etFUNC:
        if (IsAggregateOperator(token->Operator)) {
            // Until the verified result list takes the hidden column over, the hidden list holds it.
            auto* hidden = new TResultField(this);
            HiddenAggregateFields.push_back(hidden);
            hidden->ExtractedAggregate = true;
            // Points at the call inside the visible column's tree, while the hidden column works
            // on its own copy of it. The pointer is therefore valid only as long as that tree is.
            hidden->ExtractedFrom = token;
            hidden->Expression.reset(CopyExpressionTokens(token));
            SetupAggregateResultField(hidden, token->Text);
            // The arguments of the aggregate are not walked, because columns are allowed inside
            // it; nested aggregates are caught by SetupAggregateResultField.
            return;
        }
        [[fallthrough]];
    case etEXTBINARY:
        // An ordinary function may hold aggregates in its arguments, so each argument is searched.
        for (TExpToken* argument : token->Arguments)
            CreateAggregateResultFields(column, argument);
        return;
    case etUNARY:
        CreateAggregateResultFields(column, token->Left);
        return;
    case etBINARY:
    case etCOMPARE:
        CreateAggregateResultFields(column, token->Left);
        CreateAggregateResultFields(column, token->Right);
        return;
    default:
        return;
    }
}

// --- INSERT, UPDATE, DELETE ---------------------------------------------------------------------------

void TDataQuery::ParseUpdateColumnExpression(TUpdateField* column) {
    TExpressionParser& p = Parser();
    p.MarkExpression();
    column->Expression.reset(p.ParseExpression8(QualifierOnly));
    Verifier().CheckFieldTokenType(column->Expression.get());
    column->ColumnText = ShortString(p.ExpressionAsString());
    column->TableQualifier = ShortString(column->Expression->TableName);
    column->FieldName = ShortString(column->Expression->FieldName);
}

void TDataQuery::ParseUpdateValueExpression(TUpdateValue* value, TParseOptions options) {
    TExpressionParser& p = Parser();
    p.MarkExpression();
    value->Expression.reset(p.ParseExpression1(options));
    value->ValueText = ShortString(p.ExpressionAsString());
}

// Reads the target table, an optional column list, and then either VALUES or a SELECT. The
// parenthesis after the table name may open the column list or the SELECT itself, which is known
// only after the next token.
void TDataQuery::ParseInsertQuery() {
    TExpressionParser& p = Parser();
    p.ErrorIfNotSymbol("INTO");
    p.NextToken();
    RequestLive = true;
    TSourceTable* table = NewSourceTable(true);
    AnsiString name;
    ParseTableName(name);
    table->SetTableName(name);
    ParseTableAlias(table, InsertAliasExclusions);
    if (p.CheckTokenSymbol("EXCLUSIVE")) {
        table->Exclusive = true;
        p.NextToken();
    }
    bool parenthesisedSelect = false;
    if (p.CheckToken('(')) {
        p.NextToken();
        if (p.CheckTokenSymbol("SELECT")) {
            // The parenthesis is already consumed, so the nested query starts at SELECT and does
            // not know of it. This method has to close it.
            parenthesisedSelect = true;
        } else {
            for (;;) {
                auto* column = new TUpdateField(this);
                UpdateFields.Add(column);
                ParseUpdateColumnExpression(column);
                if (!p.SkipToken(',')) break;
            }
            p.ErrorIfNotSkipToken(')');
        }
    }
    // With no column list a single "*" entry stands for the columns of the table, with an
    // expression token built to match a parsed one.
    if (UpdateFields.Empty()) {
        auto* all = new TUpdateField(this);
        UpdateFields.Add(all);
        all->FieldName = "*";
        all->ColumnText = "*";
        auto* star = new TExpToken;
        star->TokenType = etFIELD;
        star->FieldName = "*";
        star->Text = "*";
        star->Query = static_cast<TExpQuery*>(this);
        all->Expression.reset(star);
    }
    if (!parenthesisedSelect && p.CheckTokenSymbol("VALUES")) {
        p.NextToken();
        p.ErrorIfNotSkipToken('(');
        for (;;) {
            auto* value = new TUpdateValue(this);
            UpdateValues.Add(value);
            ParseUpdateValueExpression(value, InsertValueParseOptions);
            if (!p.SkipToken(',')) break;
        }
        p.ErrorIfNotSkipToken(')');
    } else if (p.CheckTokenSymbol("SELECT") || (!parenthesisedSelect && p.CheckToken('('))) {
        auto* sub = new TDataQuery(Statement);
        // This type makes the nested SELECT stop its aliases at COMMIT and leave the end of the
        // statement to this method. It also gets no implicit ordering, which is kept for
        // stSubSelect.
        sub->SubSelectType = stInsertSelect;
        sub->RequestLive = true;
        AddSubQuery(sub);
        {
            // The braces end the switch before this statement goes on with its own options.
            TCurrentQuery current(p, sub);
            sub->ParseQuery(this);
        }
        // INSERT INTO t (SELECT ...): the parenthesis opened before SELECT closes here.
        if (parenthesisedSelect) p.ErrorIfNotSkipToken(')');
    } else {
        p.ExpectedExpressionError("VALUES or SELECT", false);
    }
    ParseInsertExtensions();
    ParseTerm();
}

// Reads the table, the SET list and an optional FROM clause. UpdateFields and UpdateValues grow in
// step, so entry n of one belongs to entry n of the other; code that changes either list has to
// keep that.
void TDataQuery::ParseUpdateQuery() {
    TExpressionParser& p = Parser();
    RequestLive = true;
    if (!p.TokenIsSymbol()) p.ExpectedExpressionError("table name", false);
    TSourceTable* table = NewSourceTable(true);
    AnsiString name;
    ParseTableName(name);
    table->SetTableName(name);
    ParseTableAlias(table, UpdateTableAliasExclusions);
    if (p.CheckTokenSymbol("EXCLUSIVE")) {
        table->Exclusive = true;
        p.NextToken();
    }
    p.ErrorIfNotSymbol("SET");
    p.NextToken();
    for (;;) {
        auto* column = new TUpdateField(this);
        UpdateFields.Add(column);
        ParseUpdateColumnExpression(column);
        // The equals sign is taken here because the column is parsed as a bare column reference;
        // parsed as a full expression, a = 1 would become a comparison.
        p.ErrorIfNotSkipToken('=');
        auto* value = new TUpdateValue(this);
        UpdateValues.Add(value);
        ParseUpdateValueExpression(value, UpdateValueParseOptions);
        if (!p.SkipToken(',')) break;
    }
    if (p.CheckTokenSymbol("FROM")) {
        p.NextToken();
        // Reset here because the first item is not read through ParseFromItems, which does this
        // for the other statements.
        fParenCount = 0;
        ParseJoinLeftParens();
        // The first item names the table being updated.
        Integer line = p.Line(), column = p.GetCurColumn();
        // The token text is saved before ParseTableName moves on, so the message can quote what
        // was found.
        AnsiString found = p.TokenLiteralString();
        AnsiString fromName;
        ParseTableName(fromName);
        // In UPDATE orders SET ... FROM orders, items the first item repeats the target. It is
        // checked against it and adds no second source table.
        if (!detail::SameFileName(detail::StripTableName(fromName), detail::StripTableName(table->TableName)))
            detail::RaiseExprError(p.ErrorCode, p.DatabaseName, p.ErrorTableName,
                                   "Expected UPDATE table name but instead found " + found + " in " +
                                       p.ContextName,
                                   line, column);
        // The same test as in ParseTableAlias, but an alias here is compared with the one from the
        // UPDATE clause and never set. Leaving it out is accepted even if the table has one.
        bool aliasGiven = p.CheckTokenSymbol("AS") || (p.TokenIsSymbol() && !IsOneOf(p, UpdateAliasExclusions));
        if (aliasGiven) {
            if (p.CheckTokenSymbol("AS")) {
                p.NextToken();
                if (!p.TokenIsSymbol()) p.ExpectedExpressionError("table correlation name", false);
            }
            if (!detail::SameFileName(p.TokenAsString(), table->AliasName))
                p.ExpectedExpressionError("UPDATE table correlation name", false);
            p.NextToken();
        }
        if (p.CheckTokenSymbol("EXCLUSIVE")) {
            table->Exclusive = true;
            p.NextToken();
        }
        CheckForDuplicateSourceTable(table->AliasName, table);
        ParseJoins(UpdateAliasExclusions);
        while (fParenCount > 0 && p.CheckToken(')')) {
            p.NextToken();
            --fParenCount;
        }
        // The items after the target are read like those of any FROM clause, each with its own
        // joins.
        while (p.CheckToken(',')) {
            JoinsPresent = true;
            p.NextToken();
            ParseFromItem(UpdateAliasExclusions);
        }
        if (fParenCount > 0) p.ExpectedExpressionError(")", false);
    }
    ParseWhere();
    ParseUpdateExtensions();
    ParseTerm();
}

// Uses the FROM list of SELECT with the alias exclusions of UPDATE, so DELETE FROM t COMMIT FLUSH
// does not take COMMIT as an alias.
void TDataQuery::ParseDeleteQuery() {
    TExpressionParser& p = Parser();
    RequestLive = true;
    p.ErrorIfNotSymbol("FROM");
    p.NextToken();
    ParseFromItems(UpdateAliasExclusions, false);
    ParseWhere();
    ParseDeleteExtensions();
    ParseTerm();
}

// --- Transactions ------------------------------------------------------------------------------------

void TDataQuery::ParseStartTransaction() {
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("WITH")) {
        p.NextToken();
        // The list exists only if WITH was written, so a transaction without named tables differs
        // from one that has a list.
        TransactionTables.emplace();
        for (;;) {
            AnsiString name;
            ParseTableName(name);
            TransactionTables->push_back(name);
            if (!p.SkipToken(',')) break;
        }
    }
    ParseTerm();
}

void TDataQuery::ParseRollbackTransaction() {
    if (Parser().CheckTokenSymbol("WORK")) Parser().NextToken();
    ParseTerm();
}

void TDataQuery::ParseCommitTransaction() {
    TExpressionParser& p = Parser();
    if (p.CheckTokenSymbol("WORK")) p.NextToken();
    // Sets the same flag as the FLUSH of a commit interval. WORK has to come before it: COMMIT
    // FLUSH WORK leaves WORK unread and fails in ParseTerm.
    if (p.CheckTokenSymbol("FLUSH")) {
        Flush = true;
        p.NextToken();
    }
    ParseTerm();
}
