#pragma once
// What `korvo3-host params CLASS` prints: the parameters a scene can set on a class, from the class's parameter
// block descriptors, one line each: the name a scene uses (qualified with its block where two blocks share it),
// the block, the type, the default, the range and whether it takes keys. Values are shown as a scene writes them:
// angles in degrees, colours and points as [x, y, z], switches as true or false.
//
// Given a new object of the class, the defaults are that object's (a constructor may fill a table or a reference
// that the descriptor leaves empty), and two more lists follow: the objects inside it that a scene reaches by path
// (the objects reference parameters hold, "extMaterial.*", "zone[0-3].*", and the sub-objects no parameter holds,
// "sub[10].*"), and the functions the class publishes, with their arguments' types and where a scene calls them.

#include <string>

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/FunctionPublishing.h"

class ClassDirectory;
class ReferenceTarget;

// The kind of class a scene meets: "material", "map", "geometry", "camera", ...
std::string ClassKind(SClass_ID superID);

// The name of a parameter's or a published function's argument type as a scene gives it: "int", "float",
// "colour", "object", "object list", ...
std::string TypeName(int type);

// A published function as a scene calls it: "Kvo3Line.setLineset(int index, object lineset) -> bool".
std::string FunctionSignature(const char* interfaceName, const FPFunctionDef& f);

// A header line naming the class, its kind and whose it is (origin: "the host" or a module), then the table and,
// with a new object of the class (fresh) and the directory its inner objects' classes are found in, the inner
// objects and the functions.
std::string DescribeParameters(ClassDesc* cd, const std::string& origin, ReferenceTarget* fresh = nullptr,
                               const ClassDirectory* directory = nullptr);
