// The room's state between real clients on the development server: the viewer
// is this process (the whole program with its meeting window); the sharer and
// a third participant are clients of their own in this process. A member's
// end of somebody else's share leaves it on the viewer's screen, and a private
// text whose recipient left goes to nobody else.

#include "app/app.h"
#include "base/paths.h"
#include "meetingclient.h"

#include "devserver/roomapi.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "meeting/panels/customcolorplaceholdertextedit.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/positionfilter.h"
#include "meeting/videocontainer.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;

IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

int rowOf(const ChatMessageWidget &panel, uint32_t id)
{
    QStandardItemModel *model = panel.recipientModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->data(ChatMessageWidget::kPeerIdRole).toUInt() == id) {
            return row;
        }
    }
    return -1;
}

QStringList titles(MeetingClient &client)
{
    QStringList texts;
    for (const Message &message : client.messages->messages()) {
        texts << message.title;
    }
    return texts;
}

} // namespace

class tst_RoomStateClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shareEndsOnlyByItsOwner();
    void privateTextAfterTheRecipientLeft();

private:
    App *app() { return App::instance(); }

    DevServerFixture m_fixture;
    QPointer<MeetingWidget> m_meeting;
    // Two members besides the viewer, who joined first and is the host.
    std::unique_ptr<MeetingClient> m_sam;
    std::unique_ptr<MeetingClient> m_tia;
};

void tst_RoomStateClients::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QVERIFY(app()->initialize());
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };

    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    IRoomService *room = roomService();
    QMetaObject::invokeMethod(
        room, [room, roomnum] { room->join(roomnum, QStringLiteral("Vera"), QString()); },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(room->isJoin(), kWaitMs);
    m_meeting = qobject_cast<MeetingWidget *>(app()->showMeeting(MeetingOrigin::StartWindow));
    QVERIFY(m_meeting);
    QVERIFY(QTest::qWaitForWindowExposed(m_meeting));

    m_sam = std::make_unique<MeetingClient>();
    m_tia = std::make_unique<MeetingClient>();
    QVERIFY(m_sam->join(roomnum, QStringLiteral("Sam")));
    QVERIFY(m_tia->join(roomnum, QStringLiteral("Tia")));
    QCOMPARE(m_tia->room->getCurrentPeer().role, int(PeerInfo::kRoleMember));
    QTRY_VERIFY_WITH_TIMEOUT(
        room->getPeers().contains(m_sam->id()) && room->getPeers().contains(m_tia->id()), kWaitMs);
}

void tst_RoomStateClients::cleanupTestCase()
{
    for (MeetingClient *client : {m_sam.get(), m_tia.get()}) {
        if (client && client->room->isJoin()) {
            client->leave();
        }
    }
    m_sam.reset();
    m_tia.reset();
}

void tst_RoomStateClients::shareEndsOnlyByItsOwner()
{
    QVERIFY(m_meeting);
    MeetingClient &sam = *m_sam;
    MeetingClient &tia = *m_tia;
    const uint32_t samId = sam.id();
    const uint32_t tiaId = tia.id();
    IRoomService *room = roomService();

    // Sam shares: the share stream first, then the announcement.
    TmStreamInfo shared;
    shared.peerid = samId;
    shared.streamType = TmStreamInfo::kScreenShareStream;
    shared.streamId = IMediaService::screenShareStreamId(samId);
    sam.call([&] { sam.media->createStream(shared); });
    QTRY_VERIFY_WITH_TIMEOUT(room->getPeers().value(samId).streams.contains(shared.streamId),
                             kWaitMs);
    const json start = {{"ShareStatus", 1},
                        {"ShareStreamId", shared.streamId.toStdString()},
                        {"ShareStyle", int(FullScreen)}};
    sam.call(
        [&] { sam.sigling->sendSigling(QStringLiteral("share_update"), start, Room::ScopeRoom); });
    VideoContainer *video = m_meeting->videoContainer();
    QTRY_COMPARE_WITH_TIMEOUT(video->positionFilter()->shareUid(), samId, kWaitMs);

    // Tia, a member, ends Sam's share: the viewer keeps it on screen. The
    // viewer's video area hears each message before this test's listener does.
    QList<uint32_t> heard;
    QMetaObject::Connection listener
        = connect(getKernel()->getInterface<ISiglingService>(), &ISiglingService::sigSigling, this,
                  [&heard](json message) {
                      if (JsonRead::text(message, "CMD") == QLatin1String("share_update")) {
                          heard << JsonRead::value<uint32_t>(message, "FROM", 0);
                      }
                  });
    const json end = {{"ShareStatus", 0}, {"ShareStreamId", shared.streamId.toStdString()}};
    tia.call(
        [&] { tia.sigling->sendSigling(QStringLiteral("share_update"), end, Room::ScopeRoom); });
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains(tiaId), kWaitMs);
    const bool keptAfterTia = video->isSharing() && video->positionFilter()->shareUid() == samId
                              && video->positionFilter()->shareStreamId() == shared.streamId;

    // Sam's own end is obeyed.
    sam.call(
        [&] { sam.sigling->sendSigling(QStringLiteral("share_update"), end, Room::ScopeRoom); });
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains(samId), kWaitMs);
    disconnect(listener);
    QVERIFY(keptAfterTia);
    QVERIFY(!video->isSharing());
    QCOMPARE(video->positionFilter()->shareUid(), 0u);
}

void tst_RoomStateClients::privateTextAfterTheRecipientLeft()
{
    QVERIFY(m_meeting);
    MeetingClient &sam = *m_sam;
    MeetingClient &tia = *m_tia;
    const uint32_t samId = sam.id();
    const uint32_t tiaId = tia.id();

    // The viewer writes to Sam alone; Sam leaves before Return is pressed.
    emit m_meeting->floatOperationWidget()->sigshowChatMessageWidget();
    ChatMessageWidget *chat = m_meeting->chatWidget();
    QTRY_VERIFY(rowOf(*chat, samId) > 0 && rowOf(*chat, tiaId) > 0);
    chat->recipientBox()->setCurrentIndex(rowOf(*chat, samId));
    chat->input()->setPlainText(QStringLiteral("for Sam only"));
    QVERIFY(sam.leave());
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(*chat, samId), -1, kWaitMs);
    QTest::keyClick(chat->input(), Qt::Key_Return);
    QCOMPARE(chat->input()->toPlainText(), QStringLiteral("for Sam only"));

    // The viewer's next text to everybody reaches Tia; the private one never
    // came before it.
    chat->input()->setPlainText(QStringLiteral("hello all"));
    chat->recipientBox()->setCurrentIndex(0);
    QTest::keyClick(chat->input(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(titles(tia).contains(QStringLiteral("hello all")), kWaitMs);
    QCOMPARE(titles(tia), QStringList{QStringLiteral("hello all")});
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_RoomStateClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_roomstateclients.moc"
