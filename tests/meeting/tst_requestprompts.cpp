// The prompts that answer the host's camera and microphone requests: the
// answer goes to the asker under the request's command, closing is a
// rejection, one prompt per kind keeps answering the first request, the two
// kinds live apart, and a prompt of a meeting that is over answers nobody.

#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "meeting/panels/opencameraconfirm.h"
#include "meeting/panels/openmicrophoneconfirm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Selects the prompt class in show() and openPrompt(), and the command that a request and its
// answer share.
enum class Kind { Camera, Microphone };
enum class Button { Accept, Reject, Close };

// Used both to build a request and to check the answer, since the answer must go out under the
// command of the request.
const char *command(Kind kind)
{
    return kind == Kind::Camera ? "require_camera" : "require_microphone";
}

// The sender is json so that a test can pass a value of the wrong type.
json request(Kind kind, const json &from)
{
    json message = {{"CMD", command(kind)},
                    {"BODY", {{"type", "request"}, {"action", "enable"}}},
                    {"TO", 7},
                    {"SCOPE", 1}};
    // A discarded value stands for "no sender" and leaves the key out. A json null is different:
    // it is written, so FROM is there but holds null.
    if (!from.is_discarded()) {
        message["FROM"] = from;
    }
    return message;
}

// The result is not always a new prompt, since an open one of the same kind can be returned again.
// Prompts delete themselves after closing, so tests that outlive the closing hold the result in a
// QPointer.
OpenDeviceConfirm *show(Kind kind, const json &message)
{
    if (kind == Kind::Camera) {
        return OpenCameraConfirm::showConfirm(message);
    }
    return OpenMicrophoneConfirm::showConfirm(message);
}

// Gives null when no prompt of this kind is open, including after an answered one has been
// destroyed.
OpenDeviceConfirm *openPrompt(Kind kind)
{
    if (kind == Kind::Camera) {
        return OpenCameraConfirm::instance();
    }
    return OpenMicrophoneConfirm::instance();
}

// Sends a real mouse click, so the button's own wiring is tested too. The click closes the prompt,
// which is destroyed a little later, so spies on it have to be set up before this call.
void press(OpenDeviceConfirm *prompt, Button button)
{
    QPushButton *target = button == Button::Accept   ? prompt->acceptButton()
                          : button == Button::Reject ? prompt->rejectButton()
                                                     : prompt->closeButton();
    QTest::mouseClick(target, Qt::LeftButton);
}

// The tests compare the whole body with this object, so an additional key in an answer would fail
// them as well.
json response(const char *action)
{
    return json{{"type", "response"}, {"action", action}};
}

void applyStyleSheet()
{
    QFile file(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The scale of 1.0 keeps the style sheet's sizes as written. The pixel sizes checked in
    // formAndTexts() depend on it.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(file.readAll()), 1.0));
}

} // namespace

// Lets the enums serve as test data columns. The macros need global scope, though the enums live
// in the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Button)

class tst_RequestPrompts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void answerGoesToTheAsker_data();
    void answerGoesToTheAsker();
    void secondRequestWhileOpenAnswersTheFirstAsker_data();
    void secondRequestWhileOpenAnswersTheFirstAsker();
    void cameraAndMicrophoneAreIndependent();
    void promptOfAnEndedMeetingAnswersNobody_data();
    void promptOfAnEndedMeetingAnswersNobody();
    void requestWithoutUsableSenderGetsNoAnswer_data();
    void requestWithoutUsableSenderGetsNoAnswer();
    void closedByTheWindowSystemRejectsOnce();
    void formAndTexts_data();
    void formAndTexts();

private:
    std::unique_ptr<FakeServices> m_fakes;
    // Borrowed from m_fakes and fetched once, so it must not be used after cleanupTestCase().
    // Keeping it across tests relies on resetFakes() leaving the service object in place.
    FakeSiglingService *m_sigling = nullptr;
    // A member because an installed translator has to stay alive while the application uses it.
    // cleanup() takes it out again before the next row loads another catalogue.
    QTranslator m_translator;
};

void tst_RequestPrompts::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_sigling = m_fakes->sigling();
}

void tst_RequestPrompts::cleanupTestCase()
{
    m_fakes.reset();
}

void tst_RequestPrompts::init()
{
    m_fakes->resetFakes();
}

// Runs after each row, also after a failed one. A prompt left open would be handed to the next
// test by showConfirm(), still with the old request.
void tst_RequestPrompts::cleanup()
{
    for (Kind kind : {Kind::Camera, Kind::Microphone}) {
        QPointer<OpenDeviceConfirm> prompt = openPrompt(kind);
        if (prompt) {
            // Deleted and not closed, because closing counts as a rejection and would send an
            // answer.
            delete prompt;
        }
    }
    QCoreApplication::removeTranslator(&m_translator);
    qApp->setStyleSheet(QString());
    // Widgets that are already closed may still wait for their deferred deletion. Later tests
    // count the top-level widgets, so this waits until none is left.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_RequestPrompts::answerGoesToTheAsker_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Button>("button");
    QTest::addColumn<QString>("action");

    QTest::newRow("camera accept") << Kind::Camera << Button::Accept << "accept";
    QTest::newRow("camera reject") << Kind::Camera << Button::Reject << "reject";
    // Closing has no action of its own: it is expected to send the same "reject" as the Reject
    // button.
    QTest::newRow("camera close") << Kind::Camera << Button::Close << "reject";
    QTest::newRow("microphone accept") << Kind::Microphone << Button::Accept << "accept";
    QTest::newRow("microphone reject") << Kind::Microphone << Button::Reject << "reject";
    QTest::newRow("microphone close") << Kind::Microphone << Button::Close << "reject";
}

void tst_RequestPrompts::answerGoesToTheAsker()
{
    QFETCH(Kind, kind);
    QFETCH(Button, button);
    QFETCH(QString, action);

    // The asker is 42, while the request itself is addressed to 7. The answer must therefore go to
    // FROM, which the check of the recipient below confirms.
    QPointer<OpenDeviceConfirm> prompt = show(kind, request(kind, 42));
    QVERIFY(prompt);
    QVERIFY(prompt->isVisible());
    QCOMPARE(openPrompt(kind), prompt.data());
    QSignalSpy accepted(prompt.data(), &OpenDeviceConfirm::sigAccept);
    QSignalSpy rejected(prompt.data(), &OpenDeviceConfirm::sigReject);

    press(prompt, button);
    // The answer is queued to another thread, so the list of sent messages is complete only after
    // the flush.
    m_fakes->flush();

    const QList<FakeSiglingService::Sent> sent = m_sigling->sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).cmd, QString::fromLatin1(command(kind)));
    QCOMPARE(sent.at(0).body, response(action.toLatin1().constData()));
    QCOMPARE(sent.at(0).to, 42u);
    QCOMPARE(sent.at(0).scope, int(Room::ScopePeer));
    // Queued onto the kernel thread, where the service lives.
    QVERIFY(sent.at(0).onOwnThread);

    const bool accept = action == QLatin1String("accept");
    QCOMPARE(accepted.count(), accept ? 1 : 0);
    QCOMPARE(rejected.count(), accept ? 0 : 1);

    // The prompt is destroyed through the event loop and not inside the click, hence the wait.
    // Only then must instance() give null again.
    QTRY_VERIFY(!prompt);
    QCOMPARE(openPrompt(kind), nullptr);
}

void tst_RequestPrompts::promptOfAnEndedMeetingAnswersNobody_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Button>("button");
    QTest::newRow("camera accept") << Kind::Camera << Button::Accept;
    QTest::newRow("camera close") << Kind::Camera << Button::Close;
    QTest::newRow("microphone accept") << Kind::Microphone << Button::Accept;
    QTest::newRow("microphone reject") << Kind::Microphone << Button::Reject;
}

// A prompt left open by a meeting that another one followed: its answer
// reaches neither the old host nor the new one and turns nothing on; the new
// host's request gets a prompt of its own. When a meeting ends, its prompt goes
// without an answer.
void tst_RequestPrompts::promptOfAnEndedMeetingAnswersNobody()
{
    QFETCH(Kind, kind);
    QFETCH(Button, button);

    const MeetingScope::Token first = MeetingScope::begin();
    QPointer<OpenDeviceConfirm> stale = show(kind, request(kind, 21));
    QCOMPARE(stale->meeting(), first);
    // The first meeting is not ended here. Beginning another one must be enough to make the open
    // prompt stale.
    const MeetingScope::Token second = MeetingScope::begin();
    QSignalSpy accepted(stale.data(), &OpenDeviceConfirm::sigAccept);
    QSignalSpy rejected(stale.data(), &OpenDeviceConfirm::sigReject);
    press(stale, button);
    m_fakes->flush();
    QVERIFY(m_sigling->sent().isEmpty());
    // Neither signal may fire, since these are what would turn the user's device on. The prompt
    // still has to close, as the next check shows.
    QCOMPARE(accepted.count() + rejected.count(), 0);
    QTRY_VERIFY(!stale);

    // Second case: the meeting is ended properly while its prompt is open, and another one begins.
    // The new request must not get the old prompt back, or the answer would go to 21 and not to
    // 31.
    stale = show(kind, request(kind, 21));
    MeetingScope::end(second);
    const MeetingScope::Token third = MeetingScope::begin();
    QPointer<OpenDeviceConfirm> fresh = show(kind, request(kind, 31));
    QVERIFY(fresh != stale);
    QCOMPARE(fresh->meeting(), third);
    QTRY_VERIFY(!stale);
    press(fresh, Button::Accept);
    m_fakes->flush();
    QCOMPARE(m_sigling->sent().size(), 1);
    QCOMPARE(m_sigling->sent().at(0).to, 31u);

    fresh = show(kind, request(kind, 31));
    // Third case: the meeting ends with the prompt open and no button pressed. The prompt must go,
    // and the count stays at 1, which is the answer sent to 31 before.
    MeetingScope::end(third);
    QTRY_VERIFY(!fresh);
    m_fakes->flush();
    QCOMPARE(m_sigling->sent().size(), 1);
    MeetingScope::end(first);
}

void tst_RequestPrompts::secondRequestWhileOpenAnswersTheFirstAsker_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("camera") << Kind::Camera;
    QTest::newRow("microphone") << Kind::Microphone;
}

void tst_RequestPrompts::secondRequestWhileOpenAnswersTheFirstAsker()
{
    QFETCH(Kind, kind);

    QPointer<OpenDeviceConfirm> first = show(kind, request(kind, 42));
    // Hidden on purpose, so that the visibility check below proves that the second request brings
    // the prompt back.
    first->hide();
    OpenDeviceConfirm *second = show(kind, request(kind, 43));
    QCOMPARE(second, first.data());
    // Shown again, still with the first request.
    QVERIFY(second->isVisible());
    // The fallback 0 would show up here if the stored request had no usable sender. The request
    // from 43 must not have replaced the one from 42.
    QCOMPARE(JsonRead::value<uint32_t>(second->request(), "FROM", 0), 42u);
    // No second window may exist, not even a hidden one.
    QCOMPARE(QApplication::topLevelWidgets().size(), 1);

    press(second, Button::Accept);
    m_fakes->flush();
    QCOMPARE(m_sigling->sent().size(), 1);
    QCOMPARE(m_sigling->sent().at(0).to, 42u);

    // The answer is given: a request arriving before the old prompt is gone
    // opens a new prompt that answers the new asker.
    QVERIFY(first);
    // The answered prompt still exists at this point, as the check above makes sure. Returning it
    // again would leave 44 without an answer, because it has already answered 42.
    QPointer<OpenDeviceConfirm> third = show(kind, request(kind, 44));
    QVERIFY(third != first);
    QTRY_VERIFY(!first);
    QVERIFY(third);
    // The old prompt is gone by now, and its destruction must not have cleared the record of the
    // new one.
    QCOMPARE(openPrompt(kind), third.data());
    press(third, Button::Reject);
    m_fakes->flush();
    QCOMPARE(m_sigling->sent().size(), 2);
    QCOMPARE(m_sigling->sent().at(1).to, 44u);
    QCOMPARE(m_sigling->sent().at(1).body, response("reject"));
}

void tst_RequestPrompts::cameraAndMicrophoneAreIndependent()
{
    QPointer<OpenDeviceConfirm> camera = show(Kind::Camera, request(Kind::Camera, 42));
    QPointer<OpenDeviceConfirm> microphone = show(Kind::Microphone,
                                                  request(Kind::Microphone, 43));
    QVERIFY(camera != microphone);
    QCOMPARE(QApplication::topLevelWidgets().size(), 2);
    QSignalSpy cameraAccepted(camera.data(), &OpenDeviceConfirm::sigAccept);

    // The microphone prompt was opened last but is answered first, so its message stands at index
    // 0 and the camera's at index 1.
    press(microphone, Button::Reject);
    m_fakes->flush();
    QTRY_VERIFY(!microphone);
    // Closing one kind must leave the other open and still registered as the current prompt.
    QVERIFY(camera && camera->isVisible());
    QCOMPARE(OpenCameraConfirm::instance(), camera.data());

    press(camera, Button::Accept);
    m_fakes->flush();
    QCOMPARE(cameraAccepted.count(), 1);
    const QList<FakeSiglingService::Sent> sent = m_sigling->sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).cmd, QStringLiteral("require_microphone"));
    QCOMPARE(sent.at(0).to, 43u);
    QCOMPARE(sent.at(0).body, response("reject"));
    QCOMPARE(sent.at(1).cmd, QStringLiteral("require_camera"));
    QCOMPARE(sent.at(1).to, 42u);
    QCOMPARE(sent.at(1).body, response("accept"));
}

void tst_RequestPrompts::requestWithoutUsableSenderGetsNoAnswer_data()
{
    QTest::addColumn<json>("from");
    // The value tells request() to leave FROM out altogether.
    QTest::newRow("absent") << json(json::value_t::discarded);
    QTest::newRow("text") << json("42");
    // A plain conversion to an integer would cut this to 42 and send the answer to a real peer id.
    QTest::newRow("fraction") << json(42.5);
    // Forced into 32 unsigned bits, -42 would become 4294967254.
    QTest::newRow("negative") << json(-42);
    // This is 4294967296, one more than the largest 32-bit id. Cutting off the upper bits would
    // leave 0.
    QTest::newRow("beyond 32 bits") << json(uint64_t(1) << 32);
    QTest::newRow("null") << json(nullptr);
}

void tst_RequestPrompts::requestWithoutUsableSenderGetsNoAnswer()
{
    QFETCH(json, from);

    // The prompt still opens for such a request. Only the answer over the network is left out.
    QPointer<OpenDeviceConfirm> prompt = show(Kind::Camera, request(Kind::Camera, from));
    QSignalSpy accepted(prompt.data(), &OpenDeviceConfirm::sigAccept);
    press(prompt, Button::Accept);
    m_fakes->flush();

    QCOMPARE(m_sigling->sent().size(), 0);
    // The user's choice still counts for the own device.
    QCOMPARE(accepted.count(), 1);
    QTRY_VERIFY(!prompt);
}

void tst_RequestPrompts::closedByTheWindowSystemRejectsOnce()
{
    QPointer<OpenDeviceConfirm> prompt = show(Kind::Microphone, request(Kind::Microphone, 42));
    QSignalSpy rejected(prompt.data(), &OpenDeviceConfirm::sigReject);
    QSignalSpy accepted(prompt.data(), &OpenDeviceConfirm::sigAccept);

    // Closes the window without any of the prompt's buttons, as the window system does. The result
    // is true only if the prompt accepts the close event.
    QVERIFY(prompt->close());
    m_fakes->flush();
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(m_sigling->sent().size(), 1);
    QCOMPARE(m_sigling->sent().at(0).body, response("reject"));
    // The rejection goes out when the prompt closes, and its later destruction must not send
    // another one. That is why the count is checked again after this wait.
    QTRY_VERIFY(!prompt);
    // Nothing more once it is gone.
    m_fakes->flush();
    QCOMPARE(m_sigling->sent().size(), 1);
}

void tst_RequestPrompts::formAndTexts_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QString>("reject");

    // The expected texts must match the compiled catalogues exactly, so changing a translation
    // means changing these rows too.
    QTest::newRow("camera en") << Kind::Camera << ":/talmire_en.qm"
                               << "The host asks you to turn on the camera"
                               << "Accept" << "Reject";
    QTest::newRow("camera zh") << Kind::Camera << ":/talmire_zh.qm"
                               << QStringLiteral("主持人请求您开启摄像头")
                               << QStringLiteral("接受") << QStringLiteral("拒绝");
    QTest::newRow("microphone en") << Kind::Microphone << ":/talmire_en.qm"
                                   << "The host asks you to turn on the microphone"
                                   << "Accept" << "Reject";
    QTest::newRow("microphone zh") << Kind::Microphone << ":/talmire_zh.qm"
                                   << QStringLiteral("主持人请求您开启麦克风")
                                   << QStringLiteral("接受") << QStringLiteral("拒绝");
}

void tst_RequestPrompts::formAndTexts()
{
    QFETCH(Kind, kind);
    QFETCH(QString, catalogue);
    QFETCH(QString, text);
    QFETCH(QString, accept);
    QFETCH(QString, reject);

    // The catalogue and the style sheet are in place before the prompt is created, so it is built
    // with the row's language and sizes.
    QVERIFY(m_translator.load(catalogue));
    QCoreApplication::installTranslator(&m_translator);
    applyStyleSheet();

    OpenDeviceConfirm *prompt = show(kind, request(kind, 42));
    // The two kinds use different object names for their inner widget, which shows that the right
    // form was loaded.
    const QString inner = kind == Kind::Camera ? QStringLiteral("OpenCameraConfirmInner")
                                               : QStringLiteral("OpenMicrophoneConfirmInner");
    QVERIFY(prompt->findChild<QWidget *>(inner));
    QCOMPARE(prompt->size(), QSize(516, 136));
    QCOMPARE(prompt->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    QVERIFY(prompt->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(prompt->closeButton()->size(), QSize(20, 20));
    QCOMPARE(prompt->acceptButton()->size(), QSize(75, 26));
    QCOMPARE(prompt->rejectButton()->size(), QSize(75, 26));
    // The name has to match the form's object name letter for letter. findChild() gives null for
    // an unknown name, and the height is read from the result directly.
    QCOMPARE(prompt->findChild<QWidget *>(QStringLiteral("title_wdiget"))->height(), 40);
    QCOMPARE(prompt->findChild<QWidget *>(QStringLiteral("horizontalWidget"))->height(), 40);

    QCOMPARE(prompt->textLabel()->text(), text);
    QCOMPARE(prompt->acceptButton()->text(), accept);
    QCOMPARE(prompt->rejectButton()->text(), reject);
    // Accept stands left of Reject, the close button at the top right.
    QVERIFY(prompt->acceptButton()->mapTo(prompt, QPoint()).x()
            < prompt->rejectButton()->mapTo(prompt, QPoint()).x());
    // mapTo() turns the button's corner into prompt coordinates, whatever containers lie between.
    // With a width of 516 the left edge has to be beyond 258.
    QVERIFY(prompt->closeButton()->mapTo(prompt, QPoint()).x() > prompt->width() / 2);

    // The row's tag goes into the name, so each kind and language gets a picture of its own.
    saveScreenshot(prompt, QStringLiteral("request_prompt_%1").arg(QTest::currentDataTag()));
}

// The prompts are widgets and need the QApplication that this macro's main() creates. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_RequestPrompts)
#include "tst_requestprompts.moc"
