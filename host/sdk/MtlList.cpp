/*
 * Adds a material to a list, optionally returning an existing index instead.
 */
#include "host/sdk/MtlList.h"

int MtlList::AddMtl(Mtl* m, BOOL checkUnique) {
  if (!m) return -1;
  if (checkUnique) {
    int at = FindMtl(m);
    if (at >= 0) return at;
  }
  return Append(1, &m);
}
