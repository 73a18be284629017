// The picker's content: collecting the scene's materials into list items and tree entries, filtering, sorting,
// the list box rows and how a selection of rows becomes a selection of materials.

#include "core/ui/SelectMaterialDialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

// Row texts are built in a buffer of this size; a longer text is cut.
constexpr std::size_t kRowTextSize = 256;

// A null material gives an empty name.
std::string FullName(Mtl* m) { return m ? std::string(m->GetFullName().data()) : std::string(); }

std::string ClassNameOf(Mtl* m) {
  CStr s;
  if (m) m->GetClassName(s);
  return s.data();
}

// Exact, case-sensitive byte comparisons: alphabetical by full name, or by class name and then full name.
bool Before(Mtl* a, Mtl* b, bool byType) {
  // Class names decide first and full names break ties: a material of class "Multi" sorts before
  // one of class "Standard" whatever their names.
  if (byType) {
    const int c = std::strcmp(ClassNameOf(a).c_str(), ClassNameOf(b).c_str());
    if (c != 0) return c < 0;
  }
  return std::strcmp(FullName(a).c_str(), FullName(b).c_str()) < 0;
}

}  // namespace

// ---- the callback's defaults ----

SelectMaterialDialogCallback::~SelectMaterialDialogCallback() = default;
CStr SelectMaterialDialogCallback::GetTitle() { return "Select some material"; }
CStr SelectMaterialDialogCallback::GetOkText() { return "OK"; }
int SelectMaterialDialogCallback::GetFlatList() { return 1; }
int SelectMaterialDialogCallback::GetSortByType() { return 0; }
BitArray SelectMaterialDialogCallback::GetFilterBits() {
  // One bit per filter box, all set, so every box starts checked.
  BitArray bits(kMaterialFilterCount);
  bits.SetAll();
  return bits;
}
const RECT* SelectMaterialDialogCallback::GetDialogRect() { return nullptr; }
int SelectMaterialDialogCallback::IncludeSubMaterial(Mtl*, Mtl*, int) { return kOfferMaterial; }
int SelectMaterialDialogCallback::IncludeMaterial(Mtl*) { return kOfferMaterial; }
int SelectMaterialDialogCallback::IncludeNodeMaterial(INode*, Mtl*) { return kOfferMaterial; }
int SelectMaterialDialogCallback::GetFilterCount() { return 1; }
CStr SelectMaterialDialogCallback::GetFilterText(int) { return CStr(); }
int SelectMaterialDialogCallback::FilterMaterial(Mtl*, Mtl*, const BitArray&) { return 1; }
void SelectMaterialDialogCallback::OnOK(Tab<Mtl*>&) {}
void SelectMaterialDialogCallback::OnClose() {}

SelectMaterialDialog::ItemDataTmpl::~ItemDataTmpl() = default;

// ---- collecting ----

SelectMaterialDialog::SelectMaterialDialog(SelectMaterialDialogCallback* cb)
    : callback(cb), core(GetCOREInterface()) {}

// The item data the nodes point at is owned by listItems and entries, not by the tree.
SelectMaterialDialog::~SelectMaterialDialog() { root.DeleteDescendants(); }

void SelectMaterialDialog::CollectSceneMaterials() {
  if (core) AddNodeMaterials(core->GetRootNode());
}

void SelectMaterialDialog::AddNodeMaterials(INode* node) {
  if (!node) return;
  // A material used by several nodes gets one top-level entry, and the callback is asked about it
  // only the first time.
  if (Mtl* m = node->GetMtl(); m && !ChildEntry(&root, m)) {
    const int answer = callback->IncludeNodeMaterial(node, m);
    if (answer != kLeaveOutMaterial) {
      BitArray flags(kMaterialFilterCount);
      // kExamineSubMaterials still adds the entry, unoffered, so it forms a tree level while its
      // sub-materials are asked about.
      flags.Set(ListItemData::kOffered, answer == kOfferMaterial);
      AddSubtree(&root, m, flags);
    }
  }
  // Depth first: a node's own material, then each child's subtree in order.
  for (int i = 0; i < node->NumberOfChildren(); ++i) AddNodeMaterials(node->GetChildNode(i));
}

void SelectMaterialDialog::AddSubtree(Node* parent, Mtl* material, const BitArray& flags) {
  Node* entry = AddEntry(parent, material, flags);
  for (int i = 0; i < material->NumSubMtls(); ++i) {
    Mtl* sub = material->GetSubMtl(i);
    // A sub-material met twice under one parent gets one entry. Under different parents it gets
    // one entry each, all sharing one list item.
    if (!sub || ChildEntry(entry, sub)) continue;
    const int answer = callback->IncludeSubMaterial(material, sub, i);
    if (answer == kLeaveOutMaterial) continue;
    BitArray subFlags(kMaterialFilterCount);
    subFlags.Set(ListItemData::kOffered, answer == kOfferMaterial);
    AddSubtree(entry, sub, subFlags);
  }
}

SelectMaterialDialog::Node* SelectMaterialDialog::AddEntry(Node* parent, Mtl* material, const BitArray& flags) {
  // The lookup is linear, so each distinct material is matched by pointer against every list item
  // collected so far.
  ListItemData* item = FindListItem(material);
  if (!item) {
    listItems.push_back(std::make_unique<ListItemData>());
    item = listItems.back().get();
    item->material = material;
  }
  entries.push_back(std::make_unique<SubtreeItemData>());
  SubtreeItemData* data = entries.back().get();
  data->listItem = item;
  // The new entry goes at the end of the item's chain, so the chain keeps the order the entries
  // were met in.
  SubtreeItemData** tail = &item->firstEntry;
  while (*tail) tail = &(*tail)->nextEntry;
  *tail = data;
  // Each new entry overwrites the material's offered bit, so the last appearance decides. A
  // material first offered at the top and later met as a sub-material answered
  // kExamineSubMaterials ends up unoffered in every row. kSelected is cleared, since no caller
  // here sets it.
  item->flags.Set(ListItemData::kOffered, flags[ListItemData::kOffered]);
  item->flags.Set(ListItemData::kSelected, flags[ListItemData::kSelected]);
  auto* node = new Node(data);
  parent->InsertFirstChild(node);
  return node;
}

SelectMaterialDialog::Node* SelectMaterialDialog::ChildEntry(const Node* parent, Mtl* material) {
  for (Node* c = parent->firstChild; c; c = c->nextSibling) {
    if (c->data->GetMaterial() == material) return c;
  }
  return nullptr;
}

void SelectMaterialDialog::AddMaterial(Mtl* material) {
  if (!material) return;
  BitArray flags(kMaterialFilterCount);
  flags.Set(ListItemData::kOffered);
  AddEntry(&root, material, flags);
}

SelectMaterialDialog::ListItemData* SelectMaterialDialog::FindListItem(Mtl* material) const {
  for (const auto& item : listItems) {
    if (item->material == material) return item.get();
  }
  return nullptr;
}

std::vector<const SelectMaterialDialog::Node*> SelectMaterialDialog::Entries() const {
  std::vector<const Node*> out;
  for (const Node* n = root.Next(); n; n = n->Next()) out.push_back(n);
  return out;
}

// ---- filtering, sorting, rows ----

void SelectMaterialDialog::ApplyFilters() {
  for (Node* n = root.Next(); n; n = n->Next()) {
    SubtreeItemData* d = n->data;
    // Top-level entries pass a null parent to the filter; deeper ones pass the material of the
    // entry above.
    Mtl* parent = n->parent == &root ? nullptr : n->parent->data->GetMaterial();
    // Visibility is decided per entry: a hidden parent does not hide its children's rows.
    const bool visible = d->listItem->flags[ListItemData::kOffered] &&
                         callback->FilterMaterial(parent, d->GetMaterial(), filterBits) != 0;
    d->flags.Set(SubtreeItemData::kVisible, visible);
  }
}

bool SelectMaterialDialog::HasVisibleEntry(const ListItemData* item) const {
  for (const SubtreeItemData* e = item->firstEntry; e; e = e->nextEntry) {
    if (e->flags[SubtreeItemData::kVisible]) return true;
  }
  return false;
}

void SelectMaterialDialog::SortEntries() {
  // Any value other than 1 sorts alphabetically.
  const bool byType = sortByType == 1;
  if (flatList) {
    // The flat list reorders listItems itself; the tree sorts through its root.
    std::sort(listItems.begin(), listItems.end(), [byType](const auto& a, const auto& b) {
      return Before(a->material, b->material, byType);
    });
  } else {
    root.SortChildren([byType](const SubtreeItemData* a, const SubtreeItemData* b) {
      return Before(a->GetMaterial(), b->GetMaterial(), byType);
    });
  }
}

void SelectMaterialDialog::Refill() {
  // The check boxes and radio buttons are set from the current state before the rows are rebuilt.
  for (int i = 0; i < kMaterialFilterCount; ++i) {
    CheckDlgButton(dialogWindow, IDC_SELMTL_FILTER0 + i, filterBits[i] ? BST_CHECKED : BST_UNCHECKED);
  }
  CheckRadioButton(dialogWindow, IDC_SELMTL_ALPHABETICAL, IDC_SELMTL_BY_TYPE,
                   sortByType == 1 ? IDC_SELMTL_BY_TYPE : IDC_SELMTL_ALPHABETICAL);
  SortEntries();
  CheckDlgButton(dialogWindow, IDC_SELMTL_SUBTREE, flatList ? BST_UNCHECKED : BST_CHECKED);
  SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
  // A row's data is the ListItemData in the flat list and the Node in the tree. ItemOfRow decodes
  // it by flatList, so the two must not change between a fill and a read.
  auto addRow = [this](const std::string& text, const void* data, bool selected) {
    const LRESULT row = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A failed add returns a negative error and the row is skipped.
    if (row < 0) return;
    SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(data));
    if (selected) SendMessageA(listBox, LB_SETSEL, TRUE, row);
  };
  if (flatList) {
    for (const auto& item : listItems) {
      // A material gets one flat row, and only when at least one of its entries is visible.
      if (HasVisibleEntry(item.get())) {
        addRow(FullName(item->material), item.get(), item->flags[ListItemData::kSelected]);
      }
    }
  } else {
    for (const Node* n = root.Next(); n; n = n->Next()) {
      if (!n->data->flags[SubtreeItemData::kVisible]) continue;
      // Depth d gives 4·d−4 spaces and never fewer than none: depth 1 has no indent, depth 3 has 8
      // spaces.
      std::string text(static_cast<std::size_t>(std::max(0, n->Depth() * 4 - 4)), ' ');
      text += FullName(n->data->GetMaterial());
      // The row text, indent included, is cut to 255 bytes.
      if (text.size() > kRowTextSize - 1) text.resize(kRowTextSize - 1);
      addRow(text, n, n->data->listItem->flags[ListItemData::kSelected]);
    }
  }
}

// ---- selection ----

SelectMaterialDialog::ListItemData* SelectMaterialDialog::ItemOfRow(int row) const {
  const LRESULT data = SendMessageA(listBox, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  // Data of 0 or an error reads as no material.
  if (data == LB_ERR || data == 0) return nullptr;
  if (flatList) return reinterpret_cast<ListItemData*>(data);
  return reinterpret_cast<const Node*>(data)->data->listItem;
}

void SelectMaterialDialog::SyncSelection(bool rowPass) {
  const int rows = static_cast<int>(SendMessageA(listBox, LB_GETCOUNT, 0, 0));
  auto rowSelected = [this](int row) { return SendMessageA(listBox, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0; };
  auto setAll = [this](bool on) {
    for (auto& item : listItems) item->flags.Set(ListItemData::kSelected, on);
  };
  // With no row selected every material is deselected, hidden ones included.
  if (SendMessageA(listBox, LB_GETSELCOUNT, 0, 0) <= 0) {
    setAll(false);
    return;
  }
  const int caret = static_cast<int>(SendMessageA(listBox, LB_GETCARETINDEX, 0, 0));
  // s tells whether the last action selected. It is always true in the flat list; in the tree it
  // is true when the caret row is selected. Then exactly the selected rows' materials become
  // selected. Otherwise a material stays selected unless one of its rows is not: with rows 2 and 5
  // and only row 5 cleared, the material is deselected.
  const bool s = flatList || (caret >= 0 && caret < rows && rowSelected(caret));
  if (s) {
    setAll(false);
    for (int r = 0; r < rows; ++r) {
      if (!rowSelected(r)) continue;
      if (ListItemData* item = ItemOfRow(r)) item->flags.Set(ListItemData::kSelected);
    }
  } else {
    // What the user can see is selected unless one of its rows is not; what the filters hide is never selected.
    for (auto& item : listItems) item->flags.Set(ListItemData::kSelected, HasVisibleEntry(item.get()));
    for (int r = 0; r < rows; ++r) {
      if (rowSelected(r)) continue;
      if (ListItemData* item = ItemOfRow(r)) item->flags.Clear(ListItemData::kSelected);
    }
  }
  // The other rows of each material are brought into line only in the tree, and only when called
  // for a row action.
  if (!rowPass || flatList) return;
  // Every row of a material follows the row the user acted on.
  SendMessageA(listBox, WM_SETREDRAW, FALSE, 0);
  const LRESULT anchor = SendMessageA(listBox, LB_GETANCHORINDEX, 0, 0);
  for (int r = 0; r < rows; ++r) {
    ListItemData* item = ItemOfRow(r);
    // A row changes only when it disagrees with s and its material now agrees with s. After a
    // selection, every row of a selected material is selected; after a deselection, every row of a
    // deselected material is cleared.
    if (item && rowSelected(r) != s && item->flags[ListItemData::kSelected] == s) {
      SendMessageA(listBox, LB_SETSEL, s ? TRUE : FALSE, r);
    }
  }
  // The caret row is set last, and the anchor read before these changes is put back, so a
  // following shift-click extends from where the user left it.
  SendMessageA(listBox, LB_SETSEL, s ? TRUE : FALSE, caret);
  SendMessageA(listBox, LB_SETANCHORINDEX, static_cast<WPARAM>(anchor), 0);
  SendMessageA(listBox, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(listBox, nullptr, TRUE);
}

void SelectMaterialDialog::SetAllSelected(bool on) {
  // Index −1 applies to every row. Only the rows change here; the materials' flags are not
  // touched.
  SendMessageA(listBox, LB_SETSEL, on ? TRUE : FALSE, -1);
}
