/*
 * Registers the shared record types with Qt's meta-type system, so that queued signals and calls
 * can carry them by name.
 */
#include "records.h"

void registerRecordMetaTypes()
{
    qRegisterMetaType<Room>("Room");
    qRegisterMetaType<Room::Scope>("Room::Scope");
    qRegisterMetaType<Room::VedioStyle>("Room::VedioStyle");
    qRegisterMetaType<PeerInfo>("PeerInfo");
    qRegisterMetaType<Period>("Period");
    // The template is spelled out because a queued connection looks a type up by the name written
    // in the signal's signature.
    qRegisterMetaType<PeriodMap>("QMap<uint32_t, Period>");
    qRegisterMetaType<Speaker>("Speaker");
    qRegisterMetaType<TmStreamInfo>("TmStreamInfo");
    qRegisterMetaType<TmStreamInfo::StreamEvent>("TmStreamInfo::StreamEvent");
    qRegisterMetaType<Message>("Message");
    qRegisterMetaType<MessageList>("QList<Message>");
    qRegisterMetaType<TmUser>("TmUser");
    qRegisterMetaType<TmUser *>("TmUser*");
    qRegisterMetaType<TmVerison>("TmVerison");
    qRegisterMetaType<TmRunTimeEnv>("TmRunTimeEnv");
}
