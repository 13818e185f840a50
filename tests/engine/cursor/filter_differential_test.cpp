// Filters against an independent answer: random tables and random filters, evaluated by the engine with
// its optimiser, by the engine record by record, and by SQLite over the same rows under a WHERE that
// spells out the engine's NULL rules. Then filters that stay active while records change, here and in a
// second process, against a fresh evaluation.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "cursor_support.h"
#include "engine/storage/engine_conversions.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// Field numbers start at 1 and follow the column order of the SQLite table and of the names in
// TGenerator::Atom. A new field has to go into these places alike, and 0 stays free because Atom
// reads it as "draw a field".
enum : Integer { fID = 1, fSmall, fNum, fName, fCode, fBorn, fAmount, fFlag };

// Letters with and without case, cp1252 accents among them, and the underscore, which sorts between the
// capitals and the small letters.
const std::string kLetters = "aAbBeEsSmM\xE9\xC9\xE7\xC7\xF6\xD6\x9A\x8A\xFF\x9F_";
// With four letters and at most three of them in a row there are only 4 + 16 + 64 = 84 codes, so a
// few hundred rows hold many duplicates and many codes that differ in case alone.
const std::string kCodeLetters = "abAB";

// The day number as an ntDate field holds it. The SQLite column Born keeps the same integer, so
// dates compare as plain numbers on both sides.
Integer DayOf(int year, int month, int day) { return DateTimeToTimeStamp(EncodeDate(year, month, day)).Date; }
const Integer kFirstDay = DayOf(2020, 1, 1);

// The cp1252 capitals of the test's own (Windows code page 1252).
char Upper1252(char c) {
    // Where char is signed, the accented letters are negative and would miss every range below,
    // hence the unsigned byte.
    const Byte b = Byte(c);
    if (b >= 'a' && b <= 'z')
        return char(b - 32);
    // The accented small letters lie 32 above their capitals, as E9 over C9. F7 is the division
    // sign and no letter, and DF, the sharp s, stays outside the range because it has no capital
    // in this code page.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return char(b - 32);
    // These pairs break the distance of 32: three of them are 16 apart, and FF has its capital
    // down at 9F.
    switch (b) {
    case 0x9A:
        return char(0x8A);
    case 0x9C:
        return char(0x8C);
    case 0x9E:
        return char(0x8E);
    case 0xFF:
        return char(0x9F);
    default:
        return c;
    }
}

// The cp1252 small letters of the test's own.
char Lower1252(char c) {
    // The reverse of Upper1252 with the same exceptions: D7, the multiplication sign, is left
    // alone, and the four odd pairs are listed one by one. A pair changed in one function has to
    // be changed in the other.
    const Byte b = Byte(c);
    if (b >= 'A' && b <= 'Z')
        return char(b + 32);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return char(b + 32);
    switch (b) {
    case 0x8A:
        return char(0x9A);
    case 0x8C:
        return char(0x9C);
    case 0x8E:
        return char(0x9E);
    case 0x9F:
        return char(0xFF);
    default:
        return c;
    }
}

// One record as both sides receive it. An empty optional is NULL; the ID has no NULL form, since
// the results are compared as lists of IDs.
struct TRow {
    Integer ID = 0;
    std::optional<SmallInt> Small;
    std::optional<Integer> Num;
    std::optional<std::string> Name, Code;
    std::optional<Integer> Born;
    std::optional<double> Amount;
    std::optional<bool> Flag;
};

// --- SQLite: the same rows, and the functions of the engine's rules written independently --------------

template <char (*Fold)(char)> void Folded(sqlite3_context* context, int, sqlite3_value** values) {
    // NULL stays NULL through the fold, so that "UP(Name) IS NULL" still finds the rows without a
    // name.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    // The texts are cp1252 bytes and not valid UTF-8. SQLite passes them on unconverted, as the
    // functions are registered for UTF-8 and the database uses it as well, so the fold sees the
    // bytes that were bound.
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
    for (char& c : text)
        c = Fold(c);
    // SQLITE_TRANSIENT makes SQLite take its own copy; the local string is gone as soon as the
    // function returns.
    sqlite3_result_text(context, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// Whether the value begins with the prefix, byte for byte; NULL for a NULL value.
void Prefix(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    std::string value(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
    std::string prefix(reinterpret_cast<const char*>(sqlite3_value_text(values[1])));
    // The comparison stops at the end of a short value, so 'ab' against the prefix 'abA' comes out
    // unequal instead of reading too far.
    sqlite3_result_int(context, value.compare(0, prefix.size(), prefix) == 0 && value.size() >= prefix.size());
}

// Walks value and pattern together, one byte a step, and branches at a percent sign. For "abB"
// LIKE "a_%" the a matches itself, the underscore takes the b, and the percent sign takes the
// rest, "B". Each percent sign multiplies the attempts, which stays cheap as the generated
// patterns hold one at most.
bool LikeMatch(const char* value, const char* pattern) {
    if (*pattern == 0)
        return *value == 0;
    if (*pattern == '%') {
        for (const char* at = value;; ++at) {
            if (LikeMatch(at, pattern + 1))
                return true;
            // The end is tested after the attempt, so that the empty rest is tried too: "a"
            // matches "a%".
            if (*at == 0)
                return false;
        }
    }
    // What is left of the pattern begins with something that needs a byte, and there is none.
    if (*value == 0)
        return false;
    return (*pattern == '_' || *pattern == *value) && LikeMatch(value + 1, pattern + 1);
}

// LIKE byte by byte and case-sensitive; a NULL or empty value matches nothing.
void Like(sqlite3_context* context, int, sqlite3_value** values) {
    // The answer is 0 and not NULL, so that NOT of it is true: a row without a value is found by
    // NOT LIKE.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL)
        return sqlite3_result_int(context, 0);
    const char* value = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
    sqlite3_result_int(context, *value != 0 && LikeMatch(value, pattern));
}

// The reference side: an in-memory database with one table, t, that gets the same rows and the
// same deletions as the engine's table. Errors become test failures instead of exceptions, so a
// statement SQLite rejects shows up with its text and the run goes on.
class TSQLite {
public:
    TSQLite() {
        sqlite3_open(":memory:", &fDb);
        Exec("PRAGMA case_sensitive_like = ON");
        // SQLite's built-in upper and lower fold ASCII only and would leave accented letters as
        // they are, so the folds for cp1252 are registered under names of their own.
        sqlite3_create_function(fDb, "UP", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Folded<Upper1252>,
                                nullptr, nullptr);
        sqlite3_create_function(fDb, "LO", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Folded<Lower1252>,
                                nullptr, nullptr);
        sqlite3_create_function(fDb, "PFX", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Prefix, nullptr, nullptr);
        sqlite3_create_function(fDb, "MYLIKE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like, nullptr,
                                nullptr);
        // Insert binds its parameters by position in this column order. The text columns have
        // SQLite's default collation, which compares byte by byte.
        Exec("CREATE TABLE t (ID INTEGER, Small INTEGER, Num INTEGER, Name TEXT, Code TEXT, Born INTEGER, "
             "Amount REAL, Flag INTEGER)");
    }
    ~TSQLite() { sqlite3_close(fDb); }
    // The message is allocated by SQLite and has to go back through sqlite3_free.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(fDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << "sqlite: " << (error ? error : "?") << " in " << sql;
            sqlite3_free(error);
        }
    }
    void Insert(const TRow& row) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(fDb, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?)", -1, &s, nullptr);
        sqlite3_bind_int(s, 1, row.ID);
        // Works for the integer columns and for Flag, whose bool becomes 1 or 0; the conditions
        // "Flag IS 1" and "Flag IS 0" count on that.
        auto integer = [&](int at, const auto& value) {
            value ? sqlite3_bind_int64(s, at, Int64(*value)) : sqlite3_bind_null(s, at);
        };
        // The length of -1 means up to the terminating zero, which suits the generated words, as
        // no letter set holds a zero byte.
        auto text = [&](int at, const std::optional<std::string>& value) {
            value ? sqlite3_bind_text(s, at, value->c_str(), -1, SQLITE_TRANSIENT) : sqlite3_bind_null(s, at);
        };
        integer(2, row.Small);
        integer(3, row.Num);
        text(4, row.Name);
        text(5, row.Code);
        integer(6, row.Born);
        row.Amount ? sqlite3_bind_double(s, 7, *row.Amount) : sqlite3_bind_null(s, 7);
        integer(8, row.Flag);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    void Delete(Integer id) { Exec("DELETE FROM t WHERE ID = " + std::to_string(id)); }
    // Returns the IDs in ascending order, the form the tests bring the engine's results into with
    // Sorted. If the condition does not compile, the failure is reported and the empty list
    // returned.
    std::vector<Integer> IDs(const std::string& where) {
        std::vector<Integer> ids;
        sqlite3_stmt* s = nullptr;
        // WHERE drops a row whose condition is NULL just as one whose condition is false. Under a
        // NOT the two would part, so the generated conditions yield 0 or 1 and leave no NULL to be
        // negated.
        const std::string sql = "SELECT ID FROM t WHERE " + where + " ORDER BY ID";
        if (sqlite3_prepare_v2(fDb, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "sqlite: " << sqlite3_errmsg(fDb) << " in " << sql;
            return ids;
        }
        while (sqlite3_step(s) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
        return ids;
    }

private:
    sqlite3* fDb = nullptr;
};

// --- Random rows and filters ------------------------------------------------------------------------

class TGenerator {
public:
    // The standard fixes the number sequence of mt19937 for a seed, so a failing seed can be run
    // again. Rows and filters draw from this one sequence: a draw added or removed anywhere
    // changes everything that comes after it, and with it what the listed seeds test.
    explicit TGenerator(unsigned seed) : fRandom(seed) {}

    // Gives 0 to n - 1; n must be above 0, as it is a divisor. The plain remainder is used because
    // the results of the library's distributions may differ from one implementation to another.
    int Pick(int n) { return int(fRandom() % unsigned(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // The length runs from 1 to the longest asked for, so a word is never empty. Within this class
    // the name Word means this method and hides the engine's integer type of that name.
    std::string Word(const std::string& letters, int longest) {
        std::string word;
        const int length = Pick(longest) + 1;
        for (int i = 0; i < length; ++i)
            word += letters[std::size_t(Pick(int(letters.size())))];
        return word;
    }

    // About one value in eight is NULL in every column but the ID. The ranges are narrow, so that
    // the literals of the filters, drawn from slightly wider ones, hit rows often and miss now and
    // then.
    TRow Row(Integer id) {
        TRow row;
        row.ID = id;
        if (!Chance(12))
            row.Small = SmallInt(Pick(41) - 20);
        // The two ends of the 16-bit range, where a bound moved by one would wrap round. This also
        // overrides a NULL drawn above.
        if (Chance(3))
            row.Small = SmallInt(Chance(50) ? 32767 : -32768);
        if (!Chance(12))
            row.Num = Pick(21) - 5;
        if (!Chance(12))
            row.Name = Word(kLetters, 4);
        if (!Chance(12))
            row.Code = Word(kCodeLetters, 3);
        if (!Chance(12))
            row.Born = kFirstDay + Pick(20);
        // Quarters from -5 to 5 are exact in binary, so equality on Amount cannot fail through
        // rounding on either side.
        if (!Chance(12))
            row.Amount = double(Pick(41) - 20) / 4;
        if (!Chance(12))
            row.Flag = Chance(50);
        return row;
    }

    // One filter in the engine's language and the same condition for SQLite.
    struct TCondition {
        // The two texts have to select the same rows. The SQL one must also be 0 or 1 for every
        // row and never NULL, because Filter wraps it in NOT, AND and OR without looking inside.
        std::string Engine, SQL;
    };

    // Below the top the depth shrinks with each call, so the recursion ends: depth 2 gives four
    // single conditions at most, depth 1 two. The options are handed down unchanged since they
    // hold for a filter as a whole and alter the SQL of the text comparisons.
    TCondition Filter(int depth, bool caseInsensitive, bool noPartial) {
        if (depth > 0 && Chance(45)) {
            switch (Pick(3)) {
            case 0: {
                // Two statements fix the order of the draws. Inside one string expression the
                // compiler could choose which side draws first, and a seed would no longer mean
                // the same filter everywhere.
                TCondition a = Filter(depth - 1, caseInsensitive, noPartial);
                TCondition b = Filter(depth - 1, caseInsensitive, noPartial);
                return {"(" + a.Engine + ") AND (" + b.Engine + ")", "(" + a.SQL + ") AND (" + b.SQL + ")"};
            }
            case 1: {
                TCondition a = Filter(depth - 1, caseInsensitive, noPartial);
                TCondition b = Filter(depth - 1, caseInsensitive, noPartial);
                return {"(" + a.Engine + ") OR (" + b.Engine + ")", "(" + a.SQL + ") OR (" + b.SQL + ")"};
            }
            default: {
                TCondition a = Filter(depth - 1, caseInsensitive, noPartial);
                return {"NOT (" + a.Engine + ")", "NOT (" + a.SQL + ")"};
            }
            }
        }
        return Atom(caseInsensitive, noPartial);
    }

    // Two conditions on one field joined by AND: the index of the field answers both sides.
    TCondition SameFieldAnd(bool caseInsensitive, bool noPartial) {
        // The sides are drawn independently, so they may overlap, repeat each other or exclude
        // each other, in which case the right answer is no rows.
        const int field = 1 + Pick(8);
        const TCondition a = Atom(caseInsensitive, noPartial, field);
        const TCondition b = Atom(caseInsensitive, noPartial, field);
        return {"(" + a.Engine + ") AND (" + b.Engine + ")", "(" + a.SQL + ") AND (" + b.SQL + ")"};
    }

private:
    static const char* Op(int i) {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        return ops[i];
    }
    // Turns the operator round for a constant written first: "5 < Num" is "Num > 5". Equal and
    // unequal read the same from both sides.
    static std::string Mirror(const std::string& op) {
        if (op == "<")
            return ">";
        if (op == ">")
            return "<";
        if (op == "<=")
            return ">=";
        if (op == ">=")
            return "<=";
        return op;
    }

    // A comparison of a column with a literal under the engine's rules: = and <> are IS and IS NOT;
    // ordering needs two values, except that NULL >= NULL and NULL <= NULL hold.
    static std::string Compare(const std::string& column, const std::string& op, const std::string& literal) {
        if (op == "=")
            return "(" + column + " IS " + literal + ")";
        if (op == "<>")
            return "(" + column + " IS NOT " + literal + ")";
        // Against a NULL literal, <= and >= hold for the NULL rows alone, and < and > for no row.
        if (literal == "NULL")
            return op == "<=" || op == ">=" ? "(" + column + " IS NULL)" : "0";
        // A NULL column makes SQLite's comparison NULL, which COALESCE turns into 0. "NOT (Num <
        // 5)" therefore finds the rows without a Num, as it does under the engine's rules.
        return "COALESCE(" + column + " " + op + " " + literal + ", 0)";
    }
    // Texts order with NULL read as the empty text.
    static std::string CompareText(const std::string& column, const std::string& op, const std::string& literal) {
        if (op == "=" || op == "<>")
            return Compare(column, op, literal);
        // A NULL name sorts as the empty text, so "Name < 'B'" finds it, unlike a NULL number
        // under Compare. Equality goes through Compare above.
        return "(COALESCE(" + column + ", '') " + op + " COALESCE(" + literal + ", ''))";
    }

    // Returns one literal that reads the same in the engine's language and in SQL. The values
    // reach a little beyond those of TGenerator::Row, so that bounds also fall before the first
    // and after the last key.
    std::string NumberLiteral(int field, bool& null) {
        null = Chance(8);
        if (null)
            return "NULL";
        switch (field) {
        case fSmall:
            // Outside the 16 bits of the column. Cut down to them, 100000 would become -31072, and
            // "Small < 100000" would miss nearly every row.
            if (Chance(20))
                return Chance(50) ? "100000" : "-100000";
            if (Chance(5))
                return Chance(50) ? "32767" : "-32768";
            return std::to_string(Pick(41) - 20);
        case fNum:
            // Fractions and values beyond 32 bits against an integer column. "Num < 2.5" has to
            // take in 2 and leave out 3, and 5000000000 must act as larger than any Num instead of
            // wrapping.
            if (Chance(25)) {
                static const char* const odd[] = {"2.5", "-1.5", "0.5", "-0.5", "5000000000", "-5000000000", "14.75"};
                return odd[Pick(7)];
            }
            // From -6 to 16, one past each end of the rows' -5 to 15.
            return std::to_string(Pick(23) - 6);
        case fAmount:
            // From -5.5 to 5.5 in quarters; the six decimals of to_string write these exactly, as
            // in 1.250000.
            return std::to_string(double(Pick(45) - 22) / 4);
        default:
            return std::to_string(Pick(200));
        }
    }

    // A text literal; '' is the NULL text in the engine's language.
    std::string TextLiteral(const std::string& letters, bool& null, bool& empty) {
        // NULL and '' are told apart here because they behave differently on the left of a
        // comparison, though SQLText maps both to NULL.
        null = Chance(6);
        empty = !null && Chance(6);
        if (null)
            return "NULL";
        if (empty)
            return "''";
        // Up to four letters, one more than the longest stored Code, so that some literals are
        // longer than any value. No letter set holds a quote, so nothing needs escaping.
        return "'" + Word(letters, 4) + "'";
    }
    // SQLite keeps '' and NULL apart, so the engine's '' has to be handed to it as NULL.
    static std::string SQLText(const std::string& literal) { return literal == "''" ? "NULL" : literal; }

    std::string DateLiteral(bool& null, std::string& sql) {
        null = Chance(8);
        if (null) {
            sql = "NULL";
            return "NULL";
        }
        // From the day before the first Born of TGenerator::Row to the day after the last: rows
        // use offsets 0 to 19, literals -1 to 20.
        const Integer day = kFirstDay + Pick(22) - 1;
        const AnsiString text = FormatDateTime("yyyy-mm-dd", TimeStampToDateTime(TTimeStamp{0, day}));
        // The day number is set before the form is chosen and serves both. A timestamp at 10:30
        // must therefore equal the date of that day and not lie after it.
        sql = std::to_string(day);
        if (Chance(30)) // a timestamp: compared by its date
            return "CAST('" + std::string(text.c_str()) + " 10:30:00' AS TIMESTAMP)";
        return "CAST('" + std::string(text.c_str()) + "' AS DATE)";
    }

    // Builds one condition on one field, drawing the field if the caller passes 0. Each branch
    // writes the engine's text and, next to it, the SQL that spells out what the engine is
    // expected to make of it. This is where a new form of condition goes, always with both texts.
    TCondition Atom(bool caseInsensitive, bool noPartial, int field = 0) {
        static const char* const names[] = {"", "ID", "Small", "Num", "Name", "Code", "Born", "Amount", "Flag"};
        if (field == 0)
            field = 1 + Pick(8);
        const std::string column = names[field];
        // Drawn for every field, also where the branch taken has its own form and leaves it
        // unused, so moving this line changes the filters of every seed.
        const std::string op = Op(Pick(6));
        bool null = false, empty = false;
        switch (field) {
        case fID:
        case fSmall:
        case fNum:
        case fAmount: {
            switch (Pick(4)) {
            case 0: { // IN
                std::string list, sql;
                const int items = 1 + Pick(3);
                // A NULL in the list matches the NULL rows: "Num IN (NULL, 3)" becomes "(Num IS
                // NULL) OR (Num IS 3)". With SQL's own IN the NULL would match nothing and would
                // spoil NOT IN.
                for (int i = 0; i < items; ++i) {
                    const std::string item = NumberLiteral(field, null);
                    list += (i ? ", " : "") + item;
                    sql += std::string(i ? " OR " : "") + "(" + column + " IS " + item + ")";
                }
                const bool in = Chance(60);
                return {column + (in ? " IN (" : " NOT IN (") + list + ")", in ? "(" + sql + ")" : "NOT (" + sql + ")"};
            }
            case 1: { // BETWEEN
                bool lowNull, highNull;
                const std::string low = NumberLiteral(field, lowNull), high = NumberLiteral(field, highNull);
                // The bounds are not put in order, so a low one above the high one gives an empty
                // range, and its negation gives every row.
                const std::string sql = "(" + Compare(column, ">=", low) + " AND " + Compare(column, "<=", high) + ")";
                const bool between = Chance(60);
                return {column + (between ? " BETWEEN " : " NOT BETWEEN ") + low + " AND " + high,
                        between ? sql : "NOT " + sql};
            }
            case 2: { // the constant first
                const std::string literal = NumberLiteral(field, null);
                return {literal + " " + op + " " + column, Compare(column, Mirror(op), literal)};
            }
            default: {
                const std::string literal = NumberLiteral(field, null);
                return {column + " " + op + " " + literal, Compare(column, op, literal)};
            }
            }
        }
        case fName:
        case fCode: {
            const std::string& letters = field == fName ? kLetters : kCodeLetters;
            switch (Pick(7)) {
            case 0: { // a trailing asterisk asks for a prefix
                const std::string prefix = Word(letters, 2);
                const bool equal = Chance(60);
                // With partial matching off the asterisk is an ordinary character. No stored text
                // holds one, so = finds nothing and <> finds every row, the NULL ones included.
                if (noPartial) {
                    const std::string literal = "'" + prefix + "*'";
                    const std::string sql = caseInsensitive ? Compare("UP(" + column + ")", equal ? "=" : "<>",
                                                                      "UP(" + literal + ")")
                                                            : Compare(column, equal ? "=" : "<>", literal);
                    return {column + (equal ? " = " : " <> ") + literal, sql};
                }
                // PFX of a NULL value is NULL and counts as 0 here, so the <> form finds the rows
                // without a text. Both sides are folded if the filter ignores case.
                const std::string test = caseInsensitive ? "COALESCE(PFX(UP(" + column + "), UP('" + prefix + "')), 0)"
                                                         : "COALESCE(PFX(" + column + ", '" + prefix + "'), 0)";
                return {column + (equal ? " = '" : " <> '") + prefix + "*'", equal ? test : "NOT " + test};
            }
            case 1: { // LIKE
                std::string pattern;
                switch (Pick(4)) {
                case 0:
                    pattern = Word(letters, 2) + "%";
                    break;
                case 1:
                    pattern = "%" + Word(letters, 2);
                    break;
                case 2:
                    // A letter, one more character and any rest: texts of two characters or
                    // longer.
                    pattern = Word(letters, 1) + "_%";
                    break;
                default:
                    pattern = "%";
                    break;
                }
                const bool like = Chance(60);
                // A lone percent sign holds for every row, even a NULL one, although MYLIKE would
                // turn down a NULL or empty value. It is written as the constant 1 for that
                // reason.
                const std::string test =
                    pattern == "%" ? "1" : "COALESCE(MYLIKE(" + column + ", '" + pattern + "'), 0)";
                return {column + (like ? " LIKE '" : " NOT LIKE '") + pattern + "'", like ? test : "NOT " + test};
            }
            case 2: { // folded on both sides: equal, or ordered (UPPER's and LOWER's orders differ)
                const std::string word = Word(letters, 3);
                const bool lower = Chance(40);
                const std::string fold = lower ? "LOWER" : "UPPER", mine = lower ? "LO" : "UP";
                static const char* const orders[] = {"<", ">", "<=", ">="};
                // This operator hides the outer one. Ordering by the two folds differs around the
                // underscore, 5F: after UPPER an A, 41, comes before it, and after LOWER an a, 61,
                // comes after it. An index in one order cannot simply answer for the other.
                const std::string op = Chance(50) ? (Chance(70) ? "=" : "<>") : orders[Pick(4)];
                const std::string folded = mine + "(" + column + ")", constant = mine + "('" + word + "')";
                return {fold + "(" + column + ") " + op + " " + fold + "('" + word + "')",
                        op == "=" || op == "<>" ? Compare(folded, op, constant) : CompareText(folded, op, constant)};
            }
            case 3: { // IN
                std::string list, sql;
                const int items = 1 + Pick(3);
                for (int i = 0; i < items; ++i) {
                    // An item '' becomes "IS NULL" and so finds the rows without a text. The
                    // column is not folded here or in BETWEEN below: the case-insensitive option
                    // touches only =, <> and the prefix form.
                    const std::string item = TextLiteral(letters, null, empty);
                    list += (i ? ", " : "") + item;
                    sql += std::string(i ? " OR " : "") + "(" + column + " IS " + SQLText(item) + ")";
                }
                return {column + " IN (" + list + ")", "(" + sql + ")"};
            }
            case 4: { // BETWEEN
                bool lowEmpty, highEmpty;
                const std::string low = TextLiteral(letters, null, lowEmpty);
                const std::string high = TextLiteral(letters, null, highEmpty);
                // A NULL bound counts as the empty text. "Name BETWEEN NULL AND 'B'" thus takes in
                // the NULL names, as '' is neither below '' nor above 'B'.
                const std::string sql = "(" + CompareText(column, ">=", SQLText(low)) + " AND " +
                                        CompareText(column, "<=", SQLText(high)) + ")";
                const bool between = Chance(60);
                return {column + (between ? " BETWEEN " : " NOT BETWEEN ") + low + " AND " + high,
                        between ? sql : "NOT " + sql};
            }
            default: {
                const std::string literal = TextLiteral(letters, null, empty);
                // From here on '' and NULL look alike, so the test for a constant on the left asks
                // for the literal itself. "'' < Name" finds every name that has text, and "NULL <
                // Name" finds none.
                const std::string sql = SQLText(literal);
                // The case-insensitive option makes every = and <> of a text ignore case.
                if (caseInsensitive && (op == "=" || op == "<>") && sql != "NULL")
                    return {column + " " + op + " " + literal, Compare("UP(" + column + ")", op, "UP(" + sql + ")")};
                // On the left, the untyped NULL literal takes no part in the ordering of texts.
                if (Chance(30))
                    return {literal + " " + op + " " + column, literal == "NULL"
                                                                  ? Compare(column, Mirror(op), sql)
                                                                  : CompareText(column, Mirror(op), sql)};
                // On the right a NULL literal does order as the empty text, so "Name > NULL" finds
                // the names that have text.
                return {column + " " + op + " " + literal, CompareText(column, op, sql)};
            }
            }
        }
        case fBorn: {
            std::string sql;
            const std::string literal = DateLiteral(null, sql);
            // As with the numbers, the two ends are independent and may be reversed or NULL.
            if (Chance(25)) {
                std::string highSQL;
                bool highNull;
                const std::string high = DateLiteral(highNull, highSQL);
                return {column + " BETWEEN " + literal + " AND " + high,
                        "(" + Compare(column, ">=", sql) + " AND " + Compare(column, "<=", highSQL) + ")"};
            }
            return {column + " " + op + " " + literal, Compare(column, op, sql)};
        }
        default: {
            // NULL is what tells the last two apart: "Flag = FALSE" finds only the rows that hold
            // false, and "NOT Flag" finds the NULL ones as well.
            switch (Pick(3)) {
            case 0:
                return {"Flag", "(Flag IS 1)"};
            case 1:
                return {"Flag = FALSE", "(Flag IS 0)"};
            default:
                return {"NOT Flag", "NOT (Flag IS 1)"};
            }
        }
        }
    }

    std::mt19937 fRandom;
};

// --- The engine's table -----------------------------------------------------------------------------

TTableStructure MixedStructure() {
    // The table that every test in these fixtures uses. Amount and Flag have no index, so
    // conditions on them have to be tested on the records themselves, alone or mixed with indexed
    // ones.
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(fID, "ID", ntInteger),       MakeFieldDefinition(fSmall, "Small", ntSmallInt),
                MakeFieldDefinition(fNum, "Num", ntInteger),     MakeFieldDefinition(fName, "Name", ntString, 0, 8),
                MakeFieldDefinition(fCode, "Code", ntString, 0, 4), MakeFieldDefinition(fBorn, "Born", ntDate),
                MakeFieldDefinition(fAmount, "Amount", ntFloat), MakeFieldDefinition(fFlag, "Flag", ntBoolean)};
    // The tests choose their orders by position in this list: 0 is the primary index on ID, 1
    // ByName, 4 ByBorn and 5 ByNum. An index put in between would silently change what they cover.
    s.Indexes.resize(6);
    s.Indexes[0].KeyFields[0] = fID;
    s.Indexes[1].SetName("ByName");
    s.Indexes[1].KeyFields[0] = fName;
    // 'a' and 'A' share a key here, so the index alone cannot settle a comparison that minds case.
    // ByCode does not set this.
    s.Indexes[1].CaseInsensitive = 1;
    s.Indexes[2].SetName("ByCode");
    s.Indexes[2].KeyFields[0] = fCode;
    s.Indexes[3].SetName("BySmall");
    s.Indexes[3].KeyFields[0] = fSmall;
    s.Indexes[4].SetName("ByBorn");
    s.Indexes[4].KeyFields[0] = fBorn;
    // A second key field: the records of one day are ordered by Num, and a range over Born covers
    // only the first part of the key.
    s.Indexes[4].KeyFields[1] = fNum;
    s.Indexes[5].SetName("ByNum");
    s.Indexes[5].KeyFields[0] = fNum;
    // The keys run from the largest Num down, so the lower bound of a range lies at its far end.
    s.Indexes[5].DescendingFields[0] = 1;
    return s;
}

void FillRow(TDataCursor& c, Byte* record, const TRow& row) {
    // Clearing comes first, so that a field whose optional is empty stays NULL and does not keep
    // the value of the row before.
    c.ClearRecord(record);
    c.PutField(fID, record, &row.ID);
    if (row.Small)
        c.PutField(fSmall, record, &*row.Small);
    if (row.Num)
        c.PutField(fNum, record, &*row.Num);
    if (row.Name)
        c.PutField(fName, record, row.Name->c_str());
    if (row.Code)
        c.PutField(fCode, record, row.Code->c_str());
    if (row.Born)
        c.PutField(fBorn, record, &*row.Born);
    if (row.Amount)
        c.PutField(fAmount, record, &*row.Amount);
    if (row.Flag) {
        // Booleans cross the cursor's interface as a Word. The address of a bool would give
        // PutField one byte where it expects two.
        const Word flag = *row.Flag ? 1 : 0;
        c.PutField(fFlag, record, &flag);
    }
}

// The IDs the cursor shows, walked forward.
std::vector<Integer> Walk(TDataCursor& c) {
    std::vector<Integer> ids;
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    // This puts the cursor before the first record, so that the first step forward lands on it.
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == ResultOK)
        ids.push_back(IDOf(c, record.data()));
    return ids;
}

// Walks from the end and turns the list round, so the result can be compared directly with a
// forward walk. A difference means that the two directions disagree.
std::vector<Integer> WalkBack(TDataCursor& c) {
    std::vector<Integer> ids;
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    c.SetToEnd();
    while (c.GetPriorRecord(record.data()) == ResultOK)
        ids.push_back(IDOf(c, record.data()));
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// Takes a copy, as the order of the cursor's index is lost in sorting. It is used where only the
// set of records counts.
std::vector<Integer> Sorted(std::vector<Integer> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The fixture leaves the cursor null: each test has to assign the one from Create before it calls
// Fill or Filtered. Members are destroyed from the last to the first, so the database is closed
// before its folder goes.
class FilterDifferential : public ::testing::Test {
protected:
    void SetUp() override { use = std::make_unique<TDatabaseUse>(folder.Path()); }

    // The cursor that creates the table is deleted and a second one opens it, so the tests work on
    // a table read back through a normal open. Names must differ within a test, as the folder is
    // shared.
    TDataCursor& Create(const AnsiString& name) {
        TDataCursor& creator = use->NewCursor(name, true);
        TTableStructure structure = MixedStructure();
        // The smaller the page, the more pages the same keys are spread over, and the more often a
        // range crosses from one page to the next.
        structure.IndexPageSize = 1024;
        creator.CreateTable(structure, false, false);
        delete &creator;
        TDataCursor& opened = use->NewCursor(name);
        opened.OpenCursor();
        return opened;
    }

    // The rows on both sides, some deleted again so that the table has free slots.
    void Fill(TGenerator& generator, TSQLite& sqlite, int rows) {
        std::vector<Byte> record(std::size_t(cursor->RecordSize()), 0);
        for (Integer id = 1; id <= rows; ++id) {
            const TRow row = generator.Row(id);
            FillRow(*cursor, record.data(), row);
            cursor->AppendRecord(record.data(), false);
            sqlite.Insert(row);
        }
        // Find looks up by the active index, so the order has to be that of the ID before the
        // deletions.
        cursor->SetIndexPos(0);
        // For 240 rows 30 tries. An ID drawn twice is no longer found the second time, and then
        // neither side deletes, which keeps the two tables equal.
        for (int i = 0; i < rows / 8; ++i) {
            Integer id = 1 + generator.Pick(rows);
            cursor->ClearRecord(record.data());
            cursor->PutField(fID, record.data(), &id);
            if (cursor->Find(false, record.data(), 0, false, 0, record.data())) {
                cursor->DeleteRecord(record.data());
                sqlite.Delete(id);
            }
        }
    }

    // The records the filter shows, after activating it with the optimiser on or off.
    std::vector<Integer> Filtered(const std::string& text, bool optimize, bool caseInsensitive, bool noPartial,
                                  TOptimizeLevel* level = nullptr) {
        // The setting has to be in place when AddFilter prepares the filter. It is put back
        // straight after, on the error path too, since the cursor outlives the call.
        cursor->OptimizeFilters = optimize;
        Cardinal handle = 0;
        try {
            handle = cursor->AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, caseInsensitive, noPartial);
        } catch (const EVANTOREngineError& error) {
            ADD_FAILURE() << error.ErrorMessage() << " for " << text;
            cursor->OptimizeFilters = true;
            // Fill numbers its rows from 1, so -1 cannot be mistaken for a result, least of all
            // for an empty one.
            return {-1};
        }
        cursor->OptimizeFilters = true;
        // Read while the filter still exists; the handle is dropped further down.
        if (level)
            *level = cursor->GetFilter(handle)->OptimizeLevel;
        cursor->ActivateFilter(handle);
        std::vector<Integer> ids = Walk(*cursor);
        // The count may be obtained in another way than by walking, so it is checked against the
        // records actually seen.
        EXPECT_EQ(cursor->GetRecordCount(), Integer(ids.size())) << text;
        cursor->DropFilter(handle);
        return ids;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

} // namespace

// Seeds that once showed a difference stay in the list. FILTER_SEED and FILTER_MANY run another seed and
// another number of filters per seed, to look for new differences.
TEST_F(FilterDifferential, ThreeAnswersAgree) {
    const unsigned seeds[] = {1, 2, 3, 4, 5, 6};
    // A text that is no number makes atoi return 0, and the test then passes without running a
    // filter.
    const int many = getenv("FILTER_MANY") ? atoi(getenv("FILTER_MANY")) : 400;
    // ID order, case-insensitive name order, descending number order and the order in the file.
    // The loop takes them in turn, so the same filter form meets different orders.
    const Byte orders[] = {0, 1, 5, PhysicalOrder};
    std::vector<unsigned> chosen(std::begin(seeds), std::end(seeds));
    if (getenv("FILTER_SEED")) chosen = {unsigned(atoi(getenv("FILTER_SEED")))};
    for (unsigned seed : chosen) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        cursor = &Create(("mixed" + std::to_string(seed)).c_str());
        TGenerator generator(seed);
        TSQLite sqlite;
        Fill(generator, sqlite, 240);
        for (int i = 0; i < many; ++i) {
            const bool caseInsensitive = generator.Chance(15);
            const bool noPartial = generator.Chance(10);
            // Depth 2 mixes indexed and unindexed fields under AND, OR and NOT, so that results
            // found through indexes have to be combined with records tested one by one.
            const TGenerator::TCondition condition = generator.Filter(2, caseInsensitive, noPartial);
            const std::vector<Integer> expected = sqlite.IDs(condition.SQL);
            cursor->SetIndexPos(orders[i % 4]);
            TOptimizeLevel level = olNone;
            const std::vector<Integer> optimized = Filtered(condition.Engine, true, caseInsensitive, noPartial, &level);
            const std::vector<Integer> plain = Filtered(condition.Engine, false, caseInsensitive, noPartial);
            const std::string context = condition.Engine + "  [" + condition.SQL + "] ci " +
                                        std::to_string(caseInsensitive) + " np " + std::to_string(noPartial) +
                                        " level " + std::to_string(level) + " order " + std::to_string(orders[i % 4]);
            // Both engine results are compared with SQLite and not just with each other. If only
            // the first fails, look at the optimiser; if both fail alike, look at the evaluation
            // of the filter or at the SQL text the generator wrote.
            EXPECT_EQ(Sorted(optimized), expected) << context;
            EXPECT_EQ(Sorted(plain), expected) << context;
        }
    }
}

// Filters no index serves on a table longer than the data cache holds: its records are tested as the file's
// windows hold them (free slots among them), single comparisons of integer fields a window at a time.
TEST_F(FilterDifferential, ScansThroughTheFileAgree) {
    // Fill then tries 5000 / 8 = 625 deletions, and these leave the free slots the scan has to
    // pass over.
    const int rows = 5000;
    for (unsigned seed : {31u, 32u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        cursor = &Create(("long" + std::to_string(seed)).c_str());
        TGenerator generator(seed);
        TSQLite sqlite;
        Fill(generator, sqlite, rows);
        // The precondition of the whole test: were the cache able to hold the table, the records
        // would not have to be read through the windows. If the cache grows, raise the number of
        // rows.
        ASSERT_LT(cursor->Table()->DataFile().Capacity(), rows);
        for (int i = 0; i < 80; ++i) {
            const TGenerator::TCondition condition = generator.Filter(1, false, false);
            const std::vector<Integer> expected = sqlite.IDs(condition.SQL);
            // The scan is checked once in the order of the file and once with the primary index
            // leading, in which the records are reached by their keys.
            cursor->SetIndexPos(i % 2 ? PhysicalOrder : 0);
            EXPECT_EQ(Sorted(Filtered(condition.Engine, false, false, false)), expected) << condition.Engine;
            EXPECT_EQ(Sorted(Filtered(condition.Engine, true, false, false)), expected) << condition.Engine;
        }
    }
}

// Ranges of one field ANDed together are answered by the keys both ranges share.
TEST_F(FilterDifferential, AndsOfOneFieldAgree) {
    // "Num >= 2 AND Num < 5" has to come down to the keys 2 to 4. Among the drawn pairs are also
    // ones that share no key, NOT forms that leave a hole, and comparisons with NULL.
    const Byte orders[] = {0, 1, 5, PhysicalOrder};
    for (unsigned seed : {7u, 8u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        cursor = &Create(("pairs" + std::to_string(seed)).c_str());
        TGenerator generator(seed);
        TSQLite sqlite;
        Fill(generator, sqlite, 240);
        for (int i = 0; i < 300; ++i) {
            const bool caseInsensitive = generator.Chance(15);
            const bool noPartial = generator.Chance(10);
            const TGenerator::TCondition condition = generator.SameFieldAnd(caseInsensitive, noPartial);
            const std::vector<Integer> expected = sqlite.IDs(condition.SQL);
            cursor->SetIndexPos(orders[i % 4]);
            const std::vector<Integer> optimized = Filtered(condition.Engine, true, caseInsensitive, noPartial);
            const std::vector<Integer> plain = Filtered(condition.Engine, false, caseInsensitive, noPartial);
            const std::string context = condition.Engine + "  [" + condition.SQL + "] ci " +
                                        std::to_string(caseInsensitive) + " np " + std::to_string(noPartial) +
                                        " order " + std::to_string(orders[i % 4]);
            EXPECT_EQ(Sorted(optimized), expected) << context;
            EXPECT_EQ(Sorted(plain), expected) << context;
        }
    }
}

namespace {

// Numbers runs parallel to Forward: the entry at a position is the record number the cursor gave
// while it stood on that record. The defaulted comparison covers all four members, so a wrong
// count fails a test even if the records are right.
struct TView {
    std::vector<Integer> Forward, Backward, Numbers;
    Integer Count = 0;
    bool operator==(const TView&) const = default;
};

// What a cursor shows: the records both ways, the record numbers on the way, the count.
TView ViewOf(TDataCursor& c) {
    TView view;
    std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == ResultOK) {
        view.Forward.push_back(IDOf(c, record.data()));
        // Has to be asked during the walk, as it is the number of the record the cursor stands on
        // at that moment.
        view.Numbers.push_back(c.GetRecordNumber());
    }
    view.Backward = WalkBack(c);
    view.Count = c.GetRecordCount();
    return view;
}

// GoogleTest prints a failed comparison through this operator. It finds it by the type's
// namespace, so it must stay in the same one as TView.
std::ostream& operator<<(std::ostream& out, const TView& view) {
    out << "count " << view.Count << " forward";
    for (Integer id : view.Forward)
        out << ' ' << id;
    out << " backward";
    for (Integer id : view.Backward)
        out << ' ' << id;
    out << " numbers";
    for (Integer n : view.Numbers)
        out << ' ' << n;
    return out;
}

} // namespace

// Filters stay active while records are appended, changed and deleted, by the filtered cursor itself
// (its results follow record by record), by another cursor and by another process (its results are
// rebuilt): everything it shows equals a fresh evaluation.
TEST_F(FilterDifferential, ResultsFollowChanges) {
    cursor = &Create("changes");
    TDataCursor& other = use->NewCursor("changes");
    other.OpenCursor();
    TGenerator generator(21);
    // SQLite only receives the rows of Fill here. The changes below are not repeated in it, and
    // the reference is a fresh cursor instead.
    TSQLite sqlite;
    Fill(generator, sqlite, 150);
    // Well above the 150 filled rows, and the 144 steps at most bring it to 1143, still under the
    // 5000 that marks the rows of the second process.
    Integer nextID = 1000;
    std::vector<Byte> record(std::size_t(cursor->RecordSize()), 0);
    const Byte orders[] = {0, 1, 5, PhysicalOrder};
    // Opens a new cursor, so nothing kept by the filtered one can leak into the reference. The
    // order has to be that of the filtered cursor, as the views compare sequences and record
    // numbers.
    auto fresh = [&](const std::string& text, Byte order) {
        TDataCursor& c = use->NewCursor("changes");
        c.OpenCursor();
        c.SetIndexPos(order);
        c.ActivateFilter(c.AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, false, false));
        TView view = ViewOf(c);
        delete &c;
        return view;
    };
    // A random change through one of the cursors: an append, or a change or deletion of a record it shows.
    auto change = [&](TDataCursor& c) {
        // Works with what the given cursor shows. The filtered cursor thus changes records inside
        // its own result, and if that is empty, an append is the only change left.
        const int what = generator.Pick(3);
        if (what == 0 || c.GetRecordCount() == 0) {
            FillRow(c, record.data(), generator.Row(nextID++));
            c.AppendRecord(record.data(), generator.Chance(50));
            return;
        }
        c.SetToRecordNumber(1);
        c.SetToBegin();
        const int steps = 1 + generator.Pick(std::max<Integer>(c.GetRecordCount(), 1));
        // Should the walk run past the last record, it steps back, so that there is a current
        // record to change or delete.
        for (int i = 0; i < steps; ++i)
            if (c.GetNextRecord(record.data()) != ResultOK)
                c.GetPriorRecord(record.data());
        if (what == 1) {
            c.GetCurrentRecord(record.data(), true);
            // The new row keeps the ID of the current one and draws everything else anew. The
            // record may therefore leave the filter, stay in it or move within the active index.
            TRow row = generator.Row(IDOf(c, record.data()));
            FillRow(c, record.data(), row);
            c.ModifyRecord(record.data(), true, generator.Chance(50));
        } else {
            c.DeleteRecord(record.data(), generator.Chance(50));
        }
    };
    for (int round = 0; round < 24; ++round) {
        const TGenerator::TCondition condition = generator.Filter(1, false, false);
        const Byte order = orders[round % 4];
        cursor->SetIndexPos(order);
        const Cardinal handle =
            cursor->AddFilter(nullptr, condition.Engine.c_str(), nullptr, true, {}, false, true, false, false);
        cursor->ActivateFilter(handle);
        for (int step = 0; step < 6; ++step) {
            // Seven in ten changes go through the filtered cursor, which has to adjust its result
            // itself; the rest reach it from outside. The view is compared after every single
            // change, so a failure names the step that caused it.
            change(generator.Chance(70) ? *cursor : other);
            const TView expected = fresh(condition.Engine, order);
            EXPECT_EQ(ViewOf(*cursor), expected) << condition.Engine << " order " << int(order) << " step " << step;
        }
        cursor->DropFilter(handle);
    }

    // A change by a second process is picked up at the next look.
    const std::string text = "Num < 6 AND Name <> 'a*'";
    cursor->SetIndexPos(1);
    cursor->ActivateFilter(cursor->AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, false, false));
    const TView before = ViewOf(*cursor);
    // The child opens the database for itself and uses no cursor of the parent, whose handles and
    // cached state belong to the other process.
    TChild child([&] {
        TDatabaseUse own(folder.Path());
        TDataCursor& c = own.NewCursor("changes");
        c.OpenCursor();
        std::vector<Byte> row(std::size_t(c.RecordSize()), 0);
        for (Integer id = 5000; id < 5010; ++id) {
            // Num 2 and Name "Bb" pass "Num < 6 AND Name <> 'a*'", so all ten rows must appear in
            // the parent's view.
            FillRow(c, row.data(), TRow{id, SmallInt(1), 2, std::string("Bb"), std::nullopt, std::nullopt, 1.5, true});
            c.AppendRecord(row.data());
        }
        c.SetToBegin();
        // The records deleted come from the front of the order. The count of ten below holds only
        // if none of them is one of the new rows.
        for (int i = 0; i < 5 && c.GetNextRecord(row.data()) == ResultOK; ++i)
            c.DeleteRecord(row.data());
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    const TView after = ViewOf(*cursor);
    EXPECT_EQ(after, fresh(text, 1));
    EXPECT_EQ(std::count_if(after.Forward.begin(), after.Forward.end(), [](Integer id) { return id >= 5000; }), 10);
    // Without this the test could pass with nothing changed at all.
    EXPECT_NE(after, before);
}

namespace {

std::string DateText(Integer day) {
    if (day == 0)
        return "NULL";
    const AnsiString text = FormatDateTime("yyyy-mm-dd", TimeStampToDateTime(TTimeStamp{0, day}));
    return "CAST('" + std::string(text.c_str()) + "' AS DATE)";
}

// A window of dates: "Born op1 day1 AND Born op2 day2" (a day of 0 stands for NULL), for the engine and
// for SQLite under the engine's NULL rules.
struct TWindow {
    // Low and High are only the first and the second comparison as written. The window called
    // "high bound first" has its upper bound in Low, so no code may take LowDay for the smaller
    // day.
    const char* What;
    const char* Low;
    Integer LowDay;
    const char* High;
    Integer HighDay;

    // With day 50 and day 55 after the first of January 2020 this gives "Born >= CAST('2020-02-20'
    // AS DATE) AND Born < CAST('2020-02-25' AS DATE)".
    std::string Engine() const {
        return std::string("Born ") + Low + " " + DateText(LowDay) + " AND Born " + High + " " + DateText(HighDay);
    }
    // NULL >= NULL and NULL <= NULL hold; any other ordering needs two values.
    std::string SQL() const {
        // Made for the four ordering operators only. An = against day 0 would come out as "0" and
        // not as a test for NULL.
        auto compare = [](const std::string& op, Integer day) {
            if (day == 0)
                return op == "<=" || op == ">=" ? std::string("(Born IS NULL)") : std::string("0");
            return "COALESCE(Born " + op + " " + std::to_string(day) + ", 0)";
        };
        return "(" + compare(Low, LowDay) + " AND " + compare(High, HighDay) + ")";
    }
};

// Stands the cursor on the record of the ID in the primary index's order.
bool MoveToID(TDataCursor& c, Integer id, Byte* record) {
    // The cursor is left in the primary index's order, whatever it had before. If this returns
    // false, it does not stand on the record and nothing may be changed through it.
    c.SetIndexPos(0);
    c.ClearRecord(record);
    c.PutField(fID, record, &id);
    return c.Find(false, record, 0, false, 0, record);
}

// The current record with another date, written back.
void ChangeBorn(TDataCursor& c, Byte* record, Integer day) {
    // Reading the record first keeps its other fields; only the date is replaced before it is
    // written back.
    c.GetCurrentRecord(record, true);
    c.PutField(fBorn, record, &day);
    c.ModifyRecord(record, true, false);
}

} // namespace

// Two comparisons of one indexed date ANDed, on a table whose records lie out of their IDs' order: the
// windows kept as sorted keys (at most 1% of the records), those walked along the whole index (more),
// and those where the optimiser would read one side's records over the other's keys (one bound near an
// end of the dates). Each shows, both ways, with its record numbers and count, what the filter shows with
// the optimiser off, and the rows SQLite finds; then while records change under it, here, through another
// cursor and in another process.
TEST_F(FilterDifferential, DateWindowsAgree) {
    // About 2700 records remain after the gaps, and some 2565 of them have a date, a little over
    // four a day. One percent is 27 records, so a window of five days, about 21, lies under it and
    // one of twelve days, about 51, over it. Changing either number shifts the windows below to
    // another strategy.
    const int rows = 3000, days = 600;
    cursor = &Create("windows");
    TGenerator generator(41);
    TSQLite sqlite;
    std::vector<Integer> ids(rows);
    for (Integer i = 0; i < rows; ++i)
        ids[std::size_t(i)] = i + 1;
    // A random source of its own, so that the shuffle takes no draws from the generator of the
    // rows.
    std::mt19937 shuffling(41);
    std::shuffle(ids.begin(), ids.end(), shuffling);
    std::vector<Byte> record(std::size_t(cursor->RecordSize()), 0);
    std::map<Integer, int> perDay;
    for (Integer id : ids) {
        TRow row = generator.Row(id);
        // Replaces the date drawn by Row, which would fall within the first 20 days, by one spread
        // over the whole range, with one in twenty NULL.
        row.Born = generator.Chance(5) ? std::nullopt : std::optional<Integer>(kFirstDay + generator.Pick(days));
        if (generator.Chance(10))
            continue; // a gap in the IDs
        FillRow(*cursor, record.data(), row);
        cursor->AppendRecord(record.data(), false);
        sqlite.Insert(row);
        if (row.Born)
            ++perDay[*row.Born];
    }
    // The map is in order of the days, so this takes the earliest day that has exactly one record.
    // Day numbers of this table are far above 0, which can stand for "none found".
    Integer lone = 0;
    for (const auto& [day, count] : perDay)
        if (count == 1 && lone == 0)
            lone = day;
    ASSERT_NE(lone, 0);
    const Integer d = kFirstDay;
    // The bounds are offsets from the first of January 2020; the dates present run from d to d +
    // 599. "NULL and a day" matches nothing, as its first half wants a NULL date and its second
    // half a real one, while "NULL only" finds exactly the records without a date.
    const TWindow windows[] = {
        {"empty", ">=", d + 100, "<", d + 100},
        {"reversed", ">=", d + 300, "<", d + 200},
        {"all", ">=", d - 10, "<", d + days + 10},
        {"one record", ">=", lone, "<", lone + 1},
        {"under 1%", ">=", d + 50, "<", d + 55},
        {"over 1%", ">=", d + 50, "<", d + 62},
        {"near the end", ">=", d + days - 4, "<", d + days + 400},
        {"near the start", ">", d - 400, "<=", d + 3},
        {"high bound first", "<", d + days - 2, ">=", d + days - 6},
        {"NULL and a day", ">=", 0, "<", d + 100},
        {"NULL only", ">=", 0, "<=", 0},
        {"a wide window", ">", d + 20, "<=", d + 590},
    };
    // Position 4 is ByBorn, the index the windows are answered from; under the other orders the
    // records found by it have to be shown in a different sequence.
    const Byte orders[] = {0, 4, 5, PhysicalOrder};
    // The one place where a window is set up and taken down, used with and without the optimiser.
    // The order is set before the filter is added, and the handle is dropped so the next view
    // starts unfiltered.
    auto view = [&](const std::string& text, Byte order, bool optimize, TDataCursor& c) {
        c.SetIndexPos(order);
        c.OptimizeFilters = optimize;
        const Cardinal handle = c.AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, false, false);
        c.OptimizeFilters = true;
        c.ActivateFilter(handle);
        TView shown = ViewOf(c);
        c.DropFilter(handle);
        return shown;
    };
    // Each index's own order, unfiltered: a window shows its records in the same order.
    std::map<Byte, std::vector<Integer>> indexOrders;
    // Taken while no filter is active, so that these walks do not depend on the code under test.
    for (Byte order : orders) {
        cursor->SetIndexPos(order);
        indexOrders[order] = Walk(*cursor);
    }
    for (const TWindow& window : windows) {
        const std::vector<Integer> expected = sqlite.IDs(window.SQL());
        for (Byte order : orders) {
            const std::string context = std::string(window.What) + ": " + window.Engine() + " order " +
                                        std::to_string(order);
            const TView optimized = view(window.Engine(), order, true, *cursor);
            EXPECT_EQ(optimized, view(window.Engine(), order, false, *cursor)) << context;
            EXPECT_EQ(Sorted(optimized.Forward), expected) << context;
            // The unfiltered order with the unexpected IDs left out. Comparing with this catches a
            // sequence that is wrong with and without the optimiser alike. The binary search
            // relies on IDs returning its list in ascending order.
            std::vector<Integer> inOrder;
            for (Integer id : indexOrders[order])
                if (std::binary_search(expected.begin(), expected.end(), id))
                    inOrder.push_back(id);
            EXPECT_EQ(optimized.Forward, inOrder) << context;
        }
    }

    // Changes while a window kept as sorted keys is active in ID order, and a walk that goes on after them.
    TDataCursor& other = use->NewCursor("windows");
    other.OpenCursor();
    const TWindow window{"changes", ">=", d + 50, "<", d + 55};
    const std::string text = window.Engine();
    // The reference is evaluated with the optimiser off, on a cursor of its own, in ID order like
    // the filtered one.
    auto fresh = [&] {
        TDataCursor& c = use->NewCursor("windows");
        c.OpenCursor();
        TView shown = view(text, 0, false, c);
        delete &c;
        return shown;
    };
    cursor->SetIndexPos(0);
    const Cardinal handle = cursor->AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, false, false);
    cursor->ActivateFilter(handle);
    // The steps below take the second and the middle record and walk on from the third, so the
    // window has to hold more than a handful. The upper bound, 3000 / 100 = 30, keeps it small
    // enough to be the kind this part is about.
    ASSERT_GT(cursor->GetRecordCount(), 4);
    ASSERT_LE(cursor->GetRecordCount(), rows / 100);
    Integer nextID = rows + 1;
    auto moveTo = [&](TDataCursor& c, Integer id) { return MoveToID(c, id, record.data()); };
    // Each: a change by this cursor or the other one; then the walk from the third record on.
    for (int step = 0; step < 8; ++step) {
        // Steps 0, 2, 4 and 6 belong to the filtered cursor and the odd ones to the other. With
        // the switch below, appends and deletions come from the first, and moves out of and into
        // the window from the second, which has no filter and can reach records outside it.
        TDataCursor& by = step % 2 ? other : *cursor;
        // Taken before the change and in ID order, which the binary search further down needs.
        const std::vector<Integer> shown = fresh().Forward;
        switch (step % 4) {
        case 0: { // a new record inside the window
            TRow row = generator.Row(nextID++);
            row.Born = d + 51;
            FillRow(by, record.data(), row);
            by.AppendRecord(record.data(), false);
            break;
        }
        case 1: { // a record of the window moved out of it
            ASSERT_TRUE(moveTo(by, shown[1]));
            // Day 300 lies far outside the window of days 50 to 54, so the record has to vanish
            // from it though it still exists.
            ChangeBorn(by, record.data(), d + 300);
            break;
        }
        case 2: { // a record of the window deleted
            ASSERT_TRUE(moveTo(by, shown[shown.size() / 2]));
            by.DeleteRecord(record.data(), false);
            break;
        }
        default: { // a record from outside moved in, its ID between those shown
            Integer id = shown[0] + 1;
            // Passes over the IDs already shown and the gaps in the numbering. MoveToID runs only
            // for an ID that is not shown, and when the loop ends, the cursor stands on the record
            // that the next line changes.
            while (std::binary_search(shown.begin(), shown.end(), id) || !moveTo(by, id))
                ++id;
            // Day 54 is the last one inside, as the upper bound of 55 is exclusive.
            ChangeBorn(by, record.data(), d + 54);
            break;
        }
        }
        if (&by == cursor)
            cursor->SetIndexPos(0);
        const TView expected = fresh();
        EXPECT_EQ(ViewOf(*cursor), expected) << "step " << step;
        // Two records on, a record appended inside the window ahead of them (by this cursor, which stays
        // where it stands, or by the other one), and the walk goes on from there without it.
        cursor->SetToBegin();
        std::vector<Integer> walked;
        for (int i = 0; i < 2 && cursor->GetNextRecord(record.data()) == ResultOK; ++i)
            walked.push_back(IDOf(*cursor, record.data()));
        // Steps 0 to 7 give -1 down to -8, each lower than any ID so far. The new record therefore
        // sorts before the two already walked, and a walk that meets it has lost its place.
        const Integer ahead = -1 - step;
        TRow row = generator.Row(ahead);
        row.Born = d + 52;
        std::vector<Byte> added(record.size(), 0);
        TDataCursor& appender = step % 2 ? other : *cursor;
        FillRow(appender, added.data(), row);
        appender.AppendRecord(added.data(), false);
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            walked.push_back(IDOf(*cursor, record.data()));
        std::vector<Integer> rest = fresh().Forward;
        // The new record has a date inside the window, so the fresh view must contain it; erasing
        // relies on it being found. What is left is the sequence the interrupted walk should have
        // produced.
        rest.erase(std::find(rest.begin(), rest.end(), ahead));
        EXPECT_EQ(walked, rest) << "step " << step;
    }

    // Another program's appends into the window and deletions from it are seen at the next look.
    const TView before = ViewOf(*cursor);
    TChild child([&] {
        TDatabaseUse own(folder.Path());
        TDataCursor& c = own.NewCursor("windows");
        c.OpenCursor();
        std::vector<Byte> row(std::size_t(c.RecordSize()), 0);
        for (Integer id = 9000; id < 9004; ++id) {
            FillRow(c, row.data(), TRow{id, SmallInt(1), 2, std::string("Bb"), std::nullopt, d + 53, 1.5, true});
            c.AppendRecord(row.data());
        }
        // With the filter active and in ID order, the two records deleted next are the lowest IDs
        // of the window. The new ones from 9000 on are not among them, so the parent must count
        // four.
        c.SetIndexPos(0);
        c.ActivateFilter(c.AddFilter(nullptr, text.c_str(), nullptr, true, {}, false, true, false, false));
        c.SetToBegin();
        for (int i = 0; i < 2 && c.GetNextRecord(row.data()) == ResultOK; ++i)
            c.DeleteRecord(row.data());
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    const TView after = ViewOf(*cursor);
    EXPECT_EQ(after, fresh());
    // Makes sure the child really altered the window, since two equally outdated views would also
    // be equal.
    EXPECT_NE(after, before);
    EXPECT_EQ(std::count_if(after.Forward.begin(), after.Forward.end(), [](Integer id) { return id >= 9000; }), 4);
    cursor->DropFilter(handle);
    delete &other;
}
