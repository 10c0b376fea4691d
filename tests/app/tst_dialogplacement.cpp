// Where each dialog opens that no part of the design places: centred over the
// window it belongs to, on that window's screen, whatever the window's place.
// On a real X display without a window manager, so that the places asked for
// are the places taken.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/tmsettingsmodel.h"
#include "entrance/personsettingwidget.h"
#include "home/conferencearrangementwidget.h"
#include "home/homepagewidget.h"
#include "home/userinfodialog.h"
#include "media/qagorasdksignal.h"
#include "media/rendercontext.h"
#include "media/videoobserverregistry.h"
#include "meeting/meetingwidget.h"
#include "meeting/panels/agendaviewwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/videocontainer.h"
#include "settings/mediasettingwidget.h"
#include "widgets/errorcode.h"
#include "widgets/messagehandlewidget.h"
#include "widgets/stoast.h"

#include <QApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The fake room has this id both as its current user and as a host peer, so the meeting window
// opens for somebody who is already in the room.
constexpr uint32_t kSelf = 7;

// Looks once, without waiting, and takes the first visible window of the type. Hidden ones are
// passed over because the personal settings window outlives its row, only hidden. Gives null when
// none is shown, so callers check the result or poll with QTRY_VERIFY.
template<typename T>
T *shownWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(window)) {
            if (found->isVisible()) {
                return found;
            }
        }
    }
    return nullptr;
}

// Where a modal question opens, then rejected. A question that runs a loop
// of its own is read from inside that loop (a timer looks for it until it is
// there); one that is opened and returns at once is read after it.
QRect questionPlace(const std::function<void()> &ask)
{
    // The rectangle is shared because `read` is copied into the timer's slot and into qWaitFor().
    // A null rectangle means that no question has been read yet.
    auto place = std::make_shared<QRect>();
    const auto read = [place] {
        QWidget *question = QApplication::activeModalWidget();
        // The isNull() test lets only the first look read and reject, whichever of the two callers
        // of `read` gets there first.
        if (question && place->isNull()) {
            *place = question->frameGeometry();
            // Rejecting comes after the frame is taken, and ends the question's own loop where it
            // has one, so that ask() can return.
            qobject_cast<QDialog *>(question)->reject();
        }
        return !place->isNull();
    };
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&look, read] {
        if (read()) {
            look.stop();
        }
    });
    // Has to run before ask(): a question with its own loop keeps ask() from returning, and then
    // only this timer, served by that loop, can reach it.
    look.start();
    ask();
    // Returns at once if the timer has already read the place. If no question shows in time, the
    // result stays null, and the test's check for a null place fails.
    QTest::qWaitFor(read);
    return *place;
}

} // namespace

// Each row opens an owner window at a fixed position, brings up one dialog from it and compares
// the dialog's frame with a place computed from the owner's. The fakes, settings and bridge are
// made once and serve all the rows, while cleanup() removes the windows after each row. Static
// pointers into these objects are set in initTestCase() and cleared in cleanupTestCase() before
// the objects go.
class tst_DialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void centredOverItsWindow_data();
    void centredOverItsWindow();

private:
    MeetingWidget *openMeeting();

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    // Handed out by address to RenderContext and to the bridge. Declared before m_bridge, so it is
    // destroyed after it.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // Windows to delete after the row. QPointer, since a window may be gone by then, and the same
    // one may be listed twice.
    QList<QPointer<QWidget>> m_windows;
};

void tst_DialogPlacement::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    RenderContext::setObserverRegistry(&m_registry);
    // The bridge takes the settings and the registry, so both must be there first. The context and
    // RenderContext get only a raw pointer; m_bridge keeps the ownership.
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());
    RenderContext::setAgoraSDKSignal(m_bridge.get());
    VideoContainer::setFirstViewDelayMs(0);
    SToast::instance()->setFadeDurations(0, 0);
    Room room;
    room.roomname = QStringLiteral("Studio");
    room.roomnum = QStringLiteral("8800");
    // The process id and a random hexadecimal number keep the channel apart from that of a run
    // going on at the same time.
    room.channelid = QStringLiteral("placement-%1-%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(QRandomGenerator::global()->generate(), 0, 16);
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(
        FakeRoomService::makePeer(kSelf, QStringLiteral("Me"), PeerInfo::kRoleHost));
    m_fakes->room()->setReply(QStringLiteral("leave"), 0);
    QMap<uint32_t, Period> periods;
    periods.insert(1, Period());
    m_fakes->roomBiz()->setPeriods(periods);
    m_fakes->roomBiz()->setReply(QStringLiteral("hasPeriods"), 0);
}

void tst_DialogPlacement::cleanupTestCase()
{
    // The raw pointers are cleared first, since m_bridge.reset() would leave them dangling.
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    RenderContext::setAgoraSDKSignal(nullptr);
    RenderContext::setObserverRegistry(nullptr);
    RenderContext::setSettingsModel({});
    VideoContainer::setFirstViewDelayMs(-1);
    m_bridge.reset();
    m_fakes.reset();
}

// Windows are first gathered and only then deleted: deleting an owner takes its child dialogs with
// it, which would leave dead pointers in the list being walked. In the gathered list such an entry
// turns null, and deleting null does nothing. The same holds for a meeting listed by openMeeting()
// and again here.
void tst_DialogPlacement::cleanup()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The personal settings are one window for the process: hidden, not deleted.
        if (qobject_cast<PersonSettingWidget *>(window)) {
            window->hide();
        } else if (window->isVisible() && window != SToast::instance()) {
            m_windows << window;
        }
    }
    for (const QPointer<QWidget> &window : qAsConst(m_windows)) {
        delete window.data();
    }
    m_windows.clear();
    // Carries out pending deleteLater() calls now, so that nothing of this row is still there when
    // the next one looks for visible windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MeetingWidget::resetEnvironment();
    FloatOperationWidget::resetEnvironment();
}

// The environment is set before the window is constructed, so a scale of 1.0 holds from the start.
// The window is listed before it is shown, so cleanup() removes it even if a check of the row
// fails.
MeetingWidget *tst_DialogPlacement::openMeeting()
{
    MeetingWidget::resetEnvironment();
    MeetingWidget::environment().dpiScale = [] { return 1.0; };
    auto *window = new MeetingWidget;
    m_windows << window;
    window->show();
    return window;
}

// Six dialogs at two positions each give twelve rows. The dialog's name is also what the test
// branches on, so a new name needs a branch there: an unknown one falls through to the home page's
// last case.
void tst_DialogPlacement::centredOverItsWindow_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QPoint>("windowAt");
    for (const char *dialog : {"settings dialog", "agenda", "exit question", "error box",
                               "personal settings", "schedule a meeting"}) {
        // The owner near the top-left corner and near the bottom-right one.
        QTest::addRow("%s, window top left", dialog) << dialog << QPoint(10, 20);
        QTest::addRow("%s, window bottom right", dialog) << dialog << QPoint(360, 300);
    }
}

void tst_DialogPlacement::centredOverItsWindow()
{
    QFETCH(QString, dialog);
    QFETCH(QPoint, windowAt);

    QWidget *owner = nullptr;
    QRect place;
    if (dialog == QLatin1String("settings dialog") || dialog == QLatin1String("agenda")
        || dialog == QLatin1String("exit question")) {
        MeetingWidget *meeting = openMeeting();
        owner = meeting;
        meeting->move(windowAt);
        QVERIFY(QTest::qWaitForWindowExposed(meeting));
        if (dialog == QLatin1String("settings dialog")) {
            meeting->showMediaSettingWidget(QStringLiteral("videoSettingPanel"));
            QWidget *shown = shownWindow<MediaSettingWidget>();
            QVERIFY(shown);
            place = shown->frameGeometry();
        } else if (dialog == QLatin1String("agenda")) {
            // The agenda is waited for, unlike the settings dialog above, which must be visible as
            // soon as its call returns.
            meeting->floatOperationWidget()->requestPeriods();
            m_fakes->flush();
            QTRY_VERIFY(shownWindow<AgendaViewWidget>());
            place = shownWindow<AgendaViewWidget>()->frameGeometry();
        } else {
            // The question stands open beside the running meeting (no loop
            // of its own): read where it shows, then answer no.
            meeting->close();
            QTRY_VERIFY(meeting->leaveQuestion() && meeting->leaveQuestion()->isVisible());
            place = meeting->leaveQuestion()->frameGeometry();
            // Answering no keeps the meeting window alive; its screen and frame are still needed
            // below.
            meeting->leaveQuestion()->reject();
        }
    } else if (dialog == QLatin1String("error box")) {
        auto *window = new QWidget;
        m_windows << window;
        owner = window;
        window->setGeometry(QRect(windowAt, QSize(900, 700)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // ErrorCode::show() is given no parent, so the row makes its window the active one
        // beforehand.
        QApplication::setActiveWindow(window);
        place = questionPlace([] { ErrorCode::show(400); });
    } else {
        auto *home = new HomePageWidget;
        m_windows << home;
        owner = home;
        home->move(windowAt);
        home->show();
        QVERIFY(QTest::qWaitForWindowExposed(home));
        if (dialog == QLatin1String("personal settings")) {
            // The user info dialog has to be opened first, as the personal settings are asked for
            // through it.
            home->QpenFloatUserInfoWidget();
            home->userInfoDialog()->PersonalSettingWidget();
            PersonSettingWidget *settings = shownWindow<PersonSettingWidget>();
            QVERIFY(settings);
            place = settings->frameGeometry();
        } else {
            home->ArrangeMeeting();
            QWidget *shown = shownWindow<ConferenceArrangementWidget>();
            QVERIFY(shown);
            place = shown->frameGeometry();
        }
    }

    // Only the error box can arrive here unread; the other branches have checked their dialog
    // before taking its frame.
    QVERIFY(!place.isNull());
    const QRect area = owner->screen()->availableGeometry();
    const QRect over = owner->frameGeometry();
    // Checked before the bounds below are computed: a dialog that fits the area also gives
    // qBound() a lower limit that is not above the upper one.
    QVERIFY2(area.contains(place),
             qPrintable(QStringLiteral("%1 leaves the screen").arg(QTest::toString(place))));
    // Centred on the owner, unless the screen's edge is in the way: then
    // pushed inside it, and no further.
    QPoint expected = over.center() - QPoint(place.width() / 2, place.height() / 2);
    // QRect::right() is one less than left plus width, hence the + 1. With an area from 0 to 1279
    // and a dialog 400 wide, the largest x is 1279 + 1 - 400 = 880, so a centred x of 950 would
    // become 880.
    expected.setX(qBound(area.left(), expected.x(), area.right() + 1 - place.width()));
    expected.setY(qBound(area.top(), expected.y(), area.bottom() + 1 - place.height()));
    // Halving whole pixels may round either way, as 401 / 2 does to 200 or 201. One pixel on each
    // axis makes a length of 2.
    QVERIFY2((place.topLeft() - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("at %1, over %2: expected %3")
                            .arg(QString::fromLatin1(QTest::toString(place)),
                                 QString::fromLatin1(QTest::toString(over)),
                                 QString::fromLatin1(QTest::toString(expected)))));
}

QTEST_MAIN(tst_DialogPlacement)
#include "tst_dialogplacement.moc"
