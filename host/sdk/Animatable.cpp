#include "host/sdk/Animatable.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Objects may be created and destroyed on render threads (per-frame records), so the table is locked.
// It is never destroyed: objects that outlive static destruction still find it.
//
// Handles are given out in order and never reused, so the table is indexed by handle: a page of kPage entries is
// made when the first handle in it is given out and freed when its last object goes. A scene of many objects made
// together costs a pointer per object, and a page kept by few survivors costs at most a kilobyte.
struct LiveTable {
  static constexpr AnimHandle kPage = 128;
  struct Page {
    Animatable* at[kPage] = {};
    int live = 0;
  };
  std::mutex lock;
  std::vector<std::unique_ptr<Page>> pages;  // by handle / kPage
  AnimHandle next = 1;
  int live = 0;

  Animatable** Find(AnimHandle handle) {
    const AnimHandle page = handle / kPage;
    if (page >= pages.size() || !pages[page]) return nullptr;
    return &pages[page]->at[handle % kPage];
  }
};

LiveTable& Live() {
  static LiveTable* table = new LiveTable;
  return *table;
}

}  // namespace

Animatable::Animatable() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  handle_ = t.next++;
  const AnimHandle page = handle_ / LiveTable::kPage;
  if (page >= t.pages.size()) t.pages.resize(page + 1);
  if (!t.pages[page]) t.pages[page] = std::make_unique<LiveTable::Page>();
  t.pages[page]->at[handle_ % LiveTable::kPage] = this;
  ++t.pages[page]->live;
  ++t.live;
}

Animatable::~Animatable() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  Animatable** at = t.Find(handle_);
  if (!at || !*at) return;
  *at = nullptr;
  --t.live;
  std::unique_ptr<LiveTable::Page>& page = t.pages[handle_ / LiveTable::kPage];
  if (--page->live == 0) page.reset();
}

void Animatable::GetClassName(CStr& s) { s = ""; }
Class_ID Animatable::ClassID() { return Class_ID(0, 0); }
SClass_ID Animatable::SuperClassID() { return 0; }
int Animatable::NumSubs() { return 0; }
Animatable* Animatable::SubAnim(int) { return nullptr; }
CStr Animatable::SubAnimName(int) { return CStr(); }
int Animatable::NumParamBlocks() { return 0; }
IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(BlockID) { return nullptr; }
BaseInterface* Animatable::GetInterface(Interface_ID) { return nullptr; }
void Animatable::DeleteThis() { delete this; }

Animatable* Animatable::GetAnimByHandle(AnimHandle handle) {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  Animatable** at = t.Find(handle);
  return at ? *at : nullptr;
}

int Animatable::LiveCount() {
  LiveTable& t = Live();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.live;
}
