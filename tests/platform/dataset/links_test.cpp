#include <algorithm>

#include "dataset_fixture.h"

namespace {

using Log = std::vector<std::string>;

TEST_F(PeopleTest, FieldDataLinkFollowsItsField) {
    Log log;
    TFieldDataLink link;
    AnsiString shown;
    AnsiString typed;
    link.OnDataChange = [&](TDataLink*) {
        shown = link.Field() ? link.Field()->Text() : "";
        log.push_back("data:" + shown);
    };
    link.OnEditingChange = [&](TDataLink*) { log.push_back(link.Editing() ? "editing" : "browsing"); };
    link.OnUpdateData = [&](TDataLink*) { link.Field()->SetText(typed); };
    link.OnActiveChange = [&](TDataLink*) { log.push_back(link.Active() ? "active" : "inactive"); };
    link.SetFieldName("Name");
    link.SetDataSource(src);
    ds->Open();
    EXPECT_EQ(link.Field(), ds->FieldByName("Name"));
    EXPECT_EQ(log, (Log{"data:Ann", "active"}));
    log.clear();
    ds->Next();
    EXPECT_EQ(shown, "Bob");
    // The control types: the link edits, marks the change and writes it on post.
    EXPECT_TRUE(link.Edit());
    typed = "Bobby";
    link.Modified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Bobby");
    EXPECT_FALSE(link.IsModified());
    // A change of another field does not disturb the control.
    log.clear();
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(20);
    EXPECT_EQ(log, (Log{"editing", "data:Bobby"})); // entering edit state shows the record again
    log.clear();
    ds->FieldByName("ID")->SetAsInteger(21);
    EXPECT_TRUE(log.empty());
    ds->FieldByName("Name")->SetAsString("B");
    EXPECT_EQ(log.back(), "data:B");
    ds->Cancel();
    // Read-only links never edit; a missing field raises with the control's name.
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    TComponent control;
    control.SetName("EditName");
    link.SetControl(&control);
    EXPECT_THROW(link.SetFieldName("Nope"), EDatabaseError);
    ds->Close();
    EXPECT_EQ(log.back(), "inactive");
    EXPECT_EQ(link.Field(), nullptr);
}

// A walk's moves heard by a link: the source alone with one link and no handlers of its own, the same
// with a handler, and a second link beside it must all tell the link the same checks, scrolls and
// distances, for views of one and of three records, also when a read of the next record fails.
TEST_F(PeopleTest, WalkNoticesAreAlikeOnEveryRoadThroughTheSource) {
    struct TRun {
        Log Heard;
        std::vector<int> Scrolls;
        std::vector<int> Shown;
    };
    const auto walk = [&](int buffers, int road) {
        TRun run;
        src->SetDataSet(nullptr);
        TDataSource source;
        source.SetDataSet(ds);
        if (road == 1) source.OnDataChange = [](TDataSource*, TField*) {};
        Log otherLog;
        TRecordingLink other(&otherLog);
        if (road == 2) other.SetDataSource(&source);
        TRecordingLink link(&run.Heard);
        link.SetBufferCount(buffers);
        link.SetDataSource(&source);
        ds->Open();
        ds->First();
        run.Heard.clear();
        link.Scrolls.clear();
        const auto shown = [&] { run.Shown.push_back(ds->FieldByName("ID")->AsInteger()); };
        for (int i = 0; i < 5; ++i) {
            ds->Next();
            shown();
        }
        ds->MoveBy(-3);
        shown();
        ds->MoveBy(2);
        shown();
        // The read of the fourth row fails: the error comes through and the view stays where it was.
        ds->First();
        ds->FailNextAtRow = 3;
        ds->Next();
        ds->Next();
        run.Heard.push_back("before failure");
        EXPECT_EQ(ErrorOf([&] { ds->Next(); }), "read failed");
        EXPECT_FALSE(ds->Eof());
        shown();
        ds->FailNextAtRow = -1;
        ds->Next();
        shown();
        run.Scrolls = link.Scrolls;
        ds->Close();
        link.SetDataSource(nullptr);
        other.SetDataSource(nullptr);
        return run;
    };
    for (int buffers : {1, 3}) {
        SCOPED_TRACE(buffers);
        const TRun plain = walk(buffers, 0);
        EXPECT_EQ(plain.Shown, (std::vector<int>{2, 3, 4, 5, 5, 2, 4, 3, 4}));
        // A view of one record moves with every read; at the end, back over three, and on the failed
        // read it does not move.
        if (buffers == 1) EXPECT_EQ(plain.Scrolls, (std::vector<int>{1, 1, 1, 1, 0, -3, 2, 1, 1, 0, 1}));
        EXPECT_NE(std::find(plain.Heard.begin(), plain.Heard.end(), "link:checkbrowse"), plain.Heard.end());
        for (int road : {1, 2}) {
            SCOPED_TRACE(road);
            const TRun other = walk(buffers, road);
            EXPECT_EQ(other.Heard, plain.Heard);
            EXPECT_EQ(other.Scrolls, plain.Scrolls);
            EXPECT_EQ(other.Shown, plain.Shown);
        }
    }
}

// The links that hear a walk follow every change of the sources and links around the dataset: a link
// that goes away (removed or freed) leaves the one beside it hearing alone, a second source makes both
// sources' links hear, and a dataset left with no link at all walks without telling anyone.
TEST_F(PeopleTest, WalkNoticesFollowLinksAndSourcesAsTheyChange) {
    Log logA, logB, logC;
    TRecordingLink a(&logA);
    a.SetDataSource(src);
    ds->Open();
    ds->First();
    const auto id = [&] { return ds->FieldByName("ID")->AsInteger(); };
    const auto step = [&] {
        if (ds->Eof() || id() == 5) ds->First();
        logA.clear();
        logB.clear();
        logC.clear();
        a.Scrolls.clear();
        const int before = id();
        ds->Next();
        EXPECT_EQ(id(), before + 1);
    };
    const Log heard{"link:checkbrowse", "link:scrolled"};
    {
        auto b = std::make_unique<TRecordingLink>(&logB);
        b->SetDataSource(src);
        step();
        EXPECT_EQ(logA, heard);
        EXPECT_EQ(logB, heard);
        // b freed while still on the source: a hears alone.
        b.reset();
        step();
        EXPECT_EQ(logA, heard);
        EXPECT_EQ(a.Scrolls, std::vector<int>{1});
    }
    {
        // A second source with a link of its own, then taken away again.
        TDataSource other;
        TRecordingLink c(&logC);
        c.SetDataSource(&other);
        other.SetDataSet(ds);
        step();
        EXPECT_EQ(logA, heard);
        EXPECT_EQ(logC, heard);
        other.SetDataSet(nullptr);
        step();
        EXPECT_EQ(logA, heard);
        EXPECT_TRUE(logC.empty());
        // The link moves to the fixture's source and a leaves it: only c hears.
        c.SetDataSource(src);
        a.SetDataSource(nullptr);
        step();
        EXPECT_TRUE(logA.empty());
        EXPECT_EQ(logC, heard);
        c.SetDataSource(nullptr);
    }
    // No link at all, the last one freed: the walk goes on with nobody to tell.
    step();
    EXPECT_TRUE(logA.empty());
    a.SetDataSource(src);
    step();
    EXPECT_EQ(logA, heard);
    // The only link leaves, then the only link is freed: nobody hears, and nothing breaks.
    a.SetDataSource(nullptr);
    step();
    EXPECT_TRUE(logA.empty());
    {
        auto d = std::make_unique<TRecordingLink>(&logB);
        d->SetDataSource(src);
        step();
        EXPECT_EQ(logB, heard);
    }
    step();
    EXPECT_TRUE(logB.empty());
}

// One-record steps forward, through Next and MoveBy(1), at both ends of the data and inside a view:
// the ends, the record shown, the hooks and what the link hears, step by step.
TEST_F(PeopleTest, StepsForwardReportEndsHooksAndNoticesAtEveryPlace) {
    for (int buffers : {1, 3}) {
        SCOPED_TRACE(buffers);
        Log log;
        TRecordingLink link(&log);
        link.SetBufferCount(buffers);
        link.SetDataSource(src);
        Hook(log);
        ds->Open();
        Log steps;
        const auto step = [&](bool viaNext) {
            log.clear();
            link.Scrolls.clear();
            std::string line = "next";
            if (viaNext)
                ds->Next();
            else
                line = std::to_string(ds->MoveBy(1));
            line += std::string(ds->Bof() ? " bof" : "") + (ds->Eof() ? " eof" : "") + " id " +
                    std::to_string(ds->FieldByName("ID")->AsInteger()) + " first " +
                    std::to_string(link.ActiveRecord()) + ":";
            for (const std::string& heard : log) line += " " + heard;
            for (int distance : link.Scrolls) line += " " + std::to_string(distance);
            steps.push_back(line);
        };
        // From the first record past the last, then once more at the end; back to the first inside the
        // view and on again.
        ds->First();
        for (int i = 0; i < 5; ++i) step(i % 2 == 0);
        step(true);
        step(false);
        ds->First();
        EXPECT_TRUE(ds->Bof());
        step(true);
        step(false);
        ds->Close();
        link.SetDataSource(nullptr);
        const std::string heard = ": link:checkbrowse BeforeScroll link:scrolled AfterScroll ";
        const std::string atEnd = ": link:checkbrowse BeforeScroll";
        const Log expected =
            buffers == 1
                ? Log{"next id 2 first 0" + heard + "1", "1 id 3 first 0" + heard + "1",
                      "next id 4 first 0" + heard + "1", "1 id 5 first 0" + heard + "1",
                      "next eof id 5 first 0" + heard + "0", "next eof id 5 first 0" + atEnd,
                      "0 eof id 5 first 0" + atEnd, "next id 2 first 0" + heard + "1",
                      "1 id 3 first 0" + heard + "1"}
                : Log{"next id 2 first 1" + heard + "0", "1 id 3 first 2" + heard + "0",
                      "next id 4 first 2" + heard + "1", "1 id 5 first 2" + heard + "1",
                      "next eof id 5 first 2" + heard + "0", "next eof id 5 first 2" + atEnd,
                      "0 eof id 5 first 2" + atEnd, "next id 2 first 1" + heard + "0",
                      "1 id 3 first 2" + heard + "0"};
        EXPECT_EQ(steps, expected);
        ds->BeforeScroll = nullptr;
        ds->AfterScroll = nullptr;
    }
}

// The browse-mode check of every step reaches a lone link whatever handlers its source has, and does not
// reach it while the source is switched off; with a second link editing, the step first posts the edit
// through the check and both links hear it in order.
TEST_F(PeopleTest, AStepsBrowseCheckReachesTheLinksThatListen) {
    Log log;
    TRecordingLink link(&log);
    link.SetDataSource(src);
    ds->Open();
    const auto heardOnStep = [&] {
        log.clear();
        ds->Next();
        return std::count(log.begin(), log.end(), "link:checkbrowse");
    };
    EXPECT_EQ(heardOnStep(), 1);
    int changes = 0, updates = 0;
    src->OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    EXPECT_EQ(heardOnStep(), 1);
    src->OnUpdateData = [&](TDataSource*) { ++updates; };
    EXPECT_EQ(heardOnStep(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(updates, 0);
    src->SetEnabled(false);
    EXPECT_EQ(heardOnStep(), 0);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    src->SetEnabled(true);
    src->OnDataChange = nullptr;
    src->OnUpdateData = nullptr;

    Log otherLog;
    TRecordingLink other(&otherLog);
    other.SetDataSource(src);
    ds->First();
    ASSERT_TRUE(other.Edit());
    ds->FieldByName("Name")->SetAsString("Anna");
    log.clear();
    otherLog.clear();
    ds->Next();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    // The check asks both for their values and posts; the post's notices, then the step's scroll.
    const Log expected = {"link:checkbrowse", "link:updatedata", "link:updatedata", "link:checkbrowse",
                          "link:browsing",    "link:datasetchanged", "link:scrolled"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(otherLog, expected);
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Anna");
    ds->Close();
    other.SetDataSource(nullptr);
    link.SetDataSource(nullptr);
}

// A dataset's own work for a field's change (the modified flag, calculated fields, OnChange) and its
// events run alike whether no data source, one or two watch it; each source's link hears the same
// notices, the source added last first.
TEST_F(PeopleTest, ChangesAndMovesWithNoneOneOrTwoSources) {
    ds->FieldDefs().Update();
    for (int i = 0; i < ds->FieldDefs().Count(); ++i)
        ds->FieldDefs()[i]->CreateField(ds);
    auto* label = new TStringField(ds);
    label->SetFieldName("Label");
    label->SetSize(30);
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(ds);
    ds->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("Label")->SetAsString(d->FieldByName("Name")->AsString() + "#" + d->FieldByName("ID")->AsString());
    };
    Log changes;
    ds->FieldByName("Name")->OnChange = [&](TField* f) { changes.push_back("change:" + f->AsString()); };
    Log scrolls;
    ds->AfterScroll = [&](TDataSet* d) { scrolls.push_back("scroll:" + d->FieldByName("ID")->AsString()); };
    src->SetDataSet(nullptr);
    const Log expectedLink = {"link:checkbrowse", "link:editing", "link:recordchanged",
                              "link:recordchanged Label", "link:recordchanged Name",
                              "link:updatedata", "link:checkbrowse", "link:browsing", "link:datasetchanged",
                              "link:checkbrowse", "link:scrolled"};
    for (int sourceCount : {0, 1, 2}) {
        SCOPED_TRACE(sourceCount);
        Log shared;
        std::vector<std::unique_ptr<TDataSource>> sources;
        std::vector<std::unique_ptr<TRecordingLink>> links;
        std::vector<Log> logs(static_cast<std::size_t>(sourceCount));
        for (int i = 0; i < sourceCount; ++i) {
            sources.push_back(std::make_unique<TDataSource>());
            sources.back()->SetDataSet(ds);
            links.push_back(std::make_unique<TRecordingLink>(&logs[std::size_t(i)]));
            links.back()->SetDataSource(sources.back().get());
            sources.back()->OnDataChange = [&shared, i](TDataSource*, TField*) { shared.push_back("source" + std::to_string(i)); };
        }
        ds->Open();
        ds->First();
        for (Log& log : logs)
            log.clear();
        changes.clear();
        scrolls.clear();
        ds->Edit();
        EXPECT_FALSE(ds->Modified());
        ds->FieldByName("Name")->SetAsString("Zed");
        EXPECT_TRUE(ds->Modified());
        EXPECT_EQ(label->AsString(), "Zed#1");
        ds->Post();
        shared.clear();
        ds->Next();
        EXPECT_EQ(label->AsString(), "Bob#2");
        EXPECT_EQ(changes, (Log{"change:Zed"}));
        EXPECT_EQ(scrolls, (Log{"scroll:2"}));
        for (const Log& log : logs)
            EXPECT_EQ(log, expectedLink);
        Log order;
        for (int i = sourceCount; i-- > 0;)
            order.push_back("source" + std::to_string(i));
        EXPECT_EQ(shared, order);
        ds->First();
        ds->Edit();
        ds->FieldByName("Name")->SetAsString("Ann");
        ds->Post();
        ds->Close();
        links.clear();
        sources.clear();
    }
}

TEST_F(PeopleTest, SourceEnabledAndAutoEdit) {
    Log log;
    TRecordingLink link(&log);
    link.SetDataSource(src);
    ds->Open();
    EXPECT_TRUE(link.Active());
    src->SetEnabled(false);
    EXPECT_FALSE(link.Active());
    src->SetEnabled(true);
    src->SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    src->SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());
    ds->Cancel();
    int changes = 0;
    src->OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    ds->Next();
    EXPECT_EQ(changes, 1);
}

TEST_F(PeopleTest, FreedDatasetDetachesSourcesAndLinks) {
    Log log;
    TRecordingLink link(&log);
    link.SetDataSource(src);
    ds->Open();
    delete ds;
    ds = nullptr;
    EXPECT_EQ(src->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.DataSet(), nullptr);
}

TEST(Params, ValuesTypesAndLookupByName) {
    TComponent owner;
    owner.SetName("Query1");
    TParams params(&owner);
    TParam* a = params.CreateParam(ftUnknown, "A", ptInput);
    TParam* b = params.CreateParam(ftUnknown, "b", ptInput);
    EXPECT_TRUE(a->IsNull());
    EXPECT_FALSE(a->Bound());
    a->SetValue(5);
    EXPECT_EQ(a->DataType(), ftInteger);
    EXPECT_TRUE(a->Bound());
    b->SetValue(Variant(Currency::FromRaw(15000)));
    EXPECT_EQ(b->DataType(), ftBCD);
    EXPECT_EQ(params.ParamByName("B"), b);
    EXPECT_EQ(params.ParamValues("A;B"), VarArrayOf({5, Variant(Currency::FromRaw(15000))}));
    try {
        params.ParamByName("C");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Query1: Parameter 'C' not found");
    }
    a->SetAsBoolean(true);
    EXPECT_EQ(a->AsString(), "True");
    a->SetDataType(ftString); // a new type drops the value
    EXPECT_TRUE(a->IsNull());
    a->Clear();
    EXPECT_EQ(a->AsInteger(), 0);

    // AssignValues copies only what has the same name.
    TParams other;
    other.CreateParam(ftString, "a", ptInput)->SetAsString("x");
    other.CreateParam(ftString, "Z", ptInput)->SetAsString("z");
    params.AssignValues(other);
    EXPECT_EQ(params.ParamByName("A")->AsString(), "x");
    EXPECT_EQ(params.FindParam("Z"), nullptr);
    EXPECT_EQ(params.Count(), 2);
    TParams copy;
    copy.Assign(params);
    EXPECT_TRUE(copy.IsEqual(params));
    copy.Items(0)->SetAsString("y");
    EXPECT_FALSE(copy.IsEqual(params));
}

TEST_F(PeopleTest, ParamsFromFields) {
    ds->Open();
    TParam p;
    p.AssignField(ds->FieldByName("Born"));
    EXPECT_EQ(p.Name(), "Born");
    EXPECT_EQ(p.DataType(), ftDate);
    EXPECT_DOUBLE_EQ(p.AsDateTime(), DateOf(1980, 1, 2));
    ds->Edit();
    p.SetAsDate(DateOf(1981, 1, 1));
    p.AssignTo(ds->FieldByName("Born"));
    EXPECT_DOUBLE_EQ(ds->FieldByName("Born")->AsDateTime(), DateOf(1981, 1, 1));
    ds->Cancel();
}

TEST(Connection, ConnectsAndClosesItsDatasets) {
    class TConn : public TCustomConnection {
    public:
        using TCustomConnection::TCustomConnection;
        bool On = false;

    protected:
        bool GetConnected() const override { return On; }
        void DoConnect() override { On = true; }
        void DoDisconnect() override { On = false; }
    };
    TComponent owner;
    auto* conn = new TConn(&owner);
    std::vector<std::string> log;
    conn->BeforeConnect = [&](TCustomConnection*) { log.push_back("before connect"); };
    conn->AfterDisconnect = [&](TCustomConnection*) { log.push_back("after disconnect"); };
    auto* ds = new TArrayDataSet(&owner);
    ds->FieldDefs().Add("X", ftInteger);
    conn->RegisterClient(ds);
    conn->Open();
    EXPECT_TRUE(conn->Connected());
    ds->Open();
    EXPECT_EQ(conn->DataSetCount(), 1);
    EXPECT_EQ(conn->DataSets(0), ds);
    conn->Close();
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(log, (std::vector<std::string>{"before connect", "after disconnect"}));
    delete ds;
    EXPECT_EQ(conn->DataSetCount(), 0);
}

} // namespace
