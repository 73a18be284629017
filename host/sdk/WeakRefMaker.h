#pragma once
// Weak references: targets an object names without holding a reference to them. A weak reference keeps its
// target alive no longer than its owner would, takes no part in the reference system's loop check and brings no
// messages; it is held by animatable handle, so it reads as none once the target has been destroyed.
//
// An object that holds weak references publishes them through this interface (next to its ReferenceTarget base)
// so that the host's scene file can keep them: a weak reference is saved as the index of its target when the
// target is saved anyway (nothing is saved only because something names it weakly, so a target outside the file
// reads as none after loading), and restored once every object of the file exists and has loaded its own data.

#include "host/sdk/Reference.h"

class WeakRefMaker {
 public:
  virtual ~WeakRefMaker();
  // Weak references are numbered from 0; GetWeakRef gives null for an empty one and an index outside the range,
  // SetWeakRef ignores an index outside the range.
  virtual int NumWeakRefs() = 0;
  virtual ReferenceTarget* GetWeakRef(int i) = 0;
  virtual void SetWeakRef(int i, ReferenceTarget* target) = 0;
};
