// The host's requests between two processes on the development server: the
// host (a windowless client in a child process, first in the room) forbids the
// member's microphone and asks for the member's camera; the member is this
// process, the whole program with its meeting window. The member's microphone
// control shows muted, and accepting the camera request starts its camera view.

#include "app/app.h"
#include "base/paths.h"
#include "config/clientsettings.h"
#include "devserverfixture.h"

#include "devserver/roomapi.h"
#include "media/qagorasdksignal.h"
#include "media/videorenderwidget.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/opencameraconfirm.h"
#include "meeting/videocontainer.h"
#include "screenshare/floatedgeshareopwidget.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"
#include "widgets/messagepromptwidget.h"
#include "services/imediaservice.h"
#include "services/iroomservice.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int kWaitMs = 15000;

IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

QString modeOf(const QToolButton *button)
{
    return button->property("mode").toString();
}

QStringList noticesOf(QWidget *parent)
{
    QStringList texts;
    for (MessagePromptWidget *prompt : parent->findChildren<MessagePromptWidget *>()) {
        texts << prompt->message();
    }
    return texts;
}

OpenCameraConfirm *cameraPrompt()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *prompt = qobject_cast<OpenCameraConfirm *>(window)) {
            if (prompt->isVisible()) {
                return prompt;
            }
        }
    }
    return nullptr;
}

} // namespace

class tst_HostRequestsClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void muteAndCameraRequest();

private:
    App *app() { return App::instance(); }
    void host(const QByteArray &line);

    DevServerFixture m_fixture;
    QProcess m_host;
    QString m_hostOutput;
};

void tst_HostRequestsClients::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    m_fixture.writeClientSettings();
    QVERIFY(app()->initialize());
    MeetingWidget::environment().confirmLeave = [](QWidget *) { return true; };
}

void tst_HostRequestsClients::cleanupTestCase()
{
    if (m_host.state() != QProcess::NotRunning) {
        m_host.closeWriteChannel();
        m_host.waitForFinished(kWaitMs);
    }
}

void tst_HostRequestsClients::host(const QByteArray &line)
{
    m_host.write(line + '\n');
    QVERIFY(m_host.waitForBytesWritten());
}

void tst_HostRequestsClients::muteAndCameraRequest()
{
    const QString roomnum = QString::fromLatin1(kDevSeedRoomNum);
    // The host: first in the room.
    connect(&m_host, &QProcess::readyReadStandardOutput, this,
            [this] { m_hostOutput += QString::fromUtf8(m_host.readAllStandardOutput()); });
    m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_host.start(QStringLiteral(TALMIRE_MEETINGCHILD),
                 {ClientSettings::filePath(), roomnum, QStringLiteral("Hana")});
    QVERIFY(m_host.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_hostOutput.contains(QStringLiteral("JOINED 0 ")), kWaitMs);

    // The member: this program, joined as a quick join does it.
    IRoomService *room = roomService();
    QMetaObject::invokeMethod(
        room, [room, roomnum] { room->join(roomnum, QStringLiteral("Milo"), QString()); },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(room->isJoin(), kWaitMs);
    QPointer<MeetingWidget> meeting =
        qobject_cast<MeetingWidget *>(app()->showMeeting(MeetingOrigin::StartWindow));
    QVERIFY(meeting);
    QVERIFY(QTest::qWaitForWindowExposed(meeting));
    const uint32_t self = room->getCurrentId();
    QVERIFY(self != 0);
    QCOMPARE(room->getCurrentPeer().role, int(PeerInfo::kRoleMember));

    QAgoraSDKSignal *engine = app()->agoraSDKSignal();
    const FloatOperationWidget::Form &toolbar = meeting->floatOperationWidget()->form();
    VideoContainer *video = meeting->videoContainer();
    const QString ownCamera = IMediaService::videoStreamId(self);
    QTRY_VERIFY_WITH_TIMEOUT(video->renderView(ownCamera), kWaitMs);
    // The member speaks and has the camera off when the host acts.
    if (engine->isLocalAudioMuted()) {
        toolbar.btn_audio_setting->click();
    }
    if (!engine->isLocalVideoMuted()) {
        toolbar.btn_video_setting->click();
    }
    QTRY_COMPARE(modeOf(toolbar.btn_audio_setting), QStringLiteral("open"));
    QTRY_COMPARE(modeOf(toolbar.btn_video_setting), QStringLiteral("close"));
    QTRY_VERIFY_WITH_TIMEOUT(video->renderView(ownCamera)->isVideoPaused(), kWaitMs);

    // The host mutes the member.
    host(QByteArray("audio ") + QByteArray::number(self) + " 0");
    QTRY_VERIFY_WITH_TIMEOUT(m_hostOutput.contains(QStringLiteral("AUDIO 0")), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(modeOf(toolbar.btn_audio_setting), QStringLiteral("close"), kWaitMs);
    QVERIFY(engine->isLocalAudioMuted());
    QVERIFY(noticesOf(meeting).contains(QStringLiteral("The host has turned on mute")));

    // The host asks for the camera; the member accepts in the prompt.
    host(QByteArray("require_camera ") + QByteArray::number(self));
    QTRY_VERIFY_WITH_TIMEOUT(cameraPrompt(), kWaitMs);
    OpenCameraConfirm *prompt = cameraPrompt();
    QTest::mouseClick(prompt->acceptButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(modeOf(toolbar.btn_video_setting), QStringLiteral("open"), kWaitMs);
    QVERIFY(!engine->isLocalVideoMuted());
    QTRY_VERIFY_WITH_TIMEOUT(!video->renderView(ownCamera)->isVideoPaused(), kWaitMs);
    QVERIFY(!cameraPrompt());

    // The own share runs (its state alone: no helper is needed for the bar).
    ScreenCaptureSettings *share = app()->screenCaptureController()->settings();
    share->setShareState(ScreenCaptureSettings::kShareStarting);
    share->setShareState(ScreenCaptureSettings::kShareSharing);
    QTRY_VERIFY(meeting->shareBar() && meeting->shareBar()->isVisible());
    FloatEdgeShareOpWidget *bar = meeting->shareBar();
    // The host allows the microphone again: only the control is enabled.
    host(QByteArray("audio ") + QByteArray::number(self) + " 1");
    QTRY_VERIFY_WITH_TIMEOUT(noticesOf(bar).contains(QStringLiteral("The host has turned off mute")),
                             kWaitMs);
    QVERIFY(engine->isLocalAudioMuted());
    bar->audioButton()->click();
    QTRY_COMPARE(modeOf(bar->audioButton()), QStringLiteral("open"));
    // Muted while sharing: the bar's microphone shows it, the notice is under the bar.
    host(QByteArray("audio ") + QByteArray::number(self) + " 0");
    QTRY_COMPARE_WITH_TIMEOUT(modeOf(bar->audioButton()), QStringLiteral("close"), kWaitMs);
    QVERIFY(engine->isLocalAudioMuted());
    QTRY_VERIFY(noticesOf(bar).contains(QStringLiteral("The host has turned on mute")));
    for (MessagePromptWidget *prompt : bar->findChildren<MessagePromptWidget *>()) {
        QCOMPARE(prompt->y(), bar->y() + bar->height());
    }
    share->setShareState(ScreenCaptureSettings::kShareIdle);
    QTRY_VERIFY(meeting->isVisible());
}

int main(int argc, char **argv)
{
    setApplicationIdentity();
    App app(argc, argv);
    tst_HostRequestsClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostrequestsclients.moc"
