/*
 * Keeps the latest value and a call count in two atomics, so that threads can set and read them
 * without a lock.
 */
#include "liveroom.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<int> g_calls{0};
std::atomic<bool> g_testEnv{false};
} // namespace

namespace liveroom {

void SetUseTestEnv(bool useTestEnv)
{
    g_testEnv = useTestEnv;
    ++g_calls;
    qDebug() << "liveroom::SetUseTestEnv" << useTestEnv;
}

int useTestEnvCalls()
{
    return g_calls.load();
}

bool usesTestEnv()
{
    return g_testEnv.load();
}

} // namespace liveroom
