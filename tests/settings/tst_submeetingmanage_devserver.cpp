// The meeting management page as the room's host against the development
// server, with the real services in the process kernel: a changed join
// password lets a second client in with it and keeps out one without it, and
// the recording permission reaches a member as "rec_permission" with the
// room's recording flag. No password reaches the log.
#include "devserverfixture.h"
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "meetingclient.h"

#include "devserver/roomapi.h"
#include "kernel/client.h"
#include "kernel/storageservice.h"
#include "services/adminservice.h"
#include "services/records.h"
#include "services/roombizservice.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"
#include "settings/submeetingmanage.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString kRoom = QString::fromLatin1(kDevSeedRoomNum);
constexpr int kWaitMs = 10000;

QString md5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

class tst_SubMeetingManageDevServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void joinPasswordLetsTheRightClientIn();
    void recordingPermissionReachesMember();

private:
    void setJoinPassword(const QString &password);
    // The answer of a join by a fresh client with that digest ("" for none).
    uint32_t joinWith(MeetingClient &guest, const QString &digest);

    DevServerFixture m_server;
    std::unique_ptr<FakeAppContext> m_context;
    RoomService *m_hostRoom = nullptr;
    std::unique_ptr<MeetingClient> m_member;
    QPointer<SubMeetingManage> m_page;
};

void tst_SubMeetingManageDevServer::initTestCase()
{
    registerRecordMetaTypes();
    registerJsonMetaType();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.writeClientSettings();

    // The host: the real services in the process kernel, as the program has them.
    IKernel *kernel = getKernel();
    m_hostRoom = new RoomService;
    kernel->registerInterface<IStorageService>(new StorageService);
    kernel->registerInterface<IClient>(new Client);
    kernel->registerInterface<IRoomService>(m_hostRoom);
    kernel->registerInterface<IRoomBizService>(new RoomBizService);
    kernel->registerInterface<IAdminService>(new AdminService);
    kernel->registerInterface<ISiglingService>(new SiglingService);
    kernel->start();
    m_context = std::make_unique<FakeAppContext>();
    m_context->install();

    QMetaObject::invokeMethod(m_hostRoom, [this] {
        m_hostRoom->join(kRoom, QStringLiteral("Host"), QString(), TmRunTimeEnv());
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_hostRoom->isJoin(), kWaitMs);
    QCOMPARE(m_hostRoom->getCurrentPeer().role, PeerInfo::kRoleHost);

    m_member = std::make_unique<MeetingClient>();
    QVERIFY(m_member->join(kRoom, QStringLiteral("Member")));

    m_page = new SubMeetingManage;
    m_page->show();
}

void tst_SubMeetingManageDevServer::cleanupTestCase()
{
    delete m_page;
    m_member.reset();
    releaseKernel();
    if (m_context) {
        m_context->uninstall();
    }
}

void tst_SubMeetingManageDevServer::setJoinPassword(const QString &password)
{
    const QString key = QStringLiteral("roompass");
    m_page->findChild<QPushButton *>(QStringLiteral("btn_roomPsw"))->click();
    QPointer<QDialog> window = m_page->passwordWindow(key);
    QVERIFY(window);
    window->findChild<QLineEdit *>(QStringLiteral("edit_psw"))->setText(password);
    window->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    // The server's yes closes the window.
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QCOMPARE(m_page->roomValue(key), password);
    QCOMPARE(DevRoomApi(m_server.server()).room(kRoom)->password, password);
}

uint32_t tst_SubMeetingManageDevServer::joinWith(MeetingClient &guest, const QString &digest)
{
    Collector<uint32_t> answers(guest.room, &IRoomService::sigJoinRet);
    guest.call([&] { guest.room->join(kRoom, QStringLiteral("Guest"), digest, TmRunTimeEnv()); });
    if (!QTest::qWaitFor([&] { return answers.count() > 0; }, kWaitMs)) {
        return UINT32_MAX;
    }
    return std::get<0>(answers.at(0));
}

void tst_SubMeetingManageDevServer::joinPasswordLetsTheRightClientIn()
{
    LogCapture log;
    const QString password = QStringLiteral("24681357");
    setJoinPassword(password);
    QCOMPARE(m_hostRoom->getRoom().roompass, password);

    {
        MeetingClient without;
        QCOMPARE(joinWith(without, QString()), 1004u);
        QVERIFY(!without.room->isJoin());
    }
    {
        MeetingClient wrong;
        QCOMPARE(joinWith(wrong, md5(QStringLiteral("1111"))), 1004u);
    }
    {
        MeetingClient guest;
        QCOMPARE(joinWith(guest, md5(password)), 0u);
        QVERIFY(guest.room->isJoin());
        QVERIFY(guest.leave());
    }

    // An empty join password removes it again.
    setJoinPassword(QString());
    {
        MeetingClient guest;
        QCOMPARE(joinWith(guest, QString()), 0u);
        QVERIFY(guest.leave());
    }
    QVERIFY(!log.contains(password));
}

void tst_SubMeetingManageDevServer::recordingPermissionReachesMember()
{
    Collector<json> heard(m_member->sigling, &ISiglingService::sigSigling);
    auto *box = m_page->findChild<QCheckBox *>(QStringLiteral("check_recPermission"));
    QTRY_VERIFY_WITH_TIMEOUT(!box->isChecked(), kWaitMs);

    for (const bool allowed : {true, false}) {
        heard.clear();
        box->click();
        QCOMPARE(box->isChecked(), allowed);
        // The member hears the permission from the host, for the whole room.
        QTRY_VERIFY_WITH_TIMEOUT(heard.count() > 0, kWaitMs);
        const json message = std::get<0>(heard.at(0));
        QCOMPARE(JsonRead::text(message, "CMD"), QStringLiteral("rec_permission"));
        QCOMPARE(message.value("BODY", json()), (json{{"ispublic", allowed ? 1 : 0}}));
        QCOMPARE(JsonRead::value<uint32_t>(message, "FROM", 0u), m_hostRoom->getCurrentId());
        QCOMPARE(JsonRead::text(message, "TO"), QStringLiteral("all"));
        // Both clients' room records carry the recording flag.
        QCOMPARE(m_hostRoom->getRoom().isrecord, allowed);
        QTRY_COMPARE_WITH_TIMEOUT(m_member->room->getRoom().isrecord, allowed, kWaitMs);
        QCOMPARE(m_page->roomValue(QStringLiteral("isrecord")),
                 allowed ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

QTEST_MAIN(tst_SubMeetingManageDevServer)
#include "tst_submeetingmanage_devserver.moc"
