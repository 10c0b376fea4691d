#pragma once

#include "services/iroombizservice.h"

#include "base/jsonutil.h"

#include <QMutex>

#include <functional>

class IClient;
class IRoomService;

class RoomBizService : public IRoomBizService
{
    Q_OBJECT

public:
    // The interface language: 0 Chinese, 1 English.
    using LanguageSource = std::function<int()>;

    explicit RoomBizService(QObject *parent = nullptr);
    ~RoomBizService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // Where the agenda's language comes from (the per-user configuration).
    // Without one the system locale decides. Set before the kernel starts.
    void setLanguageSource(LanguageSource source);

    // Copies of the cached agenda, for any thread.
    QMap<uint32_t, Period> periods() const;
    // False when no current period is known.
    bool currentPeriod(Period *period) const;

public slots:
    void hasPeriods() override;
    void getPeriods() override;
    void getCurrentPeriod() override;
    void changedAgendaShow() override;

private:
    using Continuation = std::function<void(uint32_t errcode)>;

    void requestPeriods(Continuation then);
    // Stores the reply; returns its errcode.
    uint32_t onPeriodsReply(const json &reply);
    void onSysPush(const json &body);
    bool isEmpty() const;
    IClient *client();
    IRoomService *roomService();

    LanguageSource m_language;

    // Guards m_periods and the current period: widgets may read the copies.
    mutable QMutex m_mutex;
    QMap<uint32_t, Period> m_periods;
    bool m_hasCurrent = false;
    uint32_t m_currentId = 0;
};
