#pragma once
// The slot of one narrow interface through which the line renderer calls code built apart from it (rollouts,
// editors, render elements): the code installs its implementation at start-up, and until it does, or after it
// removes it, callers get the interface's own do-nothing behaviour.

template <class Link>
class InstalledLink {
 public:
  Link& Get() { return installed_ ? *installed_ : none_; }
  // Null goes back to the do-nothing link. The link is not copied: it must outlive its installation.
  void Install(Link* link) { installed_ = link; }

 private:
  Link* installed_ = nullptr;
  Link none_;
};
