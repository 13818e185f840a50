// Join order: right outer joins turned into left outer joins by turning the join tree around, cartesian
// joins that conditions made unnecessary removed, and at execution the join-order optimiser that puts a
// smaller inner-join target in front while the joins stay as well optimised as before.

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/exp_filter.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/sql/sql_tree_helpers.h"
#include "platform/rtl/sysutils.h"

using namespace sql_detail;

// --- Relations -------------------------------------------------------------------------------------------

TSourceTable* TDataQuery::GetParentTable(TJoinType type, TSourceTable* table) const {
    // Joins are stored with their driving table, so a parent is found by scanning the join lists
    // in SourceTables order. The first match wins, and nullptr means that no join of this type
    // aims at the table.
    for (TSourceTable* candidate : SourceTables)
        for (TJoin* join : candidate->Joins)
            if (join->JoinType == type && join->JoinedTable == table) return candidate;
    return nullptr;
}

// Asks whether a join other than the given one also aims at the table. jtNone joins do not count,
// so ReduceDefaultJoins can drop such a placeholder once a real join reaches the same table.
bool TDataQuery::IsTargetOfJoin(TJoin* join, TSourceTable* table) const {
    for (TSourceTable* candidate : SourceTables)
        for (TJoin* other : candidate->Joins)
            if (other != join && other->JoinType != jtNone && other->JoinedTable == table) return true;
    return false;
}

bool TDataQuery::IsTargetOfInnerJoin(TSourceTable* table) const {
    return GetParentTable(jtInner, table) != nullptr;
}

// Tests the table and then its chain of inner-join parents for a join of the type. With A
// left-joined to B and B inner-joined to C, asking about C moves up to B, finds A and answers
// true.
bool TDataQuery::IsTargetOfOuterJoin(TJoinType type, TSourceTable* table) const {
    for (TSourceTable* current = table; current; current = GetParentTable(jtInner, current))
        if (GetParentTable(type, current)) return true;
    return false;
}

TSourceTable* TDataQuery::GetDriverTable(TSourceTable* table) const {
    TSourceTable* current = table;
    // The climb does not follow jtNone joins, so it ends at the root of the really joined part.
    // The guard limits it to Count + 1 steps, which ends the loop even if the joins formed a ring.
    for (Integer guard = 0; guard <= SourceTables.Count(); ++guard) {
        TSourceTable* parent = GetParentTable(jtInner, current);
        if (!parent) parent = GetParentTable(jtLeftOuter, current);
        if (!parent) parent = GetParentTable(jtRightOuter, current);
        if (!parent) return current;
        current = parent;
    }
    return current;
}

// Searches depth first down the joins. The recursion has no guard, so the joins below the starting
// table must not form a ring.
bool TDataQuery::ValidPathExists(TSourceTable* from, TSourceTable* to) const {
    for (TJoin* join : from->Joins) {
        if (join->JoinType == jtNone) continue;
        if (join->JoinedTable == to || ValidPathExists(join->JoinedTable, to)) return true;
    }
    return false;
}

void TDataQuery::ReverseJoin(TExpToken* comparison, TSourceTable*& a, TSourceTable*& b) {
    ReverseComparison(comparison);
    std::swap(a, b);
}

// --- Turning the tree around -------------------------------------------------------------------------------

void TDataQuery::FlipJoin(TSourceTable* parent, TSourceTable* child, bool move) {
    // Keeps the list in step with a turned join, where the child has to stand before the parent it
    // now drives. Without move the two trade places; with move the child goes directly in front of
    // the parent and the other tables keep their relative order.
    std::vector<TSourceTable*>& list = SourceTables.Items();
    auto parentAt = std::find(list.begin(), list.end(), parent);
    auto childAt = std::find(list.begin(), list.end(), child);
    if (parentAt == list.end() || childAt == list.end())
        ExecuteError("Internal error: join optimization error");
    if (!move) {
        std::iter_swap(parentAt, childAt);
        return;
    }
    list.erase(childAt);
    // Erasing from a vector invalidates iterators from that place on, so the parent is looked up
    // again.
    parentAt = std::find(list.begin(), list.end(), parent);
    list.insert(parentAt, child);
}

// Makes the table the root of its chain by turning each join above it, topmost first. With A
// driving B and B driving C, a call for C first turns A-B, and the list A, B, C becomes B, A, C.
// Then B-C is turned; B now also drives A, so C is moved rather than swapped, giving C, B, A.
void TDataQuery::FlipJoins(TJoinType type, TSourceTable* table) {
    TSourceTable* parent = GetParentTable(type, table);
    // A right outer join may hang below inner or jtNone joins, and these have to turn too, or the
    // table would end up with two parents.
    if (!parent && type == jtRightOuter) parent = GetParentTable(jtInner, table);
    if (!parent) parent = GetParentTable(jtNone, table);
    if (!parent) return;
    FlipJoins(type, parent);
    Integer index = -1;
    for (Integer i = 0; i < parent->Joins.Count(); ++i)
        if (parent->Joins[i]->JoinedTable == table) index = i;
    if (index < 0) ExecuteError("Internal error: join optimization error");
    // Taken before the join is extracted, so it tells whether the parent drives other tables
    // besides this one.
    bool many = parent->Joins.Count() > 1;
    TJoin* join = parent->Joins.Extract(index);
    // The handle belongs to the cursor of the old target, so the filter has to go before
    // JoinedTable changes.
    join->FreeJoinFilterHandle();
    join->DrivingTable = table;
    join->JoinedTable = parent;
    join->FlipJoinTokens();
    if (join->JoinType == jtRightOuter) join->JoinType = jtLeftOuter;
    // Collected before the turned join is inserted; otherwise the parent would be among them and
    // be moved in front of itself.
    std::vector<TSourceTable*> others;
    for (TJoin* other : table->Joins)
        others.push_back(other->JoinedTable);
    table->Joins.Insert(table->GetJoinPosition(join), join);
    FlipJoin(parent, table, many);
    // The table's own targets follow it to places in front of the parent. They are inserted one by
    // one directly before it, so they stay behind the table and in their order.
    if (many)
        for (TSourceTable* other : others)
            FlipJoin(parent, other, true);
}

void TDataQuery::FlipRightOuterJoins() {
    // A flip reorders the list being walked, so the scan breaks off and starts again until no
    // right outer join is left. Each round turns at least one into a left outer join, which ends
    // the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (TSourceTable* table : SourceTables) {
            if (!GetParentTable(jtRightOuter, table)) continue;
            // Turning the joins would put another table in front of the one an INSERT, UPDATE or
            // DELETE works on, so this is refused for statements other than SELECT.
            if (StatementKind != skSelect && GetDriverTable(table) == GetMasterSourceTable()) {
                TSourceTable* parent = GetParentTable(jtRightOuter, table);
                VerifierError(parent->TableName + " table cannot be the target of a RIGHT OUTER JOIN",
                              parent->Line, parent->Column);
            }
            FlipJoins(jtRightOuter, table);
            SetJoinOrders();
            changed = true;
            break;
        }
    }
}

void TDataQuery::SortJoinOrders() {
    std::stable_sort(SourceTables.Items().begin(), SourceTables.Items().end(), CompareJoinOrders);
}

void TDataQuery::SetJoinOrders() {
    // Join orders count from 1, and the value 1 marks the leading table in ReduceDefaultJoins.
    // They have to be renewed after each change of the list, as CheckFieldsJoinOrder compares
    // them.
    for (Integer i = 0; i < SourceTables.Count(); ++i)
        SourceTables[i]->JoinOrder = Word(i + 1);
}

void TDataQuery::ReduceDefaultJoins() {
    for (TSourceTable* table : SourceTables) {
        // Runs backwards because an extraction shifts the later entries down.
        for (Integer i = table->Joins.Count() - 1; i >= 0; --i) {
            TJoin* join = table->Joins[i];
            // With A-B and B-C as jtNone joins and a real join A-C, the placeholder B-C is dropped
            // here. If the join itself is real, two real joins aim at one table, which is reported
            // as an error.
            if (IsTargetOfJoin(join, join->JoinedTable)) {
                if (join->JoinType != jtNone) {
                    TExpToken* at = join->Condition ? join->Condition.get() : nullptr;
                    AnsiString text =
                        "Table correlation name " + join->JoinedTable->AliasName +
                        " is the target of multiple join conditions in the WHERE or JOIN clause";
                    if (at)
                        Verifier().GeneralError(at, text);
                    else
                        VerifierError(text, join->JoinedTable->Line, join->JoinedTable->Column);
                }
                delete table->Joins.Extract(i);
            } else if (join->JoinType == jtNone && join->JoinedTable->JoinOrder == 1) {
                delete table->Joins.Extract(i);
            }
        }
    }
}

void TDataQuery::VerifyJoins(bool parametersPending) {
    for (TSourceTable* table : SourceTables)
        table->VerifyJoins(parametersPending);
}

void TDataQuery::ReduceJoins() {
    for (TSourceTable* table : SourceTables)
        table->ReduceJoins();
}

// Confirms that each condition names fields of tables no later than its joined table, since later
// tables have no current record yet when the join is evaluated.
bool TDataQuery::CheckJoinOrders() {
    for (TSourceTable* table : SourceTables)
        for (TJoin* join : table->Joins)
            if (join->Condition && !CheckFieldsJoinOrder(join->Condition.get(), join->JoinedTable->JoinOrder))
                return false;
    return true;
}

// --- The join-order optimiser ------------------------------------------------------------------------------

TOptimizeLevel TDataQuery::CalculateJoinOptimizeLevels() {
    // Starts at the best level and is combined with the level of each join that has a condition,
    // so joins without one leave it alone and a query without conditions gives olFull.
    TOptimizeLevel level = olFull;
    for (TSourceTable* table : SourceTables) {
        for (TJoin* join : table->Joins) {
            if (!join->Condition) continue;
            // This filter is built for measuring and freed at the end of the pass; the cursor's
            // active filters are not touched.
            TExpTree filter(
                join->BuildNextJoinFilter(join->Condition.get(), this, LocaleID, QueryEvaluationCallback()));
            TDataCursor* cursor = join->JoinedTable->Cursor;
            TOptimizeLevel joined =
                filter && cursor ? cursor->GetExpressionOptimizeLevel(filter.get(), false) : olNone;
            join->OptimizeLevel = joined;
            level = TDataCursor::EvaluateAndOptimizeLevels(level, joined);
        }
    }
    return level;
}

namespace {

// A table may lead when it is the target of an inner join whose chain of inner-join parents stays clear
// of left outer joins, and (for a statement other than SELECT) it does not hang from the table that is
// changed.
TSourceTable* ChooseCandidate(TDataQuery& query) {
    TSourceTable* master = query.GetMasterSourceTable();
    TSourceTable* best = nullptr;
    Integer bestCount = 0;
    for (TSourceTable* table : query.SourceTables) {
        if (query.StatementKind != skSelect && table == master) continue;
        TSourceTable* parent = query.GetParentTable(jtInner, table);
        if (!parent) continue;
        if (query.IsTargetOfOuterJoin(jtLeftOuter, parent)) continue;
        if (query.StatementKind != skSelect && query.GetDriverTable(table) == master) continue;
        // Tables that already led in an earlier round of this execution are passed over, so
        // ProcessJoins moves on to the next smallest.
        if (std::find(query.JoinOptimizerTables.begin(), query.JoinOptimizerTables.end(), table) !=
            query.JoinOptimizerTables.end())
            continue;
        Integer count = table->Cursor->GetRecordCount();
        if (!best || count < bestCount) {
            best = table;
            bestCount = count;
        }
    }
    // The candidate must be strictly smaller than the leading table. With 1000 records in front
    // and targets of 200 and 50, the one with 50 is taken; with 50 in front the order stays.
    if (!best || best == master || bestCount >= master->Cursor->GetRecordCount()) return nullptr;
    return best;
}

} // namespace

bool TDataQuery::CanOptimizeJoins() {
    if (NoJoinOptimize) return false;
    // FlipJoins turns join conditions but leaves scan expressions with their table, so a query
    // that has one keeps its order.
    for (TSourceTable* table : SourceTables)
        if (table->JoinScanExpression) return false;
    return ChooseCandidate(*this) != nullptr;
}

TSourceTable* TDataQuery::OptimizeJoins() {
    TSourceTable* previous = GetMasterSourceTable();
    TSourceTable* candidate = ChooseCandidate(*this);
    if (candidate) {
        FlipJoins(jtInner, candidate);
        SetJoinOrders();
    }
    // The former leader is returned so that ProcessJoins can hand it to UnOptimizeJoins if the new
    // order is rejected.
    return previous;
}

void TDataQuery::UnOptimizeJoins(TSourceTable* table) {
    FlipJoins(jtInner, table);
    SetJoinOrders();
}

AnsiString TDataQuery::GetJoinsPlan() {
    TSourceTable* master = GetMasterSourceTable();
    AnsiString text = "The driver table is the " + master->TableName + " table (" + master->AliasName + ")";
    for (TSourceTable* table : SourceTables) {
        for (TJoin* join : table->Joins) {
            TSourceTable* target = join->JoinedTable;
            text += "\r\n\r\n";
            AnsiString start = "The " + table->TableName + " table (" + table->AliasName +
                               ") is joined to the " + target->TableName + " table (" + target->AliasName +
                               ")";
            if (join->JoinType == jtNone) {
                text += start + " with a " + GetJoinTypeText(jtNone);
            } else if (join->Condition || target->JoinScanExpression) {
                text += start + " with the " + GetJoinTypeText(join->JoinType) + " expression:\r\n\r\n";
                // ReduceJoins can split one JOIN clause between the condition and the target's
                // scan expression, so both parts are shown together.
                if (join->Condition && target->JoinScanExpression)
                    text += BuildExpressionLiteral(join->Condition.get()) + " AND " +
                            BuildExpressionLiteral(target->JoinScanExpression.get());
                else if (join->Condition)
                    text += BuildExpressionLiteral(join->Condition.get());
                else
                    text += BuildExpressionLiteral(target->JoinScanExpression.get());
            }
        }
    }
    return text;
}

void TDataQuery::ProcessJoins() {
    // The level of the declared order is the mark that a new order has to reach.
    TOptimizeLevel before = CalculateJoinOptimizeLevels();
    bool plan = GetGeneratePlan();
    if (plan) {
        Plan("Join Ordering");
        Plan("-------------");
        Plan();
        Plan(GetJoinsPlan());
        Plan();
        if (!NoJoinOptimize) {
            Plan("Optimizer will attempt to re-order the joins to a more optimal order");
            Plan("Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
                 "leave the "
                 "joins in their declared order");
            Plan();
        }
    }
    JoinOptimizerTables.clear();
    bool tried = false, accepted = false;
    // Each round tries one candidate, so the number of tables is enough rounds. Once no candidate
    // is left nothing changes any more, and the remaining rounds pass without effect.
    for (Integer round = 0; round < SourceTables.Count() && !accepted; ++round) {
        if (!CanOptimizeJoins()) continue;
        tried = true;
        TSourceTable* previous = OptimizeJoins();
        JoinOptimizerTables.push_back(GetMasterSourceTable());
        TOptimizeLevel after = CalculateJoinOptimizeLevels();
        // The new order may not lose optimisation: from olNone anything is accepted, from
        // olPartial both olPartial and olFull, and from olFull just olFull.
        bool keeps = before == olNone || (before == olPartial && after != olNone) ||
                     (before == olFull && after == olFull);
        if (keeps && CheckJoinOrders()) {
            accepted = true;
        } else {
            UnOptimizeJoins(previous);
        }
    }
    if (!plan) return;
    if (accepted) {
        Plan("Optimized Join Ordering");
        Plan("-----------------------");
        Plan();
        Plan(GetJoinsPlan());
        Plan();
    } else if (!tried && NoJoinOptimize) {
        Plan("The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE "
             "clause");
        Plan();
    } else {
        Plan("The joins are already in optimal order and cannot be optimized any further");
        Plan();
    }
}
