// Makes every allocation through operator new on the calling thread fail while an object of
// CFailingAllocations lives, so that a test can check what a member does when memory runs out.
// The replacement operators live in FailingAllocation.cpp, which only the programs that link the
// object library corvelin_failing_allocation get; outside such a scope they allocate as the
// standard ones do.
#pragma once

namespace corvelin::test {

class CFailingAllocations {
public:
    CFailingAllocations();
    ~CFailingAllocations();
    CFailingAllocations(const CFailingAllocations&) = delete;
    CFailingAllocations& operator=(const CFailingAllocations&) = delete;
};

}  // namespace corvelin::test
