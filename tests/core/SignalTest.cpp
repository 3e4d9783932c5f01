#include "platform/core/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using platform::Signal;
using platform::Subscription;

TEST(Signal, ASubscriptionRemovesItsListenerWhenItGoes) {
    Signal<int> signal;
    std::vector<int> seen;
    {
        Subscription s = signal.Subscribe([&](int v) { seen.push_back(v); });
        signal.Raise(1);
        EXPECT_TRUE(s.Active());
    }
    signal.Raise(2);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(signal.ListenerCount(), 0);
}

TEST(Signal, MovedAndAssignedSubscriptionsOwnExactlyOnePlace) {
    Signal<> signal;
    int a = 0, b = 0;
    Subscription first = signal.Subscribe([&] { ++a; });
    Subscription moved = std::move(first);
    EXPECT_FALSE(first.Active());  // NOLINT: a moved-from subscription is empty by contract
    signal.Raise();
    moved = signal.Subscribe([&] { ++b; });  // assigning over removes the old listener
    signal.Raise();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(signal.ListenerCount(), 1);
}

TEST(Signal, ChangesDuringARaise) {
    Signal<> signal;
    std::vector<char> order;
    std::optional<Subscription> later;
    Subscription second;
    Subscription first = signal.Subscribe([&] {
        order.push_back('a');
        second.Reset();  // removed before its turn: not called in this raise
        if (!later) later = signal.Subscribe([&] { order.push_back('c'); });  // first called next raise
    });
    second = signal.Subscribe([&] { order.push_back('b'); });
    signal.Raise();
    EXPECT_EQ(order, (std::vector<char>{'a'}));
    signal.Raise();
    EXPECT_EQ(order, (std::vector<char>{'a', 'a', 'c'}));
}

TEST(Signal, AListenerMayUnsubscribeItselfOrOutliveTheSignal) {
    auto signal = std::make_unique<Signal<>>();
    int calls = 0;
    Subscription self;
    self = signal->Subscribe([&] {
        ++calls;
        self.Reset();  // its own function stays alive until it returns
    });
    Subscription kill = signal->Subscribe([&] { signal.reset(); });
    signal->Raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(signal, nullptr);
    EXPECT_FALSE(kill.Active());
    kill.Reset();  // the signal is gone: nothing to do, nothing touched
}

}  // namespace
