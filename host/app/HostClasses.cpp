#include "host/app/HostClasses.h"

#include "host/sdk/INode.h"

namespace {

class NodeClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return new INode; }
  const char* ClassName() override { return "Node"; }
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  Class_ID ClassID() override { return NODE_CLASS_ID; }
  const char* Category() override { return ""; }
  const char* InternalName() override { return "Node"; }
};

NodeClassDesc gNodeDesc;

}  // namespace

void RegisterHostClasses(ClassDirectory& directory) { directory.Register(&gNodeDesc); }
