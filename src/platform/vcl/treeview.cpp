/*
 * Keeps a tree of text nodes that outlives the Qt widget showing it. The nodes are owned in one
 * depth-first list, with raw pointers for parents, children and the selection; InitWidget rebuilds
 * the widget's items from that list, and AddChild, Clear and SetSelected update both sides once
 * the widget exists. fSetting is raised around the code's own widget changes so that the selection
 * handler answers only to the user.
 */
#include "platform/vcl/treeview.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "platform/vcl/qt_private.inl"

namespace {

QTreeWidget* Tree(QWidget* w) {
    return dynamic_cast<QTreeWidget*>(w);
}


} // namespace

// Searches linearly on each call, and gives -1 for a node that its parent or tree does not list.
int TTreeNode::Index() const {
    if (fParent) {
        const auto at = std::find(fParent->fChildren.begin(), fParent->fChildren.end(), this);
        return at == fParent->fChildren.end() ? -1 : int(at - fParent->fChildren.begin());
    }
    for (int i = 0; fTree && i < fTree->TopCount(); ++i)
        if (fTree->TopItem(i) == this) return i;
    return -1;
}

TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
}

TTreeView::~TTreeView() {
    detail::CutSignals(fWidget);
}

QWidget* TTreeView::CreateQtWidget(QWidget* parent) {
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt would otherwise open or close the branch on the same double click that runs DblClick.
    t->setExpandsOnDoubleClick(false);
    QObject::connect(t, &QTreeWidget::currentItemChanged, detail::SignalContext(t), [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (fSetting) return;
        // Stays null when Qt reports no current item, so OnChange then sees no selection.
        fSelected = nullptr;
        for (const auto& n : fNodes)
            if (n->fItem == current) fSelected = n.get();
        detail::Guarded(this, [&] {
            if (OnChange) OnChange(this);
        });
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, detail::SignalContext(t), [this](QTreeWidgetItem*, int) {
        detail::Guarded(this, [&] { DblClick(); });
    });
    return t;
}

void TTreeView::InitWidget() {
    QTreeWidget* t = Tree(fWidget);
    if (!t) return;
    fSetting = true;
    t->clear();
    // All item pointers are cleared before any item is made, because AddItem hangs a child under
    // its parent's fItem and must not meet one from before the rebuild.
    for (const auto& n : fNodes) n->fItem = nullptr;
    for (const auto& n : fNodes) AddItem(n.get());
    t->expandAll();
    if (fSelected) t->setCurrentItem(static_cast<QTreeWidgetItem*>(fSelected->fItem));
    fSetting = false;
}

QWidget* TTreeView::EventWidget() {
    QTreeWidget* t = Tree(fWidget);
    // Qt scroll areas receive mouse events on the viewport, not on the outer widget.
    return t ? t->viewport() : fWidget;
}

QWidget* TTreeView::SurfaceWidget() {
    return EventWidget();
}

// The parent must have its item already, or the node lands at the top level; the depth-first order
// of fNodes ensures this.
void TTreeView::AddItem(TTreeNode* node) {
    QTreeWidget* t = Tree(fWidget);
    if (!t) return;
    QTreeWidgetItem* item = nullptr;
    if (node->fParent && node->fParent->fItem)
        item = new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(node->fParent->fItem));
    else
        item = new QTreeWidgetItem(t);
    item->setText(0, detail::ToQ(node->fText));
    node->fItem = item;
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const AnsiString& text) {
    auto node = std::make_unique<TTreeNode>();
    node->fText = text;
    node->fParent = parent;
    node->fTree = this;
    TTreeNode* raw = node.get();
    // Depth first: after the parent's last descendant.
    auto at = fNodes.end();
    // The parent must belong to this tree. With A, A1, A1a, B in the list, a new child of A skips
    // A1 and A1a, stops at B and goes in at index 3.
    if (parent) {
        auto p = std::find_if(fNodes.begin(), fNodes.end(), [parent](const auto& n) { return n.get() == parent; });
        at = std::next(p);
        while (at != fNodes.end()) {
            const TTreeNode* up = (*at)->fParent;
            while (up && up != parent) up = up->fParent;
            if (up != parent) break;
            ++at;
        }
        parent->fChildren.push_back(raw);
    } else {
        fTop.push_back(raw);
    }
    fNodes.insert(at, std::move(node));
    if (fWidget) {
        fSetting = true;
        AddItem(raw);
        if (parent && parent->fItem) static_cast<QTreeWidgetItem*>(parent->fItem)->setExpanded(true);
        fSetting = false;
    }
    return raw;
}

void TTreeView::Clear() {
    if (QTreeWidget* t = Tree(fWidget)) {
        fSetting = true;
        t->clear();
        fSetting = false;
    }
    fSelected = nullptr;
    fTop.clear();
    fNodes.clear();
}

void TTreeView::SetSelected(TTreeNode* node) {
    fSelected = node;
    if (QTreeWidget* t = Tree(fWidget)) {
        fSetting = true;
        t->setCurrentItem(node ? static_cast<QTreeWidgetItem*>(node->fItem) : nullptr);
        fSetting = false;
    }
    // The handler was silenced above, so the change is reported here, once, and also when there is
    // no widget yet.
    if (OnChange) OnChange(this);
}

void TTreeView::FullExpand() {
    if (QTreeWidget* t = Tree(fWidget)) t->expandAll();
}
