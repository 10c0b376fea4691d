/*
 * Caches the joined room's agenda and answers questions about it through signals. The getters
 * reply at once from the cache when it holds periods; otherwise requestPeriods fetches them,
 * onPeriodsReply stores them and picks the current one, and a continuation emits the result.
 * Leaving the room, a full reset or a push that the agenda changed empties the cache, so the next
 * question fetches again. The mutex guards the periods and the current choice together, and
 * signals are emitted without holding it.
 */
#include "roombizservice.h"

#include "base/events.h"
#include "config/quserconfig.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/iroomservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace {

const char kPeriodsUrl[] = "api/rtc/room/periods?roomid=%1&lang=%2";

} // namespace

RoomBizService::RoomBizService(QObject *parent)
    : IRoomBizService(parent)
    , m_language(&QUserConfig::systemLanguage)
{
    qRegisterMetaType<QMap<uint32_t, Period>>("QMap<uint32_t, Period>");
    qRegisterMetaType<Period>("Period");
}

RoomBizService::~RoomBizService() = default;

void RoomBizService::init()
{
    reset();
}

void RoomBizService::uninit()
{
    reset();
}

void RoomBizService::reset()
{
    // The map and the current choice are cleared under one lock, so a reader on another thread
    // sees both or neither.
    QMutexLocker locker(&m_mutex);
    m_hasCurrent = false;
    m_currentId = 0;
    m_periods.clear();
}

void RoomBizService::setLanguageSource(LanguageSource source)
{
    // An empty source falls back to the system language, so requestPeriods can call m_language
    // without checking it.
    m_language = source ? std::move(source) : LanguageSource(&QUserConfig::systemLanguage);
}

bool RoomBizService::onEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    const int type = int(event->type());
    if (type == EventType::SysPush) {
        onSysPush(static_cast<SysPushEvent *>(event)->data());
    } else if (type == EventType::RoomLeft || type == EventType::AllReset) {
        reset();
    }
    return true;
}

QMap<uint32_t, Period> RoomBizService::periods() const
{
    QMutexLocker locker(&m_mutex);
    return m_periods;
}

bool RoomBizService::currentPeriod(Period *period) const
{
    QMutexLocker locker(&m_mutex);
    // The id is checked against the map as well, since m_hasCurrent alone does not prove that the
    // period is still held.
    if (!m_hasCurrent || !m_periods.contains(m_currentId)) {
        return false;
    }
    // A null pointer is allowed and just asks whether there is a current period.
    if (period) {
        *period = m_periods.value(m_currentId);
    }
    return true;
}

bool RoomBizService::isEmpty() const
{
    QMutexLocker locker(&m_mutex);
    return m_periods.isEmpty();
}

IClient *RoomBizService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

IRoomService *RoomBizService::roomService()
{
    return kernel() ? kernel()->getInterface<IRoomService>() : nullptr;
}

void RoomBizService::hasPeriods()
{
    // A call from another thread is queued to the object's own thread, so the request and the
    // signal start there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &RoomBizService::hasPeriods, Qt::QueuedConnection);
        return;
    }
    if (!isEmpty()) {
        emit sigHasPeriodsRet(true);
        return;
    }
    QPointer<RoomBizService> self(this);
    requestPeriods([self](uint32_t) {
        if (self) {
            // The error code is not needed here: a failed reply empties the cache, so the answer
            // is false.
            emit self->sigHasPeriodsRet(!self->isEmpty());
        }
    });
}

void RoomBizService::getPeriods()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &RoomBizService::getPeriods, Qt::QueuedConnection);
        return;
    }
    if (!isEmpty()) {
        // periods() takes the lock itself and returns a copy, so slots work on a snapshot.
        emit sigGetPeriodsRet(0, periods());
        return;
    }
    QPointer<RoomBizService> self(this);
    requestPeriods([self](uint32_t errcode) {
        if (self) {
            emit self->sigGetPeriodsRet(errcode, self->periods());
        }
    });
}

void RoomBizService::getCurrentPeriod()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &RoomBizService::getCurrentPeriod, Qt::QueuedConnection);
        return;
    }
    Period period;
    if (!isEmpty()) {
        if (currentPeriod(&period)) {
            emit sigGetCurrentPeriodRet(0, period);
        }
        return;
    }
    QPointer<RoomBizService> self(this);
    requestPeriods([self](uint32_t errcode) {
        Period current;
        // Without a current period, as after an error or an empty agenda, no signal is emitted.
        if (self && self->currentPeriod(&current)) {
            emit self->sigGetCurrentPeriodRet(errcode, current);
        }
    });
}

void RoomBizService::changedAgendaShow()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &RoomBizService::changedAgendaShow, Qt::QueuedConnection);
        return;
    }
    // Emptied before the signal, so a slot that asks for the agenda right away triggers a fetch
    // instead of getting the old periods.
    reset();
    emit sigChangeAgendaShow();
}

void RoomBizService::requestPeriods(Continuation then)
{
    IClient *link = client();
    IRoomService *room = roomService();
    // Returns without calling then, so the callers emit no result in this case.
    if (!link || !room) {
        qWarning() << "RoomBizService: no Client or RoomService, agenda not fetched";
        return;
    }
    const Room joined = room->getRoom();
    const QString language = m_language() == QUserConfig::kLanguageEnglish ? QStringLiteral("en")
                                                                            : QStringLiteral("zh");
    // The room id fills %1 and the language %2: room 7 in English gives
    // "api/rtc/room/periods?roomid=7&lang=en".
    const QString url = QString::fromLatin1(kPeriodsUrl).arg(joined.id).arg(language);
    QPointer<RoomBizService> self(this);
    link->get(url, [self, then](json reply) {
        if (!self) {
            return;
        }
        // The reply is stored first and the lock released on return; then relies on both, as it
        // reads the cache through methods that lock again.
        const uint32_t errcode = self->onPeriodsReply(reply);
        if (then) {
            then(errcode);
        }
    });
}

uint32_t RoomBizService::onPeriodsReply(const json &reply)
{
    const uint32_t errcode = JsonRead::value<uint32_t>(reply, "errcode", 0);
    QMutexLocker locker(&m_mutex);
    // An error drops the periods held so far too, so the cache does not outlive a failed refresh.
    if (errcode != 0) {
        m_periods.clear();
        m_hasCurrent = false;
        m_currentId = 0;
        return errcode;
    }
    // Starts as an empty array, so a reply without "agenda" adds no periods.
    json agenda = json::array();
    JsonRead::get(reply, "agenda", agenda);
    if (agenda.is_array()) {
        for (const json &element : agenda) {
            if (!element.is_object()) {
                qWarning().noquote()
                    << "RoomBizService: skipped a period that is no object:" << jsonForLog(element);
                continue;
            }
            const Period period = Period::parse(element);
            // Keyed by id: a later entry with the same id replaces the earlier one, and held
            // periods that the reply does not name stay.
            m_periods.insert(period.id, period);
        }
    }
    if (m_periods.isEmpty()) {
        return errcode;
    }
    // The last period in progress, in ascending id order, is the current one;
    // with none in progress the one already chosen stays, else the first.
    bool found = false;
    // With 2, 5 and 9 held and both 2 and 5 in progress, the loop ends on 5.
    for (auto it = m_periods.cbegin(); it != m_periods.cend(); ++it) {
        if (it->inprogress) {
            m_currentId = it.key();
            found = true;
        }
    }
    if (found) {
        m_hasCurrent = true;
    } else if (!m_hasCurrent || !m_periods.contains(m_currentId)) {
        // firstKey needs a map that is not empty, which the early return above ensures.
        m_currentId = m_periods.firstKey();
        m_hasCurrent = true;
    }
    return errcode;
}

void RoomBizService::onSysPush(const json &body)
{
    QString type;
    if (!JsonRead::get(body, "type", type)) {
        return;
    }
    if (type == QLatin1String("ROOM_PERIODS_UPDATE")) {
        // Nothing is fetched here; the next getter finds the cache empty and asks the server.
        reset();
    } else if (type == QLatin1String("ROOM_PERIODS_SET_INPROGRESS")) {
        // The empty continuation refreshes the cache and the current period without emitting a
        // result signal.
        requestPeriods(Continuation());
    }
}
