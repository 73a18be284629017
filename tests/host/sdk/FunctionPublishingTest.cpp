/*
 * Builds a "Counter" interface descriptor with three functions and binds it to a minimal class
 * descriptor, then checks Counter, an object exposing that interface as a mixin. Calls by id and
 * by name are expected to reach Counter's dispatch, and unknown functions or mismatched arguments
 * are expected to be refused. Each test calls CounterDesc first, so the interface is built and
 * bound to gCounterDesc before any lookup goes through it. Counter's GetInterface and GetDesc link
 * the object to the descriptor, and the value field carries state between calls.
 */
#include <gtest/gtest.h>

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Reference.h"

namespace {

constexpr Interface_ID kCounterIfaceID(0x11, 0x22);
enum : FunctionID { fnAdd = 1, fnGet = 2, fnFill = 3 };

// Create returns nullptr, so no object is made through this descriptor. It serves only as the
// class that the interface is bound to and looked up from.
class CounterClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const char* ClassName() override { return "Counter"; }
  SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(1, 2); }
  const char* Category() override { return ""; }
};
CounterClassDesc gCounterDesc;

FPInterfaceDesc& CounterDesc() {
  // The function-local static builds and binds the descriptor once, on the first call, whatever
  // order the tests run in.
  static FPInterfaceDesc* d = [] {
    auto* desc = new FPInterfaceDesc(kCounterIfaceID, "Counter", 0, nullptr, FP_MIXIN);
    desc->AddFunction(fnAdd, "add", TYPE_VOID, {{"amount", TYPE_INT}});
    desc->AddFunction(fnGet, "get", TYPE_INT);
    // The table is passed by reference, so dispatch can resize the caller's own Tab.
    desc->AddFunction(fnFill, "fill", TYPE_VOID, {{"targets", TYPE_REFTARG_TAB_BR}});
    desc->SetClassDesc(&gCounterDesc);
    return desc;
  }();
  return *d;
}

// An object with a mixin interface, dispatching by function id.
class Counter : public ReferenceTarget, public FPMixinInterface {
 public:
  // Answers the counter's interface id with the mixin base and leaves every other id to
  // ReferenceTarget.
  BaseInterface* GetInterface(Interface_ID id) override {
    return id == kCounterIfaceID ? static_cast<FPMixinInterface*>(this) : ReferenceTarget::GetInterface(id);
  }
  FPInterfaceDesc* GetDesc() override { return &CounterDesc(); }
  int value = 0;

 protected:
  // Parameters are read by position, with no check of their count or type here. The refusal test
  // expects Invoke to return FPS_FAIL for a missing or float argument while value stays 0.
  FPStatus _dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) override {
    switch (fid) {
      case fnAdd:
        value += p->params[0].i;
        result.LoadVoid();
        return FPS_OK;
      case fnGet:
        result.LoadInt(value);
        return FPS_OK;
      case fnFill:
        p->params[0].r_tab->SetCount(value);  // by reference: the caller's table changes
        result.LoadVoid();
        return FPS_OK;
      default:
        return FPS_NO_SUCH_FUNCTION;
    }
  }
};

TEST(FunctionPublishingTest, CallsByIdAndByNameReachTheObject) {
  CounterDesc();
  Counter c;
  // Counter has two bases, so the mixin part's address can differ from &c. The expected pointer is
  // therefore cast to FPMixinInterface first.
  FPInterface* fpi = GetObjectInterface(&c, &gCounterDesc, "Counter");
  ASSERT_EQ(fpi, static_cast<FPInterface*>(static_cast<FPMixinInterface*>(&c)));
  EXPECT_TRUE(fpi->GetID() == kCounterIfaceID);

  FPParams args;
  FPValue arg;
  arg.LoadInt(5);
  args.params.Append(1, &arg);
  FPValue result;
  EXPECT_EQ(fpi->Invoke(fnAdd, 0, result, &args), FPS_OK);
  // The same argument list is used by id and then by name, so value becomes 5 + 5 = 10. A later
  // fill therefore sizes the table to 10.
  EXPECT_EQ(fpi->Invoke("add", 0, result, &args), FPS_OK);
  EXPECT_EQ(result.type, TYPE_VOID);
  // "get" takes no parameters, so a null parameter list is passed.
  EXPECT_EQ(fpi->Invoke("get", 0, result, nullptr), FPS_OK);
  EXPECT_EQ(result.type, TYPE_INT);
  EXPECT_EQ(result.i, 10);

  Tab<ReferenceTarget*> table;
  FPParams tabArgs;
  FPValue tabArg;
  tabArg.LoadRefTargTabBR(&table);
  tabArgs.params.Append(1, &tabArg);
  EXPECT_EQ(fpi->Invoke("fill", 0, result, &tabArgs), FPS_OK);
  EXPECT_EQ(table.Count(), 10);
}

TEST(FunctionPublishingTest, UnknownFunctionsAndBadArgumentsAreRefused) {
  CounterDesc();
  Counter c;
  FPInterface* fpi = GetObjectInterface(&c, &gCounterDesc, "Counter");
  ASSERT_NE(fpi, nullptr);
  FPValue result;
  EXPECT_EQ(fpi->Invoke(FunctionID(42), 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke("nothing", 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke("add", 0, result, nullptr), FPS_FAIL) << "missing argument";
  FPParams wrong;
  FPValue f;
  f.LoadFloat(1.0f);
  wrong.params.Append(1, &f);
  EXPECT_EQ(fpi->Invoke("add", 0, result, &wrong), FPS_FAIL) << "a float where an int is expected";
  EXPECT_EQ(c.value, 0);
  // A name the class does not publish finds no interface.
  EXPECT_EQ(GetObjectInterface(&c, &gCounterDesc, "Other"), nullptr);
}

TEST(FunctionPublishingTest, DescriptorListsItsInterfaces) {
  CounterDesc();
  EXPECT_EQ(gCounterDesc.NumInterfaces(), 1);
  EXPECT_EQ(gCounterDesc.GetInterface(kCounterIfaceID), &CounterDesc());
  EXPECT_EQ(gCounterDesc.GetInterface("Counter"), &CounterDesc());
  EXPECT_EQ(gCounterDesc.GetInterface(Interface_ID(9, 9)), nullptr);
  // Index 1 is past the single interface, so the result is nullptr.
  EXPECT_EQ(gCounterDesc.GetInterfaceAt(1), nullptr);
  // Binding the same descriptor again must not add a second entry.
  CounterDesc().SetClassDesc(&gCounterDesc);
  EXPECT_EQ(gCounterDesc.NumInterfaces(), 1) << "binding twice lists it once";
  const FPFunctionDef* add = CounterDesc().FindFunction("add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->id, fnAdd);
  ASSERT_EQ(add->params.size(), 1u);
  EXPECT_EQ(add->params[0].type, TYPE_INT);
}

}  // namespace
