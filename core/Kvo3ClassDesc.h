#pragma once
// The base of the plug-in's class descriptors. A descriptor answers the host's questions about its class from
// the class's constant identity, and creates instances without letting anything escape into the host: an
// allocation failure or an exception from the class's constructor gives null.

#include <new>

#include "core/LibStatic.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Reference.h"

struct Kvo3ClassIdentity {
  int isPublic;             // users may create the class from the host's browsers
  UINT nameId;              // string-table entry of the display name; 0 when literalName stands instead
  const char* literalName;  // a fixed display name (also the internal name), or null
  SClass_ID superClassId;
  Class_ID classId;
  const char* category;
  const char* internalName;  // the fixed scripting name
};

class Kvo3ClassDesc : public ClassDesc2 {
 public:
  explicit Kvo3ClassDesc(const Kvo3ClassIdentity& identity) : identity_(identity) {}
  ~Kvo3ClassDesc() override;

  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;
  // The string-table name in the shared string buffer (null before the module handle is set or when the entry
  // is missing; the next string load overwrites it), or the literal name.
  const char* ClassName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const char* Category() override;
  const char* InternalName() override;
  HINSTANCE HInstance() override;

  const Kvo3ClassIdentity& Identity() const { return identity_; }
  // The display name copied into s (empty when ClassName gives null), for the classes' GetClassName.
  void GetClassName(CStr& s);

 protected:
  // Builds one instance; null when its memory cannot be had. May throw.
  virtual ReferenceTarget* NewInstance(BOOL loading) = 0;

 private:
  const Kvo3ClassIdentity& identity_;
};

// The descriptor of class T with the identity `id`. T's constructor takes the host's loading flag when
// kTakesLoading is set, else no argument.
template <class T, const Kvo3ClassIdentity& id, bool kTakesLoading = false>
class Kvo3ClassDescFor : public Kvo3ClassDesc {
 public:
  Kvo3ClassDescFor() : Kvo3ClassDesc(id) {}

 protected:
  ReferenceTarget* NewInstance(BOOL loading) override {
    if constexpr (kTakesLoading)
      return new (std::nothrow) T(loading);
    else
      return new (std::nothrow) T;
  }
};
