// The core's user-interface services: the select-by-name dialog, the browser, pick modes, the modify panel, and the
// user's edits of the scene with their notifications.

#include <algorithm>

#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/Texmap.h"

// The panel is made on first request and kept until the core's destructor releases it.
IRollupHost* HostCore::GetModifyPanel() {
  if (!modifyPanel_) modifyPanel_ = std::make_unique<ModifyPanel>(*this, mainWindow_);
  return modifyPanel_.get();
}

// Without a callback, a default one supplies the title, button, filter and other answers.
BOOL HostCore::DoHitByNameDialog(HitByNameDlgCallback* hbncb) {
  HitByNameDlgCallback defaults;
  HitByNameDlgCallback* cb = hbncb ? hbncb : &defaults;
  HitByNameRequest request;
  request.title = cb->dialogTitle() ? cb->dialogTitle() : "";
  request.button = cb->buttonText() ? cb->buttonText() : "";
  request.singleSelect = cb->singleSelect() != FALSE;
  std::vector<INode*> nodes;
  CollectTree(scene_.RootNode(), nodes);
  const bool showHidden = cb->showHiddenAndFrozen() != FALSE;
  const bool useFilter = cb->useFilter() != FALSE;
  for (INode* n : nodes) {
    if (n->IsHidden() && !showHidden) continue;
    if (useFilter && !cb->filter(n)) continue;
    request.offered.push_back(n);
  }
  // With no one to answer, the dialog counts as cancelled, after the offered list is built.
  if (!hitByNameUser_) return FALSE;
  const std::vector<INode*> answer = hitByNameUser_(request);
  std::vector<INode*> chosen;
  // The answer is filtered: nodes not offered are dropped, duplicates are dropped, and
  // single-select keeps only the first valid node. For example, [X not offered, A, A, B] with
  // single-select gives [A].
  for (INode* n : answer) {
    const bool offered = std::find(request.offered.begin(), request.offered.end(), n) != request.offered.end();
    if (offered && std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    if (request.singleSelect && !chosen.empty()) break;
  }
  if (chosen.empty()) return FALSE;
  if (cb->useProc()) {
    INodeTab tab;
    tab.Append(static_cast<int>(chosen.size()), chosen.data());
    cb->proc(tab);
  } else {
    // The first chosen node replaces the selection and the rest are added to it.
    for (std::size_t i = 0; i < chosen.size(); ++i) SelectNode(chosen[i], i == 0 ? 1 : 0);
  }
  return TRUE;
}

MtlBase* HostCore::DoMaterialBrowseDlg(HWND, DWORD flags, BOOL& newMat, BOOL& cancel) {
  // These defaults make every early return read as a cancel with nothing new.
  newMat = FALSE;
  cancel = TRUE;
  BrowseRequest request;
  request.flags = flags;
  request.offersNone = (flags & BROWSE_INCNONE) != 0;
  // BROWSE_MATSONLY excludes maps and BROWSE_MAPSONLY excludes materials. Only public descriptors
  // of those two super classes are offered.
  const bool maps = !(flags & BROWSE_MATSONLY);
  const bool mtls = !(flags & BROWSE_MAPSONLY);
  for (int i = 0; i < directory_.Count(); ++i) {
    ClassDesc* cd = directory_.Get(i);
    if (!cd->IsPublic()) continue;
    const SClass_ID sc = cd->SuperClassID();
    if ((sc == MATERIAL_CLASS_ID && mtls) || (sc == TEXMAP_CLASS_ID && maps)) request.classes.push_back(cd);
  }
  if (!browseUser_) return nullptr;
  const BrowseChoice choice = browseUser_(request);
  // Choosing "none" is accepted only when it was offered; it returns null without a cancel.
  if (choice.kind == BrowseChoice::kNone && request.offersNone) {
    cancel = FALSE;
    return nullptr;
  }
  // A class not in the offered list counts as a cancel.
  if (choice.kind != BrowseChoice::kClass ||
      std::find(request.classes.begin(), request.classes.end(), choice.cd) == request.classes.end()) {
    return nullptr;
  }
  auto* made = dynamic_cast<MtlBase*>(static_cast<ReferenceTarget*>(choice.cd->Create(FALSE)));
  if (!made) return nullptr;
  // The new object gets a name from the material or map counter, according to its super class.
  if (made->SuperClassID() == MATERIAL_CLASS_ID) {
    AssignNewName(static_cast<Mtl*>(made));
  } else {
    AssignNewName(static_cast<Texmap*>(made));
  }
  newMat = TRUE;
  cancel = FALSE;
  return made;
}

void HostCore::SetPickMode(PickModeCallback* pc) {
  // Setting the same mode again does nothing; the old mode exits before the new one enters.
  if (pc == pickMode_) return;
  ClearPickMode();
  pickMode_ = pc;
  if (pc) pc->EnterMode(this);
}

void HostCore::ClearPickMode() {
  if (!pickMode_) return;
  PickModeCallback* pc = pickMode_;
  // The mode is cleared before ExitMode runs, so an ExitMode that clears or sets a mode does not
  // exit this one a second time.
  pickMode_ = nullptr;
  pc->ExitMode(this);
}

namespace {

// The viewport of a pick in progress, into which PickNode logs what it finds.
ViewExp* gPickView = nullptr;

}  // namespace

INode* HostCore::PickNode(HWND, IPoint2, PickNodeCallback* filter) {
  // Outside UserPick the pointed node is null, so this returns null.
  INode* node = pointedNode_;
  if (!node || (filter && !filter->Filter(node))) return nullptr;
  if (gPickView) gPickView->LogHit(node);
  return node;
}

bool HostCore::UserPick(INode* node) {
  PickModeCallback* pc = pickMode_;
  if (!pc) return false;
  ViewExp vpt;
  // The pointed node and the pick view are set only for the HitTest call and reset straight after.
  pointedNode_ = node;
  gPickView = &vpt;
  const BOOL hit = pc->HitTest(this, mainWindow_, &vpt, IPoint2(0, 0), 0);
  pointedNode_ = nullptr;
  gPickView = nullptr;
  // The pickMode_ == pc checks ensure HitTest did not switch or end the mode.
  if (hit && pickMode_ == pc && node && vpt.HitCount() == 0) {
    // A hit test of its own (not through PickNode): what it hit is the node under the cursor, if the mode takes it.
    PickNodeCallback* filter = pc->GetFilter();
    if (!filter || filter->Filter(node)) vpt.LogHit(node);
  }
  // A Pick that returns true ends the mode, unless Pick itself has already changed it. The result
  // only reports that a mode ran, whatever was hit.
  if (hit && pickMode_ == pc && pc->Pick(this, &vpt) && pickMode_ == pc) ClearPickMode();
  return true;
}

bool HostCore::UserPickRightClick() {
  PickModeCallback* pc = pickMode_;
  if (!pc) return false;
  ViewExp vpt;
  if (pc->RightClick(this, &vpt) && pickMode_ == pc) ClearPickMode();
  return true;
}

// ---- the user's edits of the scene ----

INode* HostCore::AddNode(const char* name, Object* obj) {
  auto* node = new INode;
  // The node is attached before it is named.
  scene_.RootNode()->AttachChild(node);  // owned by the tree from here on
  // With no name, an object gives its default node name, or else its class name. A null object
  // with a null name gives an empty name.
  if ((!name || !*name) && obj) {
    CStr className;
    obj->GetClassName(className);
    node->SetName(obj->DefaultNodeName() ? obj->DefaultNodeName() : className.data());
  } else {
    node->SetName(name ? name : "");
  }
  if (obj) node->SetObjectRef(obj);
  BroadcastNotification(NOTIFY_SCENE_ADDED_NODE, node);
  return node;
}

void HostCore::RenameNode(INode* node, const char* name) {
  if (!node || node->IsRootNode() || !name) return;
  const char* old = node->GetName();
  // An unchanged name sends no notification.
  if (old && std::string(old) == name) return;
  node->SetName(name);
  BroadcastNotification(NOTIFY_NODE_RENAMED, node);
}

void HostCore::HideNode(INode* node, bool hide) {
  // IsHidden is reduced to a bool before the comparison, so an unchanged state returns without a
  // notification.
  if (!node || node->IsRootNode() || (node->IsHidden() != 0) == hide) return;
  node->Hide(hide);
  BroadcastNotification(NOTIFY_NODE_HIDE_CHANGED, node);
}

INode* HostCore::GroupNodes(const std::vector<INode*>& nodes, const char* name) {
  std::vector<INode*> tree;
  CollectTree(scene_.RootNode(), tree);
  // Every node must be found below the root, or null is returned and nothing changes.
  if (nodes.empty()) return nullptr;
  for (INode* n : nodes) {
    if (std::find(tree.begin(), tree.end(), n) == tree.end()) return nullptr;
  }
  auto* head = new INode;
  // The head goes under the first node's parent, and every node moves under the head, even nodes
  // that had other parents.
  INode* parent = nodes.front()->GetParentNode();
  parent->AttachChild(head);
  head->SetName(name ? name : "Group");
  head->SetGroupHead(TRUE);
  for (INode* n : nodes) {
    head->AttachChild(n);
    n->SetGroupMember(TRUE);
  }
  BroadcastNotification(NOTIFY_SCENE_POST_GROUP, head);
  return head;
}

bool HostCore::UngroupNode(INode* head) {
  if (!head || !head->IsGroupHead() || head->IsRootNode()) return false;
  INode* parent = head->GetParentNode();
  // Each member loses its group flag and moves to the head's parent before the head is deleted.
  while (head->NumberOfChildren() > 0) {
    INode* member = head->GetChildNode(0);
    member->SetGroupMember(FALSE);
    parent->AttachChild(member);
  }
  parent->DetachChild(head);
  head->DeleteMe();
  BroadcastNotification(NOTIFY_SCENE_POST_UNGROUP);
  return true;
}

// Only the notification is sent; the core keeps no display state.
void HostCore::DisplayChanged() { BroadcastNotification(NOTIFY_DISPLAY_CHANGED); }
