#pragma once

// Stands in for the outside live-room library, of which the share helper calls
// only the switch to the test environment. What it does: records each call
// and its value. What it does not do: anything else; nothing here streams.
namespace liveroom {

void SetUseTestEnv(bool useTestEnv);

// For tests: how often SetUseTestEnv was called, and the value of the last call.
int useTestEnvCalls();
bool usesTestEnv();

} // namespace liveroom
