#include "devserverfixture.h"

#include "base/events.h"
#include "devserver/agendaapi.h"
#include "devserver/mediaapi.h"
#include "devserver/roomapi.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "services/mediaservice.h"
#include "services/roombizservice.h"
#include "services/roomservice.h"
#include "services/shareservice.h"
#include "services/siglingservice.h"

#include <QAction>
#include <QtTest>

#include <memory>

namespace {

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
constexpr qint64 kServerTime = 1600000000;

// One client with the services a share needs on its kernel thread. What the
// share service announces is written into `log` on the test thread.
class ShareClient
{
public:
    explicit ShareClient(int language, ScreenCaptureController *controller = nullptr)
        : room(new RoomService)
        , sigling(new SiglingService)
        , media(new MediaService)
        , agenda(new RoomBizService)
        , share(new ShareService)
    {
        agenda->setLanguageSource([language] { return language; });
        share->setLanguageSource([language] { return language; });
        share->setCaptureController(controller);
        kernel.add<IRoomService>(room);
        kernel.add<ISiglingService>(sigling);
        kernel.add<IMediaService>(media);
        kernel.add<IRoomBizService>(agenda);
        kernel.add<IShareService>(share);
        const auto q = Qt::QueuedConnection;
        auto add = [this](const QString &entry) { log << entry; };
        QObject::connect(share, &IShareService::sigShouldSelectSpeaker, &context,
                         [add] { add("shouldSelect"); }, q);
        QObject::connect(share, &IShareService::sigPreShareFinish, &context, [add] { add("finish"); }, q);
        QObject::connect(share, &IShareService::sigSpeakerUpdate, &context,
                         [add](const Speaker &s) { add(QStringLiteral("speaker:%1").arg(s.id)); }, q);
        QObject::connect(share, &IShareService::sigStartShare, &context, [add] { add("start"); }, q);
        QObject::connect(share, &IShareService::sigStopShare, &context, [add] { add("stop"); }, q);
        kernel.start();
    }

    bool join(const QString &name)
    {
        kernel.call([=] { room->join(kRoom, name, QString()); });
        return QTest::qWaitFor([this] { return room->isJoin(); }, 5000);
    }
    uint32_t id() { return room->getCurrentId(); }
    // Waits until everything queued onto the kernel thread so far has run.
    void sync() { kernel.call([] {}); }

    TestKernel kernel;
    RoomService *room;
    SiglingService *sigling;
    MediaService *media;
    RoomBizService *agenda;
    ShareService *share;
    QObject context;
    QStringList log;
};

Speaker makeSpeaker(uint32_t id, const QStringList &intro, const QString &speaktime)
{
    Speaker speaker;
    speaker.id = id;
    speaker.title = QStringLiteral("Talk %1").arg(id);
    speaker.speakers = QStringLiteral("Dr. Ann");
    speaker.unit = QStringLiteral("Lab");
    speaker.speaktime = speaktime;
    speaker.speakerintro = intro;
    return speaker;
}

TmStreamInfo shareStream(uint32_t owner, const QString &appData)
{
    TmStreamInfo info;
    info.peerid = owner;
    info.streamId = IMediaService::screenShareStreamId(owner);
    info.streamType = TmStreamInfo::kScreenShareStream;
    info.appData = appData;
    return info;
}

// A share preparation in which the presenter picks speaker in the schedule
// (offered by the Chinese interface in a room with an agenda); the target
// picker is not run, the finished preparation is all that counts.
bool prepareWithSpeaker(ScreenCaptureController &controller, ShareClient &client,
                        const Speaker &speaker)
{
    ScreenCaptureController::AppHooks hooks;
    hooks.showSpeakerPicker = [&client, speaker] { client.share->onSelectSpeaker(speaker); };
    hooks.showTargetPicker = [] {};
    controller.setAppHooks(hooks);
    controller.captureSettings()->shareActionPointer()->trigger();
    const QStringList prepared{"shouldSelect", "finish"};
    return QTest::qWaitFor([&] { return client.log == prepared; }, 5000);
}

// The bodies of the requests the server received on one channel, in order:
// signalling messages with the given command, or media requests.
QList<json> sentBodies(DevServer &server, const char *command)
{
    QList<json> result;
    for (const QString &frame : server.receivedFrames()) {
        const json value = json::parse(frame.toStdString(), nullptr, false);
        json body;
        if (!JsonRead::get(value, "body", body)) {
            continue;
        }
        if (command && JsonRead::text(body, "CMD") == QLatin1String(command)) {
            json inner;
            JsonRead::get(body, "BODY", inner);
            result << inner;
        } else if (!command && JsonRead::given(body, "data") && JsonRead::given(body, "method")
                   && body["method"].is_number()) {
            result << body;
        }
    }
    return result;
}

} // namespace

class TestShareService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shareUpdateMessages_data();
    void shareUpdateMessages();
    void secondNoticeKeepsStartTime();
    void startHandledLateIsAnnouncedOnce();
    void preShare_data();
    void preShare();
    void speakerChoiceNeedsItsPreparation_data();
    void speakerChoiceNeedsItsPreparation();
    void followsOtherSharers();

private:
    QList<json> shareUpdates() { return sentBodies(m_fixture->server(), "share_update"); }

    std::unique_ptr<DevServerFixture> m_fixture;
};

void TestShareService::init()
{
    m_fixture = std::make_unique<DevServerFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->errorString()));
    m_fixture->server().setClock([] { return kServerTime; });
    m_fixture->writeClientSettings();
}

void TestShareService::cleanup()
{
    m_fixture.reset();
}

void TestShareService::shareUpdateMessages_data()
{
    QTest::addColumn<bool>("withSpeaker");
    QTest::addColumn<QStringList>("intro");
    QTest::addColumn<QString>("speaktime");
    QTest::addColumn<QString>("contentText");
    QTest::addColumn<int>("shareTime");

    QTest::newRow("no speaker") << false << QStringList() << QString() << QString() << 0;
    QTest::newRow("caption title and unit: the title")
        << true << QStringList{"title", "unit"} << QStringLiteral("09:30-10:15")
        << QStringLiteral("Talk 42") << 2700;
    QTest::newRow("caption unit") << true << QStringList{"unit"} << QStringLiteral("08:30-10:00")
                                  << QStringLiteral("Lab") << 5400;
    QTest::newRow("no caption, time without a dash")
        << true << QStringList() << QStringLiteral("08:30") << QString() << 0;
}

// idle → starting → sharing → idle: exactly two notices, sharing then idle.
void TestShareService::shareUpdateMessages()
{
    QFETCH(bool, withSpeaker);
    QFETCH(QStringList, intro);
    QFETCH(QString, speaktime);
    QFETCH(QString, contentText);
    QFETCH(int, shareTime);

    ScreenCaptureController controller;
    // Chinese: the speaker choice is offered.
    ShareClient client(0, &controller);
    QVERIFY(client.join(QStringLiteral("Ann")));
    const uint32_t own = client.id();
    controller.setRoom(client.room->getRoom().channelid, own);
    QCOMPARE(controller.shareStreamId(), QStringLiteral("s-windows-screenshare-%1").arg(own + 1000));
    QCOMPARE(controller.shareStreamInfo().peerid, own);
    QCOMPARE(controller.shareUid(), own + 1000);

    const Speaker speaker = makeSpeaker(42, intro, speaktime);
    if (withSpeaker) {
        QVERIFY(prepareWithSpeaker(controller, client, speaker));
        // The stream the helper would have announced, so that the speaker can ride on it.
        client.kernel.call([&] { client.media->createStream(controller.shareStreamInfo()); });
        QTRY_COMPARE(int(devPeerStreams(m_fixture->server(), own).size()), 1);
    }
    // The helper's process states are played by hand: only the style of the target is needed.
    controller.setShareStyle(ThreePoint);

    ScreenCaptureSettings *settings = controller.captureSettings();
    settings->setShareState(ScreenCaptureSettings::kShareStarting);
    client.sync(); // the starting notice is read while the state is still 1
    settings->setShareState(ScreenCaptureSettings::kShareSharing);
    QTRY_COMPARE(shareUpdates().size(), 1);
    settings->setShareState(ScreenCaptureSettings::kShareIdle);
    QTRY_COMPARE(shareUpdates().size(), 2);

    const QList<json> bodies = shareUpdates();
    const std::string streamId = controller.shareStreamId().toStdString();
    json sharing{{"ShareStreamId", streamId},
                 {"ShareStatus", 1},
                 {"ShareStyle", int(ThreePoint)},
                 {"ShareTime", shareTime}};
    if (withSpeaker) {
        // Stamped with the server time when the share reached the sharing state.
        const qint64 start = JsonRead::value<int64_t>(bodies.at(0), "StartTime", 0);
        QVERIFY2(start >= kServerTime && start < kServerTime + 10, qPrintable(jsonToQString(bodies.at(0))));
        sharing["StartTime"] = start;
        sharing["ShareSpeaker"] = "Dr. Ann";
        sharing["ShareTitle"] = "Talk 42";
        sharing["SpeakerUnit"] = "Lab";
        sharing["ShareContentText"] = contentText.toStdString();

        // The own share stream carries the speaker for late joiners.
        const QList<json> media = sentBodies(m_fixture->server(), nullptr);
        QCOMPARE(media.size(), 2);
        QCOMPARE(JsonRead::value<int>(media.at(1), "method", -1), 1);
        json data;
        JsonRead::get(media.at(1), "data", data);
        QCOMPARE(JsonRead::text(data, "streamId"), controller.shareStreamId());
        const json appData = json::parse(JsonRead::text(data, "appData").toStdString(), nullptr, false);
        Speaker stamped = speaker;
        stamped.starttime = int(start);
        QCOMPARE(appData, json({{"speaker", stamped.toJson()}}));
    } else {
        QVERIFY(sentBodies(m_fixture->server(), nullptr).isEmpty());
    }
    QCOMPARE(bodies.at(0), sharing);
    QCOMPARE(bodies.at(1), json({{"ShareStreamId", streamId}, {"ShareStatus", 0}}));
    QCOMPARE(client.share->getSpeaker().starttime, 0);
}

// A retarget while sharing announces again with the same start time.
void TestShareService::secondNoticeKeepsStartTime()
{
    ScreenCaptureController controller;
    ShareClient client(0, &controller);
    QVERIFY(client.join(QStringLiteral("Ann")));
    controller.setRoom(client.room->getRoom().channelid, client.id());
    QVERIFY(prepareWithSpeaker(controller, client, makeSpeaker(7, {"title"}, "10:00-10:30")));
    controller.setShareStyle(FullScreen);
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareStarting);
    client.sync();
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareSharing);
    QTRY_COMPARE(shareUpdates().size(), 1);

    // What the controller does on a retarget: the unchanged state announced again.
    emit controller.captureSettings()->shareStateChanged();
    QTRY_COMPARE(shareUpdates().size(), 2);
    const QList<json> bodies = shareUpdates();
    QCOMPARE(bodies.at(1), bodies.at(0));
    QCOMPARE(JsonRead::value<int>(bodies.at(1), "ShareTime", -1), 1800);
}

// The kernel thread busy while the share starts: both state changes are
// handled after the state is already "sharing", and the share is still
// announced once, before its end.
void TestShareService::startHandledLateIsAnnouncedOnce()
{
    ScreenCaptureController controller;
    ScreenCaptureController::AppHooks hooks;
    hooks.showTargetPicker = [] {};
    controller.setAppHooks(hooks);
    ShareClient client(1, &controller);
    QVERIFY(client.join(QStringLiteral("Ann")));
    controller.setRoom(client.room->getRoom().channelid, client.id());

    QSemaphore busy;
    QMetaObject::invokeMethod(client.share, [&busy] { busy.acquire(); }, Qt::QueuedConnection);
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareStarting);
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareSharing);
    busy.release();
    client.sync();
    controller.captureSettings()->setShareState(ScreenCaptureSettings::kShareIdle);
    QTRY_COMPARE(shareUpdates().size(), 2);
    const QList<json> bodies = shareUpdates();
    QCOMPARE(JsonRead::value<int>(bodies.at(0), "ShareStatus", -1), 1);
    QCOMPARE(JsonRead::value<int>(bodies.at(1), "ShareStatus", -1), 0);
}

void TestShareService::preShare_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("withAgenda");
    QTest::addColumn<bool>("pick"); // the user picks a speaker rather than skipping
    QTest::addColumn<QStringList>("pickers");
    QTest::addColumn<uint32_t>("speakerId");

    const QStringList both{"speaker", "target"};
    QTest::newRow("English with agenda: no speaker choice") << 1 << true << false << QStringList{"target"} << 0u;
    QTest::newRow("Chinese with agenda: skipped") << 0 << true << false << both << 0u;
    QTest::newRow("Chinese with agenda: picked") << 0 << true << true << both << 42u;
    QTest::newRow("Chinese without agenda") << 0 << false << false << QStringList{"target"} << 0u;
}

// The share action while idle: the speaker picker first when the room has an
// agenda and the interface is Chinese, then the target picker.
void TestShareService::preShare()
{
    QFETCH(int, language);
    QFETCH(bool, withAgenda);
    QFETCH(bool, pick);
    QFETCH(QStringList, pickers);
    QFETCH(uint32_t, speakerId);

    if (!withAgenda) {
        DevAgendaApi(m_fixture->server()).setPeriods(kRoom, json::array());
    }
    ScreenCaptureController controller;
    QStringList shown;
    ScreenCaptureController::AppHooks hooks;
    hooks.showSpeakerPicker = [&shown] { shown << "speaker"; };
    hooks.showTargetPicker = [&shown] { shown << "target"; };
    controller.setAppHooks(hooks);
    ShareClient client(language, &controller);
    QVERIFY(client.join(QStringLiteral("Ann")));

    controller.captureSettings()->shareActionPointer()->trigger();
    QTRY_VERIFY(!shown.isEmpty());
    if (shown.first() == QLatin1String("speaker")) {
        if (pick) {
            client.share->onSelectSpeaker(makeSpeaker(42, {}, {})); // from the GUI thread
        } else {
            client.share->onSkipSelectSpeaker();
        }
    }
    QTRY_COMPARE(shown.size(), pickers.size());
    QCOMPARE(shown, pickers);
    QCOMPARE(client.share->getSpeaker().id, speakerId);
}

void TestShareService::speakerChoiceNeedsItsPreparation_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("skip");
    QTest::newRow("no preparation at all") << "none" << false;
    QTest::newRow("a second pick of one preparation") << "picked" << false;
    QTest::newRow("a skip after the meeting was left") << "left" << true;
    QTest::newRow("a pick after reconnecting gave up") << "gaveUp" << false;
}

// A pick or skip reaches the share service from the schedule; without a
// preparation waiting for it (none asked, one answered already, one dropped
// with the meeting) it starts nothing: no target picker outside a meeting.
void TestShareService::speakerChoiceNeedsItsPreparation()
{
    QFETCH(QString, before);
    QFETCH(bool, skip);

    ScreenCaptureController controller;
    int schedules = 0;
    ScreenCaptureController::AppHooks hooks;
    hooks.showSpeakerPicker = [&schedules] { ++schedules; };
    hooks.showTargetPicker = [] {};
    controller.setAppHooks(hooks);
    ShareClient client(0, &controller);
    QVERIFY(client.join(QStringLiteral("Ann")));
    const Speaker speaker = makeSpeaker(42, {}, {});

    if (before != QLatin1String("none")) {
        controller.captureSettings()->shareActionPointer()->trigger();
        QTRY_COMPARE(schedules, 1);
    }
    if (before == QLatin1String("picked")) {
        client.share->onSelectSpeaker(speaker);
        QTRY_COMPARE(client.log, (QStringList{"shouldSelect", "finish"}));
    } else if (before == QLatin1String("left")) {
        client.kernel.call([&] { client.room->leave(); });
        QTRY_VERIFY(!client.room->isJoin());
    } else if (before == QLatin1String("gaveUp")) {
        client.kernel.call([&] {
            AllResetEvent event(EventType::AllReset);
            client.share->onEvent(&event);
        });
    }
    const QStringList logged = client.log;

    LogCapture logs;
    if (skip) {
        client.share->onSkipSelectSpeaker();
    } else {
        client.share->onSelectSpeaker(makeSpeaker(43, {}, {}));
    }
    // Taken on the kernel thread; what it announced reaches the test queued.
    client.sync();
    QCoreApplication::processEvents();
    QCOMPARE(client.log, logged);
    QCOMPARE(client.share->getSpeaker().id, before == QLatin1String("picked") ? 42u : 0u);
    QVERIFY(logs.contains(QStringLiteral("no share preparation asks for a speaker")));
}

// Another participant's screen share, followed through the join reply and the
// stream pushes.
void TestShareService::followsOtherSharers()
{
    LogCapture logs;
    ShareClient sharer(1);
    QVERIFY(sharer.join(QStringLiteral("Bob")));
    const uint32_t bob = sharer.id();
    const Speaker first = makeSpeaker(42, {"title"}, "09:00-09:30");
    auto publish = [&](void (MediaService::*method)(TmStreamInfo), const QString &appData) {
        const TmStreamInfo info = shareStream(bob, appData);
        sharer.kernel.call([&] { (sharer.media->*method)(info); });
    };
    auto withSpeaker = [](const Speaker &speaker) {
        return jsonToQString(json{{"speaker", speaker.toJson()}, {"layout", 2}});
    };
    publish(&MediaService::createStream, withSpeaker(first));
    QTRY_COMPARE(int(devPeerStreams(m_fixture->server(), bob).size()), 1);

    // Joining while Bob shares: his speaker is known at once, the share only
    // with the next push about the stream.
    ShareClient ann(1);
    QVERIFY(ann.join(QStringLiteral("Ann")));
    QTRY_COMPARE(ann.log, QStringList{"speaker:42"});
    QVERIFY(!ann.share->isShareing());
    QCOMPARE(ann.share->getSharingPeer().id, bob);
    QCOMPARE(ann.share->getSpeaker(), first);

    publish(&MediaService::updateStream, withSpeaker(makeSpeaker(43, {}, {})));
    QTRY_COMPARE(ann.log.size(), 2);
    QCOMPARE(ann.log.last(), QStringLiteral("speaker:43"));
    QVERIFY(ann.share->isShareing());
    QCOMPARE(ann.share->getSharingPeer().displayname, QStringLiteral("Bob"));

    // Another peer's share stream closing leaves Bob's share alone.
    m_fixture->server().pushToRoom(
        kRoom, json{{"type", 2}, {"data", {{"peerid", 999}, {"streamId", "s-x"}, {"streamType", 2}}}}, 0,
        QStringLiteral("media"));
    publish(&MediaService::updateStream, QStringLiteral("{broken"));
    QTRY_VERIFY(logs.contains(QStringLiteral("does not parse")));
    ann.sync();
    QVERIFY(ann.share->isShareing());
    QCOMPARE(ann.log.size(), 2);
    QCOMPARE(ann.share->getSpeaker().id, 43u);

    publish(&MediaService::closeStream, QString());
    QTRY_COMPARE(ann.log.last(), QStringLiteral("stop"));
    QVERIFY(!ann.share->isShareing());
    QCOMPARE(ann.share->getSharingPeer().id, 0u);

    publish(&MediaService::createStream, QString());
    QTRY_COMPARE(ann.log.last(), QStringLiteral("start"));
    QVERIFY(ann.share->isShareing());
    QCOMPARE(ann.share->getSharingPeer().id, bob);

    sharer.kernel.call([&] { sharer.room->leave(); });
    QTRY_COMPARE(ann.log.last(), QStringLiteral("stop"));
    QCOMPARE(ann.log, (QStringList{"speaker:42", "speaker:43", "stop", "start", "stop"}));
    QVERIFY(!ann.share->isShareing());
}

QTEST_MAIN(TestShareService)
#include "tst_shareservice.moc"
