#pragma once

#include "jsonskim.h"
#include "jsonutil.h"

#include <QEvent>

#include <cstdint>

// Process-wide ids of the events that travel on the kernel's event bus. They are
// registered with QEvent::registerEventType before main runs; with no other
// registration in the process every id equals its hint.
namespace EventType {
extern const int AccessTokenReady;  // 1002
extern const int AccessTokenFailed; // 1010
extern const int AllReset;          // 1999
extern const int RoomJoined;        // 1005
extern const int RoomLeft;          // 1006
extern const int Media;             // 1011
extern const int Sigling;           // 1009
extern const int SysPush;           // 1001
extern const int LoggedIn;          // 1007
extern const int LoggedOut;         // 1008
} // namespace EventType

// A business event: a type and a pointer-sized payload. Posters store a server
// errcode in the payload (or leave it null); it never owns memory.
class BizEvent : public QEvent
{
public:
    BizEvent(int type, intptr_t payload = 0);
    ~BizEvent() override;

    intptr_t payload = 0;
};

class AllResetEvent : public QEvent
{
public:
    explicit AllResetEvent(int type);
    ~AllResetEvent() override;
};

class SysPushEvent : public QEvent
{
public:
    explicit SysPushEvent(json value);
    // A body kept as text and built when first read.
    explicit SysPushEvent(DeferredJson value);
    ~SysPushEvent() override;

    static int eventType();
    const json &data() const { return m_data.value(); }

private:
    DeferredJson m_data;
};

class SiglingEvent : public QEvent
{
public:
    explicit SiglingEvent(json value);
    // A body kept as text and built when first read.
    explicit SiglingEvent(DeferredJson value);
    ~SiglingEvent() override;

    static int eventType();
    const json &data() const { return m_data.value(); }

private:
    DeferredJson m_data;
};

class MediaEvent : public QEvent
{
public:
    explicit MediaEvent(json value);
    // A body kept as text and built when first read.
    explicit MediaEvent(DeferredJson value);
    ~MediaEvent() override;

    static int eventType();
    const json &data() const { return m_data.value(); }

private:
    DeferredJson m_data;
};
