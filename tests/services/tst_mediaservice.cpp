/*
 * Checks that MediaService keeps its stream table and the streams in the room's peer records in
 * step with pushes, departures and joins. Most tests run on a fake kernel, where deliver() fires a
 * push and returns the signals it caused, after which both stores are compared. requestBody()
 * follows the opposite path, from a call through the request sent to the signal for its answer.
 * twoClients() repeats the exchange with complete clients and a development server. init() builds
 * a new kernel for each test and data row, so no stream carries over.
 */
#include "fakeservices.h"
#include "meetingclient.h"

#include "services/mediaservice.h"

#include <QtTest>

namespace {

// The stream record in the form a push carries. Type 1 is video and type 0 is audio.
json stream(uint32_t peer, const QString &id, int type = 1, bool paused = false,
            const QString &appData = QString())
{
    return json{{"peerid", peer},
                {"streamId", id.toStdString()},
                {"streamType", type},
                {"paused", paused},
                {"appData", appData.toStdString()}};
}

// The type selects the action: 0 creates, 1 updates and 2 closes a stream. The requests use the
// same numbers as their "method".
json push(int type, const json &data)
{
    return json{{"type", type}, {"data", data}};
}

// Goes through the JSON parser instead of setting the fields, so an expected record gets the
// parser's defaults.
TmStreamInfo info(uint32_t peer, const QString &id, int type = 1, bool paused = false)
{
    return streamInfoFromJson(stream(peer, id, type, paused));
}

using StreamCollector = Collector<TmStreamInfo::StreamEvent, TmStreamInfo>;

} // namespace

class TestMediaService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestBody_data();
    void requestBody();
    void pushes();
    void exactOwner();
    void unknownPeerAndMalformed_data();
    void unknownPeerAndMalformed();
    void syncAfterJoin();
    void leftEmptiesTable();
    void twoClients();

private:
    // Fires `body` as a media push, then a probe push, and waits until the
    // probe's signal has arrived.
    QList<std::tuple<TmStreamInfo::StreamEvent, TmStreamInfo>> deliver(const json &body);

    std::unique_ptr<FakeKernel<IMediaService, MediaService>> m_kernel;
};

void TestMediaService::init()
{
    m_kernel = std::make_unique<FakeKernel<IMediaService, MediaService>>();
    // The numbers overlap as text, since "12" contains both "1" and "2", which exactOwner() relies
    // on. Peer 50 is the client itself and also owns the probe. Peers not listed here, such as 77,
    // are unknown to the room.
    for (uint32_t id : {1u, 2u, 12u, 50u}) {
        m_kernel->room()->setPeer(id, QString(), PeerInfo::kRoleMember);
    }
    m_kernel->room()->setCurrentId(50);
    m_kernel->room()->setJoined(true);
}

void TestMediaService::cleanup()
{
    m_kernel.reset();
}

QList<std::tuple<TmStreamInfo::StreamEvent, TmStreamInfo>>
TestMediaService::deliver(const json &body)
{
    StreamCollector seen(m_kernel->service(), &IMediaService::sigStreamInfoUpdate);
    // Closing a stream that nobody holds is announced but changes neither store, so the probe
    // leaves no trace for later checks.
    const json probe = push(2, stream(50, QStringLiteral("probe")));
    m_kernel->client()->fire<MediaEvent>(body);
    m_kernel->client()->fire<MediaEvent>(probe);
    // Events are handled in the order they were fired. Once the probe's signal is the last one
    // seen, any signal caused by the body is already in the list.
    if (!QTest::qWaitFor([&] {
            return seen.count() > 0 && std::get<1>(seen.all().last()).streamId == "probe";
        })) {
        return {};
    }
    auto all = seen.all();
    // Drops the probe's own signal, so the caller sees only what the body caused.
    all.removeLast();
    return all;
}

void TestMediaService::requestBody_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("create") << 0;
    QTest::newRow("update") << 1;
    QTest::newRow("close") << 2;
}

void TestMediaService::requestBody()
{
    QFETCH(int, method);
    MediaService *service = m_kernel->service();
    // Only the update is paused, so the rows cover both values of the flag in the request.
    TmStreamInfo own = info(50, IMediaService::videoStreamId(50), 1, method == 1);
    // The text is JSON itself. It must be sent as a string with escaped quotes, not as a nested
    // object.
    own.appData = QStringLiteral("{\"speaker\":1}");

    // All three signals are collected in every row, so the sum checked below also shows that the
    // two other signals stayed silent.
    Collector<uint32_t, TmStreamInfo> created(service, &IMediaService::sigCreateStreamRet);
    Collector<uint32_t, TmStreamInfo> updated(service, &IMediaService::sigUpdateStreamRet);
    Collector<uint32_t, TmStreamInfo> closed(service, &IMediaService::sigCloseStreamRet);
    // A direct call from the test's thread is carried over to the kernel thread.
    if (method == 0) {
        service->createStream(own);
    } else if (method == 1) {
        service->updateStream(own);
    } else {
        service->closeStream(own);
    }
    QTRY_COMPARE(m_kernel->client()->requestCount(), 1);
    const FakeClient::Request call = m_kernel->client()->requests().first();
    QCOMPARE(call.kind, QStringLiteral("setStream"));
    QVERIFY(call.onOwnThread);
    // The comparison is byte for byte. The JSON library keeps object keys sorted, so "appData"
    // comes before "paused" and "data" before "method", whatever order the service sets them in.
    const QByteArray expected
        = QByteArray(R"({"data":{"appData":"{\"speaker\":1}","paused":)")
          + (method == 1 ? "true" : "false")
          + R"(,"peerid":50,"streamId":"s-windows-video-50","streamType":1},"method":)"
          + QByteArray::number(method) + "}";
    QCOMPARE(QByteArray::fromStdString(call.body.dump()), expected);

    // The answer holds nothing but a code, so the record in the signal has to be the one that was
    // sent. The non-zero code 3 must reach the caller unchanged.
    m_kernel->client()->answer(0, json{{"errcode", 3}});
    auto &answered = method == 0 ? created : method == 1 ? updated : closed;
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(std::get<0>(answered.at(0)), 3u);
    QCOMPARE(std::get<1>(answered.at(0)), own);
    QCOMPARE(created.count() + updated.count() + closed.count(), 1);
    // Sending changes neither the table nor the peer.
    QVERIFY(service->getStreamInfos().isEmpty());
    QVERIFY(m_kernel->room()->getPeer(50).streams.isEmpty());
}

// The steps build on each other: each one starts from the table and the peer record that the step
// before left behind.
void TestMediaService::pushes()
{
    MediaService *service = m_kernel->service();
    const QString id = IMediaService::videoStreamId(12);

    // Created: stored in the peer and the table.
    auto seen = deliver(push(0, stream(12, id, 1, false, "a")));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(std::get<0>(seen.at(0)), TmStreamInfo::StreamCreated);
    QCOMPARE(service->getStreamInfo(id), streamInfoFromJson(stream(12, id, 1, false, "a")));
    QCOMPARE(std::get<1>(seen.at(0)), service->getStreamInfo(id));
    QCOMPARE(m_kernel->room()->getPeer(12).streams.value(id).appData, QStringLiteral("a"));

    // Created again with other values: both stores keep the first; the signal
    // still carries what was pushed.
    seen = deliver(push(0, stream(12, id, 1, true, "b")));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(std::get<1>(seen.at(0)).appData, QStringLiteral("b"));
    QCOMPARE(service->getStreamInfo(id).appData, QStringLiteral("a"));
    QCOMPARE(m_kernel->room()->getPeer(12).streams.value(id).paused, false);

    // A partial update changes only the keys it carries; the signal's record is
    // parsed afresh, defaults for the rest.
    seen = deliver(push(1, json{{"peerid", 12}, {"streamId", id.toStdString()}, {"paused", true}}));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(std::get<0>(seen.at(0)), TmStreamInfo::StreamUpdated);
    QCOMPARE(std::get<1>(seen.at(0)).appData, QString());
    QCOMPARE(std::get<1>(seen.at(0)).paused, true);
    QCOMPARE(service->getStreamInfo(id).paused, true);
    QCOMPARE(service->getStreamInfo(id).appData, QStringLiteral("a"));
    QCOMPARE(m_kernel->room()->getPeer(12).streams.value(id).paused, true);

    // An update of a stream held nowhere changes nothing but is announced.
    seen = deliver(push(1, stream(12, QStringLiteral("other"), 0, true)));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(service->getStreamInfos().size(), 1);

    // Closed: gone from both.
    seen = deliver(push(2, json{{"peerid", 12}, {"streamId", id.toStdString()}}));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(std::get<0>(seen.at(0)), TmStreamInfo::StreamClosed);
    QVERIFY(service->getStreamInfos().isEmpty());
    QVERIFY(m_kernel->room()->getPeer(12).streams.isEmpty());
    // The exception is a plain C string, not a std::exception, so a handler for std::exception
    // would not catch it.
    try {
        service->getStreamInfo(id);
        QFAIL("no exception for a missing stream");
    } catch (const char *text) {
        QCOMPARE(QString::fromLatin1(text), QStringLiteral("stream info not exists"));
    }
}

// Stream ids carry the owner's number as text: "…-12" ends in "2" and holds
// "1", but belongs to peer 12 alone.
void TestMediaService::exactOwner()
{
    MediaService *service = m_kernel->service();
    // Gives each of the three peers a video and an audio stream, six in all.
    for (uint32_t peer : {1u, 2u, 12u}) {
        deliver(push(0, stream(peer, IMediaService::videoStreamId(peer))));
        deliver(push(0, stream(peer, IMediaService::audioStreamId(peer), 0)));
    }
    const QString id12 = IMediaService::videoStreamId(12);
    // Pauses only peer 12's video. Matching the id by its ending would also pause peer 2's stream,
    // and searching it for "1" would pause peer 1's.
    deliver(push(1, json{{"peerid", 12}, {"streamId", id12.toStdString()}, {"paused", true}}));

    for (uint32_t peer : {1u, 2u}) {
        const PeerInfo record = m_kernel->room()->getPeer(peer);
        QCOMPARE(record.streams.size(), 2);
        for (const TmStreamInfo &s : record.streams) {
            QCOMPARE(s.paused, false);
            QCOMPARE(s.peerid, peer);
        }
        const QList<TmStreamInfo> own = service->getPeerStreams(peer);
        QCOMPARE(own.size(), 2);
        for (const TmStreamInfo &s : own) {
            QCOMPARE(s.peerid, peer);
            QCOMPARE(s.paused, false);
        }
    }
    QCOMPARE(service->getStreamInfo(id12).paused, true);
    QCOMPARE(m_kernel->room()->getPeer(12).streams.value(id12).paused, true);

    // Peer 1 naming peer 12's stream touches neither peer 12's record nor its
    // table entry.
    deliver(push(1, json{{"peerid", 1}, {"streamId", id12.toStdString()}, {"paused", false}}));
    deliver(push(2, json{{"peerid", 2}, {"streamId", id12.toStdString()}}));
    QCOMPARE(service->getStreamInfo(id12).paused, true);
    QCOMPARE(service->getStreamInfo(id12).peerid, 12u);
    QCOMPARE(m_kernel->room()->getPeer(12).streams.value(id12).paused, true);
    QCOMPARE(m_kernel->room()->getPeer(1).streams.size(), 2);
    QCOMPARE(service->getPeerStreams(12).size(), 2);

    // Peer 12 leaves: its two streams close, those of peers 1 and 2 stay.
    m_kernel->room()->removePeer(12);
    StreamCollector seen(service, &IMediaService::sigStreamInfoUpdate);
    m_kernel->client()->fire<SysPushEvent>(
        json{{"type", "MEMBER_OUT"}, {"peer", json{{"id", 12}}}});
    QTRY_COMPARE(seen.count(), 2);
    for (const auto &change : seen.all()) {
        QCOMPARE(std::get<0>(change), TmStreamInfo::StreamClosed);
        QCOMPARE(std::get<1>(change).peerid, 12u);
    }
    // Six streams less peer 12's two leave four.
    QCOMPARE(service->getStreamInfos().size(), 4);
    QVERIFY(service->getPeerStreams(12).isEmpty());
}

void TestMediaService::unknownPeerAndMalformed_data()
{
    QTest::addColumn<QByteArray>("text");
    // Turns the body into text, which QTest can store as column data; the test parses it again.
    auto row = [](const char *name, const json &body) {
        QTest::newRow(name) << QByteArray::fromStdString(body.dump());
    };
    // This row is well formed and fails only because peer 77 is not in the room.
    row("unknown peer", push(0, stream(77, QStringLiteral("s-windows-video-77"))));
    row("no type", json{{"data", stream(12, QStringLiteral("x"))}});
    // A number written as text is not converted: "0" does not count as type 0, create.
    row("type is text", json{{"type", "0"}, {"data", stream(12, QStringLiteral("x"))}});
    row("data missing", json{{"type", 0}});
    row("data is an array", json{{"type", 0}, {"data", json::array({1})}});
    // Neither a null id nor a numeric one is turned into text, so no stream named "" or "5" may
    // appear.
    row("stream id is null", push(0, json{{"peerid", 12}, {"streamId", nullptr}}));
    row("stream id is a number", push(0, json{{"peerid", 12}, {"streamId", 5}}));
    row("body is a string", json("media"));
}

void TestMediaService::unknownPeerAndMalformed()
{
    QFETCH(QByteArray, text);
    QVERIFY(deliver(json::parse(text.toStdString())).isEmpty());
    QVERIFY(m_kernel->service()->getStreamInfos().isEmpty());
    // The peer records are checked as well as the table, since a rejected push must leave both
    // untouched.
    for (const PeerInfo &peer : m_kernel->room()->getPeers()) {
        QVERIFY(peer.streams.isEmpty());
    }
}

// After a reconnection one stream stayed, one vanished and one appeared.
void TestMediaService::syncAfterJoin()
{
    MediaService *service = m_kernel->service();
    // Puts both video streams into the table and into the records of their owners.
    deliver(push(0, stream(1, QStringLiteral("s-windows-video-1"))));
    deliver(push(0, stream(2, QStringLiteral("s-windows-video-2"))));

    // The room's records are changed directly, without a push, so the service's table is now out
    // of date: peer 1 has gained an audio stream and peer 2 has lost its video.
    PeerInfo one = m_kernel->room()->getPeer(1);
    one.streams.insert(QStringLiteral("s-windows-audio-1"),
                       info(1, QStringLiteral("s-windows-audio-1"), 0));
    m_kernel->room()->setPeer(one);
    PeerInfo two = m_kernel->room()->getPeer(2);
    two.streams.clear();
    m_kernel->room()->setPeer(two);

    StreamCollector seen(service, &IMediaService::sigStreamInfoUpdate);
    // A joined event with a non-zero code synchronises as well.
    m_kernel->client()->fireBiz(EventType::RoomJoined, 1004);
    // Three signals bring the table in line with the room. Streams the room holds come first, with
    // audio-1 before video-1, and those it no longer holds are closed last. A stream that stayed
    // is announced as an update even though its values are the same.
    QTRY_COMPARE(seen.count(), 3);
    QCOMPARE(std::get<0>(seen.at(0)), TmStreamInfo::StreamCreated);
    QCOMPARE(std::get<1>(seen.at(0)).streamId, QStringLiteral("s-windows-audio-1"));
    QCOMPARE(std::get<0>(seen.at(1)), TmStreamInfo::StreamUpdated);
    QCOMPARE(std::get<1>(seen.at(1)).streamId, QStringLiteral("s-windows-video-1"));
    QCOMPARE(std::get<0>(seen.at(2)), TmStreamInfo::StreamClosed);
    QCOMPARE(std::get<1>(seen.at(2)).streamId, QStringLiteral("s-windows-video-2"));
    QCOMPARE(service->getStreamInfos().keys(), QStringList({QStringLiteral("s-windows-audio-1"),
                                                            QStringLiteral("s-windows-video-1")}));
}

void TestMediaService::leftEmptiesTable()
{
    deliver(push(0, stream(1, QStringLiteral("s-windows-video-1"))));
    QCOMPARE(m_kernel->service()->getStreamInfos().size(), 1);
    // The check below does not wait, so a read made after fireBiz() returns must already find the
    // table empty.
    m_kernel->client()->fireBiz(EventType::RoomLeft, 0);
    QVERIFY(m_kernel->service()->getStreamInfos().isEmpty());
}

// A announces its camera; B follows it through create, pause and A's leaving;
// C, joining later, finds the stream in the room.
void TestMediaService::twoClients()
{
    // This test uses complete clients, so the fake kernel goes first. The later reset in cleanup()
    // then finds an empty pointer and does nothing.
    m_kernel.reset();
    // Declared before the clients, so the server is destroyed after them.
    DevServerFixture fixture;
    QVERIFY2(fixture.start(), qPrintable(fixture.errorString()));
    fixture.writeClientSettings();
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    MeetingClient a;
    MeetingClient b;
    QVERIFY(a.join(roomnum, QStringLiteral("A")));
    QVERIFY(b.join(roomnum, QStringLiteral("B")));
    const uint32_t aId = a.id();
    // B's join can finish before A has heard of it, so A's view of the room is awaited separately.
    QTRY_VERIFY(a.room->hasPeer(b.id()));

    TmStreamInfo video;
    video.peerid = aId;
    video.streamId = IMediaService::videoStreamId(aId);
    video.streamType = TmStreamInfo::kVideoStream;
    // Names another peer as owner: the server puts A's own id instead.
    TmStreamInfo audio = video;
    audio.peerid = b.id();
    audio.streamId = IMediaService::audioStreamId(aId);
    audio.streamType = TmStreamInfo::kAudioStream;

    Collector<uint32_t, TmStreamInfo> created(a.media, &IMediaService::sigCreateStreamRet);
    StreamCollector bSeen(b.media, &IMediaService::sigStreamInfoUpdate);
    // Both streams are created within one call, video first, and the collectors are attached
    // beforehand so that no answer or push is missed.
    a.call([&] {
        a.media->createStream(video);
        a.media->createStream(audio);
    });
    QTRY_COMPARE(created.count(), 2);
    QCOMPARE(std::get<0>(created.at(0)), 0u);
    QTRY_COMPARE(bSeen.count(), 2);
    QCOMPARE(std::get<0>(bSeen.at(0)), TmStreamInfo::StreamCreated);
    QCOMPARE(b.media->getStreamInfo(video.streamId), video);
    // The audio stream was sent with B's number, yet B finds it under A. The empty list for B
    // further down shows that it was not filed under B as well.
    QCOMPARE(b.media->getStreamInfo(audio.streamId).peerid, aId);
    QCOMPARE(b.room->getPeer(aId).streams.size(), 2);
    QCOMPARE(b.media->getPeerStreams(aId).size(), 2);
    QVERIFY(b.media->getPeerStreams(b.id()).isEmpty());

    video.paused = true;
    a.call([&] { a.media->updateStream(video); });
    // getStreamInfo() throws for a missing id, so it can be polled only because B's table is known
    // to hold the stream by now.
    QTRY_VERIFY(b.media->getStreamInfo(video.streamId).paused);
    // Read without waiting: the peer record must be up to date no later than the table.
    QVERIFY(b.room->getPeer(aId).streams.value(video.streamId).paused);

    MeetingClient c;
    QVERIFY(c.join(roomnum, QStringLiteral("C")));
    // C received none of the earlier pushes, so both the streams and the pause flag must come from
    // the room's state at its join. The count is awaited first because getStreamInfo() would throw
    // before the entry exists.
    QTRY_COMPARE(c.media->getPeerStreams(aId).size(), 2);
    QVERIFY(c.media->getStreamInfo(video.streamId).paused);

    QVERIFY(a.leave());
    // The peer's removal and the closing of its streams are awaited one after the other, as they
    // need not show at the same moment. Only A had streams, so B's whole table must then be empty.
    QTRY_VERIFY(!b.room->hasPeer(aId));
    QTRY_VERIFY(b.media->getPeerStreams(aId).isEmpty());
    QVERIFY(b.media->getStreamInfos().isEmpty());
    // C gets the news on its own connection, so B being done says nothing about C.
    QTRY_VERIFY(c.media->getStreamInfos().isEmpty());
}

// Runs with a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestMediaService)
#include "tst_mediaservice.moc"
