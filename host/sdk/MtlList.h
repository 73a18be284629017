#pragma once
// MtlList: a plain list of materials (no references: whoever fills it keeps the materials alive while it is used).

#include "host/sdk/Mtl.h"
#include "host/sdk/Tab.h"

class MtlList : public Tab<Mtl*> {
 public:
  // Appends m and returns its index. With checkUnique, a material the list already holds is not appended again
  // and its present index is returned. A null material is never appended (-1).
  int AddMtl(Mtl* m, BOOL checkUnique = TRUE);
  // Index of m in the list, or -1.
  int FindMtl(Mtl* m) const { return m ? Find(m) : -1; }
};
