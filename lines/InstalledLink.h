#pragma once
// The slot of one narrow interface through which the line renderer calls code built apart from it (rollouts,
// editors, render elements): the code installs its implementation at start-up, and until it does, or after it
// removes it, callers get the interface's own do-nothing behaviour.
//
// The do-nothing link is made on first use and never destroyed: the library's statics are torn down after the
// language has destroyed its own objects when the process ends with the library loaded, and whatever that teardown
// lets go of may still call through the slot.

template <class Link>
class InstalledLink {
 public:
  Link& Get() { return installed_ ? *installed_ : None(); }
  // Null goes back to the do-nothing link. The link is not copied: it must outlive its installation.
  void Install(Link* link) { installed_ = link; }

  static Link& None() {
    static Link* none = new Link;
    return *none;
  }

 private:
  Link* installed_ = nullptr;
};
