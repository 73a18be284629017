#pragma once
// What `korvo3-host params CLASS` prints: the parameters a scene can set on a class, from the class's parameter
// block descriptors, one line each: the name a scene uses (qualified with its block where two blocks share it),
// the block, the type, the default, the range and whether it takes keys. Values are shown as a scene writes them:
// angles in degrees, colours and points as [x, y, z], switches as true or false.

#include <string>

#include "host/sdk/ClassDesc2.h"

// The kind of class a scene meets: "material", "map", "geometry", "camera", ...
std::string ClassKind(SClass_ID superID);

// A header line naming the class, its kind and whose it is (origin: "the host" or a module), then the table.
std::string DescribeParameters(ClassDesc* cd, const std::string& origin);
