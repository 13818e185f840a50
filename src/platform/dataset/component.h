#pragma once
// The non-visual object model shared by data-access components and visual controls: an owner tree in
// which an owner frees what it owns, component names unique among the siblings, and free
// notification, by which a component learns that another one it refers to is going away.

#include <cstdint>
#include <vector>

#include "platform/dataset/enum_set.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

TARVELIX_DECLARE_EXCEPTION(EComponentError, Exception)

enum TOperation { opInsert, opRemove };

// Horizontal alignment of text, shared by fields and controls.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TComponentStateItem {
    csLoading,
    csReading,
    csWriting,
    csDestroying,
    csDesigning,
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification,
    csInline,
    csDesignInstance
};
using TComponentState = TEnumSet<TComponentStateItem>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return fOwner; }
    TPersistent* GetOwner() const override { return fOwner; }

    // Names are unique (ignoring case) among the components of one owner; an empty name is allowed
    // any number of times.
    const AnsiString& Name() const { return fName; }
    virtual void SetName(const AnsiString& name);

    std::intptr_t Tag() const { return fTag; }
    void SetTag(std::intptr_t tag) { fTag = tag; }

    int ComponentCount() const { return static_cast<int>(fComponents.size()); }
    TComponent* Components(int index) const;
    // The position of this component in its owner's list, -1 without owner.
    int ComponentIndex() const;
    // The owned component with that name (case-insensitive), or nullptr.
    TComponent* FindComponent(const AnsiString& name) const;

    // Takes over or gives up ownership; the owned component is told through Notification.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the last first.
    void DestroyComponents();

    // Asks to be told (Notification with opRemove) when `component` is freed. The request is mutual,
    // so either side being freed first is safe.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return fState; }
    // Marks the component (and what it owns) as being built; Loaded ends it.
    void SetLoading(bool loading);
    // Marks the component and what it owns as being edited in a designer.
    void SetDesigning(bool designing);
    // Marks the component as being freed; derived destructors call it first so that the handlers
    // they run while cleaning up can see csDestroying.
    void Destroying();

    // Called after the component and its children are built; clears csLoading.
    virtual void Loaded();
    // `component` was inserted into or removed from this component's owner tree, or a component
    // this one asked for free notification is going away. The default passes the news on to every
    // owned component and forgets a mutual free notification.
    virtual void Notification(TComponent* component, TOperation operation);

protected:
    virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);

private:
    void RemoveNotification(TComponent* component);

    TComponent* fOwner = nullptr;
    AnsiString fName;
    std::intptr_t fTag = 0;
    std::vector<TComponent*> fComponents;
    std::vector<TComponent*> fFreeNotifies;
    TComponentState fState;
};
