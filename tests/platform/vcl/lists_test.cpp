#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace {

class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 300);
    }
    void TearDown() override { delete form; }
    TForm* form = nullptr;
};

TEST_F(Lists, ListBoxItemsSelectionAndHitTest) {
    auto* lb = new TListBox(form);
    lb->SetParent(form);
    lb->SetBounds(10, 10, 120, 100);
    lb->SetItemHeight(16);
    for (const char* s : {"Alpha", "Bravo", "Charlie", "Delta"})
        lb->Items()->Add(s);
    int clicks = 0;
    lb->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    EXPECT_EQ(lb->ItemIndex(), -1);
    lb->SetItemIndex(2);
    EXPECT_EQ(lb->ItemIndex(), 2);
    EXPECT_EQ(clicks, 0); // set by program: no click
    TRect r = lb->ItemRect(1);
    EXPECT_EQ(r.Height(), 16);
    EXPECT_EQ(lb->ItemAtPos({r.Left + 3, r.Top + 3}, true), 1);
    EXPECT_EQ(lb->ItemAtPos({5, 95}, true), -1);
    EXPECT_EQ(lb->ItemAtPos({5, 95}, false), 4);
    SimulateClick(lb, r.Left + 3, r.Top + 3);
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    lb->Items()->Delete(3);
    EXPECT_EQ(lb->Count(), 3);
    EXPECT_THROW(lb->Selected(7), EListError);
    form->Hide();
}

// A focused list with nothing selected: every moving key chooses a row, also one Qt's move would not
// leave (the only row, Home on the first row), and the choice counts as a click.
TEST_F(Lists, KeysChooseARowWhenNothingIsSelected) {
    struct TCase {
        std::vector<const char*> items;
        Word key;
        int chosen;
    } cases[] = {
        {{"Smith"}, VK_DOWN, 0}, {{"Smith"}, VK_UP, 0},      {{"Smith"}, VK_END, 0},
        {{"Smith"}, VK_NEXT, 0}, {{"A", "B", "C"}, VK_HOME, 0}, {{"A", "B", "C"}, VK_UP, 0},
        {{"A", "B", "C"}, VK_END, 2}, {{"A", "B", "C"}, VK_DOWN, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.items.size()) + " rows, key " + std::to_string(c.key));
        auto* lb = new TListBox(form);
        lb->SetParent(form);
        lb->SetBounds(10, 10, 120, 100);
        for (const char* s : c.items) lb->Items()->Add(s);
        int clicks = 0;
        lb->OnClick = [&](TObject*) { ++clicks; };
        form->Show();
        lb->SetFocus();
        ProcessPendingEvents();
        ASSERT_EQ(lb->ItemIndex(), -1);
        SimulateKey(lb, c.key);
        EXPECT_EQ(lb->ItemIndex(), c.chosen);
        EXPECT_EQ(clicks, 1);
        form->Hide();
        delete lb;
    }
}

TEST_F(Lists, HandlerExceptionsReachTheApplicationNotQt) {
    auto* lb = new TListBox(form);
    lb->SetParent(form);
    lb->Items()->Add("One");
    lb->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
    AnsiString caught;
    Application->OnException = [&](TObject*, const std::exception& e) { caught = e.what(); };
    form->Show();
    TRect r = lb->ItemRect(0);
    SimulateClick(lb, r.Left + 2, r.Top + 2);
    Application->OnException = nullptr;
    EXPECT_EQ(caught, "'x' is not a valid integer value");
    form->Hide();
}

TEST_F(Lists, VirtualOwnerDrawListAsksForItems) {
    auto* lb = new TListBox(form);
    lb->SetParent(form);
    lb->SetBounds(0, 0, 100, 80);
    lb->SetStyle(lbVirtualOwnerDraw);
    lb->OnData = [](TWinControl*, int i, AnsiString& s) { s = "Row " + std::to_string(i); };
    std::vector<int> drawn;
    lb->OnDrawItem = [&](TWinControl*, int i, const TRect& r, TOwnerDrawState) {
        drawn.push_back(i);
        lb->Canvas()->FillRect(r);
    };
    lb->SetCount(50);
    form->Show();
    GrabControl(lb);
    EXPECT_FALSE(drawn.empty());
    EXPECT_LT(drawn.size(), 50u); // only the visible rows are drawn
    EXPECT_EQ(lb->Count(), 50);
    form->Hide();
}

// An edit that shows a label while empty and frames itself, drawing on Qt's edit.
struct LabelEdit : TEdit {
    explicit LabelEdit(TComponent* owner) : TEdit(owner) { SetPaintHooks(true); }
    bool PaintInstead(TCanvas* c) override {
        if (!Text().empty()) return false;
        c->Brush()->SetColor(clYellow);
        c->FillRect(ClientRect());
        return true;
    }
    void PaintAfter(TCanvas* c) override {
        c->Brush()->SetColor(clBlue);
        c->FrameRect(ClientRect());
    }
};

TEST_F(Lists, EditsCanPaintInsteadOfAndOverQt) {
    auto* e = new LabelEdit(form);
    e->SetParent(form);
    e->SetBounds(0, 0, 100, 21);
    e->SetCaretVisible(false);
    e->SetTextMargins(0, 16);
    form->Show();
    auto empty = GrabControl(e);
    EXPECT_EQ(empty->Pixel(50, 10), clYellow);
    e->SetText("Smith");
    auto filled = GrabControl(e);
    EXPECT_NE(filled->Pixel(50, 10), clYellow);
    EXPECT_EQ(filled->Pixel(0, 0), clBlue);
    EXPECT_EQ(filled->Pixel(99, 20), clBlue);
    form->Hide();
}

// A list box that draws its own border in the frame Qt leaves around the items.
struct FramedList : TListBox {
    explicit FramedList(TComponent* owner) : TListBox(owner) { SetPaintHooks(true); }
    void PaintFrame(TCanvas* c) override {
        c->Brush()->SetColor(clRed);
        c->FrameRect(Rect(0, 0, Width(), Height()));
    }
};

TEST_F(Lists, ListBoxFrameCanBeDrawnByTheOwner) {
    auto* lb = new FramedList(form);
    lb->SetParent(form);
    lb->SetBounds(0, 0, 80, 60);
    lb->Items()->Add("One");
    form->Show();
    auto pic = GrabControl(lb);
    EXPECT_EQ(pic->Pixel(0, 0), clRed);
    EXPECT_EQ(pic->Pixel(79, 59), clRed);
    EXPECT_NE(pic->Pixel(40, 30), clRed);
    form->Hide();
}

TEST_F(Lists, MemoLinesAndTextStayInStep) {
    auto* m = new TMemo(form);
    m->SetParent(form);
    int changes = 0;
    m->OnChange = [&](TObject*) { ++changes; };
    m->Lines()->Add("first");
    m->Lines()->Add("second");
    EXPECT_EQ(m->Text(), "first\r\nsecond");
    m->SetText("a\r\nb\r\nc");
    EXPECT_EQ(m->Lines()->Count(), 3);
    EXPECT_EQ(m->Lines()->Strings(2), "c");
    EXPECT_GE(changes, 3);
    EXPECT_FALSE(m->Modified());
}

// Lines appended in steps give the text that the whole list gives, whatever set the text before: lines,
// the text set whole, lines ending in a carriage return, an empty first line.
TEST_F(Lists, MemoAppendedLinesGiveTheWholeListsText) {
    struct TCase {
        const char* name;
        std::function<void(TMemo*)> before;
    };
    const TCase cases[] = {
        {"empty", [](TMemo*) {}},
        {"lines", [](TMemo* m) { m->Lines()->Add("one"); }},
        {"text set whole", [](TMemo* m) { m->SetText("a\r\nb"); }},
        {"empty first line", [](TMemo* m) { m->Lines()->Add(""); }},
        {"carriage return at the end", [](TMemo* m) { m->Lines()->Add("cr\r"); }},
    };
    for (const TCase& c : cases) {
        auto* m = new TMemo(form);
        m->SetParent(form);
        c.before(m);
        for (int step = 0; step < 3; ++step) {
            TStringList more;
            more.Add("line " + std::to_string(step));
            if (step == 1) more.Add("");
            m->AppendLines(more);
            AnsiString whole;
            for (int i = 0; i < m->Lines()->Count(); ++i) {
                if (i) whole += '\n';
                whole += m->Lines()->Strings(i);
            }
            AnsiString crlf;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                if (whole[i] == '\n' && (i == 0 || whole[i - 1] != '\r')) crlf += '\r';
                crlf += whole[i];
            }
            EXPECT_EQ(m->Text(), crlf) << c.name << ", step " << step;
        }
        // A text set whole after appending starts again from that text.
        m->SetText("x\r\ny");
        TStringList last;
        last.Add("z");
        m->AppendLines(last);
        EXPECT_EQ(m->Text(), "x\r\ny\r\nz") << c.name;
        delete m;
    }
}

// The lines of a memo, '\n' between them, as its window should show them.
AnsiString JoinedLines(TMemo* m) {
    AnsiString whole;
    for (int i = 0; i < m->Lines()->Count(); ++i) {
        if (i) whole += '\n';
        whole += m->Lines()->Strings(i);
    }
    return whole;
}

// A read-only memo (a log) hands the lines appended to it to its window together a little later: the
// window shows every line in order, scrolled to the last, once the event loop has run for the delay,
// and at once when it is asked about its caret or selection, painted now or pictured.
TEST_F(Lists, ReadOnlyMemoShowsAppendedLinesTogether) {
    auto* m = new TMemo(form);
    m->SetParent(form);
    m->SetBounds(0, 0, 200, 80);
    m->SetReadOnly(true);
    m->SetScrollBars(ssVertical);
    form->Show();
    ProcessPendingEvents();
    const auto append = [m](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            TStringList lines;
            lines.Add("line " + std::to_string(i));
            if (i % 7 == 0) lines.Add(""); // empty lines keep their place
            m->AppendLines(lines);
        }
    };
    append(0, 50);
    EXPECT_EQ(m->Lines()->Count(), 58) << "the lines are the memo's at once";
    EXPECT_EQ(WindowText(m), "") << "the window has not been given them one by one";
    // The event loop alone hands them over within the delay.
    for (int i = 0; i < 100 && WindowText(m) != JoinedLines(m); ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(WindowText(m), JoinedLines(m));

    struct TCase {
        const char* name;
        std::function<void()> ask;
    };
    const TCase cases[] = {
        {"caret", [m] { EXPECT_EQ(m->CaretPos().Y, m->Lines()->Count() - 1); }},
        {"selection", [m] { EXPECT_EQ(m->SelLength(), 0); }},
        {"paint now", [m] { m->Repaint(); }},
        {"picture", [m] { EXPECT_GT(GrabControl(m)->Width(), 0); }},
    };
    int next = 50;
    for (const TCase& c : cases) {
        append(next, 5);
        next += 5;
        c.ask();
        EXPECT_EQ(WindowText(m), JoinedLines(m)) << c.name;
    }
    EXPECT_EQ(m->CaretPos().Y, m->Lines()->Count() - 1) << "the caret is on the last line";

    // Text set whole while lines wait: the window shows that text and what follows it, nothing older.
    append(100, 3);
    m->SetText("x\r\ny");
    append(200, 1);
    ProcessPendingEvents();
    EXPECT_EQ(WindowText(m), "x\ny\nline 200");

    // A memo freed with lines waiting leaves nothing behind for the delay to hand over.
    append(300, 2);
    delete m;
    for (int i = 0; i < 20; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A memo the user may type in shows appended lines at once: what is typed joins them, and none is lost.
TEST_F(Lists, EditableMemoShowsAppendedLinesAtOnce) {
    auto* m = new TMemo(form);
    m->SetParent(form);
    form->Show();
    TStringList lines;
    lines.Add("first");
    lines.Add("second");
    m->AppendLines(lines);
    EXPECT_EQ(WindowText(m), "first\nsecond");
    m->SetFocus();
    SimulateText(m, "!");
    EXPECT_EQ(m->Text(), "first\r\n!second") << "typed at the caret, on the last line's start";
}

TEST_F(Lists, MemoKeepsEnterUnlessWantReturnsIsOff) {
    auto* m = new TMemo(form);
    m->SetParent(form);
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetTop(200);
    ok->SetDefault(true);
    int okClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    form->Show();
    m->SetFocus();
    SimulateKey(form, VK_RETURN);
    EXPECT_EQ(okClicks, 0);
    EXPECT_EQ(m->Text(), "\r\n");
    m->SetWantReturns(false);
    SimulateKey(form, VK_RETURN);
    EXPECT_EQ(okClicks, 1);
    form->Hide();
}

TEST_F(Lists, ComboBoxTextAndIndex) {
    auto* cb = new TComboBox(form);
    cb->SetParent(form);
    cb->Items()->Add("Cash");
    cb->Items()->Add("Cheque");
    cb->SetItemIndex(1);
    EXPECT_EQ(cb->Text(), "Cheque");
    cb->SetText("Cash");
    EXPECT_EQ(cb->ItemIndex(), 0);
    cb->SetText("Other");
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "Other");
    cb->SetStyle(csDropDownList);
    cb->SetItemIndex(0);
    EXPECT_EQ(cb->Text(), "Cash");
}

} // namespace
