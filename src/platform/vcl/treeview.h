#pragma once
// A small tree view: nodes with a text and a parent, one selected node, and a double click. The nodes
// live here; the platform's tree widget shows them.

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class QWidget;
class TTreeView;

class TTreeNode {
public:
    const AnsiString& Text() const { return fText; }
    TTreeNode* Parent() const { return fParent; }
    int Count() const { return int(fChildren.size()); }
    TTreeNode* Item(int index) const { return fChildren.at(std::size_t(index)); }
    // The position among its parent's children (or among the top nodes).
    int Index() const;

private:
    friend class TTreeView;
    AnsiString fText;
    TTreeNode* fParent = nullptr;
    std::vector<TTreeNode*> fChildren;
    TTreeView* fTree = nullptr;
    void* fItem = nullptr; // the widget's item while the widget exists
};

class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    // A node under the parent (a top node for null), after its last child.
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    void Clear();
    // Every node, depth first (a parent before its children).
    int Count() const { return int(fNodes.size()); }
    TTreeNode* Nodes(int index) const { return fNodes.at(std::size_t(index)).get(); }
    int TopCount() const { return int(fTop.size()); }
    TTreeNode* TopItem(int index) const { return fTop.at(std::size_t(index)); }
    TTreeNode* Selected() const { return fSelected; }
    void SetSelected(TTreeNode* node);
    // Opens every node.
    void FullExpand();
    TNotifyEvent OnChange;

    QWidget* EventWidget() override;
    QWidget* SurfaceWidget() override;

protected:
    QWidget* CreateQtWidget(QWidget* parent) override;
    void InitWidget() override;
    int DialogCode() const override { return DLGC_WANTARROWS; }

private:
    void AddItem(TTreeNode* node);
    std::vector<std::unique_ptr<TTreeNode>> fNodes;
    std::vector<TTreeNode*> fTop;
    TTreeNode* fSelected = nullptr;
    bool fSetting = false;
};
