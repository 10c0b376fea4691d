// The own encoder choice: the table from its inputs, and the strategy that
// keeps the peers watching this user big and debounces its inputs.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/textutils.h"
#include "config/tmsettingsmodel.h"
#include "meeting/publishstrategy.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The "inputs" column of choice_data() carries EncoderInputs through Qt's meta type system. The
// macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(EncoderInputs)

namespace {

// The current user's id in every test, set by init(). A message counts as addressed to this user
// when its TO holds this number.
constexpr uint32_t kSelf = 7;
// The waits in burstGivesOneChoice() are fractions and multiples of this value: 30 ms between
// messages, up to 1200 ms for the choice, then 600 ms of quiet.
constexpr int kShortDebounceMs = 300;

// The arguments run size, kbps, fps for the big stream, then the same for the small one. Bitrate
// and frame rate are both plain ints, so swapping them still compiles.
EncoderChoice encoder(QSize big, int bigKbps, int bigFps, QSize small, int smallKbps, int smallFps)
{
    EncoderChoice c;
    c.big = big;
    c.bigKbps = bigKbps;
    c.bigFps = bigFps;
    c.small = small;
    c.smallKbps = smallKbps;
    c.smallFps = smallFps;
    return c;
}

EncoderInputs in(int subscribers, bool catheter, bool high, int views, bool mac = false)
{
    EncoderInputs i;
    i.subscribers = subscribers;
    i.catheterRoom = catheter;
    i.highQuality = high;
    i.viewCount = views;
    i.windowsOnMac = mac;
    return i;
}

} // namespace

namespace QTest {
// QCOMPARE prints this text when two choices differ, for example "big 960x540 1200k 24fps small
// 640x360 400k 24fps". QTest frees the result with delete[], so it has to be a qstrdup() copy and
// not a pointer into the temporary byte array.
template<>
char *toString(const EncoderChoice &c)
{
    return qstrdup(QStringLiteral("big %1x%2 %3k %4fps small %5x%6 %7k %8fps")
                       .arg(c.big.width())
                       .arg(c.big.height())
                       .arg(c.bigKbps)
                       .arg(c.bigFps)
                       .arg(c.small.width())
                       .arg(c.small.height())
                       .arg(c.smallKbps)
                       .arg(c.smallFps)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class tst_PublishStrategy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void choice_data();
    void choice();
    void subscribersFromMessages();
    void burstGivesOneChoice();
    void cameraChangeReloadsCaptureSizes();

private:
    void receive(const json &message);

    // Built once for the whole class and put back to a known state by init(). The strategies are
    // locals of the tests, so they are gone before cleanupTestCase() destroys the fakes.
    std::unique_ptr<FakeServices> m_fakes;
};

void tst_PublishStrategy::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    PublishStrategy::setDebounceMs(kShortDebounceMs);
}

void tst_PublishStrategy::cleanupTestCase()
{
    // The debounce is set on the class and not on one strategy, so the short value would outlast
    // this test object without this call.
    PublishStrategy::setDebounceMs(-1);
    m_fakes.reset();
}

// Runs before each test function and each data row. With high quality off, a watched stream is
// expected at 960x540 in the tests below.
void tst_PublishStrategy::init()
{
    m_fakes->resetFakes();
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Me"));
    m_fakes->context()->setWindowsOnMac(false);
    m_fakes->context()->userConfig().settingsModel()->setHighQuality(false);
}

// The lambda holds its own copy of the message, so it does not depend on the caller's temporary.
// Tests call flush() before they read what the message changed.
void tst_PublishStrategy::receive(const json &message)
{
    m_fakes->sigling()->emitOnKernel(
        [message](FakeSiglingService *s) { emit s->sigSigling(message); });
}

void tst_PublishStrategy::choice_data()
{
    QTest::addColumn<EncoderInputs>("inputs");
    QTest::addColumn<EncoderChoice>("expected");

    const QSize s360(640, 360), s180(320, 180), s144(256, 144), s90(160, 90);
    QTest::newRow("watched, plain")
        << in(1, false, false, 3) << encoder({960, 540}, 1200, 24, s360, 400, 24);
    QTest::newRow("watched, high quality")
        << in(2, false, true, 3) << encoder({1280, 720}, 1710, 24, s360, 400, 24);
    // Seven views shrink the small stream to 320x180, while the big one depends on the watcher and
    // the room.
    QTest::newRow("watched, catheter room")
        << in(1, true, false, 7) << encoder({1280, 720}, 1710, 24, s180, 280, 15);
    QTest::newRow("watched, both")
        << in(1, true, true, 0) << encoder({1920, 1080}, 4200, 30, s360, 400, 24);
    // Only the size drops to 640x360. The bitrate of 4200 and the 30 fps stay as in the row above.
    QTest::newRow("watched, both, Mac running Windows")
        << in(1, true, true, 0, true) << encoder(s360, 4200, 30, s360, 400, 24);
    // Without a watcher both quality flags lose their effect, and the view count alone sets the
    // big stream.
    QTest::newRow("nobody watches, N=0")
        << in(0, true, true, 0) << encoder(s360, 600, 24, s360, 400, 24);
    // The rows for 5 and 6 views sit on both sides of a step: the big stream goes from 640x360 at
    // 600 kbps to 320x180 at 140 kbps. 11 and 12 views give the same choice.
    QTest::newRow("N=5") << in(0, false, false, 5) << encoder(s360, 600, 24, s360, 400, 24);
    QTest::newRow("N=6") << in(0, false, false, 6) << encoder(s180, 140, 15, s180, 280, 15);
    QTest::newRow("N=11") << in(0, false, false, 11) << encoder(s180, 140, 15, s144, 200, 10);
    QTest::newRow("N=12") << in(0, false, false, 12) << encoder(s180, 140, 15, s144, 200, 10);
    QTest::newRow("N=16") << in(0, false, false, 16) << encoder(s144, 120, 15, s90, 140, 5);
    QTest::newRow("N=21") << in(0, false, false, 21) << encoder(s90, 65, 15, s90, 140, 5);
    // Compared with the row above, watchers raise the big stream from 160x90 to 960x540, and the
    // small one stays as the view count sets it.
    QTest::newRow("N=21, watched")
        << in(3, false, false, 21) << encoder({960, 540}, 1200, 24, s90, 140, 5);
}

void tst_PublishStrategy::choice()
{
    QFETCH(EncoderInputs, inputs);
    QFETCH(EncoderChoice, expected);
    // choose() is called on the class, so the table is checked without a strategy, a signal or a
    // debounce.
    QCOMPARE(PublishStrategy::choose(inputs), expected);
}

// "subscribe" messages to this user build the set of peers that watch it big;
// share streams, other addressees and malformed bodies change nothing, and a
// watcher that leaves the room no longer counts.
void tst_PublishStrategy::subscribersFromMessages()
{
    PublishStrategy strategy;
    // TO and BODY are taken as json so that a call can pass a wrong type, such as the text "all"
    // or a bare string as the body.
    auto subscribe = [](uint32_t from, json to, json body) {
        return json{{"CMD", "subscribe"}, {"FROM", from}, {"TO", to}, {"SCOPE", 1}, {"BODY", body}};
    };
    const json mine = {{"status", 1}, {"peerId", kSelf}, {"streamId", "s-windows-video-7"}};
    // Of these nine messages only those from 21 and 22 count, and the repeated one from 22 adds
    // nothing. The status "1" from 26 is text and not a number, and the last message has no FROM.
    receive(subscribe(21, kSelf, mine));
    receive(subscribe(22, kSelf, mine));
    receive(subscribe(22, kSelf, mine));
    receive(subscribe(23, kSelf, {{"status", 1}, {"streamId", "s-windows-screenshare-1007"}}));
    receive(subscribe(24, 30u, mine));
    receive(subscribe(25, "all", mine));
    receive(subscribe(26, kSelf, {{"status", "1"}, {"streamId", "s-windows-video-7"}}));
    receive(subscribe(27, kSelf, "subscribe"));
    receive(json{{"CMD", "subscribe"}, {"TO", kSelf}, {"BODY", mine}});
    m_fakes->flush();
    QCOMPARE(strategy.subscribers(), (QSet<uint32_t>{21, 22}));

    receive(subscribe(21, kSelf, {{"status", 0}, {"streamId", "s-windows-video-7"}}));
    // Peer 28 never subscribed, so its withdrawal must leave the set alone.
    receive(subscribe(28, kSelf, {{"status", 0}, {"streamId", "s-windows-video-7"}}));
    m_fakes->flush();
    QCOMPARE(strategy.subscribers(), (QSet<uint32_t>{22}));

    QSignalSpy chosen(&strategy, &PublishStrategy::sigEncoderChosen);
    // Peer 22 still watches, so the big stream is 960x540.
    strategy.setViewCount(2);
    QVERIFY(chosen.wait());
    QCOMPARE(chosen.last().at(0).value<EncoderChoice>().big, QSize(960, 540));

    // Peer 22 leaves without withdrawing its subscription. The set becomes empty, and two views
    // without a watcher give 640x360 at 600 kbps.
    const PeerInfo leaving = FakeRoomService::makePeer(22);
    m_fakes->room()->emitOnKernel([leaving](FakeRoomService *s) { emit s->sigPeerLeave(leaving); });
    QVERIFY(chosen.wait());
    QVERIFY(strategy.subscribers().isEmpty());
    QCOMPARE(chosen.last().at(0).value<EncoderChoice>().big, QSize(640, 360));
    QCOMPARE(chosen.last().at(0).value<EncoderChoice>().bigKbps, 600);
}

// A burst of inputs reconfigures the engine once, a debounce after the last.
void tst_PublishStrategy::burstGivesOneChoice()
{
    PublishStrategy strategy;
    QSignalSpy chosen(&strategy, &PublishStrategy::sigEncoderChosen);
    QVERIFY(chosen.wait()); // the first choice after construction
    chosen.clear();

    QElapsedTimer sinceLast;
    // Ten peers, 21 to 30, subscribe about 30 ms apart, well within the 300 ms debounce. The flush
    // delivers each message before the clock restarts, so the clock measures from the last input.
    for (uint32_t peer = 21; peer < 31; ++peer) {
        receive(json{{"CMD", "subscribe"},
                     {"FROM", peer},
                     {"TO", kSelf},
                     {"BODY", {{"status", 1}, {"streamId", "s-windows-video-7"}}}});
        m_fakes->flush();
        sinceLast.start();
        QTest::qWait(kShortDebounceMs / 10);
    }
    QVERIFY(chosen.wait(kShortDebounceMs * 4));
    // The 20 ms are a tolerance for timer inaccuracy: the choice may come 280 ms after the last
    // message, but not sooner.
    QVERIFY(sinceLast.elapsed() >= kShortDebounceMs - 20);
    // Two more debounce periods give a surplus second choice time to show up before the count is
    // checked.
    QTest::qWait(kShortDebounceMs * 2);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(strategy.subscribers().size(), 10);
    QCOMPARE(chosen.at(0).at(0).value<EncoderChoice>().big, QSize(960, 540));
}

// The capture sizes follow the camera, and a camera change schedules a choice.
void tst_PublishStrategy::cameraChangeReloadsCaptureSizes()
{
    QSharedPointer<TmSettingsModel> settings = m_fakes->context()->userConfig().settingsModel();
    PublishStrategy strategy;
    QCOMPARE(strategy.capabilities().size(), 10);
    QCOMPARE(strategy.capabilities().first(), QSize(1920, 1080));
    QCOMPARE(strategy.capabilities().last(), QSize(160, 90));
    QSignalSpy chosen(&strategy, &PublishStrategy::sigEncoderChosen);
    QVERIFY(chosen.wait());
    chosen.clear();

    // The suffix makes the new id differ from the current one, whatever that is.
    settings->setVideoDeviceId(settings->videoDeviceId() + QStringLiteral("-other"));
    // Compared without a wait or a flush: the sizes must be reloaded by the time the setter
    // returns. Only the choice is debounced.
    QCOMPARE(strategy.capabilities(), GetVideoDevCapabilityList(settings->videoDeviceId()));
    QVERIFY(chosen.wait());
    QCOMPARE(chosen.count(), 1);
}

QTEST_MAIN(tst_PublishStrategy)
#include "tst_publishstrategy.moc"
