#pragma once
// The filter language of the in-memory client dataset: comparisons (=, <>, <, >, <=, >=) of fields,
// texts in single quotes, numbers, NULL, TRUE and FALSE; LIKE with % and _; IS [NOT] NULL;
// IN (...); AND, OR, NOT and parentheses; + - * / on numbers. Field names containing blanks are
// written in square brackets. A text compared with a date or number field is read as a date or
// number when the filter is built, so a text that is no such value is refused at once.

#include <memory>

#include "platform/dataset/db.h"

namespace detail {

class TFilterNode;

class TFilterExpression {
public:
    // Parses `text` against the fields of `dataSet`; raises EDatabaseError for a faulty text.
    TFilterExpression(const AnsiString& text, TDataSet* dataSet, TFilterOptions options);
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&) = delete;
    TFilterExpression& operator=(const TFilterExpression&) = delete;

    // Evaluates for the record whose values the fields read now.
    bool Evaluate() const;

private:
    std::unique_ptr<TFilterNode> fRoot;
    bool fCaseInsensitive;
};

} // namespace detail
