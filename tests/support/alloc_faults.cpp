/*
 * Replaces the non-throwing operator new with one that counts requests and fails once a set budget
 * is used up.
 */
#include "tests/support/alloc_faults.h"

#include <stdlib.h>

#include <new>

static int g_remaining = -1;  // -1: never fail
static int g_count = 0;

void FailAllocationsAfter(int count) {
    g_remaining = count;
    g_count = 0;
}

void AllowAllAllocations() {
    g_remaining = -1;
    g_count = 0;
}

int NothrowAllocationCount() { return g_count; }

static void* Allocate(std::size_t size) {
    ++g_count;
    // With a budget of 2, the third request fails, and the budget stays at 0.
    if (g_remaining == 0) return nullptr;
    if (g_remaining > 0) --g_remaining;
    return malloc(size ? size : 1);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
