/*
 * Checks the global notification registry through its three calls: RegisterNotification adds a
 * callback, parameter and code, BroadcastNotification calls the registrations of one code and
 * returns how many it called, and UnRegisterNotification removes matches. One callback, OnNotify,
 * copies each NotifyInfo into the Listener passed as its parameter. While it runs it can also
 * remove itself or register another listener, so the tests can see what a broadcast does when the
 * registry changes under it. Each test removes what it registered before it ends, so later
 * broadcasts of a code count only their own registrations.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/sdk/Notify.h"

namespace {

// Parameter given to OnNotify. It keeps each NotifyInfo by value, so codes and call parameters can
// be checked after the broadcast has returned.
struct Listener {
  std::vector<NotifyInfo> heard;
  int unregisterSelfAt = -1;  // code on which the listener removes itself
  // When set, the next notification registers this other listener for the same code and then
  // clears the field, so it happens only once.
  Listener* registerOther = nullptr;
};

void OnNotify(void* param, NotifyInfo* info) {
  auto* l = static_cast<Listener*>(param);
  l->heard.push_back(*info);
  // With NOTIFY_ALL_CODES the call removes this listener's OnNotify registrations of every code,
  // not only the one being broadcast.
  if (info->intcode == l->unregisterSelfAt) UnRegisterNotification(OnNotify, l, NOTIFY_ALL_CODES);
  if (l->registerOther) {
    RegisterNotification(OnNotify, l->registerOther, info->intcode);
    l->registerOther = nullptr;
  }
}

TEST(NotifyTest, BroadcastReachesRegistrationsOfTheCodeWithTheCallParameter) {
  Listener a, b;
  // A new registration returns 1. Registering the same callback, parameter and code again returns
  // 0, and so does a null callback.
  ASSERT_EQ(RegisterNotification(OnNotify, &a, NOTIFY_PRE_RENDERFRAME), 1);
  ASSERT_EQ(RegisterNotification(OnNotify, &b, NOTIFY_PRE_RENDERFRAME), 1);
  ASSERT_EQ(RegisterNotification(OnNotify, &b, NOTIFY_POST_RENDERFRAME), 1);
  EXPECT_EQ(RegisterNotification(OnNotify, &b, NOTIFY_POST_RENDERFRAME), 0) << "duplicate";
  EXPECT_EQ(RegisterNotification(nullptr, &b, 1), 0);

  int context = 0;
  // The result counts the callbacks called: a and b on the pre-render code. The second argument
  // reaches each callback as callParam.
  EXPECT_EQ(BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &context), 2);
  ASSERT_EQ(a.heard.size(), 1u);
  EXPECT_EQ(a.heard[0].intcode, NOTIFY_PRE_RENDERFRAME);
  EXPECT_EQ(a.heard[0].callParam, &context);
  // Called with no parameter. Only b holds the post-render code, so this brings b to two
  // notifications in all.
  EXPECT_EQ(BroadcastNotification(NOTIFY_POST_RENDERFRAME), 1);
  EXPECT_EQ(b.heard.size(), 2u);

  // Removal returns 1 when it found a match and 0 once there is none. b held both codes, yet the
  // all-codes call returns 1, and the next pre-render broadcast reaches no one.
  EXPECT_EQ(UnRegisterNotification(OnNotify, &a, NOTIFY_PRE_RENDERFRAME), 1);
  EXPECT_EQ(UnRegisterNotification(OnNotify, &a, NOTIFY_PRE_RENDERFRAME), 0);
  EXPECT_EQ(UnRegisterNotification(OnNotify, &b, NOTIFY_ALL_CODES), 1);
  EXPECT_EQ(BroadcastNotification(NOTIFY_PRE_RENDERFRAME), 0);
}

TEST(NotifyTest, RegistrationChangesInsideACallback) {
  Listener first, second, late;
  first.unregisterSelfAt = 7;
  first.registerOther = &late;
  RegisterNotification(OnNotify, &first, 7);
  RegisterNotification(OnNotify, &second, 7);

  EXPECT_EQ(BroadcastNotification(7), 2) << "the one added inside the callback waits for the next broadcast";
  EXPECT_EQ(late.heard.size(), 0u);
  EXPECT_EQ(BroadcastNotification(7), 2) << "second and late; first removed itself";
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(late.heard.size(), 1u);
  UnRegisterNotification(OnNotify, &second, NOTIFY_ALL_CODES);
  UnRegisterNotification(OnNotify, &late, NOTIFY_ALL_CODES);
}

// A callback that removes a registration later in the same broadcast: the removed one is not called.
Listener* gVictim = nullptr;
// Removes the victim's code-8 registration. The test relies on broadcasts calling in registration
// order, so this runs before the victim's OnNotify and the count of 1 shows that call was skipped.
void RemoveVictim(void*, NotifyInfo*) { UnRegisterNotification(OnNotify, gVictim, 8); }

TEST(NotifyTest, RegistrationRemovedDuringBroadcastIsNotCalled) {
  Listener victim;
  gVictim = &victim;
  RegisterNotification(RemoveVictim, nullptr, 8);
  RegisterNotification(OnNotify, &victim, 8);
  EXPECT_EQ(BroadcastNotification(8), 1);
  EXPECT_TRUE(victim.heard.empty());
  UnRegisterNotification(RemoveVictim, nullptr, 8);
}

}  // namespace
