// The participant list between two clients on the development server: the
// host (this process, the whole program, first in the room) mutes the member
// (a real client program on the same display) from the member's row, and both
// lists show that member's microphone closed.

#include "app/app.h"
#include "base/paths.h"
#include "clientprogram.h"
#include "devserverfixture.h"

#include "devserver/roomapi.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/participantbutton.h"
#include "meeting/panels/participantwidget.h"
#include "meeting/panels/useritemwidget.h"
#include "services/iroomservice.h"

#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Milliseconds. The longer limit covers only the member program's way from launch into the
// meeting; QTRY checks that name no limit use Qt's default.
constexpr int kWaitMs = 15000;
constexpr int kStartMs = 30000;
const QString kMicrophoneOpen = QStringLiteral(":/Resources/public/audio.png");
const QString kMicrophoneClosed = QStringLiteral(":/Resources/public/audio_close.png");

} // namespace

class tst_ParticipantsClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostMutesMemberFromTheRow();

private:
    App *app() { return App::instance(); }

    DevServerFixture m_fixture;
};

void tst_ParticipantsClients::initTestCase()
{
    // The server has to run before its settings are written, and the settings have to be in place
    // before initialize() runs.
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QVERIFY(app()->initialize());
    // Answers the leave question with yes, so no dialog can hold up an unattended run.
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
}

void tst_ParticipantsClients::hostMutesMemberFromTheRow()
{
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    IRoomService *room = getKernel()->getInterface<IRoomService>();
    // Queued, so join runs from the event loop of the room service's thread; the lambda copies
    // what it needs, and the result is polled below.
    QMetaObject::invokeMethod(
        room, [room, roomnum] { room->join(roomnum, QStringLiteral("Hana"), QString()); },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(room->isJoin(), kWaitMs);
    QCOMPARE(room->getCurrentPeer().role, int(PeerInfo::kRoleHost));
    // The cast gives null for another widget type, and the QPointer turns null if the window is
    // deleted.
    QPointer<MeetingWidget> meeting =
        qobject_cast<MeetingWidget *>(app()->showMeeting(MeetingOrigin::StartWindow));
    QVERIFY(meeting);
    QVERIFY(QTest::qWaitForWindowExposed(meeting));

    ClientProgram member(QStringLiteral("Mira"), 0);
    member.writeSettings(m_fixture.clientSettings());
    member.start(QStringLiteral(TALMIRE_BIN), roomnum);
    QVERIFY(member.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(member.inMeeting(), qPrintable(member.output().right(6000)),
                              kStartMs);

    // The member's row on the host's list, with the microphone open.
    ParticipantWidget *list = meeting->participantWidget();
    uint32_t memberId = 0;
    // The lambda is called afresh at each poll. memberId stays 0 until a peer named Mira appears,
    // so rowOf is not asked about 0.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const PeerInfo &peer : room->getPeers()) {
                if (peer.displayname == QLatin1String("Mira")) {
                    memberId = peer.id;
                }
            }
            return memberId != 0 && list->rowOf(memberId);
        }(),
        kWaitMs);
    UserItemWidget *row = list->rowOf(memberId);
    // The open picture must be seen first, or the closed one later would not prove that the press
    // changed it.
    QTRY_COMPARE_WITH_TIMEOUT(row->audioPicture(), kMicrophoneOpen, kWaitMs);
    QVERIFY(row->audioOn());

    // The host opens the list and presses the row's mute.
    QTest::mouseClick(meeting->floatOperationWidget()->form().btn_participant, Qt::LeftButton);
    QTRY_VERIFY(list->isVisible());
    // The pointer does not really move, so the row gets its enter event directly; its mute button
    // should then show.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(row, &enter);
    QVERIFY(row->muteButton());
    QTRY_VERIFY(row->muteButton()->isVisible());
    QTest::mouseClick(row->muteButton(), Qt::LeftButton);

    // Both lists show the member's microphone closed.
    QTRY_COMPARE_WITH_TIMEOUT(row->audioPicture(), kMicrophoneClosed, kWaitMs);
    QVERIFY(!row->audioOn());
    // The member's widgets live in another process, so its list is checked through its output: id
    // 7 would give "ParticipantWidget: microphone of 7 closed".
    const QString closed = QStringLiteral("ParticipantWidget: microphone of %1 closed").arg(memberId);
    QTRY_VERIFY2_WITH_TIMEOUT(member.output().contains(closed),
                              qPrintable(member.output().right(6000)), kWaitMs);

    member.leave();
    QTRY_VERIFY_WITH_TIMEOUT(member.process().state() == QProcess::NotRunning, kWaitMs);
}

// App is itself the application object, so QTEST_MAIN does not fit. The test object is declared
// after it and is therefore destroyed first.
int main(int argc, char **argv)
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_ParticipantsClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_participantsclients.moc"
