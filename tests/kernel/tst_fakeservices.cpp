// The shared fake services: registered under the real names in the process
// kernel, calls logged with their thread, answers and signals delivered queued
// as from the real services, and the fake application context.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include <QtTest>

#include <memory>

namespace {

// Stands in for a widget that reaches a service through a queued connection.
class Sender : public QObject
{
    Q_OBJECT

signals:
    void peerAudio(uint32_t peerId, bool allowed);
};

} // namespace

class tst_FakeServices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registeredUnderRealNames();
    void queuedCallLoggedAndAnswered();
    void flushCarriesChains_data();
    void flushCarriesChains();
    void resetLandsStrayCalls();
    void emitOnKernelDeliversQueued();
    void stateAndThrows();
    void context();

private:
    std::unique_ptr<FakeServices> m_fakes;
};

void tst_FakeServices::init()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_FakeServices::cleanup()
{
    m_fakes.reset();
    QVERIFY(!AppContext::instance());
}

void tst_FakeServices::registeredUnderRealNames()
{
    auto *kernel = qobject_cast<CKernel *>(getKernel());
    QVERIFY(kernel);
    QVERIFY(kernel->isRunning());
    QCOMPARE(kernel->registeredNames(),
             QStringList({"StorageService", "Client", "AuthService", "RoomService",
                          "RoomBizService", "MessageService", "AdminService", "ShareService",
                          "VersionService", "SiglingService", "MediaService", "CrashService"}));
    FakeServices &f = *m_fakes;
    QVERIFY(kernel->getInterface<IStorageService>() == f.storage());
    QVERIFY(kernel->getInterface<IClient>() == f.client());
    QVERIFY(kernel->getInterface<IAuthService>() == f.auth());
    QVERIFY(kernel->getInterface<IRoomService>() == f.room());
    QVERIFY(kernel->getInterface<IRoomBizService>() == f.roomBiz());
    QVERIFY(kernel->getInterface<IMessageService>() == f.message());
    QVERIFY(kernel->getInterface<IAdminService>() == f.admin());
    QVERIFY(kernel->getInterface<IShareService>() == f.share());
    QVERIFY(kernel->getInterface<IVersionService>() == f.version());
    QVERIFY(kernel->getInterface<ISiglingService>() == f.sigling());
    QVERIFY(kernel->getInterface<IMediaService>() == f.media());
    QVERIFY(kernel->getInterface<ICrashService>() == f.crash());
    QVERIFY(f.room()->thread() == kernel);
}

void tst_FakeServices::queuedCallLoggedAndAnswered()
{
    FakeAdminService *admin = m_fakes->admin();
    Sender sender;
    connect(&sender, &Sender::peerAudio, admin, &IAdminService::setPeerAudio);
    QObject receiver;
    QList<QPair<uint32_t, bool>> answers; // errcode, delivered on the GUI thread
    connect(admin, &IAdminService::sigSetPeerAudioRet, &receiver, [&answers](uint32_t code) {
        answers.append({code, QThread::currentThread() == qApp->thread()});
    });

    // Unscripted: logged, no answer.
    emit sender.peerAudio(42, false);
    m_fakes->flush();
    QCOMPARE(admin->count("setPeerAudio"), 1);
    QCOMPARE(admin->last("setPeerAudio"), (QVariantList{42u, false}));
    QVERIFY(admin->lastCall("setPeerAudio").onOwnThread);
    QVERIFY(answers.isEmpty());

    // Scripted: the answer comes from the kernel thread, queued to the receiver.
    admin->setReply("setPeerAudio", 5);
    emit sender.peerAudio(43, true);
    m_fakes->flush();
    QCOMPARE(answers, (QList<QPair<uint32_t, bool>>{{5u, true}}));
    QCOMPARE(admin->calls("setPeerAudio"), (QList<QVariantList>{{42u, false}, {43u, true}}));

    // A direct call from the GUI thread shows in the log, and its answer still
    // arrives queued from the kernel thread.
    admin->setPeerAudio(44, true);
    QVERIFY(!admin->lastCall("setPeerAudio").onOwnThread);
    QCOMPARE(answers.size(), 1);
    m_fakes->flush();
    QCOMPARE(answers.size(), 2);

    // Records compare whole: a sent stream and a signalling message.
    const TmStreamInfo own = FakeMediaService::makeStream(7, IMediaService::videoStreamId(7), 1);
    QMetaObject::invokeMethod(m_fakes->media(), "createStream", Qt::QueuedConnection,
                              Q_ARG(TmStreamInfo, own));
    m_fakes->sigling()->sendSiglingTo(QStringLiteral("subscribe"), json{{"status", 1}}, 9,
                                      Room::ScopePeer);
    m_fakes->flush();
    QCOMPARE(m_fakes->media()->last("createStream"), QVariantList{QVariant::fromValue(own)});
    const QList<FakeSiglingService::Sent> sent = m_fakes->sigling()->sent("subscribe");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).body, (json{{"status", 1}}));
    QCOMPARE(sent.at(0).to, 9u);
    QCOMPARE(sent.at(0).scope, int(Room::ScopePeer));
    QVERIFY(!sent.at(0).onOwnThread);

    m_fakes->resetFakes();
    QCOMPARE(admin->count("setPeerAudio"), 0);
    admin->setPeerAudio(45, true);
    m_fakes->flush();
    QCOMPARE(answers.size(), 2); // the script is gone too
}

void tst_FakeServices::flushCarriesChains_data()
{
    QTest::addColumn<int>("hops");
    QTest::newRow("one call") << 1;
    QTest::newRow("the answer's receiver asks again") << 2;
    QTest::newRow("five in a row") << 5;
    QTest::newRow("a chain that never settles") << -1;
}

// A receiver that reacts to an answer with the next call (a window opened on
// an answer asks for its own data): one flush carries the whole chain.
void tst_FakeServices::flushCarriesChains()
{
    QFETCH(int, hops);
    FakeAdminService *admin = m_fakes->admin();
    admin->setReply("setPeerAudio", 0);
    Sender sender;
    connect(&sender, &Sender::peerAudio, admin, &IAdminService::setPeerAudio);
    QObject receiver;
    int answers = 0;
    bool stop = false;
    connect(admin, &IAdminService::sigSetPeerAudioRet, &receiver, [&] {
        ++answers;
        if (!stop && (hops < 0 || answers < hops)) {
            emit sender.peerAudio(uint32_t(answers), true);
        }
    });

    emit sender.peerAudio(0, true);
    if (hops < 0) {
        // Used up by the flush's own failure; were there none, the check
        // after it would pass where a failure is expected, and fail the test.
        QEXPECT_FAIL("", "a chain that never settles fails the test that flushed", Continue);
        m_fakes->flush();
        QVERIFY(answers > 1);
        stop = true;
        QVERIFY(m_fakes->flush());
        return;
    }
    QVERIFY(m_fakes->flush());
    QCOMPARE(answers, hops);
    QCOMPARE(admin->count("setPeerAudio"), hops);
}

// A call that one test function left queued lands before resetFakes() clears
// the log, not in the next function's log.
void tst_FakeServices::resetLandsStrayCalls()
{
    FakeAdminService *admin = m_fakes->admin();
    Sender sender;
    connect(&sender, &Sender::peerAudio, admin, &IAdminService::setPeerAudio);
    emit sender.peerAudio(42, false);
    m_fakes->resetFakes();
    m_fakes->flush();
    QCOMPARE(admin->count("setPeerAudio"), 0);
}

void tst_FakeServices::emitOnKernelDeliversQueued()
{
    FakeRoomService *room = m_fakes->room();
    QObject receiver;
    QList<PeerInfo> joined;
    bool onGuiThread = false;
    connect(room, &IRoomService::sigPeerJoin, &receiver, [&](const PeerInfo &peer) {
        joined << peer;
        onGuiThread = QThread::currentThread() == qApp->thread();
    });
    const PeerInfo ann = FakeRoomService::makePeer(3, QStringLiteral("Ann"));
    bool emittedOnKernel = false;
    room->emitOnKernel([&](FakeRoomService *fake) {
        emittedOnKernel = QThread::currentThread() == getKernel();
        emit fake->sigPeerJoin(ann);
    });
    QVERIFY(emittedOnKernel);
    QVERIFY(joined.isEmpty()); // queued, not yet delivered
    QTRY_COMPARE(joined.size(), 1);
    QCOMPARE(joined.first(), ann);
    QVERIFY(onGuiThread);

    // The answers that the real service gives without the server.
    Collector<QString> downloaded(room, &IRoomService::sigDownload);
    QMetaObject::invokeMethod(room, "downloadBgEndRet", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("/tmp/kv_default.png")));
    m_fakes->flush();
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(std::get<0>(downloaded.at(0)), QStringLiteral("/tmp/kv_default.png"));
}

void tst_FakeServices::stateAndThrows()
{
    FakeRoomService *room = m_fakes->room();
    room->setCurrentId(5);
    QCOMPARE(room->getCurrentId(), 0u); // no own peer yet, as in the real service
    room->setPeer(5, QStringLiteral("Me"), PeerInfo::kRoleHost);
    QCOMPARE(room->getCurrentId(), 5u);
    QCOMPARE(room->getCurrentPeer().role, PeerInfo::kRoleHost);
    try {
        room->getPeer(6);
        QFAIL("getPeer of a missing peer must throw");
    } catch (const QString &text) {
        QCOMPARE(text, QStringLiteral("getPeer: no such peer where id = 6"));
    }
    try {
        m_fakes->media()->getStreamInfo(QStringLiteral("none"));
        QFAIL("getStreamInfo of a missing stream must throw");
    } catch (const char *text) {
        QCOMPARE(QByteArray(text), QByteArray("stream info not exists"));
    }

    // Scripted join and leave change the joined state before the answer.
    Collector<uint32_t> joins(room, &IRoomService::sigJoinRet);
    room->setReply("join", 0);
    room->setReply("leave", 0);
    QMetaObject::invokeMethod(room, [room] {
        room->join(QStringLiteral("1234"), QStringLiteral("Me"), QString(), TmRunTimeEnv());
    });
    QTRY_COMPARE(joins.count(), 1);
    QVERIFY(room->isJoin());
    QCOMPARE(room->arg<QString>("join", 0), QStringLiteral("1234"));
    QMetaObject::invokeMethod(room, &IRoomService::leave);
    m_fakes->flush();
    QVERIFY(!room->isJoin());
    QVERIFY(room->getPeers().isEmpty());
}

void tst_FakeServices::context()
{
    FakeAppContext *context = m_fakes->context();
    QVERIFY(AppContext::instance() == context);
    QVERIFY(context->userConfig().settingsModel());
    QCOMPARE(context->language(), QUserConfig::kLanguageEnglish);
    context->setLanguage(QUserConfig::kLanguageChinese);
    QCOMPARE(context->userConfig().appLanguage(), QUserConfig::kLanguageChinese);
    QVERIFY(!context->agoraSDKSignal());
    QVERIFY(context->screenCaptureController());
    QCOMPARE(context->screenCaptureController(), context->screenCaptureController());

    QSignalSpy exits(context, &FakeAppContext::exitApplicationCalled);
    AppContext::instance()->showEntrance();
    AppContext::instance()->showEntrance();
    AppContext::instance()->showHomePage();
    AppContext::instance()->exitApplication(3);
    QCOMPARE(context->showEntranceCount(), 2);
    QCOMPARE(context->showHomePageCount(), 1);
    QCOMPARE(context->exitCodes(), QList<int>{3});
    QCOMPARE(exits.count(), 1);

    context->setRecordPermitted(true);
    QVERIFY(AppContext::instance()->recordPermission());
    context->resetCounters();
    QCOMPARE(context->showEntranceCount(), 0);
    QVERIFY(!AppContext::instance()->recordPermission());
}

QTEST_MAIN(tst_FakeServices)
#include "tst_fakeservices.moc"
