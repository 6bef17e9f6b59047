#include "message/MessageHandles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "message/MailMessage.h"

namespace {

TEST(MessageHandles, ResolveLiveMessagesOnlyAndNeverReuse) {
    CMailMessage first;
    CMailMessage second;
    const LONG a = RegisterMessageHandle(&first);
    const LONG b = RegisterMessageHandle(&second);
    EXPECT_GE(a, 1);
    EXPECT_GT(b, a);
    EXPECT_EQ(ResolveMessageHandle(a), &first);
    EXPECT_EQ(ResolveMessageHandle(b), &second);
    UnregisterMessageHandle(a);
    EXPECT_EQ(ResolveMessageHandle(a), nullptr);
    EXPECT_EQ(ResolveMessageHandle(b), &second);
    // Registering the same object again gives a higher number, not the freed one, so an old copy
    // of a cannot reach a later registration.
    const LONG c = RegisterMessageHandle(&first);
    EXPECT_GT(c, b);
    for (const LONG unknown : {0, -1, c + 1000}) {
        EXPECT_EQ(ResolveMessageHandle(unknown), nullptr);
    }
    // Removing an unknown handle has to be harmless.
    UnregisterMessageHandle(c + 1000);
    UnregisterMessageHandle(b);
    UnregisterMessageHandle(c);
}

TEST(MessageHandles, ThreadsGetDistinctHandles) {
    constexpr int THREADS = 8;
    constexpr int EACH = 200;
    CMailMessage message;
    std::vector<std::vector<LONG>> handles(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                handles[static_cast<std::size_t>(t)].push_back(RegisterMessageHandle(&message));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<LONG> all;
    for (const auto& list : handles) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (const LONG handle : all) {
        EXPECT_EQ(ResolveMessageHandle(handle), &message);
        UnregisterMessageHandle(handle);
    }
}

}  // namespace
