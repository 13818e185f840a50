/*
 * Checks that a small filter parses into a releasable tree.
 */
#include <gtest/gtest.h>
#include "engine/expr/exp_parser.h"
TEST(Smoke, Parses) {
    TExpressionParser p(nullptr);
    TExpToken* t = p.Parse("A > 1", FilterParseOptions);
    ASSERT_NE(t, nullptr);
    FreeExpressionTokens(t);
}
