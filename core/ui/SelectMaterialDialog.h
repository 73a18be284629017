#pragma once
// SelectMaterialDialog: a modal picker of the materials used in the scene (dialog IDD_SELECT_MATERIAL), shown as a
// flat list or as the tree of node materials and their sub-materials, sorted by name or by type, with up to five
// filter check boxes; it returns the materials the user selected. What is offered and filtered, and what happens
// with the result, is the callback's.
//
// Each material has one list item and may appear several times in the tree (a sub-material shared by two
// parents appears under both); selecting or deselecting one of its rows does the same to all of them, and the
// result lists each selected material once, in the order the materials were first met. A material that the
// filters hide is not selected, so OK never returns what the user cannot see.
//
// Built by its user on the stack, filled, run once with DoModal, read, destroyed. User-interface thread only.

#include <memory>
#include <vector>

#include "core/ui/SubtreeItem.h"
#include "host/sdk/BitArray.h"
#include "host/sdk/CStr.h"
#include "host/sdk/Tab.h"
#include "host/win/Rect.h"
#include "host/win/WinTypes.h"

class INode;
class Interface;
class Mtl;
class SelectMaterialDialog;

constexpr int kMaterialFilterCount = 5;

// Answers of the three inclusion questions.
enum MaterialInclusion : int {
  kOfferMaterial = 1,        // offered (shown unless a filter hides it)
  kExamineSubMaterials = 2,  // not offered, but its sub-materials are examined
  kLeaveOutMaterial = 3,     // left out with everything below it
};

class SelectMaterialDialogCallback {
 public:
  virtual ~SelectMaterialDialogCallback();
  virtual CStr GetTitle();     // "Select some material"
  virtual CStr GetOkText();    // "OK"
  virtual int GetFlatList();   // 1 flat list, 0 tree; 1
  virtual int GetSortByType(); // 0 alphabetical, 1 by type; 0
  virtual BitArray GetFilterBits();  // the filter boxes' first states; all five set
  // Where the window goes in screen coordinates, or null to centre it on the host's main window.
  virtual const RECT* GetDialogRect();
  virtual int IncludeSubMaterial(Mtl* parent, Mtl* sub, int index);  // 1
  virtual int IncludeMaterial(Mtl* material);                        // 1; the dialog does not ask it
  virtual int IncludeNodeMaterial(INode* node, Mtl* material);       // 1
  virtual int GetFilterCount();                                      // how many filter boxes show (at most 5); 1
  virtual CStr GetFilterText(int index);                             // empty
  // Nonzero to show the material (parent: null for a top-level entry).
  virtual int FilterMaterial(Mtl* parent, Mtl* material, const BitArray& filterBits);
  virtual void OnOK(Tab<Mtl*>& selected);
  // The dialog window is being destroyed (after OK and after Cancel alike).
  virtual void OnClose();
};

class SelectMaterialDialog {
 public:
  class ItemDataTmpl {
   public:
    virtual ~ItemDataTmpl();
    virtual Mtl* GetMaterial() const = 0;
    virtual void SetMaterial(Mtl* m) = 0;
  };
  class SubtreeItemData;
  // One per distinct material.
  class ListItemData : public ItemDataTmpl {
   public:
    enum : int { kOffered = 0, kSelected = 2 };
    Mtl* GetMaterial() const override { return material; }
    void SetMaterial(Mtl* m) override { material = m; }
    Mtl* material = nullptr;
    BitArray flags{kMaterialFilterCount};
    SubtreeItemData* firstEntry = nullptr;
  };
  // One per appearance in the tree.
  class SubtreeItemData : public ItemDataTmpl {
   public:
    enum : int { kVisible = 1 };
    Mtl* GetMaterial() const override { return listItem->material; }
    void SetMaterial(Mtl* m) override { listItem->material = m; }
    BitArray flags{kMaterialFilterCount};
    ListItemData* listItem = nullptr;
    SubtreeItemData* nextEntry = nullptr;
  };
  using Node = SubtreeItem<SubtreeItemData*>;

  explicit SelectMaterialDialog(SelectMaterialDialogCallback* callback);
  ~SelectMaterialDialog();
  SelectMaterialDialog(const SelectMaterialDialog&) = delete;
  SelectMaterialDialog& operator=(const SelectMaterialDialog&) = delete;

  // Offers the materials of the scene's nodes and their sub-materials, as the callback answers.
  void CollectSceneMaterials();
  // Adds the material as an offered top-level entry without asking the callback (nothing for null).
  void AddMaterial(Mtl* material);
  ListItemData* FindListItem(Mtl* material) const;
  // Runs the dialog modally, owned by the host's main window: IDOK or IDCANCEL.
  INT_PTR DoModal();

  // After IDOK: the selected materials in the order they were first met.
  Tab<Mtl*> result;

  // The state the user left (for the callback's OnClose).
  int GetFlatList() const { return flatList; }
  int GetSortByType() const { return sortByType; }
  const BitArray& GetFilterBits() const { return filterBits; }
  HWND GetDialogWindow() const { return dialogWindow; }
  // The tree's entries in pre-order (the root excluded) and the list items, for a look at what was collected.
  std::vector<const Node*> Entries() const;
  int NumListItems() const { return static_cast<int>(listItems.size()); }
  const ListItemData* GetListItem(int i) const { return listItems[static_cast<std::size_t>(i)].get(); }

  static INT_PTR DlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  struct Anchored {
    HWND control;
    bool right, bottom, stretchWidth, stretchHeight;
    RECT place;  // in the client area at registration
  };

  void AddNodeMaterials(INode* node);
  void AddSubtree(Node* parent, Mtl* material, const BitArray& flags);
  Node* AddEntry(Node* parent, Mtl* material, const BitArray& flags);
  static Node* ChildEntry(const Node* parent, Mtl* material);
  void ApplyFilters();
  void Refill();
  void SortEntries();
  ListItemData* ItemOfRow(int row) const;
  bool HasVisibleEntry(const ListItemData* item) const;
  void SyncSelection(bool rowPass);
  void SetAllSelected(bool on);

  INT_PTR Message(UINT msg, WPARAM wParam, LPARAM lParam);
  void SetUpControls();
  void Anchor(int id, bool right, bool bottom, bool stretch);
  void ApplyLayout();
  void Command(int id);

  int flatList = 1;
  int sortByType = 0;
  BitArray filterBits{kMaterialFilterCount};
  SelectMaterialDialogCallback* callback;
  Interface* core;
  std::vector<std::unique_ptr<ListItemData>> listItems;
  std::vector<std::unique_ptr<SubtreeItemData>> entries;
  Node root;
  HWND dialogWindow = nullptr;
  HWND listBox = nullptr;
  int minWidth = 0;
  int minHeight = 0;
  RECT registeredClient{};
  std::vector<Anchored> layout;
};
