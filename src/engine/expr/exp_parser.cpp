// The recursive-descent half of TExpressionParser: eight precedence levels from OR down to primaries,
// the built-in function catalogue, CASE, CAST and SQL data types.

#include "engine/expr/exp_parser.h"

#include <cstring>

#include "engine/expr/exp_support.h"
#include "platform/rtl/sysutils.h"

namespace {

// Frees a partly built tree when an error passes through a level.
class TTreeGuard {
public:
    explicit TTreeGuard(TExpToken* token = nullptr) : fToken(token) {}
    // After release() the pointer is null, so on the normal path FreeExpressionTokens is called
    // with null and has nothing to free.
    ~TTreeGuard() { FreeExpressionTokens(fToken); }
    TTreeGuard(const TTreeGuard&) = delete;
    TTreeGuard& operator=(const TTreeGuard&) = delete;
    TExpToken* operator->() const { return fToken; }
    TExpToken* get() const { return fToken; }
    // The old pointer is replaced without being freed. Callers first release it, usually into the
    // new node's Left, or start from an empty guard.
    void reset(TExpToken* token) { fToken = token; }
    TExpToken* release() {
        TExpToken* t = fToken;
        fToken = nullptr;
        return t;
    }

private:
    TExpToken* fToken;
};

// Argument shapes of the built-in functions.
enum TFunctionShape : Byte {
    // In these notes "FOR|," means that either the word FOR or a comma is accepted, and square
    // brackets mark optional parts.
    fsOne,         // ( x )
    fsTwoFor,      // ( x FOR|, x )
    fsTwoWith,     // ( x WITH|, x )
    fsSubstring,   // ( x FROM|, x [ FOR|, x ] )
    fsReplace,     // ( x WITH|, x IN|, x )
    fsTwoIn,       // ( x IN|, x )
    fsCast,        // ( e AS|, data type )
    fsTrim,        // ( LEADING|TRAILING|BOTH p FROM|, x )
    fsBlankTrim,   // ( x ), a one-blank constant first
    fsExtract,     // ( part FROM|, x )
    fsRound,       // ( x [ TO|, p ] )
    fsTwoComma,    // ( x , x ) expected-token ","
    fsNoArguments, // optional empty ( )
    fsPower,       // ( x TO|, x )
    fsRand,        // optional ( [ [ RANGE ] x ] )
    fsIf,          // ( e THEN|, e ELSE|, e ) with extended predicates
    fsIfNull,      // ( e THEN|, e ELSE|, e )
    fsNullIf,      // ( e , e ) expected-expression ","
    fsCase,        // CASE ... END
    fsCoalesce,    // ( e { , e } )
    fsTextSearch,  // ( x IN|, p )
    fsTable,       // ( p )
};

// One row ties a function word to its operator, its result type and the shape that tells
// ParseFunction how to read the arguments. A zero DataType or DataSize means the catalogue sets
// none.
struct TFunctionEntry {
    const char* Keyword;
    TExpOperator Operator;
    Byte DataType;
    Integer DataSize;
    TFunctionShape Shape;
};

// Synonyms are separate rows sharing an operator, as LOWER and LCASE do. The operators given for
// TRIM and EXTRACT are placeholders that ParseFunction replaces once it has read the word inside
// the parentheses. A word listed here is taken as a function before custom functions and field
// names are considered.
const TFunctionEntry FunctionCatalogue[] = {
    {"LOWER", eoLOWER, ntString, 0, fsOne},
    {"LCASE", eoLOWER, ntString, 0, fsOne},
    {"UPPER", eoUPPER, ntString, 0, fsOne},
    {"UCASE", eoUPPER, ntString, 0, fsOne},
    {"LEFT", eoLEFT, ntString, 0, fsTwoFor},
    {"RIGHT", eoRIGHT, ntString, 0, fsTwoFor},
    {"REPEAT", eoREPEAT, ntString, 0, fsTwoFor},
    {"CONCAT", eoCONCAT, ntString, 0, fsTwoWith},
    {"LENGTH", eoLENGTH, ntInteger, 4, fsOne},
    {"SUBSTRING", eoSUBSTRING, ntString, 0, fsSubstring},
    {"REPLACE", eoREPLACE, ntString, 0, fsReplace},
    {"POS", eoPOS, ntInteger, 4, fsTwoIn},
    {"POSITION", eoPOS, ntInteger, 4, fsTwoIn},
    {"OCCURS", eoOCCURS, ntInteger, 4, fsTwoIn},
    {"CAST", eoCAST, 0, 0, fsCast},
    {"TRIM", eoTRIMBOTH, ntString, 0, fsTrim},
    {"ALLTRIM", eoTRIMBOTH, ntString, 0, fsBlankTrim},
    {"LTRIM", eoTRIMLEADING, ntString, 0, fsBlankTrim},
    {"RTRIM", eoTRIMTRAILING, ntString, 0, fsBlankTrim},
    {"EXTRACT", eoEXTRACTYEAR, ntInteger, 4, fsExtract},
    {"YEARSFROMMSECS", eoMSECSYEARS, ntInteger, 4, fsOne},
    {"DAYSFROMMSECS", eoMSECSDAYS, ntInteger, 4, fsOne},
    {"HOURSFROMMSECS", eoMSECSHOURS, ntInteger, 4, fsOne},
    {"MINSFROMMSECS", eoMSECSMINS, ntInteger, 4, fsOne},
    {"SECSFROMMSECS", eoMSECSSECS, ntInteger, 4, fsOne},
    {"MSECSFROMMSECS", eoMSECSMSECS, ntInteger, 4, fsOne},
    {"ABS", eoABS, 0, 0, fsOne},
    {"ROUND", eoROUND, 0, 0, fsRound},
    {"MOD", eoMOD, 0, 0, fsTwoComma},
    {"ACOS", eoACOS, ntFloat, 8, fsOne},
    {"ASIN", eoASIN, ntFloat, 8, fsOne},
    {"ATAN", eoATAN, ntFloat, 8, fsOne},
    {"ATAN2", eoATAN2, ntFloat, 8, fsTwoComma},
    {"CEILING", eoCEILING, ntLargeInt, 8, fsOne},
    {"CEIL", eoCEILING, ntLargeInt, 8, fsOne},
    {"COS", eoCOS, ntFloat, 8, fsOne},
    {"COT", eoCOT, ntFloat, 8, fsOne},
    {"DEGREES", eoDEGREES, ntFloat, 8, fsOne},
    {"EXP", eoEXP, ntFloat, 8, fsOne},
    {"FLOOR", eoFLOOR, ntLargeInt, 8, fsOne},
    {"LOG", eoLOG, ntFloat, 8, fsOne},
    {"LOG10", eoLOG10, ntFloat, 8, fsOne},
    {"PI", eoPI, ntFloat, 8, fsNoArguments},
    {"POWER", eoPOWER, ntFloat, 8, fsPower},
    {"RADIANS", eoRADIANS, ntFloat, 8, fsOne},
    {"RAND", eoRAND, ntFloat, 8, fsRand},
    {"SIGN", eoSIGN, ntInteger, 4, fsOne},
    {"SIN", eoSIN, ntFloat, 8, fsOne},
    {"SQRT", eoSQRT, ntFloat, 8, fsOne},
    {"TAN", eoTAN, ntFloat, 8, fsOne},
    {"TRUNCATE", eoTRUNCATE, 0, 0, fsRound},
    {"TRUNC", eoTRUNCATE, 0, 0, fsRound},
    {"IF", eoIF, 0, 0, fsIf},
    {"IFNULL", eoIFNULL, 0, 0, fsIfNull},
    {"NULLIF", eoNULLIF, 0, 0, fsNullIf},
    {"CASE", eoCASE, 0, 0, fsCase},
    {"COALESCE", eoCOALESCE, 0, 0, fsCoalesce},
    {"TEXTSEARCH", eoTEXTSEARCH, ntBoolean, 2, fsTextSearch},
    // The type checker gives TEXTOCCURS an INTEGER of 4 bytes; the parser agrees with it.
    {"TEXTOCCURS", eoTEXTOCCURS, ntInteger, 4, fsTextSearch},
    {"LASTAUTOINC", eoLASTAUTOINC, ntInteger, 4, fsTable},
    {"IDENT_CURRENT", eoIDENTCURRENT, ntInteger, 4, fsTable},
    {"CURRENT_DATE", eoCURDATE, ntDate, 4, fsNoArguments},
    {"CURRENT_TIME", eoCURTIME, ntTime, 4, fsNoArguments},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, ntTimeStamp, 8, fsNoArguments},
    {"CURRENT_GUID", eoCURGUID, ntString, 39, fsNoArguments},
};

// A linear search in which the first match wins. Null tells ParseExpression8 to go on to
// constants, custom functions and fields.
const TFunctionEntry* FindFunction(const AnsiString& word) {
    for (const auto& entry : FunctionCatalogue)
        if (SameText(word, entry.Keyword)) return &entry;
    return nullptr;
}

// The order matters: ParseFunction adds the index found here to eoEXTRACTYEAR, so these words must
// follow the order of the operators from that one on.
const char* const ExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                    "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

// Removes the permission for a bare "*". The levels pass it to right-hand operands and nested
// expressions, so a star can stand only where the whole expression may be one.
constexpr TParseOptions WithoutAllFields(TParseOptions options) {
    return static_cast<TParseOptions>(options & ~ParseOption(pmAllowAllFields));
}

// Position and query are copied from the given node, or left zero when it is null. Text and type
// are not set, so callers that need them fill them in.
TExpToken* NewNullConstant(TExpToken* like) {
    auto* token = new TExpToken;
    token->TokenType = etCONST;
    token->IsNull = true;
    token->Line = like ? like->Line : 0;
    token->Column = like ? like->Column : 0;
    token->Query = like ? like->Query : nullptr;
    return token;
}

} // namespace

// Loads the text, reads the first token and parses from the lowest precedence. Parsing stops at
// the first token that cannot continue the expression and leaves it current, so a caller wanting
// the whole text consumed must test for the end. The returned tree belongs to the caller.
TExpToken* TExpressionParser::Parse(const AnsiString& text, TParseOptions options, Integer line,
                                    Integer column) {
    SetExpression(text, line, column);
    NextToken();
    return ParseExpression1(options);
}

// Counts nested NOTs and primaries so that deeply nested input ends in an error rather than
// exhausting the stack. Parentheses and function arguments come back through ParseExpression8, so
// they are counted too. Each Enter is paired with a Leave on the normal path.
void TExpressionParser::Enter() {
    if (++fDepth > MaxParseDepth) {
        // The error skips the Leave calls still pending, so the counter is cleared here. After
        // other errors SetExpression clears it for the next text.
        fDepth = 0;
        RaiseAt("Expression nested too deeply in " + ContextName, fLine, GetCurColumn());
    }
}

// The left operand is parsed while a star may still be allowed. Once an operator follows, that
// star has become an operand, as in "* + 1", and is refused here. A qualified T.* is caught as
// well, since its FieldName is also "*".
void TExpressionParser::CheckForAllFields(TExpToken* token) {
    if (token && token->TokenType == etFIELD && token->FieldName == "*") InvalidExpressionError(true);
}

// Saves the position and makes the node of an operator at the current token; a boolean operator gets
// its type and size at once.
TExpToken* TExpressionParser::NewOperatorNode(TExpTokenType kind, TExpOperator op, Byte dataType) {
    // The node takes its Text and position from the operator, so this must run before NextToken
    // moves past it.
    MarkSaveToken();
    TExpToken* node = GetNewExpToken();
    node->TokenType = kind;
    node->Operator = op;
    node->DataType = dataType;
    // Two bytes, the same size ParseExpression8 gives to TRUE and FALSE.
    if (dataType == ntBoolean) node->DataSize = 2;
    return node;
}

// --- Levels 1 to 3: OR, AND, NOT ---------------------------------------------------------------------

// A left-associative chain of OR (level 1) or AND (level 2) over the next level.
TExpToken* TExpressionParser::ParseLogical(const char* keyword, TExpOperator op, TParseOptions options,
                                           TExpToken* (TExpressionParser::*next)(TParseOptions)) {
    // The guard holds the tree built so far, so an error in a later operand frees the earlier ones
    // too.
    TTreeGuard tree((this->*next)(options));
    while (CheckTokenSymbol(keyword)) {
        CheckForAllFields(tree.get());
        TExpToken* node = NewOperatorNode(etBINARY, op, ntBoolean);
        // The finished tree becomes the left child of the new node, so "a OR b OR c" is built as
        // (a OR b) OR c.
        node->Left = tree.release();
        tree.reset(node);
        NextToken();
        node->Right = (this->*next)(WithoutAllFields(options));
    }
    return tree.release();
}

// OR binds loosest because its operands are whole AND chains: "a OR b AND c" becomes a OR (b AND
// c).
TExpToken* TExpressionParser::ParseExpression1(TParseOptions options) {
    return ParseLogical("OR", eoOR, options, &TExpressionParser::ParseExpression2);
}

TExpToken* TExpressionParser::ParseExpression2(TParseOptions options) {
    return ParseLogical("AND", eoAND, options, &TExpressionParser::ParseExpression3);
}

TExpToken* TExpressionParser::ParseExpression3(TParseOptions options) {
    if (!CheckTokenSymbol("NOT")) return ParseExpression4(options);
    Enter();
    TTreeGuard node(NewOperatorNode(etUNARY, eoNOT, ntBoolean));
    NextToken();
    // The operand is a complete comparison, so "NOT a = b" means NOT (a = b).
    node->Left = ParseExpression4(WithoutAllFields(options));
    Leave();
    return node.release();
}

// --- Level 4: comparisons and predicates -------------------------------------------------------------

void TExpressionParser::ParseInList(TExpToken* node, TExpOperator listOp, TExpOperator subOp,
                                    TParseOptions options) {
    // Entered with IN as the current token and the tested value already stored as argument 0.
    NextToken();
    ErrorIfNotSkipToken('(');
    // The first word inside the parentheses decides between a subquery and a value list, and with
    // it which of the two operators the node gets.
    if (CheckTokenSymbol("SELECT")) {
        node->Operator = subOp;
        node->SetArgumentExpToken(1, ParseSubSelect(options));
    } else {
        node->Operator = listOp;
        for (;;) {
            // Appending at ArgumentCount puts the values after the tested one: "x IN (1, 2)" holds
            // x, 1 and 2 as arguments 0, 1 and 2.
            node->SetArgumentExpToken(node->ArgumentCount(), ParseExpression5(WithoutAllFields(options)));
            if (!SkipToken(',')) break;
        }
    }
    // For a subquery this relies on ParseSubQuery leaving the closing parenthesis as the current
    // token.
    ErrorIfNotSkipToken(')');
}

// After LIKE or BETWEEN (the keyword is the current token): reads the remaining arguments.
void TExpressionParser::ParseExtPredicate(TExpToken* node, TParseOptions options) {
    TParseOptions nested = WithoutAllFields(options);
    NextToken();
    // The caller must set the operator before calling, as it alone decides between the LIKE and
    // BETWEEN forms.
    if (node->Operator == eoLIKE || node->Operator == eoNOTLIKE) {
        node->SetArgumentExpToken(1, ParseExpression5(nested));
        if (CheckTokenSymbol("ESCAPE")) {
            NextToken();
            node->SetArgumentExpToken(2, ParseExpression8(nested));
        }
        return;
    }
    // The bounds are read at level 5, below AND, so the AND between them is left for this method.
    // In "x BETWEEN 1 AND 5 AND y" the second AND goes back to level 2.
    node->SetArgumentExpToken(1, ParseExpression5(nested));
    if (!CheckTokenSymbol("AND")) ExpectedExpressionError("AND", false);
    NextToken();
    node->SetArgumentExpToken(2, ParseExpression5(nested));
}

// Reads one operand and at most one comparison or predicate after it. There is no loop, so in "a =
// b = c" the second "=" is left as the current token. With no operator, the operand is returned as
// it is.
TExpToken* TExpressionParser::ParseExpression4(TParseOptions options) {
    TTreeGuard left(ParseExpression5(options));
    TParseOptions nested = WithoutAllFields(options);
    bool ext = HasParseOption(options, pmAllowExtPredicates);

    // Puts the left operand under a new node and steps past the operator. The returned pointer is
    // for filling in the node; the guard still owns it.
    auto comparison = [&](TExpOperator op) {
        CheckForAllFields(left.get());
        TExpToken* node = NewOperatorNode(etBINARY, op, ntBoolean);
        node->Left = left.release();
        left.reset(node);
        NextToken();
        return node;
    };

    if (CheckToken('=')) {
        TExpToken* node = comparison(eoEQ);
        node->Right = ParseExpression5(nested);
    } else if (CheckToken('<') || CheckToken('>')) {
        // Read before comparison() runs, because that call moves on from the first character.
        bool less = CheckToken('<');
        TExpToken* node = comparison(less ? eoLT : eoGT);
        // The scanner delivers the two characters separately, so they are joined here. Both "<>"
        // and "><" mean not equal, and Text is replaced because the node was made from the first
        // character alone.
        if (CheckToken(less ? '>' : '<')) {
            node->Operator = eoNE;
            node->Text = less ? "<>" : "><";
            NextToken();
        } else if (CheckToken('=')) {
            node->Operator = less ? eoLE : eoGE;
            node->Text = less ? "<=" : ">=";
            NextToken();
        }
        node->Right = ParseExpression5(nested);
    } else if (CheckTokenSymbol("NOT")) {
        CheckForAllFields(left.get());
        // The operator stays undefined until the word after NOT shows which predicate this is.
        TExpToken* node = NewOperatorNode(etEXTBINARY, eoNOTDEFINED, ntBoolean);
        node->SetArgumentExpToken(0, left.release());
        left.reset(node);
        NextToken();
        bool between = CheckTokenSymbol("BETWEEN"), like = CheckTokenSymbol("LIKE"),
             in = CheckTokenSymbol("IN");
        if (!between && !like && !in) ExpectedExpressionError("expression", false);
        // The saved token is NOT and the current one is the predicate word, so the message quotes
        // both.
        if (!ext) InvalidExpressionError(true);
        // Gives a text such as "NOT LIKE". It must be taken now, since parsing the next operand
        // moves both the saved and the current token.
        node->Text = SaveTokenLiteralString();
        if (in) {
            ParseInList(node, eoNOTIN, eoNOTSUBIN, options);
        } else {
            node->Operator = between ? eoNOTBETWEEN : eoNOTLIKE;
            ParseExtPredicate(node, options);
        }
    } else if (CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN")) {
        bool in = CheckTokenSymbol("IN");
        // IN also lands on eoBETWEEN here, but the branch for IN below never uses this value;
        // ParseInList sets the operator.
        TExpOperator op = CheckTokenSymbol("LIKE") ? eoLIKE : eoBETWEEN;
        CheckForAllFields(left.get());
        if (!ext) InvalidExpressionError(false);
        TExpToken* node = NewOperatorNode(etEXTBINARY, eoNOTDEFINED, ntBoolean);
        node->SetArgumentExpToken(0, left.release());
        left.reset(node);
        if (in) {
            ParseInList(node, eoIN, eoSUBIN, options);
        } else {
            node->Operator = op;
            ParseExtPredicate(node, options);
        }
    } else if (CheckTokenSymbol("IS")) {
        // IS is stored as an ordinary comparison with a null constant on the right: "x IS NULL"
        // becomes eoEQ and "x IS NOT NULL" becomes eoNE. Text keeps the words as written, which
        // tells it apart from a plain "=".
        TExpToken* node = comparison(eoEQ);
        if (CheckTokenSymbol("NOT")) {
            NextToken();
            if (!CheckTokenSymbol("NULL")) ExpectedExpressionError("NULL", false);
            node->Operator = eoNE;
        } else if (!CheckTokenSymbol("NULL")) {
            ExpectedExpressionError("NULL or NOT", false);
        }
        if (!ext) InvalidExpressionError(true);
        node->Text = SaveTokenLiteralString();
        node->Right = NewNullConstant(node);
        NextToken();
    }
    return left.release();
}

// Entered with SELECT as the current token. The subquery is represented by a field node whose
// Query points to it. Both the option and a Statement are needed, because the Statement creates
// and parses the subquery.
TExpToken* TExpressionParser::ParseSubSelect(TParseOptions options) {
    if (!HasParseOption(options, pmAllowSubSelects) || !Statement) InvalidExpressionError(false);
    MarkSaveToken();
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFIELD;
    auto* outer = static_cast<TExpQuery*>(CurrentQuery);
    TExpQuery* sub = Statement->CreateSubQuery(outer);
    node->Query = sub;
    void* saved = CurrentQuery;
    // Nodes made while the subquery is parsed take their Query from CurrentQuery, so it is
    // switched for that time. It is restored on success and on error alike; otherwise later nodes
    // of the outer query would be tied to the inner one.
    CurrentQuery = sub;
    try {
        // The subquery is read through this same parser, so scanning carries on in the same text
        // and resumes after the subquery.
        Statement->ParseSubQuery(sub, outer, *this);
    } catch (...) {
        CurrentQuery = saved;
        throw;
    }
    CurrentQuery = saved;
    // The node's text was just the word SELECT until now; it is replaced by the text of the parsed
    // query.
    node->Text = sub->QueryText();
    return node.release();
}

// --- Levels 5 to 7: additive, multiplicative, signs ----------------------------------------------------

TExpToken* TExpressionParser::ParseExpression5(TParseOptions options) {
    TTreeGuard tree(ParseExpression6(options));
    while (CheckToken('+') || CheckToken('-') || CheckToken('|')) {
        // "||" shares eoADD with "+", so the bar is remembered here to check for its second half
        // below.
        bool bar = CheckToken('|');
        CheckForAllFields(tree.get());
        // The type is taken from the left operand, before that operand is released from the guard.
        // The right operand has not been read yet and does not influence it.
        TExpToken* node = NewOperatorNode(etBINARY, CheckToken('-') ? eoSUB : eoADD, tree->DataType);
        node->Left = tree.release();
        tree.reset(node);
        NextToken();
        if (bar) {
            // A single bar is no operator, so a second one must follow. Text then becomes the pair
            // as written.
            ErrorIfNotToken('|');
            node->Text = SaveTokenLiteralString();
            NextToken();
        }
        node->Right = ParseExpression6(WithoutAllFields(options));
    }
    return tree.release();
}

TExpToken* TExpressionParser::ParseExpression6(TParseOptions options) {
    TTreeGuard tree(ParseExpression7(options));
    // MOD is an operator when it follows an operand, as in "a MOD b". At the start of a primary
    // the same word is the built-in function MOD(a, b).
    while (CheckToken('*') || CheckToken('/') || CheckTokenSymbol("MOD")) {
        TExpOperator op = CheckToken('*') ? eoMUL : CheckToken('/') ? eoDIV : eoMOD;
        CheckForAllFields(tree.get());
        TExpToken* node = NewOperatorNode(etBINARY, op, tree->DataType);
        node->Left = tree.release();
        tree.reset(node);
        NextToken();
        node->Right = ParseExpression7(WithoutAllFields(options));
    }
    return tree.release();
}

// Accepts one sign in front of a primary. It binds tighter than multiplication, so "-a * b" is
// (-a) * b, and a second sign directly after the first is an error in ParseExpression8.
TExpToken* TExpressionParser::ParseExpression7(TParseOptions options) {
    if (!CheckToken('+') && !CheckToken('-')) return ParseExpression8(options);
    TTreeGuard node(NewOperatorNode(etUNARY, CheckToken('-') ? eoMINUS : eoPLUS, 0));
    NextToken();
    node->Left = ParseExpression8(WithoutAllFields(options));
    node->DataType = node->Left->DataType;
    // The sign is put in front of the operand's own text, so "-5" reads as "-5" although the tree
    // is a minus node over the constant 5.
    node->Text += node->Left->Text;
    return node.release();
}

// --- Level 8: primaries ------------------------------------------------------------------------------

TExpToken* TExpressionParser::ParseExpression8(TParseOptions options) {
    Enter();
    TParseOptions nested = WithoutAllFields(options);
    TTreeGuard node;
    Byte kind = TokenKind();
    // Parentheses leave no node behind; the grouping lives on in the shape of the returned tree.
    // Parsing restarts at level 1, so a full condition may stand inside.
    if (kind == '(') {
        NextToken();
        node.reset(ParseExpression1(nested));
        ErrorIfNotSkipToken(')');
        Leave();
        return node.release();
    }
    // The branches below and the methods they call build their nodes with GetNewExpToken, which
    // reads this saved position.
    MarkSaveToken();
    switch (kind) {
    case tkIdentifier: {
        AnsiString word = TokenLiteralString();
        const TFunctionEntry* entry = nullptr;
        const TFunctionDefinition* custom = nullptr;
        // The order of the tests sets which meaning wins: aggregate, built-in function, TRUE or
        // FALSE, NULL, custom function, and last a field name. A column named like one of the
        // earlier words must be bracketed or quoted.
        if (GetOperatorForAggregate(word) != eoNOTDEFINED) {
            node.reset(ParseAggregate(options));
        } else if ((entry = FindFunction(word)) != nullptr) {
            node.reset(ParseFunction(options));
        } else if (SameText(word, "TRUE") || SameText(word, "FALSE")) {
            node.reset(GetNewExpToken());
            node->TokenType = etCONST;
            node->DataType = ntBoolean;
            node->DataSize = 2;
            // Stored as a two-byte value to match DataSize.
            Word value = SameText(word, "TRUE") ? 1 : 0;
            std::memcpy(node->Value(), &value, 2);
            NextToken();
        } else if (SameText(word, "NULL")) {
            node.reset(GetNewExpToken());
            node->TokenType = etCONST;
            node->IsNull = true;
            NextToken();
        } else if ((custom = detail::FindCustomFunction(word)) != nullptr) {
            node.reset(ParseCustomFunction(custom, options));
        } else {
            node.reset(ParseFieldName(options));
        }
        break;
    }
    // These go straight to field names without the word tests above, so [LOWER] is a column and
    // not a function.
    case tkBracketName:
    case tkQuotedName:
        node.reset(ParseFieldName(options));
        break;
    case tkString: {
        node.reset(GetNewExpToken());
        node->TokenType = etCONST;
        node->DataType = ntString;
        AnsiString value = TokenAsString();
        node->SetText(value);
        // An empty string literal is marked as null, so '' and NULL both have IsNull set, though
        // '' keeps its string type.
        node->IsNull = value.empty();
        NextToken();
        break;
    }
    case tkCharConst: {
        // Drops the "#" and keeps the digits: "#65" stores byte 65. A missing number or a code
        // above 255 is refused before a node is made.
        AnsiString digits = TokenLiteralString().substr(1);
        Integer code = 0;
        if (digits.empty() || !detail::IsAnInteger(digits, code) || code < 0 || code > 255)
            ExpectedExpressionError("character constant", true);
        node.reset(GetNewExpToken());
        node->TokenType = etCONST;
        node->DataType = ntString;
        // One character and its closing zero.
        node->DataSize = 2;
        node->Value()[0] = static_cast<Byte>(code);
        node->Value()[1] = 0;
        NextToken();
        break;
    }
    case tkInteger:
    case tkReal: {
        AnsiString text = TokenLiteralString();
        Integer i32 = 0;
        Int64 i64 = 0;
        double f = 0;
        node.reset(GetNewExpToken());
        node->TokenType = etCONST;
        // Tries the smallest type first: four bytes, then eight, then float. 3000000000 is too
        // large for four signed bytes, so it is meant for the eight-byte test. A real token skips
        // both integer tests, so "1.0" becomes a float.
        if (kind == tkInteger && detail::IsAnInteger(text, i32)) {
            node->DataType = ntInteger;
            node->DataSize = 4;
            std::memcpy(node->Value(), &i32, 4);
        } else if (kind == tkInteger && detail::IsALargeInt(text, i64)) {
            node->DataType = ntLargeInt;
            node->DataSize = 8;
            std::memcpy(node->Value(), &i64, 8);
        } else if (detail::IsAFloat(text, f)) {
            node->DataType = ntFloat;
            node->DataSize = 8;
            std::memcpy(node->Value(), &f, 8);
        } else {
            ExpectedExpressionError("numeric expression", true);
        }
        NextToken();
        break;
    }
    case '*':
        // The star passes only where the option is still set, which is at the leftmost operand of
        // an expression that may be all fields, or directly inside COUNT.
        if (!HasParseOption(options, pmAllowAllFields)) InvalidExpressionError(false);
        node.reset(GetNewExpToken());
        node->TokenType = etFIELD;
        node->FieldName = "*";
        NextToken();
        break;
    case '?':
        if (!HasParseOption(options, pmAllowParameters)) InvalidExpressionError(false);
        node.reset(GetNewExpToken());
        node->TokenType = etCONST;
        // A parameter starts as a null constant without a type. With a Statement present it is
        // also registered there, while the node itself stays part of the returned tree.
        node->IsNull = true;
        if (Statement) Statement->AddParameter(node.get());
        NextToken();
        break;
    default:
        // Reached at the end of the text too, where the message becomes "Missing expression".
        ExpectedExpressionError("expression", false);
    }
    Leave();
    return node.release();
}

// Reads a name with an optional qualifier. The node is built from the saved token, so the caller
// must have marked the first name. A single dot is handled; a second one is left as the current
// token.
TExpToken* TExpressionParser::ParseFieldName(TParseOptions options) {
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFIELD;
    // Kept untrimmed because, if a dot follows, this turns out to be the table and goes to
    // StripTableName instead.
    AnsiString first = TokenAsString();
    node->FieldName = Trim(first);
    NextToken();
    if (CheckToken('.')) {
        if (!HasParseOption(options, pmAllowTableQualifier)) InvalidExpressionError(false);
        NextToken();
        // "T.*" needs both the qualifier option checked above and the permission for all fields.
        if (CheckToken('*')) {
            if (!HasParseOption(options, pmAllowAllFields)) InvalidExpressionError(false);
        } else if (!TokenIsSymbol()) {
            ExpectedExpressionError("identifier", false);
        }
        // Text now covers both names and the dot, from the saved first name through the current
        // token.
        node->Text = SaveTokenLiteralString();
        node->TableName = detail::StripTableName(first);
        node->FieldName = Trim(TokenAsString());
        NextToken();
    }
    return node.release();
}

void TExpressionParser::RequireOpen() {
    ErrorIfNotSkipToken('(');
}

void TExpressionParser::RequireClose() {
    ErrorIfNotSkipToken(')');
}

// Accepts either the keyword or a comma, so both LEFT(x FOR 3) and LEFT(x, 3) parse. The second
// argument is the wording for the error message.
void TExpressionParser::RequireSeparator(const char* keyword, const AnsiString& what) {
    if (CheckTokenSymbol(keyword) || CheckToken(','))
        NextToken();
    else
        ExpectedExpressionError(what, false);
}

// The argument is read at level 5, so a comparison does not fit inside an aggregate without
// parentheses. The result type is not set here.
TExpToken* TExpressionParser::ParseAggregate(TParseOptions options) {
    if (!HasParseOption(options, pmAllowAggregates)) InvalidExpressionError(false);
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFUNC;
    node->Operator = GetOperatorForAggregate(TokenLiteralString());
    NextToken();
    RequireOpen();
    TParseOptions nested = WithoutAllFields(options);
    // COUNT gets the star permission back, which makes COUNT(*) valid while SUM(*) is refused.
    TParseOptions argumentOptions = node->Operator == eoCOUNT
                                        ? static_cast<TParseOptions>(nested | ParseOption(pmAllowAllFields))
                                        : nested;
    node->SetArgumentExpToken(0, ParseExpression5(argumentOptions));
    // Only eoLIST takes a second argument, and it is optional.
    if (node->Operator == eoLIST && SkipToken(',')) node->SetArgumentExpToken(1, ParseExpression5(nested));
    RequireClose();
    return node.release();
}

TExpToken* TExpressionParser::ParseCustomFunction(const TFunctionDefinition* definition,
                                                  TParseOptions options) {
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFUNC;
    node->Operator = eoCUSTOMFUNC;
    node->DataType = detail::CustomFunctionResultType(definition);
    node->SubType = detail::CustomFunctionResultSubType(definition);
    static const Integer defaultSizes[19] = {0, 2, 4, 0, 2, 2, 4, 8, 34, 1, 4, 8, 2, 0, 0, 1, 0, 0, 8};
    // The table is indexed by type number and has 19 entries. The bound must stay equal to that
    // length; a type beyond it gets size zero.
    node->DataSize = node->DataType < 19 ? defaultSizes[node->DataType] : 0;
    NextToken();
    RequireOpen();
    // The definition fixes the number of arguments exactly. A function without parameters still
    // needs its empty parentheses.
    Integer count = detail::CustomFunctionParamCount(definition);
    for (Integer i = 0; i < count; ++i) {
        if (i > 0) ErrorIfNotSkipToken(',');
        node->SetArgumentExpToken(i, ParseExpression1(WithoutAllFields(options)));
    }
    RequireClose();
    return node.release();
}

TExpToken* TExpressionParser::ParseFunction(TParseOptions options) {
    // ParseExpression8 has already matched the current token in the catalogue, so the result is
    // not null here. Calling this on another token would break that.
    const TFunctionEntry* entry = FindFunction(TokenLiteralString());
    // CASE and CAST build their own nodes and have their own syntax, so they leave before a node
    // is made.
    if (entry->Shape == fsCase) return ParseCase(options);
    if (entry->Shape == fsCast) return ParseCast(options);
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFUNC;
    node->Operator = entry->Operator;
    node->DataType = entry->DataType;
    node->DataSize = entry->DataSize;
    TParseOptions nested = WithoutAllFields(options);
    NextToken();
    // Each argument is attached as soon as it is parsed, so the guard on the node frees it if a
    // later one fails.
    auto arg = [&](Integer index, TExpToken* t) { node->SetArgumentExpToken(index, t); };
    switch (entry->Shape) {
    case fsNoArguments:
        // CURRENT_DATE and CURRENT_DATE() are both accepted. These shapes are handled before
        // RequireOpen because their parentheses are optional.
        if (SkipToken('(')) RequireClose();
        return node.release();
    case fsRand:
        if (SkipToken('(')) {
            if (!CheckToken(')')) {
                // RAND, RAND(), RAND(10) and RAND(RANGE 10) are all valid. The word RANGE is
                // skipped and leaves no trace in the node.
                if (CheckTokenSymbol("RANGE")) NextToken();
                arg(0, ParseExpression5(nested));
            }
            RequireClose();
        }
        return node.release();
    default:
        break;
    }
    RequireOpen();
    switch (entry->Shape) {
    case fsOne:
    case fsTable:
        // The table shape takes a single primary, so an operator cannot follow it inside the
        // parentheses.
        arg(0, entry->Shape == fsTable ? ParseExpression8(nested) : ParseExpression5(nested));
        break;
    case fsTwoFor:
        arg(0, ParseExpression5(nested));
        RequireSeparator("FOR", "FOR or ,");
        arg(1, ParseExpression5(nested));
        break;
    case fsTwoWith:
        arg(0, ParseExpression5(nested));
        RequireSeparator("WITH", "WITH or ,");
        arg(1, ParseExpression5(nested));
        break;
    case fsSubstring:
        arg(0, ParseExpression5(nested));
        RequireSeparator("FROM", "FROM or ,");
        arg(1, ParseExpression5(nested));
        // Without a third part the node simply has two arguments, so code that reads it must check
        // the count.
        if (CheckTokenSymbol("FOR") || CheckToken(',')) {
            NextToken();
            arg(2, ParseExpression5(nested));
        }
        break;
    case fsReplace:
        arg(0, ParseExpression5(nested));
        RequireSeparator("WITH", "WITH or ,");
        arg(1, ParseExpression5(nested));
        RequireSeparator("IN", "IN or ,");
        arg(2, ParseExpression5(nested));
        break;
    case fsTwoIn:
        arg(0, ParseExpression5(nested));
        RequireSeparator("IN", "IN or ,");
        arg(1, ParseExpression5(nested));
        break;
    case fsTextSearch:
        arg(0, ParseExpression5(nested));
        RequireSeparator("IN", "IN or ,");
        arg(1, ParseExpression8(nested));
        break;
    case fsTrim:
        // One of the three words is required here and replaces the operator from the catalogue.
        if (CheckTokenSymbol("LEADING"))
            node->Operator = eoTRIMLEADING;
        else if (CheckTokenSymbol("TRAILING"))
            node->Operator = eoTRIMTRAILING;
        else if (CheckTokenSymbol("BOTH"))
            node->Operator = eoTRIMBOTH;
        else
            ExpectedExpressionError("LEADING, TRAILING, or BOTH", false);
        NextToken();
        // What to strip becomes argument 0 and the text to strip it from becomes argument 1.
        arg(0, ParseExpression8(nested));
        RequireSeparator("FROM", "FROM or ,");
        arg(1, ParseExpression5(nested));
        break;
    case fsBlankTrim: {
        // Supplies a blank as argument 0, so LTRIM(x) gets the same operator and argument layout
        // as TRIM(LEADING ' ' FROM x). The helper makes a null constant, so the flag must be
        // cleared.
        TExpToken* blank = NewNullConstant(node.get());
        blank->IsNull = false;
        blank->Text = " ";
        blank->DataType = ntString;
        blank->SetText(" ");
        arg(0, blank);
        arg(1, ParseExpression5(nested));
        break;
    }
    case fsExtract: {
        Integer part = -1;
        // The bound must match the length of ExtractParts. EXTRACT(MONTH FROM d) finds index 1 and
        // gets the operator one after eoEXTRACTYEAR.
        for (Integer i = 0; i < 10; ++i)
            if (CheckTokenSymbol(ExtractParts[i])) part = i;
        if (part < 0)
            ExpectedExpressionError(
                "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND", false);
        node->Operator = static_cast<TExpOperator>(eoEXTRACTYEAR + part);
        NextToken();
        RequireSeparator("FROM", "FROM or ,");
        arg(0, ParseExpression5(nested));
        break;
    }
    case fsRound:
        arg(0, ParseExpression5(nested));
        // ROUND(x), ROUND(x TO 2) and ROUND(x, 2) are all accepted, and so is the same for
        // TRUNCATE. The second argument must be a primary, so a signed number there needs
        // parentheses.
        if (CheckTokenSymbol("TO") || CheckToken(',')) {
            NextToken();
            arg(1, ParseExpression8(nested));
        }
        break;
    case fsTwoComma:
        arg(0, ParseExpression5(nested));
        ErrorIfNotSkipToken(',');
        arg(1, ParseExpression5(nested));
        break;
    case fsPower:
        arg(0, ParseExpression5(nested));
        RequireSeparator("TO", "TO or ,");
        arg(1, ParseExpression5(nested));
        break;
    case fsIf:
    case fsIfNull: {
        // IF turns LIKE, BETWEEN, IN and IS NULL on for its arguments even where the surrounding
        // expression forbids them. IFNULL keeps the caller's setting.
        TParseOptions o = entry->Shape == fsIf
                              ? static_cast<TParseOptions>(nested | ParseOption(pmAllowExtPredicates))
                              : nested;
        arg(0, ParseExpression1(o));
        RequireSeparator("THEN", "THEN or ,");
        arg(1, ParseExpression1(o));
        RequireSeparator("ELSE", "ELSE or ,");
        arg(2, ParseExpression1(o));
        break;
    }
    case fsNullIf:
        arg(0, ParseExpression1(nested));
        // Goes through ExpectedExpressionError, unlike the comma in the fsTwoComma shape, so the
        // two can word the error differently.
        if (!CheckToken(',')) ExpectedExpressionError(",", false);
        NextToken();
        arg(1, ParseExpression1(nested));
        break;
    case fsCoalesce:
        for (;;) {
            // Each value is appended at the current count. At least one is required and there is
            // no upper limit here.
            arg(node->ArgumentCount(), ParseExpression1(nested));
            if (!SkipToken(',')) break;
        }
        break;
    default:
        break;
    }
    RequireClose();
    return node.release();
}

// Builds a node with two lists: argument 0 holds the conditions and argument 1 the results,
// matched by index. The results always have one entry more, the ELSE value or a null. "CASE x WHEN
// 1 THEN 'a' WHEN 2 THEN 'b' END" gives the conditions x = 1 and x = 2 and the results 'a', 'b'
// and NULL.
TExpToken* TExpressionParser::ParseCase(TParseOptions options) {
    TParseOptions nested = WithoutAllFields(options);
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFUNC;
    node->Operator = eoCASE;
    auto* conditions = new TExpToken;
    conditions->TokenType = etFUNC;
    conditions->Operator = eoCASEOPTION;
    conditions->Line = node->Line;
    conditions->Column = node->Column;
    conditions->Query = CurrentQuery;
    // Both lists are attached at once so that the guard on the main node frees them if parsing
    // fails further on.
    node->SetArgumentExpToken(0, conditions);
    auto* results = new TExpToken;
    results->TokenType = etFUNC;
    results->Operator = eoCASERESULT;
    results->Line = node->Line;
    results->Column = node->Column;
    results->Query = CurrentQuery;
    node->SetArgumentExpToken(1, results);
    NextToken();
    TTreeGuard operand;
    // Anything other than WHEN after CASE is an operand to be compared with each WHEN value.
    // Without it, each WHEN carries a condition of its own.
    if (!CheckTokenSymbol("WHEN")) operand.reset(ParseExpression1(nested));
    if (!CheckTokenSymbol("WHEN")) ExpectedExpressionError("WHEN", false);
    do {
        NextToken();
        if (operand.get()) {
            TTreeGuard condition(NewOperatorNode(etBINARY, eoEQ, ntBoolean));
            // The node was made at the first token of the WHEN value, so its text would be that
            // token; it is replaced by the operator it stands for.
            condition->Text = "=";
            // Each comparison owns its children, so it needs its own copy of the operand. The
            // original stays with its guard and is freed when the method ends.
            condition->Left = CopyExpressionTokens(operand.get());
            condition->Right = ParseExpression1(nested);
            conditions->SetArgumentExpToken(conditions->ArgumentCount(), condition.release());
        } else {
            conditions->SetArgumentExpToken(conditions->ArgumentCount(), ParseExpression1(nested));
        }
        if (!CheckTokenSymbol("THEN")) ExpectedExpressionError("THEN", false);
        NextToken();
        results->SetArgumentExpToken(results->ArgumentCount(), ParseExpression1(nested));
    } while (CheckTokenSymbol("WHEN"));
    if (CheckTokenSymbol("ELSE")) {
        NextToken();
        results->SetArgumentExpToken(results->ArgumentCount(), ParseExpression1(nested));
    } else {
        // Without ELSE a null is added, so the last result is the fallback in both cases.
        TExpToken* none = NewNullConstant(node.get());
        none->Text = "NULL";
        results->SetArgumentExpToken(results->ArgumentCount(), none);
    }
    if (!CheckTokenSymbol("END")) ExpectedExpressionError("END", false);
    NextToken();
    return node.release();
}

// The value goes into argument 0 and the target type onto the CAST node itself. A length, or
// precision and scale, follows as arguments 1 and 2.
TExpToken* TExpressionParser::ParseCast(TParseOptions options) {
    TTreeGuard node(GetNewExpToken());
    node->TokenType = etFUNC;
    node->Operator = eoCAST;
    NextToken();
    RequireOpen();
    node->SetArgumentExpToken(0, ParseExpression1(WithoutAllFields(options)));
    RequireSeparator("AS", "AS or ,");
    ParseDataTypeExpression(node.get(), options, false);
    RequireClose();
    return node.release();
}

// Reads a data type into the token's DataType and SubType and returns true. With quiet set, an
// unknown word returns false and leaves both the token and the scan position unchanged. Errors
// after a type word has matched, such as a missing length, are raised even then.
bool TExpressionParser::ParseDataTypeExpression(TExpToken* token, TParseOptions options, bool quiet) {
    // szOptionalPair means no parentheses or exactly two values, as in DECIMAL or DECIMAL(10, 2).
    // szRequiredLength demands one value, as in VARCHAR(20).
    enum TSize { szNone, szOptionalPair, szRequiredLength };
    static const struct {
        const char* Keyword;
        Byte DataType;
        Byte SubType;
        TSize Size;
    } types[] = {
        {"SMALLINT", ntSmallInt, 0, szNone},
        {"WORD", ntWord, 0, szNone},
        {"INTEGER", ntInteger, 0, szNone},
        {"INT", ntInteger, 0, szNone},
        {"LARGEINT", ntLargeInt, 0, szNone},
        {"AUTOINC", ntInteger, sbAutoInc, szNone},
        {"DECIMAL", ntBCD, 0, szOptionalPair},
        {"NUMERIC", ntBCD, 0, szOptionalPair},
        {"FLOAT", ntFloat, 0, szOptionalPair},
        {"MONEY", ntFloat, sbMoney, szNone},
        {"CHARACTER", ntString, sbFixed, szRequiredLength},
        {"CHAR", ntString, sbFixed, szRequiredLength},
        {"VARCHAR", ntString, 0, szRequiredLength},
        {"WIDECHAR", ntString, sbWide, szRequiredLength},
        {"GUID", ntString, sbGUID, szNone},
        {"BYTES", ntBytes, 0, szRequiredLength},
        {"BINARY", ntBytes, 0, szRequiredLength},
        {"VARBYTES", ntVarBytes, 0, szRequiredLength},
        {"VARBINARY", ntVarBytes, 0, szRequiredLength},
        {"DATE", ntDate, 0, szNone},
        {"TIME", ntTime, 0, szNone},
        {"TIMESTAMP", ntTimeStamp, 0, szNone},
        {"BOOLEAN", ntBoolean, 0, szNone},
        {"BOOL", ntBoolean, 0, szNone},
        {"BIT", ntBoolean, 0, szNone},
        {"BLOB", ntBlob, 0, szNone},
        {"LONGVARBINARY", ntBlob, 0, szNone},
        {"LONGVARCHAR", ntBlob, sbMemo, szNone},
        {"MEMO", ntBlob, sbMemo, szNone},
        {"GRAPHIC", ntBlob, sbGraphic, szNone},
    };
    for (const auto& type : types) {
        if (!CheckTokenSymbol(type.Keyword)) continue;
        token->DataType = type.DataType;
        token->SubType = type.SubType;
        NextToken();
        TParseOptions nested = WithoutAllFields(options);
        // "INTEGER IDENTITY" and "INT IDENTITY" give the same result as AUTOINC. AUTOINC itself
        // has a subtype already, so the word is not looked for after it.
        if (type.DataType == ntInteger && type.SubType == 0 && CheckTokenSymbol("IDENTITY")) {
            token->SubType = sbAutoInc;
            NextToken();
        }
        if (type.Size == szRequiredLength) {
            RequireOpen();
            // Index 1 is used because ParseCast keeps the value being converted in argument 0.
            token->SetArgumentExpToken(1, ParseExpression8(nested));
            RequireClose();
        } else if (type.Size == szOptionalPair && SkipToken('(')) {
            token->SetArgumentExpToken(1, ParseExpression8(nested));
            ErrorIfNotSkipToken(',');
            token->SetArgumentExpToken(2, ParseExpression8(nested));
            RequireClose();
        }
        return true;
    }
    if (quiet) return false;
    ExpectedExpressionError("SQL data type", false);
}
