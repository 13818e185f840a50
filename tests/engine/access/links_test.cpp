// What data links see of a table component (the calls a grid or an edit control relies on), and a detail
// table that follows its master.

#include <algorithm>
#include <map>

#include "access_support.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"
#include "platform/rtl/dateutils.h"

using namespace access_test;

namespace {

class TRecordingLink : public TDataLink {
public:
    std::vector<std::string> Calls;
    // The calls since the last look, then forgotten.
    std::vector<std::string> Take() { return std::exchange(Calls, {}); }

protected:
    void ActiveChanged() override { Calls.push_back(Active() ? "ActiveChanged on" : "ActiveChanged off"); }
    void DataSetChanged() override { Calls.push_back("DataSetChanged"); }
    void DataSetScrolled(int) override { Calls.push_back("DataSetScrolled"); }
    void EditingChanged() override { Calls.push_back(Editing() ? "EditingChanged on" : "EditingChanged off"); }
    void RecordChanged(TField* field) override {
        Calls.push_back("RecordChanged " + (field ? field->FieldName() : AnsiString("-")));
    }
    void LayoutChanged() override { Calls.push_back("LayoutChanged"); }
};

using TCalls = std::vector<std::string>;

// A table whose cursor adds the expression-calculated field Twice = Amount * 2 to the table's fields.
class TDoublingTable : public TVANTORTable {
public:
    using TVANTORTable::TVANTORTable;
    ~TDoublingTable() override {
        Destroying();
        Close();
        delete fTwice;
    }

protected:
    TDataCursor* CreateHandle() override {
        TDataCursor* cursor = TVANTORTable::CreateHandle();
        if (!fTwice) fTwice = MakeDoubling(cursor->GetFieldDefinitionByName("Amount").FieldNumber);
        std::vector<TFieldDefinition> fields;
        for (Integer position = 1; position <= cursor->FieldCount(); ++position)
            fields.push_back(cursor->GetFieldDefinitionByPos(position));
        TFieldDefinition twice = MakeFieldDefinition(Word(fields.size() + 1), "Twice", ntFloat);
        twice.Calculated = 1;
        field_mapping::SetExpression(twice, fTwice);
        fields.push_back(twice);
        cursor->SetFieldMapping(fields);
        return cursor;
    }

private:
    static TExpToken* MakeDoubling(Word amountField) {
        auto make = [](TExpTokenType type) {
            auto* token = new TExpToken;
            token->TokenType = type;
            token->DataType = ntFloat;
            token->SetDataSize(8);
            return token;
        };
        TExpToken* twice = make(etBINARY);
        twice->Operator = eoMUL;
        twice->Left = make(etFIELD);
        twice->Left->FieldName = "Amount";
        twice->Left->FieldNumber = amountField;
        twice->Left->Parent = twice;
        twice->Right = make(etCONST);
        const double two = 2;
        std::memcpy(twice->Right->Value(), &two, sizeof two);
        twice->Right->Parent = twice;
        return twice;
    }
    TExpToken* fTwice = nullptr;
};

class Links : public TAccessTest {};

TEST_F(Links, ALinkSeesTheTablesChanges) {
    CreateTable("people", PeopleStructure());
    TDoublingTable table;
    table.SetDatabaseName(database->DatabaseName());
    table.SetTableName("people");
    TDataSource source;
    source.SetDataSet(&table);
    TRecordingLink link;
    link.SetDataSource(&source);

    table.Open();
    EXPECT_EQ(link.Take(), (TCalls{"ActiveChanged on"}));
    for (int i = 1; i <= 3; ++i)
        AddPerson(table, i, "N" + std::to_string(i), i);
    link.Take();
    table.First();
    EXPECT_EQ(link.Take(), (TCalls{"DataSetChanged"}));
    table.Next();
    EXPECT_EQ(link.Take(), (TCalls{"DataSetScrolled"}));

    table.Edit();
    EXPECT_EQ(link.Take(), (TCalls{"EditingChanged on", "RecordChanged -"}));
    // A write of a data field may change the engine's calculated field, and the link hears of both.
    table.FieldByName("Name")->SetAsString("Renamed");
    EXPECT_EQ(link.Take(), (TCalls{"RecordChanged Name", "RecordChanged Twice"}));
    table.FieldByName("Amount")->SetAsFloat(21);
    EXPECT_EQ(link.Take(), (TCalls{"RecordChanged Amount", "RecordChanged Twice"}));
    EXPECT_DOUBLE_EQ(table.FieldByName("Twice")->AsFloat(), 42);
    table.Post();
    TCalls posted = link.Take();
    EXPECT_EQ(posted.front(), "EditingChanged off");
    EXPECT_EQ(posted.back(), "DataSetChanged");

    table.SetRange({Variant(2)}, {Variant(3)});
    EXPECT_EQ(link.Take(), (TCalls{"DataSetChanged"}));
    table.CancelRange();
    EXPECT_EQ(link.Take(), (TCalls{"DataSetChanged"}));
    table.SetKey();
    EXPECT_EQ(link.Take(), (TCalls{"EditingChanged on", "DataSetChanged"}));
    table.FieldByName("ID")->SetAsInteger(3);
    link.Take();
    table.Cancel();
    EXPECT_EQ(link.Take(), (TCalls{"EditingChanged off", "DataSetChanged"}));
    table.FindKey({Variant(3)});
    EXPECT_EQ(link.Take(), (TCalls{"DataSetChanged"}));

    table.Close();
    EXPECT_EQ(link.Take(), (TCalls{"ActiveChanged off"}));
}

// Pupils and their lessons: the lessons table follows the pupil table on PupilID.
class MasterDetail : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        pupils = &OpenPeople("pupils");
        CreateTable("lessons", MakeStructure({{"LessonID", ntInteger}, {"PupilID", ntInteger}, {"Minutes", ntInteger}},
                                             {{"", {1}, false, true}, {"ByPupil", {2, 1}}}));
        lessons = &NewTable("lessons");
        lessons->SetIndexName("ByPupil");
        lessons->Open();
        for (int p = 1; p <= 3; ++p)
            AddPerson(*pupils, p, "Pupil" + std::to_string(p), 0);
        int lesson = 0;
        for (int p : {1, 1, 2, 3, 3, 3}) {
            lessons->Append();
            lessons->FieldByName("LessonID")->SetAsInteger(++lesson);
            lessons->FieldByName("PupilID")->SetAsInteger(p);
            lessons->FieldByName("Minutes")->SetAsInteger(60);
            lessons->Post();
        }
        source.SetDataSet(pupils);
        lessons->SetMasterFields("ID");
        lessons->SetMasterSource(&source);
    }
    void TearDown() override {
        lessons->SetMasterSource(nullptr);
        TAccessTest::TearDown();
    }
    std::vector<int> LessonIDs() {
        std::vector<int> ids;
        lessons->First();
        while (!lessons->Eof()) {
            ids.push_back(lessons->FieldByName("LessonID")->AsInteger());
            lessons->Next();
        }
        return ids;
    }

    TVANTORTable* pupils = nullptr;
    TVANTORTable* lessons = nullptr;
    TDataSource source;
};

TEST_F(MasterDetail, TheDetailFollowsTheMaster) {
    struct TCase {
        int pupil;
        std::vector<int> lessonIDs;
    };
    const TCase cases[] = {{1, {1, 2}}, {3, {4, 5, 6}}, {2, {3}}, {1, {1, 2}}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(pupils->Locate("ID", Variant(c.pupil), {}));
        EXPECT_EQ(lessons->GetRanged(), true);
        EXPECT_EQ(LessonIDs(), c.lessonIDs) << "pupil " << c.pupil;
        EXPECT_EQ(lessons->RecordCount(), int(c.lessonIDs.size()));
    }
    // A new lesson belongs to the pupil shown.
    lessons->Append();
    EXPECT_EQ(lessons->FieldByName("PupilID")->AsInteger(), 1);
    lessons->FieldByName("LessonID")->SetAsInteger(7);
    lessons->Post();
    EXPECT_EQ(LessonIDs(), (std::vector<int>{1, 2, 7}));
    // A pupil without lessons shows none.
    AddPerson(*pupils, 4, "Pupil4", 0);
    EXPECT_TRUE(lessons->IsEmpty());

    std::vector<TField*> masterFields, detailFields;
    lessons->GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(masterFields.size(), 1u);
    EXPECT_EQ(masterFields[0]->FieldName(), "ID");
    ASSERT_EQ(detailFields.size(), 2u);
    EXPECT_EQ(detailFields[0]->FieldName(), "PupilID");

    // Switching the detail's index applies the master range again on the new index.
    lessons->SetIndexFieldNames("PupilID");
    EXPECT_TRUE(lessons->GetRanged());
    // A closed master lets the detail show every lesson.
    pupils->Close();
    EXPECT_FALSE(lessons->GetRanged());
    EXPECT_EQ(lessons->RecordCount(), 7);
}

TEST_F(MasterDetail, LinksMayNotGoInACircle) {
    TDataSource lessonSource;
    lessonSource.SetDataSet(lessons);
    EXPECT_EQ(ErrorText([&] { pupils->SetMasterSource(&lessonSource); }), "Circular data links are not allowed");
    EXPECT_EQ(ErrorText([&] { lessons->SetMasterSource(&lessonSource); }), "Circular data links are not allowed");
}

// Visits on days: the visits table follows the days table on the day, a date that one day leaves empty.
// What the detail shows for each day is what a range on the master's value shows in a table of its own.
TEST_F(Links, ADetailOnADateShowsTheRangeOfTheMastersValue) {
    CreateTable("days", MakeStructure({{"DayID", ntInteger}, {"Day", ntDate}}, {{"", {1}, false, true}}));
    CreateTable("visits", MakeStructure({{"VisitID", ntInteger}, {"Day", ntDate}},
                                        {{"", {1}, false, true}, {"ByDay", {2, 1}}}));
    TVANTORTable& days = NewTable("days");
    days.Open();
    TVANTORTable& visits = NewTable("visits");
    visits.Open();
    const TDateTime monday = EncodeDate(2024, 3, 4);
    // Day 2 has no date; day 3's date has no visits.
    const std::vector<std::pair<int, TDateTime>> dayRows = {{1, monday}, {2, 0}, {3, monday + 2}, {4, monday + 1}};
    for (const auto& [id, day] : dayRows) {
        days.Append();
        days.FieldByName("DayID")->SetAsInteger(id);
        if (day != 0) days.FieldByName("Day")->SetAsDateTime(day);
        days.Post();
    }
    const std::vector<std::pair<int, TDateTime>> visitRows = {{1, monday}, {2, monday}, {3, 0},
                                                              {4, monday + 1}, {5, monday + 1}, {6, monday + 1}};
    for (const auto& [id, day] : visitRows) {
        visits.Append();
        visits.FieldByName("VisitID")->SetAsInteger(id);
        if (day != 0) visits.FieldByName("Day")->SetAsDateTime(day);
        visits.Post();
    }
    visits.Close();
    visits.SetIndexName("ByDay");
    visits.Open();
    TVANTORTable& ranged = NewTable("visits");
    ranged.SetIndexName("ByDay");
    ranged.Open();
    TDataSource source;
    source.SetDataSet(&days);
    visits.SetMasterFields("Day");
    visits.SetMasterSource(&source);

    // The visit IDs shown, each with the record number the detail gives it.
    auto shown = [](TVANTORTable& table) {
        std::vector<std::pair<int, int>> rows;
        for (table.First(); !table.Eof(); table.Next())
            rows.emplace_back(table.FieldByName("VisitID")->AsInteger(), table.RecNo());
        return rows;
    };
    const std::vector<std::vector<int>> expected = {{1, 2}, {3}, {}, {4, 5, 6}};
    int day = 0;
    for (days.First(); !days.Eof(); days.Next(), ++day) {
        const Variant value = days.FieldByName("Day")->AsVariant();
        ranged.SetRange({value}, {value});
        const auto rows = shown(visits);
        EXPECT_EQ(rows, shown(ranged)) << "day " << day + 1;
        std::vector<int> ids, numbers, counted;
        for (const auto& [id, number] : rows) {
            ids.push_back(id);
            numbers.push_back(number);
            counted.push_back(int(numbers.size()));
        }
        EXPECT_EQ(ids, expected[std::size_t(day)]) << "day " << day + 1;
        EXPECT_EQ(numbers, counted) << "day " << day + 1;
        EXPECT_EQ(visits.RecordCount(), int(ids.size())) << "day " << day + 1;
        if (ids.size() < 2) continue;
        // A bookmark of the range's last record brings its number back after a walk from the start.
        visits.Last();
        const TBookmark last = visits.GetBookmark();
        visits.First();
        EXPECT_EQ(visits.RecNo(), 1);
        visits.GotoBookmark(last);
        EXPECT_EQ(visits.FieldByName("VisitID")->AsInteger(), ids.back());
        EXPECT_EQ(visits.RecNo(), int(ids.size()));
    }
    EXPECT_EQ(day, 4);
    visits.SetMasterSource(nullptr);
}

// After every master move, without a First of its own, a detail stands on the first record of the
// master value's range: the same records both ways, numbered from 1 and counted, one change notice to its
// links and one pair of scroll events. A move to a master record of the same value leaves the detail where
// it was; a master value set to NULL while editing shows the records without a value; an edit of the
// detail is posted by the move; a filter on the detail holds in every range.
TEST_F(Links, ADetailStandsOnItsRangesFirstRecordAfterEveryMasterMove) {
    const std::pair<const char*, TTableStructure> structures[] = {
        {"days", MakeStructure({{"DayID", ntInteger}, {"Day", ntDate}}, {{"", {1}, false, true}})},
        {"visits", MakeStructure({{"VisitID", ntInteger}, {"Day", ntDate}, {"Minutes", ntInteger}},
                                 {{"", {1}, false, true}, {"ByDay", {2, 1}}})}};
    std::vector<TVANTORTable*> opened;
    for (const auto& [name, structure] : structures) {
        CreateTable(name, structure);
        opened.push_back(&NewTable(name));
        opened.back()->Open();
    }
    TVANTORTable& days = *opened[0];
    TVANTORTable& visits = *opened[1];
    const TDateTime monday = EncodeDate(2024, 3, 4);
    // Day 2 has no date, day 3's date has no visits, day 5 has day 4's date.
    for (const auto& [id, day] : std::vector<std::pair<int, TDateTime>>{
             {1, monday}, {2, 0}, {3, monday + 2}, {4, monday + 1}, {5, monday + 1}}) {
        days.Append();
        days.FieldByName("DayID")->SetAsInteger(id);
        if (day != 0) days.FieldByName("Day")->SetAsDateTime(day);
        days.Post();
    }
    for (const auto& [id, day] : std::vector<std::pair<int, TDateTime>>{
             {1, monday}, {2, monday}, {3, 0}, {4, monday + 1}, {5, monday + 1}, {6, monday + 1}}) {
        visits.Append();
        visits.FieldByName("VisitID")->SetAsInteger(id);
        if (day != 0) visits.FieldByName("Day")->SetAsDateTime(day);
        visits.FieldByName("Minutes")->SetAsInteger(60);
        visits.Post();
    }
    visits.Close();
    visits.SetIndexName("ByDay");
    visits.Open();
    TDataSource visitSource;
    visitSource.SetDataSet(&visits);
    TRecordingLink link;
    link.SetDataSource(&visitSource);
    int beforeScrolls = 0, afterScrolls = 0;
    visits.BeforeScroll = [&](TDataSet*) { ++beforeScrolls; };
    visits.AfterScroll = [&](TDataSet*) { ++afterScrolls; };
    TDataSource daySource;
    daySource.SetDataSet(&days);
    visits.SetMasterFields("Day");
    visits.SetMasterSource(&daySource);
    link.Take();

    TField* visitID = visits.FieldByName("VisitID");
    // The detail as the master move left it, then its records forward from there and back from the end.
    auto checkShown = [&](const std::vector<int>& ids, bool numbered, const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(link.Take(), (TCalls{"DataSetChanged"}));
        EXPECT_EQ(beforeScrolls, 1);
        EXPECT_EQ(afterScrolls, 1);
        beforeScrolls = afterScrolls = 0;
        EXPECT_TRUE(visits.Bof());
        EXPECT_EQ(visits.Eof(), ids.empty());
        EXPECT_EQ(visits.IsEmpty(), ids.empty());
        if (ids.empty()) return;
        EXPECT_EQ(visitID->AsInteger(), ids.front());
        if (numbered) {
            EXPECT_EQ(visits.RecNo(), 1);
            EXPECT_EQ(visits.RecordCount(), int(ids.size()));
        }
        std::vector<int> forward, backward;
        for (; !visits.Eof(); visits.Next())
            forward.push_back(visitID->AsInteger());
        for (visits.Last(); !visits.Bof(); visits.Prior())
            backward.insert(backward.begin(), visitID->AsInteger());
        EXPECT_EQ(forward, ids);
        EXPECT_EQ(backward, ids);
        link.Take();
        beforeScrolls = afterScrolls = 0;
    };
    const std::vector<std::vector<int>> all = {{1, 2}, {3}, {}, {4, 5, 6}};
    const std::vector<std::vector<int>> filtered = {{1, 2}, {3}, {}, {5, 6}};
    for (const bool withFilter : {false, true}) {
        const auto& expected = withFilter ? filtered : all;
        const std::string pass = withFilter ? "filtered, " : "";
        days.Last();
        link.Take();
        beforeScrolls = afterScrolls = 0;
        days.First();
        checkShown(expected[0], !withFilter, pass + "day 1");
        for (int day = 2; day <= 4; ++day) {
            days.Next();
            checkShown(expected[std::size_t(day - 1)], !withFilter, pass + "day " + std::to_string(day));
        }
        // Day 5 has day 4's date: the detail's range stands, and so does its last record.
        visits.Last();
        link.Take();
        beforeScrolls = afterScrolls = 0;
        days.Next();
        EXPECT_EQ(days.FieldByName("DayID")->AsInteger(), 5);
        EXPECT_EQ(link.Take(), TCalls{});
        EXPECT_EQ(beforeScrolls + afterScrolls, 0);
        EXPECT_EQ(visitID->AsInteger(), 6);
        // Back over the days the other way.
        for (int day = 3; day >= 1; --day) {
            days.Prior();
            if (day == 3) days.Prior(); // from day 5 over day 4
            checkShown(expected[std::size_t(day - 1)], !withFilter, pass + "back, day " + std::to_string(day));
        }
        visits.SetFilterText("VisitID <> 4");
        visits.SetFiltered(true);
        link.Take();
    }
    visits.SetFiltered(false);
    link.Take();

    // An edit of the detail is posted by the master's move; the range of the master's next value follows.
    days.First();
    link.Take();
    beforeScrolls = afterScrolls = 0;
    visits.Edit();
    visits.FieldByName("Minutes")->SetAsInteger(90);
    link.Take();
    days.Next();
    EXPECT_EQ(visits.State(), dsBrowse);
    TCalls calls = link.Take();
    EXPECT_EQ(calls.back(), "DataSetChanged");
    beforeScrolls = afterScrolls = 0;
    EXPECT_EQ(visitID->AsInteger(), 3);
    days.Prior();
    link.Take();
    EXPECT_EQ(visitID->AsInteger(), 1);
    EXPECT_EQ(visits.FieldByName("Minutes")->AsInteger(), 90);

    // The master's value set to NULL while it is edited shows the visits without a date; a cancel
    // brings the master's own range back.
    visits.Next();
    link.Take();
    beforeScrolls = afterScrolls = 0;
    days.Edit();
    days.FieldByName("Day")->Clear();
    checkShown({3}, true, "master value NULL");
    days.Cancel();
    checkShown({1, 2}, true, "master edit cancelled");
    visits.SetMasterSource(nullptr);
}

// A grid's window of forty records over a table: after walks both ways, edits, inserts and deletes it
// shows the records around the current one in key order, and a second table of a wider record opened by
// the same component (its buffers made again at the new size) shows its own values.
TEST_F(Links, AGridsWindowShowsItsRecordsAfterWalksAndChanges) {
    TVANTORTable& table = OpenPeople();
    for (int i = 1; i <= 100; ++i)
        AddPerson(table, i, "P" + std::to_string(i), i * 1.5);
    TDataSource source;
    source.SetDataSet(&table);
    TDataLink grid;
    grid.SetBufferCount(40);
    grid.SetDataSource(&source);
    // The window's IDs and names, each name checked against its ID.
    const auto nameOfId = [&](int id) { EXPECT_EQ(table.FieldByName("Name")->AsString(), "P" + std::to_string(id)); };
    auto window = [&](const AnsiString& field = "ID") {
        return WindowValues(grid, table, field, field == "ID" ? std::function<void(int)>(nameOfId) : nullptr);
    };
    auto run = [](int first, int last) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    table.First();
    EXPECT_EQ(window(), run(1, 40));
    for (int i = 1; i < 100; ++i)
        table.Next();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 100);
    EXPECT_EQ(window(), run(61, 100));
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(window(), run(61, 100));
    for (int i = 1; i < 70; ++i)
        table.Prior();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 31);
    EXPECT_EQ(window(), run(31, 70));

    // An edit in the window shows at once; a delete closes the gap from the records after the window.
    table.MoveBy(5);
    table.Edit();
    table.FieldByName("Amount")->SetAsFloat(-1);
    table.Post();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 36);
    EXPECT_DOUBLE_EQ(table.FieldByName("Amount")->AsFloat(), -1);
    EXPECT_EQ(window(), run(31, 70));
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 37);
    std::vector<int> without = run(31, 71);
    without.erase(without.begin() + 5);
    EXPECT_EQ(window(), without);
    // A new record lands in key order within the window.
    AddPerson(table, 36, "P36", 2);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 36);
    std::vector<int> shown = window();
    EXPECT_EQ(shown.size(), 40u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_NE(std::find(shown.begin(), shown.end(), 36), shown.end());
    EXPECT_EQ(IDs(table), run(1, 100));

    table.Close();
    CreateTable("wide", MakeStructure({{"ID", ntInteger}, {"Note", ntString, 200}, {"Code", ntInteger}},
                                      {{"", {1}, false, true}}));
    table.SetTableName("wide");
    table.Open();
    for (int i = 1; i <= 50; ++i) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(i);
        table.FieldByName("Note")->SetAsString(std::string(150, char('a' + i % 26)));
        table.FieldByName("Code")->SetAsInteger(i * 7);
        table.Post();
    }
    table.First();
    for (int i = 1; i < 50; ++i)
        table.Next();
    std::vector<int> codes;
    for (int id = 11; id <= 50; ++id)
        codes.push_back(id * 7);
    EXPECT_EQ(window("Code"), codes);
    grid.SetActiveRecord(0);
    EXPECT_EQ(table.FieldByName("Note")->AsString(), std::string(150, char('a' + 11 % 26)));
    grid.SetDataSource(nullptr);
}

// A grid's window of forty walked forward one record at a time under a filter (an engine condition and a
// record handler together): every step shows the next visible record, the window holds the forty visible
// records up to it, and bookmarks taken on the way lead back to their records, which the window then
// holds in order.
TEST_F(Links, AGridsFilteredWindowKeepsItsRecordsAndBookmarksOnAWalk) {
    TVANTORTable& table = OpenPeople();
    for (int i = 1; i <= 300; ++i)
        AddPerson(table, i, "P" + std::to_string(i), i);
    TDataSource source;
    source.SetDataSet(&table);
    TDataLink grid;
    grid.SetBufferCount(40);
    grid.SetDataSource(&source);
    auto window = [&] {
        return WindowValues(grid, table, "ID",
                            [&](int id) { EXPECT_EQ(table.FieldByName("Name")->AsString(), "P" + std::to_string(id)); });
    };
    std::vector<int> visible;
    for (int id = 21; id <= 300; ++id)
        if (id % 3 != 0) visible.push_back(id);
    table.SetFilter("ID > 20");
    table.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() % 3 != 0; });
    table.SetFiltered(true);

    std::vector<std::pair<TBookmark, int>> marks;
    table.First();
    for (std::size_t step = 0; step < visible.size(); ++step) {
        ASSERT_FALSE(table.Eof()) << step;
        ASSERT_EQ(table.FieldByName("ID")->AsInteger(), visible[step]) << step;
        EXPECT_DOUBLE_EQ(table.FieldByName("Amount")->AsFloat(), visible[step]) << step;
        if (step % 17 == 5) marks.emplace_back(table.GetBookmark(), visible[step]);
        if (step >= 39 && step % 13 == 0) {
            const auto end = visible.begin() + std::ptrdiff_t(step) + 1;
            ASSERT_EQ(window(), std::vector<int>(end - 40, end)) << step;
        }
        table.Next();
    }
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(window(), std::vector<int>(visible.end() - 40, visible.end()));

    ASSERT_GE(marks.size(), 10u);
    for (const auto& [mark, id] : marks) {
        ASSERT_TRUE(table.BookmarkValid(mark)) << id;
        table.GotoBookmark(mark);
        EXPECT_EQ(table.FieldByName("ID")->AsInteger(), id);
        const std::vector<int> shown = window();
        EXPECT_EQ(shown.size(), 40u) << id;
        EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << id;
        // The window is a run of consecutive visible records.
        const auto first = std::find(visible.begin(), visible.end(), shown.front());
        ASSERT_NE(first, visible.end()) << id;
        ASSERT_LE(first + 40, visible.end()) << id;
        EXPECT_EQ(shown, std::vector<int>(first, first + 40)) << id;
        // A walk on from the bookmark goes on in order.
        table.Next();
        const auto next = std::find(visible.begin(), visible.end(), id) + 1;
        if (next != visible.end()) {
            EXPECT_EQ(table.FieldByName("ID")->AsInteger(), *next) << id;
        } else {
            EXPECT_TRUE(table.Eof());
        }
    }
    table.SetFiltered(false);
    table.SetOnFilterRecord(nullptr);
    grid.SetDataSource(nullptr);
}

// The master walked backwards, a detail record edited while the master moves, and the detail's index
// switched under the link: each time the detail shows the lessons of the pupil shown.
TEST_F(MasterDetail, TheDetailFollowsTheMasterBackwardAndAcrossItsOwnChanges) {
    const std::vector<std::vector<int>> byPupil = {{1, 2}, {3}, {4, 5, 6}};
    std::vector<int> pupilsSeen;
    for (pupils->Last(); !pupils->Bof(); pupils->Prior()) {
        const int pupil = pupils->FieldByName("ID")->AsInteger();
        pupilsSeen.push_back(pupil);
        EXPECT_EQ(LessonIDs(), byPupil[std::size_t(pupil - 1)]) << "pupil " << pupil;
    }
    EXPECT_EQ(pupilsSeen, (std::vector<int>{3, 2, 1}));

    // An edit of a lesson's minutes is posted when the master moves on, and the next pupil's range holds.
    ASSERT_TRUE(pupils->Locate("ID", Variant(3), {}));
    lessons->First();
    lessons->Edit();
    lessons->FieldByName("Minutes")->SetAsInteger(90);
    pupils->Prior();
    EXPECT_EQ(lessons->State(), dsBrowse);
    EXPECT_EQ(LessonIDs(), (std::vector<int>{3}));
    pupils->Next();
    lessons->First();
    EXPECT_EQ(lessons->FieldByName("LessonID")->AsInteger(), 4);
    EXPECT_EQ(lessons->FieldByName("Minutes")->AsInteger(), 90);

    // A lesson moved to another pupil by an edit leaves this pupil's range and joins the other's, though
    // the master comes back to a value whose range was set before.
    lessons->Edit();
    lessons->FieldByName("PupilID")->SetAsInteger(2);
    lessons->Post();
    pupils->Prior();
    EXPECT_EQ(LessonIDs(), (std::vector<int>{3, 4}));
    pupils->Next();
    EXPECT_EQ(LessonIDs(), (std::vector<int>{5, 6}));
    // A lesson appended under a pupil is seen when the master leaves and comes back.
    lessons->Append();
    lessons->FieldByName("LessonID")->SetAsInteger(7);
    lessons->Post();
    pupils->Prior();
    pupils->Next();
    EXPECT_EQ(LessonIDs(), (std::vector<int>{5, 6, 7}));

    // On an index of the link's field alone the range holds the same pupil's lessons.
    const auto sortedIDs = [&] {
        std::vector<int> ids = LessonIDs();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    lessons->SetIndexFieldNames("PupilID");
    EXPECT_EQ(sortedIDs(), (std::vector<int>{5, 6, 7}));
    pupils->First();
    EXPECT_EQ(sortedIDs(), (std::vector<int>{1, 2}));
    pupils->Next();
    EXPECT_EQ(sortedIDs(), (std::vector<int>{3, 4}));
}

// A detail whose key field is an integer of another width than the master's follows it as well: the
// master's value passes converted to the detail's type.
TEST_F(Links, ADetailKeyOfAnotherIntegerTypeFollowsTheMaster) {
    TVANTORTable& pupils = OpenPeople("pupils");
    for (int p = 1; p <= 3; ++p)
        AddPerson(pupils, p, "Pupil" + std::to_string(p), 0);
    // Lessons 1 to 5 belong to pupils 3, 1, 3, 1, 3; pupil 2 has none.
    const std::vector<std::vector<int>> byPupil = {{2, 4}, {}, {1, 3, 5}};
    for (const TNativeType type : {ntSmallInt, ntWord, ntLargeInt}) {
        const AnsiString name = "lessons" + std::to_string(int(type));
        CreateTable(name, MakeStructure({{"LessonID", ntInteger}, {"PupilID", type}},
                                        {{"", {1}, false, true}, {"ByPupil", {2, 1}}}));
        TVANTORTable& lessons = NewTable(name);
        lessons.SetIndexName("ByPupil");
        lessons.Open();
        int lesson = 0;
        for (int p : {3, 1, 3, 1, 3}) {
            lessons.Append();
            lessons.FieldByName("LessonID")->SetAsInteger(++lesson);
            lessons.FieldByName("PupilID")->SetAsInteger(p);
            lessons.Post();
        }
        TDataSource source;
        source.SetDataSet(&pupils);
        lessons.SetMasterFields("ID");
        lessons.SetMasterSource(&source);
        for (pupils.First(); !pupils.Eof(); pupils.Next()) {
            const int pupil = pupils.FieldByName("ID")->AsInteger();
            std::vector<int> ids;
            for (lessons.First(); !lessons.Eof(); lessons.Next())
                ids.push_back(lessons.FieldByName("LessonID")->AsInteger());
            EXPECT_EQ(ids, byPupil[std::size_t(pupil - 1)]) << "type " << int(type) << ", pupil " << pupil;
        }
        lessons.SetMasterSource(nullptr);
    }
}


// A table whose class acts on the notices of a move: it counts the browse-mode checks and the scrolls.
class TNoticedTable : public TVANTORTable {
public:
    using TVANTORTable::TVANTORTable;
    int Checks = 0, Scrolls = 0;

protected:
    void DataEvent(TDataEvent event, std::intptr_t info) override {
        if (event == deCheckBrowseMode) ++Checks;
        if (event == deDataSetScroll) ++Scrolls;
        TVANTORTable::DataEvent(event, info);
    }
};

// A window kept by a plain link, whose handlers do nothing, over a walk forward and back, with the
// controls switched off for a stretch: at every step its place and size are those a link that hears
// every notice has (a link of its own class, a plain link whose source has a handler, a plain link on a
// table class that acts on the notices), and the table class hears every check and scroll that a
// listening link hears. A handler set while the step runs hears the step, and an edit in progress is
// posted by the step.
TEST_F(Links, APlainLinksWindowFollowsAWalkAsAListeningLinksDoes) {
    CreateTable("people", PeopleStructure());
    {
        TVANTORTable& table = NewTable("people");
        table.Open();
        for (int i = 1; i <= 60; ++i)
            AddPerson(table, i, "P" + std::to_string(i), i);
        table.Close();
    }
    enum TRoad { Plain, OwnClass, SourceHandler, NoticedTable };
    struct TTrace {
        std::vector<std::string> Steps;
        int Scrolled = 0, Checks = 0, Scrolls = 0;
    };
    const auto walk = [&](TRoad road, int buffers) {
        TNoticedTable noticed;
        TVANTORTable plain;
        TVANTORTable& table = road == NoticedTable ? noticed : plain;
        table.SetDatabaseName(database->DatabaseName());
        table.SetTableName("people");
        TDataSource source;
        source.SetDataSet(&table);
        if (road == SourceHandler) source.OnDataChange = [](TDataSource*, TField*) {};
        TRecordingLink recording;
        TDataLink plainLink;
        TDataLink& link = road == OwnClass ? recording : plainLink;
        link.SetBufferCount(buffers);
        link.SetDataSource(&source);
        table.Open();
        TTrace trace;
        const auto note = [&] {
            trace.Steps.push_back(std::to_string(table.FieldByName("ID")->AsInteger()) + (table.Eof() ? " eof" : "") +
                                  " at " + std::to_string(link.ActiveRecord()) + " of " +
                                  std::to_string(link.RecordCount()));
        };
        table.First();
        for (int i = 0; i < 30; ++i) {
            table.Next();
            note();
        }
        table.DisableControls();
        for (int i = 0; i < 4; ++i)
            table.Next();
        table.EnableControls();
        note();
        for (int i = 0; i < 30; ++i) {
            table.Next();
            note();
        }
        table.MoveBy(-12);
        note();
        for (int i = 0; i < 3; ++i) {
            table.Prior();
            note();
        }
        for (int i = 0; i < 20; ++i) {
            table.Next();
            note();
        }
        for (const std::string& call : recording.Take())
            trace.Scrolled += call == "DataSetScrolled";
        trace.Checks = noticed.Checks;
        trace.Scrolls = noticed.Scrolls;
        table.Close();
        link.SetDataSource(nullptr);
        return trace;
    };
    for (int buffers : {1, 3, 40}) {
        SCOPED_TRACE(buffers);
        const TTrace plain = walk(Plain, buffers);
        EXPECT_EQ(plain.Steps.size(), 85u);
        EXPECT_EQ(plain.Steps[29], "31 at " + std::to_string(std::min(30, buffers - 1)) + " of " +
                                       std::to_string(buffers));
        EXPECT_EQ(plain.Steps[60].substr(0, 6), "60 eof");
        for (TRoad road : {OwnClass, SourceHandler, NoticedTable}) {
            SCOPED_TRACE(int(road));
            EXPECT_EQ(walk(road, buffers).Steps, plain.Steps);
        }
        const TTrace own = walk(OwnClass, buffers);
        const TTrace noticed = walk(NoticedTable, buffers);
        EXPECT_GT(own.Scrolled, 0);
        // The table's class hears the four steps with the controls switched off as well; the links do not.
        EXPECT_EQ(noticed.Scrolls, own.Scrolled + 4);
        EXPECT_GE(noticed.Checks, 84);
    }

    // A plain link alone: a handler that the step's before-scroll hook sets on the source hears that
    // step's scroll; a step posts the edit in progress.
    TVANTORTable& table = NewTable("people");
    TDataSource source;
    source.SetDataSet(&table);
    TDataLink link;
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    table.Open();
    int changes = 0;
    table.BeforeScroll = [&](TDataSet*) {
        source.OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    };
    table.Next();
    table.Next();
    table.Next();
    EXPECT_EQ(changes, 3);
    table.BeforeScroll = nullptr;
    source.OnDataChange = nullptr;
    table.Edit();
    table.FieldByName("Name")->SetAsString("Renamed");
    table.Next();
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 5);
    table.Prior();
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Renamed");
    EXPECT_EQ(link.ActiveRecord(), 1);
    link.SetDataSource(nullptr);
}

// A detail's record numbers as its walk reads them, before anything asks for the range's count, over
// ranges that start anywhere in the small leaves of the detail's index: on every master move, on master
// values with no details, on a master value set to NULL, after an edit that moves a detail record to the
// next master value's range (posted by the move), and under a filter; the count asked after the walk and
// the numbers walked back from the end agree.
TEST_F(Links, ADetailNumbersItsRecordsFromItsRangesStartOnEveryMasterMove) {
    CreateTable("days", MakeStructure({{"DayID", ntInteger}, {"Day", ntInteger}}, {{"", {1}, false, true}}));
    TTableStructure visitsStructure =
        MakeStructure({{"VisitID", ntInteger}, {"Day", ntInteger}}, {{"", {1}, false, true}, {"ByDay", {2, 1}}});
    visitsStructure.IndexPageSize = 1024;
    CreateTable("visits", visitsStructure);
    TVANTORTable& days = NewTable("days");
    TVANTORTable& visits = NewTable("visits");
    days.Open();
    visits.SetIndexName("ByDay");
    visits.Open();
    // Day d (DayID d) has d % 4 visits, so that many leaves of the index start a day's range; DayID 13
    // has no day, and the visits without a day are four.
    std::map<int, std::vector<int>> byDay; // 0: the visits without a day
    int visit = 0;
    auto addVisit = [&](int day) {
        visits.Append();
        visits.FieldByName("VisitID")->SetAsInteger(++visit);
        if (day != 0) visits.FieldByName("Day")->SetAsInteger(day);
        visits.Post();
        byDay[day].push_back(visit);
    };
    for (int day = 200; day >= 1; --day) {
        days.Append();
        days.FieldByName("DayID")->SetAsInteger(day);
        if (day != 13) days.FieldByName("Day")->SetAsInteger(day);
        days.Post();
        for (int i = 0; i < day % 4; ++i)
            addVisit(day);
        if (day % 50 == 0) addVisit(0);
    }
    TDataSource daySource;
    daySource.SetDataSet(&days);
    visits.SetMasterFields("Day");
    visits.SetMasterSource(&daySource);
    TField* visitID = visits.FieldByName("VisitID");
    TField* day = days.FieldByName("Day");

    // The detail as the master's move left it: its records and their numbers forward, then the count,
    // then the numbers back from the end.
    auto check = [&](const std::vector<int>& expected, bool numbered, const std::string& where) {
        SCOPED_TRACE(where);
        std::vector<int> ids, numbers, expectedNumbers, backward;
        for (; !visits.Eof(); visits.Next()) {
            ids.push_back(visitID->AsInteger());
            numbers.push_back(visits.RecNo());
            expectedNumbers.push_back(int(ids.size()));
            ASSERT_LE(ids.size(), expected.size());
        }
        EXPECT_EQ(ids, expected);
        if (!numbered) return;
        EXPECT_EQ(numbers, expectedNumbers);
        EXPECT_EQ(visits.RecordCount(), int(expected.size()));
        numbers.clear();
        for (visits.Last(); !visits.Bof(); visits.Prior())
            numbers.insert(numbers.begin(), visits.RecNo());
        if (!expected.empty()) EXPECT_EQ(numbers, expectedNumbers);
    };
    auto shown = [&] { return day->IsNull() ? 0 : day->AsInteger(); };
    for (days.First(); !days.Eof(); days.Next())
        check(byDay[shown()], true, "day " + std::to_string(shown()));
    for (days.Last(); !days.Bof(); days.Prior())
        check(byDay[shown()], true, "back, day " + std::to_string(shown()));

    // The master's value set to NULL while it is edited, and back after the cancel.
    days.First();
    days.Edit();
    day->Clear();
    check(byDay[0], true, "master value NULL");
    days.Cancel();
    check(byDay[shown()], true, "master edit cancelled");

    // The first visit of each of the first days moved to the next day's range by an edit that the
    // master's move posts (day 1's only visit leaves its range empty).
    days.First();
    for (int from = 1; from <= 4; ++from) {
        ASSERT_EQ(shown(), from);
        const std::string where = "after the edit, day " + std::to_string(from);
        ASSERT_FALSE(visits.Eof()) << where;
        visits.Edit();
        visits.FieldByName("Day")->SetAsInteger(from + 1);
        const int moved = visitID->AsInteger();
        days.Next();
        EXPECT_EQ(visits.State(), dsBrowse);
        byDay[from].erase(byDay[from].begin());
        byDay[from + 1].push_back(moved);
        std::sort(byDay[from + 1].begin(), byDay[from + 1].end());
        check(byDay[from + 1], true, where + ", the next day");
        days.Prior();
        check(byDay[from], true, where);
        days.Next();
    }

    // Under a filter the detail shows the records it lets through (their numbers are the filter's own).
    visits.SetFilterText("VisitID <> 17 AND VisitID <> 40");
    visits.SetFiltered(true);
    for (days.First(); !days.Eof(); days.Next()) {
        std::vector<int> expected;
        for (int id : byDay[shown()])
            if (id != 17 && id != 40) expected.push_back(id);
        check(expected, false, "filtered, day " + std::to_string(shown()));
    }
    visits.SetFiltered(false);
    visits.SetMasterSource(nullptr);
}

} // namespace
