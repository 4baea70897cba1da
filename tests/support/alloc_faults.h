// A seam for allocation failures: the non-throwing operator new of a test
// program fails on request. Code under test allocates only with the
// non-throwing forms, so this reaches every allocation it tests.
#ifndef CORVANE_SUPPORT_ALLOC_FAULTS_H
#define CORVANE_SUPPORT_ALLOC_FAULTS_H

// Lets count more non-throwing allocations succeed, then fails every one.
void FailAllocationsAfter(int count);
// Every allocation succeeds again.
void AllowAllAllocations();
// Non-throwing allocations made since the last call of either above.
int NothrowAllocationCount();

#endif
