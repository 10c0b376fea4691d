/*
 * Gives the bus events their type ids and builds the event objects that carry them. The ids are
 * set during static initialisation, so a static object in another source file may still read 0.
 * SysPush, Sigling and Media events fix their own type and hold their body in a DeferredJson,
 * whether it arrives built or as text; BizEvent and AllResetEvent take the type their caller
 * passes.
 */
#include "events.h"

#include <utility>

namespace {
int registerType(int hint)
{
    // Qt grants the hint only if it is free and between 1000 (QEvent::User) and 65535; otherwise
    // it picks another id, so compare with the constants, not the numbers.
    return QEvent::registerEventType(hint);
}
} // namespace

// Defined in registration order; static initialisation within one file follows it.
namespace EventType {
const int AccessTokenReady = registerType(1002);
const int AccessTokenFailed = registerType(1010);
const int AllReset = registerType(1999);
const int RoomJoined = registerType(1005);
const int RoomLeft = registerType(1006);
const int Media = registerType(1011);
const int Sigling = registerType(1009);
const int SysPush = registerType(1001);
const int LoggedIn = registerType(1007);
const int LoggedOut = registerType(1008);
} // namespace EventType

BizEvent::BizEvent(int type, intptr_t payload)
    : QEvent(static_cast<QEvent::Type>(type))
    , payload(payload)
{
}

BizEvent::~BizEvent() = default;

AllResetEvent::AllResetEvent(int type)
    : QEvent(static_cast<QEvent::Type>(type))
{
}

AllResetEvent::~AllResetEvent() = default;

SysPushEvent::SysPushEvent(json value)
    : QEvent(static_cast<QEvent::Type>(EventType::SysPush))
    , m_data(std::move(value))
{
}

// Parses nothing here: text that turns out broken shows only at the first data() call, as a logged
// warning.
SysPushEvent::SysPushEvent(DeferredJson value)
    : QEvent(static_cast<QEvent::Type>(EventType::SysPush))
    , m_data(std::move(value))
{
}

SysPushEvent::~SysPushEvent() = default;

int SysPushEvent::eventType()
{
    return EventType::SysPush;
}

SiglingEvent::SiglingEvent(json value)
    : QEvent(static_cast<QEvent::Type>(EventType::Sigling))
    , m_data(std::move(value))
{
}

SiglingEvent::SiglingEvent(DeferredJson value)
    : QEvent(static_cast<QEvent::Type>(EventType::Sigling))
    , m_data(std::move(value))
{
}

SiglingEvent::~SiglingEvent() = default;

int SiglingEvent::eventType()
{
    return EventType::Sigling;
}

MediaEvent::MediaEvent(json value)
    : QEvent(static_cast<QEvent::Type>(EventType::Media))
    , m_data(std::move(value))
{
}

MediaEvent::MediaEvent(DeferredJson value)
    : QEvent(static_cast<QEvent::Type>(EventType::Media))
    , m_data(std::move(value))
{
}

MediaEvent::~MediaEvent() = default;

int MediaEvent::eventType()
{
    return EventType::Media;
}
