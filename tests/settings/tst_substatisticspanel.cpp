// The statistics page: two clients in one channel of the local engine fill a
// row per stream with live figures, and the rows of a client that leaves go;
// records arriving from another thread update the rows; a row belongs to the
// participant who owns the uid (a share uid is its owner's id plus 1000), so
// 12 and 1012 stay apart; the row height follows the DPI scale.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "platform/rtc/localrtcengine.h"
#include "services/imediaservice.h"
#include "settings/substatisticspanel.h"

#include <QHeaderView>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The local participant in these tests. init() makes it the room's current id, and the rows of the
// own streams are looked up under it.
constexpr uint32_t kSelf = 7;
constexpr uint32_t kRemote = 8;
// Longer than the engine's level interval, so every report carries audio.
constexpr int kStatsIntervalMs = 500;
// An upper limit only: the QTRY macros poll and go on as soon as the condition holds.
constexpr int kWaitMs = 30000;

// Process id plus a random number in hex, so that test processes running side by side do not join
// each other's channel.
QString uniqueChannel()
{
    return QStringLiteral("stats-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 0, 16);
}

// The texts of the row of a uid, empty when it has none.
QStringList rowOf(const QStandardItemModel *model, uint32_t uid)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        // The uid is kept as item data in the first column, because the texts show only a name,
        // and one participant can own several rows.
        if (model->item(row, 0)->data(SubStatisticsPanel::kUidRole).toUInt() == uid) {
            QStringList texts;
            for (int column = 0; column < model->columnCount(); ++column) {
                texts.append(model->item(row, column)->text());
            }
            return texts;
        }
    }
    // Callers can read a missing row with value(4).toInt(), which gives 0 for an empty list, so
    // "no row yet" and "no bit rate yet" look the same to a waiting loop.
    return {};
}

// Keeps the order of the rows, so comparing the result also checks their order and that no uid
// appears twice.
QList<uint32_t> uidsOf(const QStandardItemModel *model)
{
    QList<uint32_t> uids;
    for (int row = 0; row < model->rowCount(); ++row) {
        uids.append(model->item(row, 0)->data(SubStatisticsPanel::kUidRole).toUInt());
    }
    return uids;
}

// A video row with a real picture size, frame rate and bit rate.
bool liveVideo(const QStringList &row)
{
    static const QRegularExpression size(QStringLiteral("^[1-9][0-9]*x[1-9][0-9]*$"));
    // The column count is tested first, which keeps at() from reading an empty list. The pattern
    // refuses 0x0, and a "*" in the figures converts to 0 and fails as well.
    return row.size() == SubStatisticsPanel::kColumnCount && size.match(row.at(2)).hasMatch()
           && row.at(3).toInt() > 0 && row.at(4).toInt() > 0;
}

// Builds a participant with one stream per id. The text of the id decides the type:
// "s-windows-screenshare-1012" becomes a screen share, "s-windows-video-12" a video stream.
PeerInfo peer(uint32_t id, const QString &name, const QStringList &streamIds = {})
{
    PeerInfo info;
    info.id = id;
    info.displayname = name;
    for (const QString &streamId : streamIds) {
        TmStreamInfo stream;
        stream.peerid = id;
        stream.streamId = streamId;
        stream.streamType = streamId.contains(QLatin1String("screenshare"))
                                ? TmStreamInfo::kScreenShareStream
                                : TmStreamInfo::kVideoStream;
        info.streams.insert(streamId, stream);
    }
    return info;
}

} // namespace

// Checks the path of a record from the engine bridge to a table row: the bridge emits statistics,
// the panel finds or adds the row of the uid, and the room supplies the name. init() creates a new
// bridge for each test and publishes it to the context and to RenderContext before a page opens.
// The tests then feed that path by a real join, by signals emitted from a thread, or by calling
// the panel's methods directly.
class tst_SubStatisticsPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void twoClientsInMeeting();
    void recordsFromAnotherThread();
    void ownerOfUid_data();
    void ownerOfUid();
    void offlineRemovesOnlyThatUid();
    void rowHeightFollowsDpi();

private:
    SubStatisticsPanel *open();
    // Gives access to the local engine behind a bridge, whose statistics interval the meeting test
    // shortens or extends before joining.
    static LocalRtcEngine *engineOf(QAgoraSDKSignal *bridge)
    {
        return LocalRtcEngine::fromEngine(bridge->rtcEngine());
    }

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // Declared before m_bridge, which is given its address, so the bridge is destroyed first.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    QPointer<SubStatisticsPanel> m_page;
};

void tst_SubStatisticsPanel::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    // The settings and the registry are set once for the run, before init() creates the first
    // bridge.
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    m_fakes->context()->ReInstallEnTranslateFile();
}

void tst_SubStatisticsPanel::init()
{
    // The fakes are cleared first, and the own participant is entered again afterwards, because
    // peers added by an earlier test must not lend their names to this one.
    m_fakes->resetFakes();
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleMember);
    m_fakes->room()->setCurrentId(kSelf);
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    // Both receive a plain pointer; m_bridge stays the owner, and cleanup() withdraws the pointers
    // before it destroys the bridge.
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
}

void tst_SubStatisticsPanel::cleanup()
{
    // The page goes first, while the bridge that feeds it still exists. The published pointers are
    // cleared next, so that neither is left pointing at the destroyed bridge.
    delete m_page;
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    // Reset here and not at the end of rowHeightFollowsDpi(), so the scale returns to normal even
    // when that test fails halfway.
    setDpiScaleForTesting(1.0);
}

void tst_SubStatisticsPanel::cleanupTestCase()
{
    // RenderContext holds the address of a member of this object, so it is withdrawn before the
    // object is destroyed.
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

SubStatisticsPanel *tst_SubStatisticsPanel::open()
{
    m_page = new SubStatisticsPanel();
    m_page->resize(900, 500);
    m_page->show();
    return m_page;
}

void tst_SubStatisticsPanel::form()
{
    SubStatisticsPanel *page = open();
    QCOMPARE(page->panelName(), QStringLiteral("statisticsPanel"));
    auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    // The video tab is the one in front when the page opens.
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("video"));
    auto *video = page->findChild<QTableView *>(QStringLiteral("statisticsVideoTableView"));
    auto *audio = page->findChild<QTableView *>(QStringLiteral("statisticsAudioTableView"));
    QVERIFY(video && audio);
    QCOMPARE(video->model(), page->videoModel());
    QCOMPARE(audio->model(), page->audioModel());
    QCOMPARE(page->videoModel()->columnCount(), SubStatisticsPanel::kColumnCount);
    QCOMPARE(page->videoModel()->horizontalHeaderItem(0)->text(), QStringLiteral("Stream name"));
    QCOMPARE(page->audioModel()->horizontalHeaderItem(4)->text(), QStringLiteral("Bit rate(kb/s)"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Audio"));
    QCOMPARE(video->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    QCOMPARE(video->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    // With sorting enabled, a click on a header would reorder the rows.
    QVERIFY(!video->isSortingEnabled());
}

void tst_SubStatisticsPanel::twoClientsInMeeting()
{
    m_fakes->room()->setPeer(kRemote, QStringLiteral("Ann"), PeerInfo::kRoleMember);
    // Declared before the remote bridge, so it is destroyed after the bridge that uses it.
    VideoObserverRegistry remoteRegistry;
    // The second client gets its own settings and registry, so the two clients have only the
    // channel in common.
    auto remote = std::make_unique<QAgoraSDKSignal>(QSharedPointer<TmSettingsModel>::create(),
                                                    &remoteRegistry);
    // Both intervals are set before the joins, so they apply from the first report.
    engineOf(m_bridge.get())->setStatsIntervalMs(kStatsIntervalMs);
    engineOf(remote.get())->setStatsIntervalMs(kStatsIntervalMs);

    SubStatisticsPanel *page = open();
    const QString channel = uniqueChannel();
    QCOMPARE(m_bridge->join(channel, kSelf, false, false), 0);
    QCOMPARE(remote->join(channel, kRemote, false, false), 0);

    const QStandardItemModel *video = page->videoModel();
    const QStandardItemModel *audio = page->audioModel();
    // Waits for both rows at once, since the first reports can arrive with zero figures. On a
    // timeout the message shows both rows as they were.
    QTRY_VERIFY2_WITH_TIMEOUT(liveVideo(rowOf(video, kSelf)) && liveVideo(rowOf(video, kRemote)),
                              qPrintable(rowOf(video, kSelf).join(',') + " / "
                                         + rowOf(video, kRemote).join(',')),
                              kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(audio, kSelf).value(4).toInt() > 0
                                 && rowOf(audio, kRemote).value(4).toInt() > 0,
                             kWaitMs);
    // Many reports may have arrived by now, so exactly two rows means that repeated reports update
    // a row instead of adding one.
    QCOMPARE(video->rowCount(), 2);
    QCOMPARE(audio->rowCount(), 2);

    const QStringList sending = rowOf(video, kSelf);
    const QStringList receiving = rowOf(video, kRemote);
    QCOMPARE(sending.at(0), QStringLiteral("Self"));
    QCOMPARE(sending.at(1), QStringLiteral("Video sending"));
    // The other client wants the low stream only: the row shows what was sent.
    QCOMPARE(sending.at(2), receiving.at(2));
    // The last two columns hold packet loss and delay, which are shown for received streams only;
    // a sending row has "*" in both.
    QCOMPARE(sending.mid(5), (QStringList{"*", "*"}));
    QCOMPARE(receiving.at(0), QStringLiteral("Ann"));
    QCOMPARE(receiving.at(1), QStringLiteral("Video receiving"));
    const QStringList audioSending = rowOf(audio, kSelf);
    QCOMPARE(audioSending.at(1), QStringLiteral("Audio sending"));
    // Audio uses the same columns as video, so the picture size and the frame rate hold
    // placeholders.
    QCOMPARE(audioSending.at(2), QStringLiteral("---P"));
    QCOMPARE(audioSending.at(3), QStringLiteral("*"));
    QCOMPARE(rowOf(audio, kRemote).at(1), QStringLiteral("Audio receiving"));

    // The remote client leaves: its rows go, the own rows stay.
    remote->leave();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(video, kRemote).isEmpty() && rowOf(audio, kRemote).isEmpty(),
                             kWaitMs);
    // The departure may remove only the remote uid 8; the own uid 7 must remain in both tables.
    QCOMPARE(uidsOf(video), QList<uint32_t>{kSelf});
    QCOMPARE(uidsOf(audio), QList<uint32_t>{kSelf});
    m_bridge->leave();
}

// Emits the bridge's signals from a worker thread and checks that the rows end up complete, in the
// order of first arrival and under the right names.
void tst_SubStatisticsPanel::recordsFromAnotherThread()
{
    m_fakes->room()->setPeer(peer(12, QStringLiteral("Bob"), {"s-windows-screenshare-1012"}));
    SubStatisticsPanel *page = open();

    // The thread works on a plain pointer, which stays valid because the test waits for the thread
    // before cleanup() destroys the bridge.
    QAgoraSDKSignal *bridge = m_bridge.get();
    std::unique_ptr<QThread> engineThread(QThread::create([bridge] {
        agora::rtc::RemoteVideoStats camera;
        camera.uid = 12;
        camera.width = 640;
        camera.height = 360;
        camera.decoderOutputFrameRate = 15;
        camera.receivedBitrate = 300;
        camera.packetLossRate = 2;
        camera.delay = 40;
        // Copied after the figures are set, so the share keeps bit rate 300, loss 2 and delay 40,
        // and differs only in uid, size and frame rate.
        agora::rtc::RemoteVideoStats share = camera;
        share.uid = 1012;
        share.width = 1920;
        share.height = 1080;
        share.decoderOutputFrameRate = 5;
        // No uid is set for the own record. Its row is expected under kSelf, the room's current
        // id, although this test never joins a channel.
        agora::rtc::LocalVideoStats own;
        own.encodedFrameWidth = 320;
        own.encodedFrameHeight = 180;
        own.sentFrameRate = 15;
        own.sentBitrate = 200;
        agora::rtc::RemoteAudioStats voice;
        voice.uid = 12;
        voice.receivedBitrate = 24;
        voice.audioLossRate = 1;
        voice.networkTransportDelay = 30;
        // The share is sent before the camera, so 1012 must take the first row and 12 the second:
        // rows follow arrival and not the size of the uid.
        emit bridge->sigRemoteVideoState(share);
        emit bridge->sigRemoteVideoState(camera);
        emit bridge->sigLocalVideoState(own);
        emit bridge->sigRemoteAudioState(voice);
        // A later record updates the row in place.
        camera.decoderOutputFrameRate = 14;
        // Frame rate 15 becomes 14 in the existing row. Four video records therefore give three
        // rows.
        emit bridge->sigRemoteVideoState(camera);
    }));
    engineThread->start();
    // Waiting blocks this thread without running its event loop, so records queued for the page
    // are handled only in the QTRY_COMPARE below.
    QVERIFY(engineThread->wait(kWaitMs));

    const QStandardItemModel *video = page->videoModel();
    QTRY_COMPARE(video->rowCount(), 3);
    QCOMPARE(uidsOf(video), (QList<uint32_t>{1012, 12, kSelf}));
    QCOMPARE(rowOf(video, 1012),
             (QStringList{"Bob", "Video receiving", "1920x1080", "5", "300", "2", "40"}));
    QCOMPARE(rowOf(video, 12),
             (QStringList{"Bob", "Video receiving", "640x360", "14", "300", "2", "40"}));
    QCOMPARE(rowOf(video, kSelf),
             (QStringList{"Self", "Video sending", "320x180", "15", "200", "*", "*"}));
    QCOMPARE(rowOf(page->audioModel(), 12),
             (QStringList{"Bob", "Audio receiving", "---P", "*", "24", "1", "30"}));
    QVERIFY(video->item(0, 0)->data(SubStatisticsPanel::kUpdatedRole).toDateTime().isValid());
    QCOMPARE(video->sortRole(), int(SubStatisticsPanel::kUpdatedRole));
}

// A uid that is itself a peer's id belongs to that peer; otherwise uid minus 1000 is looked up,
// and 0 stands for nobody.
void tst_SubStatisticsPanel::ownerOfUid_data()
{
    QTest::addColumn<uint32_t>("uid");
    QTest::addColumn<uint32_t>("owner");
    // A peer with a lower id whose stream id holds "12" must not take uid 12.
    QTest::newRow("camera of 12") << 12u << 12u;
    QTest::newRow("share of 12") << 1012u << 12u;
    QTest::newRow("share of 3") << 1003u << 3u;
    // 2005 would lead to 1005 as a share, but a peer 2005 exists and the direct match wins.
    QTest::newRow("a peer whose id looks like a share") << 2005u << 2005u;
    // 1040 leads to 40, who is not among the peers.
    QTest::newRow("share of a peer who is gone") << 1040u << 0u;
    // Cat has a stream whose id ends in 3120, but the text of a stream id does not make her the
    // owner; neither 3120 nor 2120 is a peer.
    QTest::newRow("unknown") << 3120u << 0u;
    // 1000 minus 1000 is 0, which is no participant but the answer for nobody.
    QTest::newRow("the offset alone") << 1000u << 0u;
}

void tst_SubStatisticsPanel::ownerOfUid()
{
    QFETCH(uint32_t, uid);
    QFETCH(uint32_t, owner);
    QMap<uint32_t, PeerInfo> peers;
    // The map is ordered by id, so this peer is visited before 12. A search for "12" in the stream
    // texts would stop here, at 3120.
    peers.insert(3, peer(3, "Cat", {"s-windows-video-3120", "s-windows-screenshare-1003"}));
    peers.insert(12, peer(12, "Bob", {"s-windows-video-12", "s-windows-screenshare-1012"}));
    peers.insert(2005, peer(2005, "Dan"));
    QCOMPARE(SubStatisticsPanel::ownerOf(uid, peers), owner);
}

void tst_SubStatisticsPanel::offlineRemovesOnlyThatUid()
{
    m_fakes->room()->setPeer(peer(12, QStringLiteral("Bob")));
    SubStatisticsPanel *page = open();
    for (uint32_t uid : {12u, 1012u, 77u}) {
        // Returns the row of the uid and appends one when there is none, so each new uid lands in
        // the last row.
        const int row = page->checkVideoItemIndex(uid);
        QCOMPARE(row, page->videoModel()->rowCount() - 1);
        page->checkAudioItemIndex(uid);
    }
    QCOMPARE(page->checkVideoItemIndex(1012), 1); // found, not added again
    QCOMPARE(rowOf(page->videoModel(), 77).at(0), QString()); // nobody's: no name

    // Must match the whole number: 1012 contains the digits 12 and belongs to the same
    // participant, yet its row stays until its own departure.
    page->OnUserOffline(12);
    QCOMPARE(uidsOf(page->videoModel()), (QList<uint32_t>{1012, 77}));
    QCOMPARE(uidsOf(page->audioModel()), (QList<uint32_t>{1012, 77}));
    page->OnUserOffline(1012);
    // A departure without a row must leave the others alone, and 77 is still there afterwards.
    page->OnUserOffline(5); // never had a row
    QCOMPARE(uidsOf(page->videoModel()), QList<uint32_t>{77});
    QCOMPARE(uidsOf(page->audioModel()), QList<uint32_t>{77});
}

void tst_SubStatisticsPanel::rowHeightFollowsDpi()
{
    // Set before the page is created, so the page is built under this scale.
    setDpiScaleForTesting(1.5);
    SubStatisticsPanel *page = open();
    for (const char *name : {"statisticsVideoTableView", "statisticsAudioTableView"}) {
        auto *table = page->findChild<QTableView *>(QLatin1String(name));
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 73);
        // The minimum has to grow along with the default height, so that a row cannot be made
        // smaller than the scaled one.
        QCOMPARE(table->verticalHeader()->minimumSectionSize(), 73);
    }
}

// Supplies the QApplication and with it the event loop that the waiting macros run to deliver
// queued records.
QTEST_MAIN(tst_SubStatisticsPanel)
#include "tst_substatisticspanel.moc"
