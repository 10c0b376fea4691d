#pragma once

#include "kernel/iinterface.h"
#include "services/period.h"

#include <QMap>

#include <cstdint>

// The agenda of the joined room: its periods with their speakers, and which
// period is current. Fetched on the first question after it was emptied and
// answered from that copy afterwards; the server's agenda pushes empty it or
// make it re-read.
//
// Threads: the service lives on the kernel thread; callers reach the slots
// through queued connections (a direct call from another thread is re-queued)
// and take the answers from the signals.
class IRoomBizService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "RoomBizService"; }

public slots:
    // sigHasPeriodsRet: whether the room has an agenda.
    virtual void hasPeriods() = 0;
    // sigGetPeriodsRet: the errcode of the fetch (0 when answered from the
    // copy) and the periods by id.
    virtual void getPeriods() = 0;
    // sigGetCurrentPeriodRet, only when a current period is known.
    virtual void getCurrentPeriod() = 0;
    // Forgets the agenda and tells the agenda views to ask again.
    virtual void changedAgendaShow() = 0;

signals:
    void sigHasPeriodsRet(bool has);
    void sigGetPeriodsRet(uint32_t errcode, QMap<uint32_t, Period> periods);
    void sigGetCurrentPeriodRet(uint32_t errcode, Period period);
    void sigChangeAgendaShow();
};
