#include "host/sdk/Mesh.h"

void Mesh::setNumVerts(int n) { verts_.resize(n < 0 ? 0 : static_cast<std::size_t>(n)); }
