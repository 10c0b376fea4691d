/*
 * Coordinates screen sharing in a meeting: it prepares the own share, announces its start and end
 * to the room, and tracks the peer who shares and the speaker shown with the share. A preparation
 * runs from the controller's preShare through the agenda's answer, and a speaker choice where one
 * is offered, to sigPreShareFinish; the controller's later state changes go out as share_update.
 * Remote shares arrive as media events, or from the peer list right after a join. m_mutex guards
 * the speaker, the sharing peer, the sharing flag and the preparation step, and is released before
 * a signal is emitted.
 */
#include "shareservice.h"

#include "base/events.h"
#include "config/quserconfig.h"
#include "base/textutils.h"
#include "kernel/iclient.h"
#include "kernel/ikernel.h"
#include "services/isharecapture.h"
#include "services/imediaservice.h"
#include "services/iroombizservice.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace {

const char kShareUpdate[] = "share_update";

// What the share caption shows: the title or the unit, as the speaker's
// caption items say.
QString contentText(const Speaker &speaker)
{
    // The title is tested first, so an intro holding both "title" and "unit" gives the title; with
    // neither, the caption is empty.
    if (speaker.speakerintro.contains(QStringLiteral("title"))) {
        return speaker.title;
    }
    if (speaker.speakerintro.contains(QStringLiteral("unit"))) {
        return speaker.unit;
    }
    return QStringLiteral("");
}

} // namespace

ShareService::ShareService(QObject *parent)
    : IShareService(parent)
    , m_language(&QUserConfig::systemLanguage)
{
    // Queued connections copy their arguments through Qt's metatype system, so these types must be
    // registered before a signal carrying them crosses threads.
    registerJsonMetaType();
    qRegisterMetaType<PeerInfo>("PeerInfo");
    qRegisterMetaType<Speaker>("Speaker");
}

ShareService::~ShareService() = default;

void ShareService::setCaptureController(IShareCapture *controller)
{
    // The signal connections are made in init, so the controller has to be set before it runs.
    m_controller = controller;
}

void ShareService::setLanguageSource(LanguageSource source)
{
    // An empty source falls back to the system language, which lets onHasPeriods call m_language
    // without testing it.
    m_language = source ? std::move(source) : LanguageSource(&QUserConfig::systemLanguage);
}

void ShareService::init()
{
    IRoomBizService *agenda = kernel() ? kernel()->getInterface<IRoomBizService>() : nullptr;
    if (!agenda) {
        // The application registers the agenda first; without it there is no
        // share preparation, but the kernel thread goes on.
        qCritical() << "ShareService dependes on RoomBizService, but not found";
        // None of the connections below are made in this case, while onEvent still handles joins
        // and media events.
        return;
    }
    connect(agenda, &IRoomBizService::sigHasPeriodsRet, this, &ShareService::onHasPeriods);

    if (m_controller) {
        connect(m_controller.data(), &IShareCapture::preShare, this,
                &ShareService::onPreShare);
        connect(this, &IShareService::sigShouldSelectSpeaker, m_controller.data(),
                &IShareCapture::onSelectRoomSpeaker);
        connect(this, &IShareService::sigPreShareFinish, m_controller.data(),
                &IShareCapture::onPreShareFinish);
        connect(m_controller.data(), &IShareCapture::shareStateChanged, this,
                &ShareService::sendShareUpdate);
    } else {
        qWarning() << "ShareService: no screen-capture controller, the own share is not announced";
    }

    if (IRoomService *room = roomService()) {
        connect(room, &IRoomService::sigPeerLeave, this, &ShareService::onPeerLeave);
    }
}

void ShareService::uninit()
{
    reset();
}

void ShareService::reset()
{
    QMutexLocker locker(&m_mutex);
    // An id of 0 stands for nobody sharing here, and for no speaker below; sendShareUpdate leaves
    // the speaker fields out when it finds a speaker id of 0.
    m_sharingPeer.id = 0;
    m_sharingPeer.displayname.clear();
    m_sharingPeer.streams.clear();
    m_isSharing = false;
    m_speaker.id = 0;
    // A periods answer or speaker choice still on its way is dropped once the step is None, so it
    // cannot finish a preparation from before the reset.
    m_preparation = Preparation::None;
}

bool ShareService::onEvent(QEvent *event)
{
    if (!event) {
        return true;
    }
    const int type = int(event->type());
    if (type == EventType::RoomJoined) {
        onJoined();
    } else if (type == EventType::Media) {
        onMediaEvent(static_cast<MediaEvent *>(event)->data());
    } else if (type == EventType::RoomLeft || type == EventType::AllReset) {
        // The state is cleared silently: sigStopShare is emitted only when the sharer's stream
        // closes or the sharer leaves.
        reset();
    }
    return true;
}

// Like the three lookups below, this is resolved on each use and gives null without a kernel, so
// callers test the result.
IClient *ShareService::client()
{
    return kernel() ? kernel()->getInterface<IClient>() : nullptr;
}

IRoomService *ShareService::roomService()
{
    return kernel() ? kernel()->getInterface<IRoomService>() : nullptr;
}

ISiglingService *ShareService::siglingService()
{
    return kernel() ? kernel()->getInterface<ISiglingService>() : nullptr;
}

IMediaService *ShareService::mediaService()
{
    return kernel() ? kernel()->getInterface<IMediaService>() : nullptr;
}

void ShareService::onPreShare()
{
    {
        QMutexLocker locker(&m_mutex);
        // Set before the question is asked, because onHasPeriods accepts an answer only in this
        // step. A new preShare during an open speaker choice starts over, and that older choice is
        // then refused.
        m_preparation = Preparation::AskingPeriods;
    }
    preShareSetting();
}

void ShareService::preShareSetting()
{
    // Called from another thread, the method queues itself onto the service's own thread, where
    // the second run passes this test. The agenda's reply comes back through onHasPeriods.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ShareService::preShareSetting, Qt::QueuedConnection);
        return;
    }
    IRoomBizService *agenda = kernel() ? kernel()->getInterface<IRoomBizService>() : nullptr;
    if (agenda) {
        agenda->hasPeriods();
    }
}

void ShareService::onHasPeriods(bool has)
{
    // The speaker choice is offered with the Chinese interface only.
    const bool choose = has && m_language() == QUserConfig::kLanguageChinese;
    {
        QMutexLocker locker(&m_mutex);
        // The first answer moves the step on, so a duplicate, or one arriving after a reset, ends
        // here without emitting anything.
        if (m_preparation != Preparation::AskingPeriods) {
            return;
        }
        m_preparation = choose ? Preparation::ChoosingSpeaker : Preparation::None;
    }
    if (choose) {
        emit sigShouldSelectSpeaker();
    } else {
        emit sigPreShareFinish();
    }
}

// Tests and clears the step under one lock, so when a choice and a skip both arrive, only the
// first gets true and sigPreShareFinish is emitted once. The text in `what` serves the log only.
bool ShareService::takeSpeakerChoice(const char *what)
{
    QMutexLocker locker(&m_mutex);
    if (m_preparation != Preparation::ChoosingSpeaker) {
        // A schedule that outlived its preparation (or its meeting): no share
        // is to start from it.
        qInfo("ShareService: %s ignored, no share preparation asks for a speaker", what);
        return false;
    }
    m_preparation = Preparation::None;
    return true;
}

void ShareService::onSelectSpeaker(Speaker speaker)
{
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of the speaker, since it runs after this call has
        // returned.
        QMetaObject::invokeMethod(
            this, [this, speaker] { onSelectSpeaker(speaker); }, Qt::QueuedConnection);
        return;
    }
    if (!takeSpeakerChoice("a speaker choice")) {
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        // Stored before sigPreShareFinish, so that a share started by that signal is announced
        // with this speaker.
        m_speaker = speaker;
    }
    emit sigPreShareFinish();
}

void ShareService::onSkipSelectSpeaker()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ShareService::onSkipSelectSpeaker, Qt::QueuedConnection);
        return;
    }
    if (!takeSpeakerChoice("skipping the speaker choice")) {
        return;
    }
    {
        QMutexLocker locker(&m_mutex);
        // Clears the mark of a speaker left from an earlier share, which would otherwise be
        // announced with this one.
        m_speaker.id = 0;
    }
    emit sigPreShareFinish();
}

PeerInfo ShareService::getSharingPeer()
{
    // The caller gets a copy made under the lock, so later changes by the service do not reach it.
    QMutexLocker locker(&m_mutex);
    return m_sharingPeer;
}

Speaker ShareService::getSpeaker()
{
    QMutexLocker locker(&m_mutex);
    return m_speaker;
}

bool ShareService::isShareing()
{
    // The flag follows the screen-share media events; sendShareUpdate does not touch it.
    QMutexLocker locker(&m_mutex);
    return m_isSharing;
}

void ShareService::sendShareUpdate(int state)
{
    if (!m_controller) {
        return;
    }
    // The state of the emission, not the one now: a start (starting, then
    // sharing) handled late would otherwise be announced twice.
    if (state != IShareCapture::kShareIdle && state != IShareCapture::kShareSharing) {
        return;
    }
    json body = json::object();
    body["ShareStreamId"] = m_controller->shareStreamId().toStdString();

    if (state == IShareCapture::kShareSharing) {
        Speaker speaker;
        {
            QMutexLocker locker(&m_mutex);
            // A starttime of 0 means not stamped yet. The first sharing state stamps it, a
            // repeated one sends the same time again, and the idle state sets it back to 0 for the
            // next share. A time the speaker already carries is kept.
            if (m_speaker.starttime == 0) {
                IClient *link = client();
                m_speaker.starttime = link ? int(link->currentTimestamp()) : 0;
            }
            // The copy lets the calls into the controller and the media service below run without
            // the lock.
            speaker = m_speaker;
        }
        if (speaker.id != 0) {
            // The speaker travels with the own share stream for late joiners.
            TmStreamInfo stream = m_controller->shareStreamInfo();
            json appData = json::object();
            if (!stream.appData.isEmpty()) {
                // With exceptions turned off, text that does not parse gives a discarded value,
                // which is no object and so is replaced below. Keys of a valid object survive;
                // only "speaker" is overwritten.
                appData = json::parse(stream.appData.toStdString(), nullptr, false);
                if (!appData.is_object()) {
                    qWarning().noquote() << "ShareService: share stream data is no object, replaced:"
                                         << stream.appData;
                    appData = json::object();
                }
            }
            appData["speaker"] = speaker.toJson();
            stream.appData = jsonToQString(appData);
            if (IMediaService *media = mediaService()) {
                media->updateStream(stream);
            }

            body["StartTime"] = speaker.starttime;
            body["ShareSpeaker"] = speaker.speakers.toStdString();
            body["ShareTitle"] = speaker.title.toStdString();
            body["SpeakerUnit"] = speaker.unit.toStdString();
            body["ShareContentText"] = contentText(speaker).toStdString();
        }
        body["ShareStatus"] = 1;
        body["ShareStyle"] = int(m_controller->shareStyle());
        body["ShareTime"] = speaker.id != 0 ? periodDurationSeconds(speaker.speaktime) : 0;
    } else {
        // The end of a share carries just the stream id and this status.
        body["ShareStatus"] = 0;
        QMutexLocker locker(&m_mutex);
        m_speaker.starttime = 0;
    }

    if (ISiglingService *sigling = siglingService()) {
        sigling->sendSigling(QString::fromLatin1(kShareUpdate), body, Room::ScopeRoom);
    } else {
        qWarning() << "ShareService: no SiglingService, share_update not sent";
    }
}

// Returns true only when the data holds a speaker object, and leaves *speaker untouched otherwise.
// Data such as {} is normal and gives false without a warning; an array, or a "speaker" that is a
// string, is logged.
bool ShareService::speakerOf(const QString &appData, const QString &streamId, Speaker *speaker)
{
    json data;
    QString why;
    if (parseServerJson(appData.toStdString(), data, &why) != JsonRefusal::None) {
        qWarning().noquote() << "ShareService: application data of" << streamId
                             << "does not parse:" << why;
        return false;
    }
    if (!data.is_object()) {
        qWarning().noquote() << "ShareService: application data of" << streamId << "is no object";
        return false;
    }
    const auto found = data.find("speaker");
    if (found == data.end()) {
        return false;
    }
    if (!found->is_object()) {
        qWarning().noquote() << "ShareService: the speaker of" << streamId
                             << "is no speaker object:" << jsonForLog(*found);
        return false;
    }
    *speaker = Speaker::parse(*found);
    return true;
}

// Picks up shares already running at the join from the peers' streams. If several carry a speaker,
// each is signalled, and the last one, in ascending order of peer id, stays stored.
void ShareService::onJoined()
{
    IRoomService *room = roomService();
    if (!room) {
        return;
    }
    const QMap<uint32_t, PeerInfo> peers = room->getPeers();
    for (const PeerInfo &peer : peers) {
        for (const TmStreamInfo &stream : peer.streams) {
            if (stream.streamType != TmStreamInfo::kScreenShareStream || stream.appData.isEmpty()) {
                continue;
            }
            Speaker speaker;
            if (!speakerOf(stream.appData, stream.streamId, &speaker)) {
                continue;
            }
            {
                QMutexLocker locker(&m_mutex);
                m_speaker = speaker;
                m_sharingPeer = peers.value(stream.peerid);
            }
            emit sigSpeakerUpdate(speaker);
        }
    }
}

void ShareService::onMediaEvent(const json &push)
{
    int type = -1;
    if (!JsonRead::get(push, "type", type)) {
        return;
    }
    json data = json::object();
    JsonRead::get(push, "data", data);
    if (!data.is_object()) {
        return;
    }
    const TmStreamInfo stream = TmStreamInfo::parse(data);
    // Peer 0 must not get through: after a reset m_sharingPeer.id is 0 as well, so a close from
    // peer 0 would match it below and signal a stop with nobody sharing.
    if (stream.streamType != TmStreamInfo::kScreenShareStream || stream.peerid == 0) {
        return;
    }
    if (type == TmStreamInfo::StreamCreated || type == TmStreamInfo::StreamUpdated) {
        IRoomService *room = roomService();
        // Looked up before m_mutex is taken, so the room service is not called under it. A peer
        // missing from the list gives a default PeerInfo.
        const PeerInfo sharer = room ? room->getPeers().value(stream.peerid) : PeerInfo();
        Speaker speaker;
        const bool hasSpeaker = !stream.appData.isEmpty()
                                && speakerOf(stream.appData, stream.streamId, &speaker);
        {
            QMutexLocker locker(&m_mutex);
            m_sharingPeer = sharer;
            // An update without a usable speaker keeps the one stored before.
            if (hasSpeaker) {
                m_speaker = speaker;
            }
            m_isSharing = true;
        }
        if (hasSpeaker) {
            emit sigSpeakerUpdate(speaker);
        }
        // An update changes a share that is already shown, so only a created stream signals a
        // start.
        if (type == TmStreamInfo::StreamCreated) {
            emit sigStartShare();
        }
    } else if (type == TmStreamInfo::StreamClosed) {
        bool stopped = false;
        {
            QMutexLocker locker(&m_mutex);
            // Only the current sharer's close counts: if peer 9 began sharing after peer 7, a late
            // close from 7 leaves the share of 9 in place.
            stopped = stream.peerid == m_sharingPeer.id;
        }
        if (stopped) {
            // reset takes m_mutex itself, which is why the result is carried out of the locked
            // block first.
            reset();
            emit sigStopShare();
        }
    }
}

void ShareService::onPeerLeave(const PeerInfo &peer)
{
    bool stopped = false;
    {
        QMutexLocker locker(&m_mutex);
        // Covers a sharer who leaves before a close of the stream was handled; if the close came
        // first, the id is already 0 and no second stop is signalled. The test against 0 keeps a
        // peer without an id from matching that state.
        stopped = peer.id != 0 && peer.id == m_sharingPeer.id;
    }
    if (stopped) {
        reset();
        emit sigStopShare();
    }
}
