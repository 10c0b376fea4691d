#pragma once

// Programs built with a sanitizer start, draw and answer several times slower.
// talmire_add_test (cmake/TalmireTest.cmake) gives every test the factor of
// its tree; a test's bound on a wait for another program, or for what the
// display shows, grows by it. Only the bound: the wait itself is on a
// condition.
#ifndef TALMIRE_TEST_SLOWDOWN
#error "TALMIRE_TEST_SLOWDOWN comes from talmire_add_test"
#endif

namespace TestSlowdown {

constexpr int kFactor = TALMIRE_TEST_SLOWDOWN;

constexpr int scaled(int ms)
{
    return ms * kFactor;
}

} // namespace TestSlowdown
