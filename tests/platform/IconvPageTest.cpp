#include "platform/IconvPage.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "tests/support/allocation/FailingAllocation.h"

namespace {

using corvelin::test::CFailingAllocations;

// A thread's first use of a page opens its iconv descriptor and keeps it in the thread's cache.
// When there is no memory to keep it, nothing may stay open: the sanitizer build's leak check
// finds a descriptor opened and then lost. The thread is new, so that its cache starts empty.
TEST(IconvPageTest, ACacheThatCannotGrowKeepsNoDescriptorOpen) {
    bool threw = false;
    bool availableAfterwards = false;
    std::thread([&] {
        {
            CFailingAllocations failing;
            try {
                corvelin::iconvpage::IsAvailable(28591);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        availableAfterwards = corvelin::iconvpage::IsAvailable(28591);
    }).join();
    EXPECT_TRUE(threw);
    EXPECT_TRUE(availableAfterwards);
}

}  // namespace
