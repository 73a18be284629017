#pragma once
// Animatable: the root of every scene object the host knows. It carries the class identity, the sub-animatable
// tree and parameter blocks the host walks, a word of flags, and a handle under which the host finds the object
// while it lives. The host keeps a table of live objects by handle: undo records hold handles, never raw pointers,
// so a record that outlives its object does nothing instead of touching freed memory.

#include <cstdint>

#include "host/sdk/CStr.h"
#include "host/sdk/ClassId.h"
#include "host/win/WinTypes.h"

class IParamBlock2;
class BaseInterface;

using AnimHandle = std::uint64_t;
using BlockID = short;

class Animatable {
 public:
  Animatable();
  virtual ~Animatable();
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;

  virtual void GetClassName(CStr& s);
  virtual Class_ID ClassID();
  virtual SClass_ID SuperClassID();

  // Sub-animatables: an index outside 0..NumSubs()-1 gives null / an empty name.
  virtual int NumSubs();
  virtual Animatable* SubAnim(int i);
  virtual CStr SubAnimName(int i);

  // Parameter blocks: an index or id the object does not have gives null.
  virtual int NumParamBlocks();
  virtual IParamBlock2* GetParamBlock(int i);
  virtual IParamBlock2* GetParamBlockByID(BlockID id);

  // Interfaces the object publishes; null for any it does not.
  virtual BaseInterface* GetInterface(Interface_ID id);

  // Frees the object. The host calls it; the default deletes.
  virtual void DeleteThis();

  // Animatable flags (bits such as "being edited" live here).
  void SetAFlag(DWORD mask) { aflag_ |= mask; }
  void ClearAFlag(DWORD mask) { aflag_ &= ~mask; }
  bool TestAFlag(DWORD mask) const { return (aflag_ & mask) != 0; }

  AnimHandle GetHandle() const { return handle_; }
  // The live object with this handle, or null once it has been destroyed (handles are never reused).
  static Animatable* GetAnimByHandle(AnimHandle handle);
  // Number of Animatables alive in the process; tests compare it before and after a release.
  static int LiveCount();

 private:
  AnimHandle handle_;
  DWORD aflag_ = 0;
};
