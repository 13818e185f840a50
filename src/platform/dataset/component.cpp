/*
 * Builds a tree of components by ownership and spreads news of arrivals and departures through it.
 * Owner and child point at each other through fComponents and fOwner, and inserting, removing or
 * destroying a child updates both ends. Components that refer to each other outside ownership pair
 * up through fFreeNotifies, kept on both sides so that either can cut the tie. Notification
 * carries both kinds of news down from the component where it is raised to its children, and a
 * derived class overrides it to drop its own pointers.
 */
#include "platform/dataset/component.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameName(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // toupper is defined for unsigned char values and EOF, so a char that may be negative is
        // cast first.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IsValidIdent(const AnsiString& s) {
    if (s.empty()) return false;
    auto c0 = static_cast<unsigned char>(s[0]);
    // A digit may follow but not lead: "Edit_1" passes, "1Edit" fails here.
    if (!(std::isalpha(c0) || c0 == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || c == '_';
    });
}

void EraseOne(std::vector<TComponent*>& v, TComponent* c) {
    auto it = std::find(v.begin(), v.end(), c);
    if (it != v.end()) v.erase(it);
}

} // namespace

TComponent::TComponent(TComponent* owner) {
    // The new component has no name yet, so the insertion cannot clash. An owner told of opInsert
    // here sees an object whose derived parts are not constructed.
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Tell everyone who asked; each removes its reference to us.
    while (!fFreeNotifies.empty()) {
        TComponent* other = fFreeNotifies.back();
        fFreeNotifies.pop_back();
        // Our entry in the partner's list goes before the call, so the partner's own cleanup finds
        // no pair left to undo.
        EraseOne(other->fFreeNotifies, this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // When an owner deletes us from DestroyComponents, fOwner is already null and this is skipped.
    if (fOwner) fOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    // Derived destructors and the base destructor may both call this; the second call stops here.
    if (fState.Contains(csDestroying)) return;
    fState.Include(csDestroying);
    for (TComponent* c : fComponents)
        c->Destroying();
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return fComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!fOwner) return -1;
    auto& v = fOwner->fComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    // Unnamed components are never found, which is why any number of them can share an owner.
    if (name.empty()) return nullptr;
    for (TComponent* c : fComponents)
        if (SameName(c->fName, name)) return c;
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName) {
    // A change of case alone, "edit1" to "Edit1", must skip the search, since it would find the
    // component itself.
    if (component && !SameName(curName, newName) && FindComponent(newName))
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetName(const AnsiString& name) {
    if (fName == name) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    if (fOwner) fOwner->ValidateRename(this, fName, name);
    fName = name;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->fOwner == this) return;
    // Checked before the old owner lets go, so a name clash leaves the component where it was.
    if (!component->fName.empty() && FindComponent(component->fName))
        throw EComponentError("A component named " + component->fName + " already exists");
    if (component->fOwner) component->fOwner->RemoveComponent(component);
    fComponents.push_back(component);
    component->fOwner = this;
    if (fState.Contains(csDesigning)) component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->fOwner != this) return;
    // Sent while the component is still listed and owned, so it hears of its own removal too. It
    // is detached afterwards but not deleted.
    Notification(component, opRemove);
    EraseOne(fComponents, component);
    component->fOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        // Detach first so the child's destructor does not look for us in a half-updated list.
        Notification(c, opRemove);
        fComponents.pop_back();
        c->fOwner = nullptr;
        delete c;
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    // Each list holds a partner at most once, so erasing a single entry is enough to end the
    // pairing.
    if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), component) == fFreeNotifies.end())
        fFreeNotifies.push_back(component);
    if (std::find(component->fFreeNotifies.begin(), component->fFreeNotifies.end(), this) ==
        component->fFreeNotifies.end())
        component->fFreeNotifies.push_back(this);
    fState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
    // Most components ask nobody to tell them of a removal: an empty list has nothing to search.
    if (!fFreeNotifies.empty()) EraseOne(fFreeNotifies, component);
    if (fFreeNotifies.empty()) fState.Exclude(csFreeNotification);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Children may be removed while we walk, so re-check the bound each time.
    for (size_t i = fComponents.size(); i-- > 0;) {
        if (i < fComponents.size()) fComponents[i]->Notification(component, operation);
    }
}

void TComponent::SetLoading(bool loading) {
    fState.Set(csLoading, loading);
    for (TComponent* c : fComponents)
        c->SetLoading(loading);
}

void TComponent::SetDesigning(bool designing) {
    fState.Set(csDesigning, designing);
    for (TComponent* c : fComponents)
        c->SetDesigning(designing);
}

void TComponent::Loaded() {
    // Clears the flag on this component alone, whereas SetLoading walks the whole subtree.
    fState.Exclude(csLoading);
}
