#include "platform/dataset/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every notification it receives and tells a shared log when it is freed.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>* log, const char* name) : TComponent(owner), fLog(log) {
        SetName(name);
    }
    ~Probe() override {
        if (fLog) fLog->push_back("free " + Name());
    }
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (fLog) fLog->push_back(Name() + (op == opInsert ? " +" : " -") + c->Name());
        if (op == opRemove && c == fPeer) fPeer = nullptr;
    }
    TComponent* fPeer = nullptr;

private:
    std::vector<std::string>* fLog;
};

TEST(Component, OwnerFreesOwnedLastFirstAndFindsByName) {
    std::vector<std::string> log;
    auto* form = new Probe(nullptr, &log, "Form");
    auto* a = new Probe(form, &log, "EditA");
    new Probe(form, &log, "EditB");
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->FindComponent("edita"), a);
    EXPECT_EQ(form->FindComponent("Missing"), nullptr);
    EXPECT_EQ(a->ComponentIndex(), 0);
    EXPECT_EQ(form->Components(1)->Name(), "EditB");
    log.clear();
    delete form;
    std::vector<std::string> want{"free Form", "free EditB", "free EditA"};
    std::vector<std::string> frees;
    for (auto& s : log)
        if (s.rfind("free", 0) == 0) frees.push_back(s);
    EXPECT_EQ(frees, want);
}

TEST(Component, SiblingsAreToldOfInsertAndRemoval) {
    std::vector<std::string> log;
    Probe form(nullptr, &log, "Form");
    auto* a = new Probe(&form, &log, "A");
    log.clear();
    auto* b = new Probe(&form, nullptr, "B");
    // Naming happens after insertion, so the insert arrives with the empty name.
    EXPECT_EQ(log, (std::vector<std::string>{"A +", "Form +"}));
    log.clear();
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"A -B", "Form -B"}));
    (void)a;
}

TEST(Component, FreeNotificationClearsReferenceEitherWay) {
    std::vector<std::string> log;
    auto* a = new Probe(nullptr, &log, "A");
    auto* b = new Probe(nullptr, &log, "B");
    a->fPeer = b;
    a->FreeNotification(b);
    delete b;
    EXPECT_EQ(a->fPeer, nullptr);
    // The other direction: the one that asked goes first; the other must not call into freed memory.
    auto* c = new Probe(nullptr, &log, "C");
    c->fPeer = a;
    c->FreeNotification(a);
    delete c;
    log.clear();
    delete a;
    EXPECT_EQ(log, (std::vector<std::string>{"free A"}));
}

TEST(Component, RemovalsAmongComponentsWithAndWithoutFreeNotificationsKeepEachListAndFlag) {
    // Under one owner: A asks to be told of B's removal (which enters A in B's list too), C asks
    // nobody, D asks of A. Removing C (no list on either side) leaves every list alone; each later
    // removal tells exactly those that asked, and an asker's flag goes when its list is empty.
    std::vector<std::string> log;
    auto* form = new Probe(nullptr, &log, "Form");
    auto* a = new Probe(form, &log, "A");
    auto* b = new Probe(form, &log, "B");
    auto* c = new Probe(form, &log, "C");
    auto* d = new Probe(form, &log, "D");
    a->FreeNotification(b);
    d->FreeNotification(a);
    auto flagged = [](TComponent* x) { return x->ComponentState().Contains(csFreeNotification); };
    struct Step {
        Probe* gone;
        std::vector<std::string> told;
        std::vector<std::pair<Probe*, bool>> flags;
    };
    const Step steps[] = {
        {c, {"free C", "D -C", "B -C", "A -C", "Form -C"}, {{a, true}, {b, false}, {d, true}}},
        {b, {"free B", "A -B", "D -B", "A -B", "Form -B"}, {{a, true}, {d, true}}},
        {a, {"free A", "D -A", "D -A", "Form -A"}, {{d, false}}},
    };
    for (const Step& step : steps) {
        const std::string name = step.gone->Name();
        log.clear();
        delete step.gone;
        EXPECT_EQ(log, step.told) << name;
        for (const auto& [probe, on] : step.flags)
            EXPECT_EQ(flagged(probe), on) << name << " " << probe->Name();
    }
    EXPECT_EQ(form->ComponentCount(), 1);
    delete form;
}

TEST(Component, NamesAreCheckedAmongSiblings) {
    TComponent owner;
    auto* a = new TComponent(&owner);
    a->SetName("Table1");
    auto* b = new TComponent(&owner);
    EXPECT_THROW(b->SetName("TABLE1"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    b->SetName("Table2");
    a->SetName("table1"); // renaming itself with another case is allowed
    EXPECT_EQ(a->Name(), "table1");
    b->SetName("");
    auto* c = new TComponent(&owner);
    c->SetName(""); // several unnamed components are fine
    EXPECT_EQ(owner.ComponentCount(), 3);
}

TEST(Component, StateFlagsFollowTheTree) {
    TComponent owner;
    auto* child = new TComponent(&owner);
    owner.SetLoading(true);
    EXPECT_TRUE(child->ComponentState().Contains(csLoading));
    child->Loaded();
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
    owner.SetDesigning(true);
    auto* late = new TComponent(&owner);
    EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
    TComponent other;
    other.InsertComponent(late); // moving to another owner
    EXPECT_EQ(late->Owner(), &other);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

} // namespace
