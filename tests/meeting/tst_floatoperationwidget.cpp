// The meeting toolbar, its chat and participant buttons and the full-screen
// bar, against the shared fake services and a real engine bridge over the local
// engine: leaving by role, the layout and share gates, the microphone and
// camera switches with their device menus and sound level, the record and live
// buttons under the host's signalling, the agenda and invite buttons, and the
// badge and head count.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "media/cameradevicelist.h"
#include "media/microphonedevicelist.h"
#include "media/qagorasdksignal.h"
#include "media/speakerdevicelist.h"
#include "media/videoobserverregistry.h"
#include "meeting/panels/chatbutton.h"
#include "meeting/panels/floatfullscreenwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/invitewidget.h"
#include "widgets/messagepromptwidget.h"
#include "meeting/panels/participantbutton.h"
#include "platform/rtc/localrtcengine.h"
#include "platform/rtc/virtualdevices.h"
#include "screenshare/screencapturecontroller.h"
#include "screenshare/screencapturesettings.h"

#include "widgets/stoast.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>
#include <QtTest>

#include <memory>

namespace {

// The signalling tables below write these ids as plain numbers inside their JSON (FROM 1, 2 or 3,
// TO 7), so a change here has to be made there too. Ids such as 42, 99 and 40 are picked because
// init() gives them no peer.
constexpr uint32_t kSelf = 7;
constexpr uint32_t kHost = 1;
constexpr uint32_t kCoHost = 2;
constexpr uint32_t kMember = 3;

// Compares what the two icons draw, since separately built QIcons have no equality of their own. A
// path that loads nothing gives a null image, and two null images are equal; soundLevel()
// therefore checks first that its expected path yields a pixmap.
bool sameIcon(const QIcon &icon, const QString &path)
{
    const QSize size(24, 24);
    return icon.pixmap(size).toImage() == QIcon(path).pixmap(size).toImage();
}

// The text of a menu entry: a widget entry shows it in its last label.
QString entryText(QAction *action)
{
    // A QWidgetAction draws its own widget, so what the user reads is in that widget's labels and
    // not in text(). An entry without a label counts as empty text.
    if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
        const QList<QLabel *> labels = widgetAction->defaultWidget()->findChildren<QLabel *>();
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
    return action->text();
}

// A menu's entries in order, "-" for a separator and a "*" after a checked one.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            texts << QStringLiteral("-");
        } else {
            // The star is added to the result alone, so actionNamed() is still asked for the plain
            // text: an entry listed as "Top floating*" is found as "Top floating".
            texts << entryText(action) + (action->isChecked() ? QStringLiteral("*") : QString());
        }
    }
    return texts;
}

// The comparison is exact and the first match wins, so "Microphone" finds the section header and
// not "USB microphone". Gives null when nothing matches; callers either check for that or have
// compared the whole menu beforehand.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && entryText(action) == text) {
            return action;
        }
    }
    return nullptr;
}

// For the tests that send fixed messages from string literals; the table-driven ones parse their
// QByteArray column themselves.
json message(const char *text)
{
    return json::parse(text);
}

// Which pixels of an image have exactly this colour: their bounding box.
QRect boxOf(const QImage &image, const QColor &colour)
{
    // Starts as a null rectangle, and uniting with a null one yields the other operand, so a null
    // result means that the colour does not occur. Blended edge pixels differ from the colour and
    // are not counted.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace

// Qt Test finds the slots by introspection: it feeds each test from the slot of the same name
// ending in _data, and runs init() and cleanup() around every row. The fake services live for the
// whole run, while the engine bridge and the toolbar are built anew per row, so state kept in the
// shared context has to be put back by hand.
class tst_FloatOperationWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndWidthSwitch_data();
    void formAndWidthSwitch();
    void leavingByRole_data();
    void leavingByRole();
    void layoutGate_data();
    void layoutGate();
    void layoutFollowsTheRoom_data();
    void layoutFollowsTheRoom();
    void shareGate_data();
    void shareGate();
    void microphoneAndCameraReachTheEngine();
    void soundLevel_data();
    void soundLevel();
    void deviceMenus_data();
    void deviceMenus();
    void deviceMenusFollowThePlugs();
    void recordAndLiveAtStart_data();
    void recordAndLiveAtStart();
    void recordAndLiveSignalling_data();
    void recordAndLiveSignalling();
    void personalRecordPermissionOutlivesPeerUpdates();
    void liveChoiceEndsWithAPeerUpdate();
    void liveControlStaysWhileStreaming_data();
    void liveControlStaysWhileStreaming();
    void failedRecorderStartLeavesTheButton_data();
    void failedRecorderStartLeavesTheButton();
    void scheduleAndAgenda_data();
    void scheduleAndAgenda();
    void inviteOpensAboveTheToolbar();
    void chatBadge_data();
    void chatBadge();
    void participantCount_data();
    void participantCount();
    void participantCountFollowsJoinsAndLeaves_data();
    void participantCountFollowsJoinsAndLeaves();
    void fullScreenBar_data();
    void fullScreenBar();

private:
    // Writes the own participant, id 7, into the fake room. The default name matters: one
    // signalling row picks this participant by the name "Me".
    void setRole(int role, const QString &name = QStringLiteral("Me"));
    FloatOperationWidget *make();
    // Reaches through the bridge to the local engine, whose call log shows what the toolbar really
    // asked for. Valid between init() and cleanup(), while m_bridge exists.
    LocalRtcEngine *localEngine() const { return LocalRtcEngine::fromEngine(m_bridge->rtcEngine()); }
    void sendSigling(const json &sig);

    QTranslator m_translator;
    std::unique_ptr<FakeServices> m_fakes;
    // Taken from the shared context once and handed to each new bridge.
    QSharedPointer<TmSettingsModel> m_settings;
    // Each bridge gets its address, so it is declared before m_bridge and is destroyed after it.
    VideoObserverRegistry m_registry;
    std::unique_ptr<QAgoraSDKSignal> m_bridge;
    // Owned here and replaced by each make(); the pointer a test got from an earlier make() is
    // dead after the next one.
    std::unique_ptr<FloatOperationWidget> m_toolbar;
    // What the toolbar showed through the menu seam, newest last.
    QList<QPointer<QMenu>> m_menus;
    // Runs parallel to m_menus: the position at an index belongs to the menu at the same index.
    QList<QPoint> m_menuPositions;
    // Weak pointers, because a window may already be gone when cleanup() comes to delete what is
    // left.
    QList<QPointer<QWidget>> m_windows;
};

void tst_FloatOperationWidget::initTestCase()
{
    // The English catalogue, as the program loads it.
    QVERIFY(m_translator.load(QStringLiteral(":/talmire_en.qm")));
    // Menu, button and toast texts are compared in English, so the translator has to be in place
    // before a widget is built.
    QCoreApplication::installTranslator(&m_translator);
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
}

void tst_FloatOperationWidget::cleanupTestCase()
{
    // Ends the services while the application object still exists, instead of leaving it to the
    // destruction of the test object.
    m_fakes.reset();
}

void tst_FloatOperationWidget::init()
{
    // Tests compare exact call counts, for example one "hasPeriods" right after make(), so nothing
    // may be left over from an earlier row.
    m_fakes->resetFakes();
    m_fakes->context()->setLanguage(QUserConfig::kLanguageEnglish);
    // The base scale. A test that needs another one sets it before it builds its widget, since the
    // sizes are expected to be right from construction on.
    setDpiScaleForTesting(1.0);
    // Comes before the bridge is built, so that the bridge starts from the default devices and not
    // from those an earlier row plugged in or pulled out.
    VirtualDevices::reset();
    m_bridge = std::make_unique<QAgoraSDKSignal>(m_settings, &m_registry);
    // The context gets a plain pointer and the ownership stays here; cleanup() has to take the
    // pointer back before it destroys the bridge.
    m_fakes->context()->setAgoraSDKSignal(m_bridge.get());

    Room room;
    room.roomnum = QStringLiteral("8800");
    m_fakes->room()->setRoom(room);
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    // Together with the own participant, added last as a member, the room holds four peers.
    // Signalling tests rely on these roles to tell a permitted sender (1 or 2) from others (3, or
    // 99, who is not in the room).
    m_fakes->room()->setPeer(kHost, QStringLiteral("Host"), PeerInfo::kRoleHost);
    m_fakes->room()->setPeer(kCoHost, QStringLiteral("Cohost"), PeerInfo::kRoleCoHost);
    m_fakes->room()->setPeer(kMember, QStringLiteral("Member"), PeerInfo::kRoleMember);
    setRole(PeerInfo::kRoleMember);

    m_menus.clear();
    m_menuPositions.clear();
    FloatOperationWidget::resetEnvironment();
    // A reference to one environment shared by the toolbars, so the hooks have to be set before
    // make(): whether the invite button is there at all is settled from them when a toolbar is
    // built.
    FloatOperationWidget::Environment &environment = FloatOperationWidget::environment();
    // The menu is recorded and not shown, so the click returns at once and the test can read the
    // entries and trigger them itself.
    environment.showMenu = [this](QMenu *menu, const QPoint &at) {
        m_menus << menu;
        m_menuPositions << at;
    };
    environment.inviteWindow = [this] {
        auto *window = new QWidget;
        // A fixed size, from which inviteOpensAboveTheToolbar() works out the expected position.
        window->resize(300, 200);
        m_windows << window;
        return window;
    };
    environment.agendaWindow = [this] {
        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("agenda"));
        m_windows << window;
        return window;
    };
}

void tst_FloatOperationWidget::cleanup()
{
    // The toolbar goes first, because it works with the bridge and the context that are taken down
    // below.
    m_toolbar.reset();
    for (const QPointer<QWidget> &window : qAsConst(m_windows)) {
        // Deleting a null pointer does nothing, so windows that are already gone need no check.
        delete window.data();
    }
    m_windows.clear();
    // Carries out pending deleteLater() calls now, while the bridge is still alive, so that no
    // half-dead widget reaches into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Cleared before the bridge is destroyed, so that the context is not left with a dangling
    // pointer.
    m_fakes->context()->setAgoraSDKSignal(nullptr);
    m_bridge.reset();
    VirtualDevices::reset();
    FloatOperationWidget::resetEnvironment();
    setDpiScaleForTesting(1.0);
}

void tst_FloatOperationWidget::setRole(int role, const QString &name)
{
    // Replaces the stored peer and sends no signal. Called before make() it sets the starting
    // role; called later it needs a peer update before the toolbar can notice.
    m_fakes->room()->setPeer(kSelf, name, role);
}

FloatOperationWidget *tst_FloatOperationWidget::make()
{
    // The new toolbar is built before the assignment destroys the old one, so on a second call
    // both exist for a moment.
    m_toolbar = std::make_unique<FloatOperationWidget>();
    // Wider than the 800 pixel switch at scale 1, so the middle group of buttons is in use unless
    // a test resizes the toolbar.
    m_toolbar->resize(1078, 54);
    // Building the toolbar already sends requests to services on their own thread. Waiting here
    // lets them arrive, so that a test can count them straight away.
    m_fakes->flush();
    return m_toolbar.get();
}

// As the room's signalling reaches widgets: emitted on the kernel thread.
void tst_FloatOperationWidget::sendSigling(const json &sig)
{
    // The message is captured by value because the lambda runs on another thread. The flush then
    // lets the widgets handle the signal before the caller looks at the buttons.
    m_fakes->sigling()->emitOnKernel([sig](FakeSiglingService *s) { emit s->sigSigling(sig); });
    m_fakes->flush();
}

// --- form ---

void tst_FloatOperationWidget::formAndWidthSwitch_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QSize>("buttonSize");
    QTest::addColumn<int>("height");

    // The switch lies at 800 times the scale, and the limit itself is still narrow: 800 at scale
    // 1, and 800 * 1.5 = 1200 at scale 1.5. Each pair of rows stands on both sides of it.
    QTest::newRow("800 at scale 1 is narrow") << 1.0 << 800 << false << QSize(66, 45) << 54;
    QTest::newRow("801 at scale 1 is wide") << 1.0 << 801 << true << QSize(66, 45) << 54;
    // The expected sizes are the base sizes scaled and rounded: 66 * 1.5 = 99, 45 * 1.5 = 67.5
    // which becomes 68, and 54 * 1.5 = 81.
    QTest::newRow("1200 at scale 1.5 is narrow") << 1.5 << 1200 << false << QSize(99, 68) << 81;
    QTest::newRow("1201 at scale 1.5 is wide") << 1.5 << 1201 << true << QSize(99, 68) << 81;
}

void tst_FloatOperationWidget::formAndWidthSwitch()
{
    QFETCH(double, scale);
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(QSize, buttonSize);
    QFETCH(int, height);

    // Has to come before make(), which builds the form with the scale in force at that moment.
    setDpiScaleForTesting(scale);
    FloatOperationWidget *toolbar = make();
    toolbar->show();
    QVERIFY(QTest::qWaitForWindowExposed(toolbar));
    const FloatOperationWidget::Form &form = toolbar->form();
    QCOMPARE(toolbar->objectName(), QStringLiteral("FloatOperationWidget"));
    QCOMPARE(toolbar->height(), height);
    QCOMPARE(form.btn_record->size(), buttonSize);
    // The two widths are rounded differently, and both ways are fixed here. At scale 1.5 the arrow
    // is 19 * 1.5 = 28.5, rounded to 29, while the media group is 177 * 1.5 = 265.5, cut to 265.
    QCOMPARE(form.btn_audio_setting_ext->width(), int(qRound(19 * scale)));
    QCOMPARE(form.widget_media_setting->width(), int(177 * scale));
    // The ext arrows open the menus; the order of the middle group is the form's.
    QStringList order;
    for (int i = 0; i < form.horizontalLayout_operation->count(); ++i) {
        // Spacers in the layout have no widget and are passed over, so the order covers the
        // buttons alone.
        if (QWidget *widget = form.horizontalLayout_operation->itemAt(i)->widget()) {
            order << widget->objectName();
        }
    }
    QCOMPARE(order, (QStringList{"btn_participant", "btn_chat", "btn_share_screen", "btn_record",
                                 "btn_invite", "btn_schedule", "btn_live"}));

    // The toolbar is on screen, so the resize event is handled within this call and the result can
    // be read on the next line.
    toolbar->resize(width, toolbar->height());
    QCOMPARE(!form.widget_operation->isHidden(), wide);
    QCOMPARE(!form.line_1->isHidden(), wide);
    QCOMPARE(!form.line_2->isHidden(), wide);
    // The media, layout and quit groups stay in both forms; a narrow toolbar gives up just the
    // middle group and its two separating lines.
    QVERIFY(!form.widget_media_setting->isHidden());
    QVERIFY(!form.widget_layout_setting->isHidden());
    QVERIFY(!form.widget_quit_meeting->isHidden());
}

// --- leaving ---

void tst_FloatOperationWidget::leavingByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("choice"); // the host's menu entry; empty: no menu
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("endsMeeting");

    QTest::newRow("member leaves at once") << int(PeerInfo::kRoleMember) << QString() << true
                                           << false;
    QTest::newRow("co-host leaves at once") << int(PeerInfo::kRoleCoHost) << QString() << true
                                            << false;
    // Ending the meeting sends the request to the admin service and does not emit sigQuit; leaving
    // the room does the reverse. Cancelling does neither.
    QTest::newRow("host ends the meeting") << int(PeerInfo::kRoleHost) << "Close Meeting" << false
                                           << true;
    QTest::newRow("host leaves the room") << int(PeerInfo::kRoleHost) << "Leave Room" << true
                                          << false;
    QTest::newRow("host cancels") << int(PeerInfo::kRoleHost) << "Cancel" << false << false;
}

void tst_FloatOperationWidget::leavingByRole()
{
    QFETCH(int, role);
    QFETCH(QString, choice);
    QFETCH(bool, quits);
    QFETCH(bool, endsMeeting);

    setRole(role);
    FloatOperationWidget *toolbar = make();
    QSignalSpy quit(toolbar, &FloatOperationWidget::sigQuit);
    toolbar->form().btn_quit_meeting->click();

    // For roles without a menu the click itself is the decision, so a recorded menu would already
    // be an error.
    if (choice.isEmpty()) {
        QVERIFY(m_menus.isEmpty());
    } else {
        QCOMPARE(m_menus.size(), 1);
        QMenu *menu = m_menus.first();
        QCOMPARE(menu->objectName(), QStringLiteral("Close"));
        QCOMPARE(menuTexts(menu), (QStringList{"Close Meeting", "Leave Room", "Cancel"}));
        // Centred over the quit button, 15 pixels above it.
        QWidget *anchor = toolbar->form().btn_quit_meeting;
        // The menu was recorded and not shown, so it has no final size yet; the size hint is what
        // the position has to be worked out from.
        const QSize size = menu->sizeHint();
        QCOMPARE(m_menuPositions.first(),
                 anchor->mapToGlobal(QPoint(anchor->width() / 2 - size.width() / 2,
                                            -size.height() - 15)));
        // A click on the entry's row chooses it.
        QAction *action = actionNamed(menu, choice);
        QVERIFY(action);
        // The click goes to the row's widget instead of calling trigger(), because a widget inside
        // a QWidgetAction takes the mouse itself and has to pass the choice on. The cast expects
        // each of these entries to be a widget action.
        QWidget *row = qobject_cast<QWidgetAction *>(action)->defaultWidget();
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // Gives the request time to reach the admin service's thread before the calls are counted.
    m_fakes->flush();
    QCOMPARE(quit.count(), quits ? 1 : 0);
    QCOMPARE(m_fakes->admin()->count(QStringLiteral("closeMeeting")), endsMeeting ? 1 : 0);
    if (endsMeeting) {
        // The request has to run on the service's own thread and not on the one that handled the
        // click.
        QVERIFY(m_fakes->admin()->lastCall(QStringLiteral("closeMeeting")).onOwnThread);
    }
}

// --- layout ---

void tst_FloatOperationWidget::layoutGate_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("director");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("sentToRoom");

    // The gate closes for one combination: a plain member who is not a director, in a room that
    // follows the host's layout. In that case the click asks for a prompt and opens no menu.
    QTest::newRow("member, room follows: prompt only")
        << int(PeerInfo::kRoleMember) << false << true << false << false;
    QTest::newRow("member, free layout") << int(PeerInfo::kRoleMember) << false << false << true
                                         << false;
    QTest::newRow("director member, room follows")
        << int(PeerInfo::kRoleMember) << true << true << true << false;
    QTest::newRow("co-host, room follows") << int(PeerInfo::kRoleCoHost) << false << true << true
                                           << false;
    // A choice is passed on to the room when both hold: the user is the host and the room follows.
    // A co-host or director may choose in a following room, but the choice stays local.
    QTest::newRow("host, room follows: sent") << int(PeerInfo::kRoleHost) << false << true << true
                                              << true;
    QTest::newRow("host, free layout") << int(PeerInfo::kRoleHost) << false << false << true
                                       << false;
}

void tst_FloatOperationWidget::layoutGate()
{
    QFETCH(int, role);
    QFETCH(bool, director);
    QFETCH(bool, follow);
    QFETCH(bool, menu);
    QFETCH(bool, sentToRoom);

    setRole(role);
    Room room = m_fakes->room()->getRoom();
    room.roomlayoutfollow = follow;
    // Role, room and director flag are all in place before the toolbar is built, so the test does
    // not depend on an update signal.
    m_fakes->room()->setRoom(room);
    m_fakes->context()->userConfig().setDirector(director);
    FloatOperationWidget *toolbar = make();
    QSignalSpy prompt(toolbar, &FloatOperationWidget::sigDisableChangeLayoutPrompt);
    QSignalSpy layout(toolbar, &FloatOperationWidget::sigLayoutButtonGroupClicked);

    toolbar->form().btn_layout->click();
    // The click has already used the flag. It is put back before the first check because a failing
    // QCOMPARE leaves the function at once and would skip a later restore.
    m_fakes->context()->userConfig().setDirector(false);
    QCOMPARE(prompt.count(), menu ? 0 : 1);
    QCOMPARE(m_menus.size(), menu ? 1 : 0);
    if (!menu) {
        return;
    }
    QMenu *shown = m_menus.first();
    QCOMPARE(shown->objectName(), QStringLiteral("layoutMenu"));
    // The star on "Top floating" shows the style a new toolbar starts with, which is also the one
    // it falls back to in layoutFollowsTheRoom().
    QCOMPARE(menuTexts(shown), (QStringList{"Left floating", "Tiling floating", "Top floating*",
                                            "Right floating", "Surround"}));
    actionNamed(shown, QStringLiteral("Tiling floating"))->trigger();
    m_fakes->flush();
    QCOMPARE(layout.count(), 1);
    QCOMPARE(layout.first().first().toInt(), int(FloatTiling));
    QCOMPARE(toolbar->currentLayoutStyle(), FloatTiling);
    QVERIFY(sameIcon(toolbar->form().btn_layout->icon(),
                     QStringLiteral(":/Resources/layout/float_tiling_select.png")));
    // Compares the whole list of calls, so a second request or a wrong style fails as well. The
    // flush above has let a request reach the service.
    QCOMPARE(m_fakes->admin()->calls(QStringLiteral("setRoomLayout")),
             sentToRoom ? QList<QVariantList>{{int(FloatTiling)}} : QList<QVariantList>{});
}

void tst_FloatOperationWidget::layoutFollowsTheRoom_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("roomLayout");
    QTest::addColumn<QVariantList>("followed"); // styles announced on the room update

    QTest::newRow("member follows the host's layout")
        << int(PeerInfo::kRoleMember) << true << int(FloatRound) << QVariantList{int(FloatRound)};
    // 77 is no known style, so FloatTop is taken instead. A new toolbar already has that style,
    // and so the room update announces nothing.
    QTest::newRow("member, unknown layout falls back to the normal one")
        << int(PeerInfo::kRoleMember) << true << 77 << QVariantList{};
    QTest::newRow("member, room does not follow")
        << int(PeerInfo::kRoleMember) << false << int(FloatRound) << QVariantList{};
    // Following is for plain members: a co-host's layout is left alone by the same update that
    // moves a member's.
    QTest::newRow("co-host keeps the own layout")
        << int(PeerInfo::kRoleCoHost) << true << int(FloatRound) << QVariantList{};
}

void tst_FloatOperationWidget::layoutFollowsTheRoom()
{
    QFETCH(int, role);
    QFETCH(bool, follow);
    QFETCH(int, roomLayout);
    QFETCH(QVariantList, followed);

    setRole(role);
    FloatOperationWidget *toolbar = make();
    QSignalSpy layout(toolbar, &FloatOperationWidget::sigLayoutButtonGroupClicked);
    Room room = m_fakes->room()->getRoom();
    room.roomlayoutfollow = follow;
    room.roomlayout = roomLayout;
    // The room is both stored and announced. The signal drives the first half of the test, while
    // syncLayoutStyle() takes no argument and needs the stored room in the second half. Neither
    // happens before make(), so the toolbar starts without them.
    m_fakes->room()->setRoom(room);
    m_fakes->room()->emitOnKernel([room](FakeRoomService *s) { emit s->sigRoomUpdate(room); });
    m_fakes->flush();
    QVariantList styles;
    for (const QList<QVariant> &signal : qAsConst(layout)) {
        styles << signal.first().toInt();
    }
    // Comparing the list also checks how often the style was announced: a following member gets it
    // exactly once.
    QCOMPARE(styles, followed);

    // The start of the meeting takes the room's layout whatever the role.
    layout.clear();
    QSignalSpy prompt(toolbar, &FloatOperationWidget::sigDisableChangeLayoutPrompt);
    // This announces the style even when it is the current one: in the row of the following member
    // the toolbar has already taken FloatRound from the update, and one more signal is still
    // expected.
    toolbar->syncLayoutStyle();
    const int expected = roomLayout == 77 ? int(FloatTop) : roomLayout;
    QCOMPARE(layout.count(), 1);
    QCOMPARE(layout.first().first().toInt(), expected);
    // The prompt depends on the room alone here. A co-host gets it too if the room follows,
    // although the co-host's own menu is open to use.
    QCOMPARE(prompt.count(), follow ? 1 : 0);

    // Only the five menu layouts have an icon.
    toolbar->BtnLayoutShowIcon(5);
    // An id without an icon has to clear the button, so that it does not go on showing the layout
    // set before.
    QVERIFY(toolbar->form().btn_layout->icon().isNull());
    toolbar->BtnLayoutShowIcon(90);
    QVERIFY(toolbar->form().btn_layout->icon().isNull());
    toolbar->BtnLayoutShowIcon(FloatLeft);
    QVERIFY(sameIcon(toolbar->form().btn_layout->icon(),
                     QStringLiteral(":/Resources/layout/float_left_select.png")));
}

// --- share gate ---

void tst_FloatOperationWidget::shareGate_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("shares");

    QTest::newRow("enabled, left click shares") << true << int(Qt::LeftButton) << false << true;
    QTest::newRow("disabled, left click prompts") << false << int(Qt::LeftButton) << true << false;
    // The prompt answers the left button alone; a right press on the disabled button neither
    // prompts nor shares.
    QTest::newRow("disabled, right press passes") << false << int(Qt::RightButton) << false
                                                  << false;
}

void tst_FloatOperationWidget::shareGate()
{
    QFETCH(bool, enabled);
    QFETCH(int, button);
    QFETCH(bool, prompt);
    QFETCH(bool, shares);

    FloatOperationWidget *toolbar = make();
    toolbar->show();
    QVERIFY(QTest::qWaitForWindowExposed(toolbar));
    // The settings belong to the context's controller and outlive the toolbar. The request is
    // watched there because the button does no more than carry the shared action.
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    QSignalSpy requested(settings, &ScreenCaptureSettings::shareRequested);
    QSignalSpy prompts(toolbar, &FloatOperationWidget::sigEnableSharePrompt);
    QToolButton *share = toolbar->form().btn_share_screen;
    // The same action object, not a copy: a click on the button triggers it, and that leads to
    // shareRequested.
    QCOMPARE(share->defaultAction(), settings->shareActionPointer().data());

    toolbar->setShareScreenEnabled(enabled);
    // The offscreen platform moves no pointer: the button is told it is under it.
    share->setAttribute(Qt::WA_UnderMouse, true);
    // A real mouse event is needed, because click() carries no mouse button and could not tell the
    // left press from the right one.
    QTest::mouseClick(share, Qt::MouseButton(button));
    QCOMPARE(prompts.count(), prompt ? 1 : 0);
    QCOMPARE(requested.count(), shares ? 1 : 0);
}

// --- own microphone and camera ---

void tst_FloatOperationWidget::microphoneAndCameraReachTheEngine()
{
    FloatOperationWidget *toolbar = make();
    QSignalSpy audio(toolbar, &FloatOperationWidget::sigMySelfAudioStatusChange);
    QSignalSpy video(toolbar, &FloatOperationWidget::sigMySelfVideoStatusChange);
    // The microphone is the audio stream's mute, the camera the local video
    // parameters ("send" off and on).
    auto calls = [this] {
        QStringList texts;
        // The log holds other engine calls as well. These two names narrow it down, and the checks
        // below drop those parameter calls that do not touch the sending of local video.
        const QStringList names{QStringLiteral("muteLocalAudioStream"),
                                QStringLiteral("parameter.setParameters")};
        for (const RtcCall &call : localEngine()->callLog().calls(names)) {
            const QString text = call.toString();
            if (text.contains(QLatin1String("che.video.local.send\":true"))) {
                texts << QStringLiteral("video on");
            } else if (text.contains(QLatin1String("che.video.local.send\":false"))) {
                texts << QStringLiteral("video off");
            } else if (call.name == names.first()) {
                // Mute calls are kept with their argument, so the expected list tells "true" from
                // "false".
                texts << text;
            }
        }
        return texts;
    };
    const FloatOperationWidget::Form &form = toolbar->form();

    form.btn_audio_setting->click();
    form.btn_video_setting->click();
    // Both devices start switched on, so the first click turns them off. The lambda reads the
    // whole log each time, and the order of the entries is the order of the clicks.
    QCOMPARE(calls(), (QStringList{"muteLocalAudioStream(true)", "video off"}));
    // The signal carries the new state of the device, false for off. Taking it out leaves the spy
    // empty, so the next check sees the next click's signal.
    QCOMPARE(audio.takeFirst().first().toBool(), false);
    QCOMPARE(video.takeFirst().first().toBool(), false);
    QCOMPARE(form.btn_audio_setting->property("mode").toString(), QStringLiteral("close"));
    QCOMPARE(form.btn_video_setting->property("mode").toString(), QStringLiteral("close"));
    QVERIFY(sameIcon(form.btn_audio_setting->icon(),
                     QStringLiteral(":/Resources/main/microphone_close.png")));
    QVERIFY(sameIcon(form.btn_video_setting->icon(),
                     QStringLiteral(":/Resources/main/camera_close.png")));

    form.btn_audio_setting->click();
    form.btn_video_setting->click();
    // Skips the two entries of the first pair of clicks, leaving just what switching on again has
    // added.
    QCOMPARE(calls().mid(2), (QStringList{"muteLocalAudioStream(false)", "video on"}));
    QCOMPARE(audio.takeFirst().first().toBool(), true);
    QCOMPARE(video.takeFirst().first().toBool(), true);
    QCOMPARE(form.btn_audio_setting->property("mode").toString(), QStringLiteral("open"));

    // A mute from the host goes through the engine; the window then asks the
    // toolbar to follow it.
    m_bridge->muteLocalAudio(true);
    // The mute above went to the bridge and past the button, so the toolbar learns of it through
    // this call. Unlike refreshMediaButtons() below, it announces the new state.
    toolbar->updateAudioButtonState();
    QCOMPARE(audio.takeFirst().first().toBool(), false);
    QCOMPARE(form.btn_audio_setting->property("mode").toString(), QStringLiteral("close"));
    // refreshMediaButtons restyles without announcing.
    m_bridge->muteLocalVideo(true);
    toolbar->refreshMediaButtons();
    QCOMPARE(form.btn_video_setting->property("mode").toString(), QStringLiteral("close"));
    // Both earlier video signals were taken out above, so an empty spy means that the refresh
    // itself was silent.
    QVERIFY(video.isEmpty());
}

void tst_FloatOperationWidget::soundLevel_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<float>("level");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("icon");

    const QString plain = QStringLiteral(":/Resources/main/microphone.png");
    // Uid 0 stands for the own microphone in these reports. A report for another uid, 42 in a
    // later row, has to leave the icon alone even at level 80.
    QTest::newRow("silence") << 0u << 0.0f << false << plain;
    QTest::newRow("1 keeps the plain icon") << 0u << 1.0f << false << plain;
    // Levels above 1 are rounded up to the next ten, because there is one icon per step: 2 gives
    // 10, 11 gives 20, 95 gives 100. An exact ten stays as it is, and 0 and 1 keep the plain icon.
    QTest::newRow("2 rounds up to 10") << 0u << 2.0f << false
                                       << QStringLiteral(":/Resources/main/microphone_10.png");
    QTest::newRow("10") << 0u << 10.0f << false
                        << QStringLiteral(":/Resources/main/microphone_10.png");
    QTest::newRow("11 rounds up to 20") << 0u << 11.0f << false
                                        << QStringLiteral(":/Resources/main/microphone_20.png");
    QTest::newRow("95 rounds up to 100") << 0u << 95.0f << false
                                         << QStringLiteral(":/Resources/main/microphone_100.png");
    QTest::newRow("100") << 0u << 100.0f << false
                         << QStringLiteral(":/Resources/main/microphone_100.png");
    QTest::newRow("another uid changes nothing") << 42u << 80.0f << false << plain;
    QTest::newRow("muted shows the closed microphone")
        << 0u << 80.0f << true << QStringLiteral(":/Resources/main/microphone_close.png");
}

void tst_FloatOperationWidget::soundLevel()
{
    QFETCH(uint, uid);
    QFETCH(float, level);
    QFETCH(bool, muted);
    QFETCH(QString, icon);

    FloatOperationWidget *toolbar = make();
    toolbar->refreshMediaButtons();
    // Done after the refresh, and the toolbar is not asked to follow it, so the muted row shows
    // that a level report does not paint a sounding microphone over a closed one.
    m_bridge->muteLocalAudio(muted);
    // As the engine reports it: from its own thread.
    QAgoraSDKSignal *bridge = m_bridge.get();
    // The values are captured by copy because the lambda runs on another thread. The toolbar lives
    // on this one, so the signal is queued for it and not handled at once.
    QThread *thread = QThread::create([bridge, uid, level] {
        emit bridge->sigSoundLevelUpdate(uid, level);
    });
    thread->start();
    // The thread has to be finished before it is deleted, and by then the report is waiting in
    // this thread's queue.
    QVERIFY(thread->wait(5000));
    delete thread;
    // Handles the queued report; without this the icon would still be the one from before.
    QCoreApplication::processEvents();

    QToolButton *button = toolbar->form().btn_audio_setting;
    // Guards the next check: if the path loaded nothing, sameIcon() would take two empty images
    // for a match.
    QVERIFY(!QIcon(icon).pixmap(24, 24).isNull());
    QVERIFY(sameIcon(button->icon(), icon));
    QCOMPARE(button->property("mode").toString(),
             muted ? QStringLiteral("close") : QStringLiteral("open"));
}

// --- device menus ---

void tst_FloatOperationWidget::deviceMenus_data()
{
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("panel");  // sigshowMediaSettingWidget, or empty
    QTest::addColumn<QString>("device"); // the device chosen, or empty

    QTest::newRow("a microphone") << true << "USB microphone" << QString() << "usb-mic";
    QTest::newRow("a speaker") << true << "USB speaker" << QString() << "usb-speaker";
    QTest::newRow("audio settings") << true << "Audio setting..." << "audioSettingPanel"
                                    << QString();
    // Neither a panel nor a device is expected. "Microphone" is the section's header, and the
    // exact comparison in actionNamed() keeps it apart from "USB microphone".
    QTest::newRow("a header does nothing") << true << "Microphone" << QString() << QString();
    QTest::newRow("a camera") << false << "USB camera" << QString() << "usb-cam";
    QTest::newRow("video settings") << false << "Video setting..." << "videoSettingPanel"
                                    << QString();
    QTest::newRow("meeting settings")
        << false << "Meeting Setting..." << "RoomAllocationSettingPanel" << QString();
}

void tst_FloatOperationWidget::deviceMenus()
{
    QFETCH(bool, audio);
    QFETCH(QString, entry);
    QFETCH(QString, panel);
    QFETCH(QString, device);

    using Kind = VirtualDevices::Kind;
    // One more device of each kind, so that each section has a current entry and another to
    // choose. The built-in device stays first and stays current.
    QVERIFY(VirtualDevices::addDevice(Kind::Recording, QStringLiteral("USB microphone"),
                                      QStringLiteral("usb-mic")));
    QVERIFY(VirtualDevices::addDevice(Kind::Playback, QStringLiteral("USB speaker"),
                                      QStringLiteral("usb-speaker")));
    QVERIFY(VirtualDevices::addDevice(Kind::Camera, QStringLiteral("USB camera"),
                                      QStringLiteral("usb-cam")));
    // The bridge was built in init(), before these devices were added, so its lists have to be
    // read again before the toolbar opens a menu.
    m_bridge->refreshAudioDevices();
    m_bridge->refreshVideoDevices();
    // The names of the default devices are read and not written out, so the expected menus do not
    // depend on what they are called.
    const QString mic = VirtualDevices::devices(Kind::Recording).first().name;
    const QString speaker = VirtualDevices::devices(Kind::Playback).first().name;
    const QString camera = VirtualDevices::devices(Kind::Camera).first().name;

    FloatOperationWidget *toolbar = make();
    QSignalSpy panels(toolbar, &FloatOperationWidget::sigshowMediaSettingWidget);
    QPushButton *arrow = audio ? toolbar->form().btn_audio_setting_ext
                               : toolbar->form().btn_video_setting_ext;
    arrow->click();
    QCOMPARE(m_menus.size(), 1);
    QMenu *menu = m_menus.first();
    // Above the arrow, 15 unscaled pixels.
    QCOMPARE(m_menuPositions.first(), arrow->mapToGlobal(QPoint(0, -menu->sizeHint().height() - 15)));
    if (audio) {
        // The audio menu has two sections, each with a header, its devices and a separator,
        // followed by the settings entry. One device per section is checked; the headers are not.
        QCOMPARE(menuTexts(menu),
                 (QStringList{"Microphone", mic + '*', "USB microphone", "-", "Audio",
                              speaker + '*', "USB speaker", "-", "Audio setting..."}));
    } else {
        QCOMPARE(menuTexts(menu), (QStringList{"Camera", camera + '*', "USB camera", "-",
                                               "Video setting...", "Meeting Setting..."}));
    }

    QAction *action = actionNamed(menu, entry);
    QVERIFY(action);
    action->trigger();
    // Choosing a device must not open a settings panel, and a panel entry opens exactly one.
    QCOMPARE(panels.count(), panel.isEmpty() ? 0 : 1);
    if (!panel.isEmpty()) {
        QCOMPARE(panels.first().first().toString(), panel);
    }
    // The three current ids are gathered in one list, so a row names just the device it expects
    // and not which kind it is.
    const QStringList current{m_bridge->microphoneDevices()->currentDeviceId(),
                              m_bridge->speakerDevices()->currentDeviceId(),
                              m_bridge->cameraDevices()->currentDeviceId()};
    if (device.isEmpty()) {
        // For panel and header entries none of the added devices may have become current, which
        // shows that triggering them switches nothing.
        QVERIFY(!current.contains(QStringLiteral("usb-mic")));
        QVERIFY(!current.contains(QStringLiteral("usb-speaker")));
        QVERIFY(!current.contains(QStringLiteral("usb-cam")));
    } else {
        QVERIFY2(current.contains(device), qPrintable(current.join(' ')));
    }
}

void tst_FloatOperationWidget::deviceMenusFollowThePlugs()
{
    using Kind = VirtualDevices::Kind;
    FloatOperationWidget *toolbar = make();
    toolbar->form().btn_audio_setting_ext->click();
    toolbar->form().btn_video_setting_ext->click();
    QCOMPARE(m_menus.size(), 2);
    // The same two menu objects are read to the end of the test, so the toolbar has to update an
    // open menu in place; a rebuilt one would not be seen here.
    QPointer<QMenu> audioMenu = m_menus.at(0);
    QPointer<QMenu> videoMenu = m_menus.at(1);

    // A device plugged in while the menu is open appears in it.
    VirtualDevices::addDevice(Kind::Recording, QStringLiteral("Headset"), QStringLiteral("hs"));
    // The change arrives through the event loop, so the check is repeated until the entry appears
    // or the time runs out.
    QTRY_VERIFY(menuTexts(audioMenu).contains(QStringLiteral("Headset")));
    // Every camera pulled out: the camera section goes.
    for (const VirtualDevices::Device &camera : VirtualDevices::devices(Kind::Camera)) {
        VirtualDevices::removeDevice(Kind::Camera, camera.id);
    }
    // The header and the separator go together with the last camera, so no empty section is left
    // above the settings entries.
    QTRY_COMPARE(menuTexts(videoMenu),
                 (QStringList{"Video setting...", "Meeting Setting..."}));
    VirtualDevices::removeDevice(Kind::Recording, QStringLiteral("hs"));
    // Pulling a device out removes its entry from the open menu again, by the same path on which
    // it came.
    QTRY_VERIFY(!menuTexts(audioMenu).contains(QStringLiteral("Headset")));
}

// --- record and live ---

void tst_FloatOperationWidget::recordAndLiveAtStart_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("roomRecord");
    QTest::addColumn<bool>("permitted");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("live");

    QTest::newRow("member") << int(PeerInfo::kRoleMember) << false << false << false << false;
    // The room's flag and the personal permission each suffice to show the record button, but
    // neither gives a member the live button. A host or co-host has both buttons without any flag.
    QTest::newRow("member, room records") << int(PeerInfo::kRoleMember) << true << false << true
                                          << false;
    QTest::newRow("member, own permission")
        << int(PeerInfo::kRoleMember) << false << true << true << false;
    QTest::newRow("co-host") << int(PeerInfo::kRoleCoHost) << false << false << true << true;
    QTest::newRow("host") << int(PeerInfo::kRoleHost) << false << false << true << true;
}

void tst_FloatOperationWidget::recordAndLiveAtStart()
{
    QFETCH(int, role);
    QFETCH(bool, roomRecord);
    QFETCH(bool, permitted);
    QFETCH(bool, record);
    QFETCH(bool, live);

    setRole(role);
    Room room = m_fakes->room()->getRoom();
    room.isrecord = roomRecord;
    m_fakes->room()->setRoom(room);
    // The permission is kept in the context and not in the toolbar, so it can be set before the
    // toolbar exists and has to be read when it is built.
    m_fakes->context()->setRecordPermitted(permitted);
    FloatOperationWidget *toolbar = make();
    // The toolbar is not shown in this test, so isVisible() would be false for every button.
    // isHidden() tells whether the button itself was hidden, whatever its parents do.
    QCOMPARE(!toolbar->form().btn_record->isHidden(), record);
    QCOMPARE(!toolbar->form().btn_live->isHidden(), live);
    // The buttons carry the capture settings' actions.
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    // The actions are shared with the capture settings, so their state and text reach the button
    // without the toolbar copying them.
    QCOMPARE(toolbar->form().btn_record->defaultAction(), settings->recordActionPointer().data());
    QCOMPARE(toolbar->form().btn_live->defaultAction(), settings->pushActionPointer().data());
}

void tst_FloatOperationWidget::recordAndLiveSignalling_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<QString>("pushUrl");
    QTest::addColumn<QByteArray>("sig");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("live");
    // Where the permission is stored depends on the receiver: a message to "all" sets the room's
    // flag, one to id 7 sets the personal permission. Either shows the button, so both stores are
    // checked separately.
    QTest::addColumn<bool>("roomRecord");
    QTest::addColumn<bool>("permitted");

    const int member = PeerInfo::kRoleMember;
    const QString url = QStringLiteral("rtmp://live.example/room");
    QTest::newRow("record allowed to this participant")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":7})")
        << true << false << false << true;
    // The flag may come as a number or as a boolean, and a co-host may send it as well as the
    // host.
    QTest::newRow("record allowed by a co-host, as true")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":true},"FROM":2,"TO":7})")
        << true << false << false << true;
    QTest::newRow("record allowed to the room")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":"all"})")
        << true << false << true << false;
    // The right to give permission comes from the sender's role in the room, so the same message
    // from member 3 or from the unknown id 99 is ignored.
    QTest::newRow("record from a member changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":3,"TO":7})")
        << false << false << false << false;
    QTest::newRow("record from a stranger changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":99,"TO":"all"})")
        << false << false << false << false;
    QTest::newRow("record to somebody else changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":3})")
        << false << false << false << false;
    QTest::newRow("record while not joined changes nothing")
        << member << false << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":7})")
        << false << false << false << false;
    QTest::newRow("record without a body changes nothing")
        << member << true << url << QByteArray(R"({"CMD":"rec_permission","FROM":1,"TO":7})")
        << false << false << false << false;
    QTest::newRow("record with a text body changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":"ispublic","FROM":1,"TO":7})") << false
        << false << false << false;
    // Types are not converted: the text "1" is no flag here, and in the next row the text "1" is
    // no sender.
    QTest::newRow("record with a text flag changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":"1"},"FROM":1,"TO":7})")
        << false << false << false << false;
    QTest::newRow("record with a text sender changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":"1","TO":7})")
        << false << false << false << false;

    QTest::newRow("live names this participant by id")
        << member << true << url
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":7},"FROM":1,"TO":"all"})") << false
        << true << false << false;
    // Matches the default name given by setRole(). The message has no id, so the name alone
    // decides.
    QTest::newRow("live names this participant by name")
        << member << true << url
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerName":"Me"},"FROM":2,"TO":"all"})")
        << false << true << false << false;
    QTest::newRow("live names somebody else")
        << member << true << url
        << QByteArray(
               R"({"CMD":"LiveUpdate","BODY":{"peerId":3,"peerName":"Member"},"FROM":1,"TO":"all"})")
        << false << false << false << false;
    // An id of 0 and an empty name stand for no one, so they must not match a participant by
    // accident.
    QTest::newRow("live names nobody")
        << member << true << url
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":0,"peerName":""},"FROM":1,"TO":"all"})")
        << false << false << false << false;
    // Being chosen is not enough: without a push address in the room a member gets no live button.
    QTest::newRow("live without a push address")
        << member << true << QString()
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":7},"FROM":1,"TO":"all"})") << false
        << false << false << false;
    QTest::newRow("live from a member changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":7},"FROM":3,"TO":"all"})") << false
        << false << false << false;
    // An id of an unexpected type must be ignored without upsetting the handler.
    QTest::newRow("live with an array id changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":[7]},"FROM":1,"TO":"all"})")
        << false << false << false << false;
    // A host's live button comes from the role. It needs neither the choice nor a push address,
    // and a message that names nobody does not take it away.
    QTest::newRow("live naming nobody keeps it for a host")
        << int(PeerInfo::kRoleHost) << true << QString()
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":0},"FROM":2,"TO":"all"})") << true
        << true << false << false;
    QTest::newRow("another command changes nothing")
        << member << true << url
        << QByteArray(R"({"CMD":"lock_focus","BODY":{"peerId":7},"FROM":1,"TO":"all"})") << false
        << false << false << false;
}

void tst_FloatOperationWidget::recordAndLiveSignalling()
{
    QFETCH(int, role);
    QFETCH(bool, joined);
    QFETCH(QString, pushUrl);
    QFETCH(QByteArray, sig);
    QFETCH(bool, record);
    QFETCH(bool, live);
    QFETCH(bool, roomRecord);
    QFETCH(bool, permitted);

    setRole(role);
    Room room = m_fakes->room()->getRoom();
    room.pushstreamurl = pushUrl;
    m_fakes->room()->setRoom(room);
    FloatOperationWidget *toolbar = make();
    // Changed after the toolbar is built, so the row "while not joined" tests the check made when
    // the message arrives and not the one at start.
    m_fakes->room()->setJoined(joined);
    sendSigling(json::parse(sig.constData()));

    QCOMPARE(!toolbar->form().btn_record->isHidden(), record);
    QCOMPARE(!toolbar->form().btn_live->isHidden(), live);
    // The buttons alone are not enough: the message also has to change the stored room and the
    // context, from which a later toolbar would start.
    QCOMPARE(m_fakes->room()->getRoom().isrecord, roomRecord);
    QCOMPARE(m_fakes->context()->isRecordPermitted(), permitted);
}

// The meeting window clears the permission when the next meeting begins
// (tst_meetingwidget); within the meeting it holds.
void tst_FloatOperationWidget::personalRecordPermissionOutlivesPeerUpdates()
{
    FloatOperationWidget *toolbar = make();
    sendSigling(message(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":7})"));
    QVERIFY(!toolbar->form().btn_record->isHidden());
    const PeerInfo other = m_fakes->room()->getPeer(kMember);
    // A peer update makes the toolbar work out its buttons anew. The participant's own permission
    // has to survive that, unlike the live choice in the next test.
    m_fakes->room()->emitOnKernel([other](FakeRoomService *s) { emit s->sigPeerUpdate(other); });
    m_fakes->flush();
    QVERIFY(!toolbar->form().btn_record->isHidden());

    // The same command with 0 takes the permission back. The room's flag was not set, so nothing
    // else holds the button.
    sendSigling(message(R"({"CMD":"rec_permission","BODY":{"ispublic":0},"FROM":1,"TO":7})"));
    QVERIFY(toolbar->form().btn_record->isHidden());

    // The room's flag keeps it when the own permission goes.
    sendSigling(message(R"({"CMD":"rec_permission","BODY":{"ispublic":1},"FROM":1,"TO":"all"})"));
    sendSigling(message(R"({"CMD":"rec_permission","BODY":{},"FROM":1,"TO":7})"));
    // Two flags are at work: the message to 7 concerns the personal one and leaves the room's flag
    // on. It takes a message to "all" with 0 to clear that and hide the button.
    QVERIFY(!toolbar->form().btn_record->isHidden());
    sendSigling(message(R"({"CMD":"rec_permission","BODY":{"ispublic":0},"FROM":1,"TO":"all"})"));
    QVERIFY(toolbar->form().btn_record->isHidden());
}

void tst_FloatOperationWidget::liveChoiceEndsWithAPeerUpdate()
{
    Room room = m_fakes->room()->getRoom();
    room.pushstreamurl = QStringLiteral("rtmp://live.example/room");
    m_fakes->room()->setRoom(room);
    FloatOperationWidget *toolbar = make();
    sendSigling(message(R"({"CMD":"LiveUpdate","BODY":{"peerId":7},"FROM":1,"TO":"all"})"));
    QVERIFY(!toolbar->form().btn_live->isHidden());
    const PeerInfo self = m_fakes->room()->getCurrentPeer();
    // The update carries the own record unchanged, still a member. Being chosen for live is not
    // part of that record, so the button goes when the toolbar works out its buttons from the
    // role.
    m_fakes->room()->emitOnKernel([self](FakeRoomService *s) { emit s->sigPeerUpdate(self); });
    m_fakes->flush();
    QVERIFY(toolbar->form().btn_live->isHidden());

    // Made co-host: the peer update shows both.
    setRole(PeerInfo::kRoleCoHost);
    // The signal still carries the copy taken while this participant was a member. The buttons
    // appear only if the toolbar reads the role from the room and not from the signal's argument.
    m_fakes->room()->emitOnKernel([self](FakeRoomService *s) { emit s->sigPeerUpdate(self); });
    m_fakes->flush();
    QVERIFY(!toolbar->form().btn_live->isHidden());
    QVERIFY(!toolbar->form().btn_record->isHidden());
}

void tst_FloatOperationWidget::liveControlStaysWhileStreaming_data()
{
    QTest::addColumn<QByteArray>("event");
    // A marker and not JSON: the test compares it by text and sends a peer update in its place.
    QTest::newRow("another participant's record changes") << QByteArray("peer update");
    QTest::newRow("the host withdraws the choice") << QByteArray(
        R"({"CMD":"LiveUpdate","BODY":{"peerId":0,"peerName":""},"FROM":1,"TO":"all"})");
    QTest::newRow("the host chooses somebody else")
        << QByteArray(R"({"CMD":"LiveUpdate","BODY":{"peerId":3},"FROM":1,"TO":"all"})");
}

// A member chosen for live who is streaming keeps the button that stops the
// stream until it ends.
void tst_FloatOperationWidget::liveControlStaysWhileStreaming()
{
    QFETCH(QByteArray, event);
    Room room = m_fakes->room()->getRoom();
    room.pushstreamurl = QStringLiteral("rtmp://live.example/room");
    m_fakes->room()->setRoom(room);
    FloatOperationWidget *toolbar = make();
    QToolButton *live = toolbar->form().btn_live;
    ScreenCaptureSettings *settings = m_fakes->context()->screenCaptureController()->settings();
    // The capture settings belong to the shared context, so the push state is put to 0, not
    // streaming, before the test starts from it.
    settings->setPushState(0);
    sendSigling(message(R"({"CMD":"LiveUpdate","BODY":{"peerId":7},"FROM":1,"TO":"all"})"));
    QVERIFY(!live->isHidden());
    live->click();
    // The click runs the shared push action: the state goes from 0 to 1, and the button's text
    // changes with it.
    QCOMPARE(settings->pushState(), 1);
    QCOMPARE(live->text(), QStringLiteral("Stop live"));

    // The same event is sent twice, once while streaming and once after. What differs between the
    // two results is therefore due to the stream alone.
    auto happen = [&] {
        if (event == "peer update") {
            const PeerInfo other = m_fakes->room()->getPeer(kMember);
            m_fakes->room()->emitOnKernel(
                [other](FakeRoomService *s) { emit s->sigPeerUpdate(other); });
            m_fakes->flush();
        } else {
            sendSigling(json::parse(event.constData()));
        }
    };
    happen();
    // By the event itself the button would have to go, but hiding it now would leave the user no
    // way here to stop the stream.
    QVERIFY(!live->isHidden());

    // Stopped, the stream no longer holds the button.
    live->click();
    QCOMPARE(settings->pushState(), 0);
    QCOMPARE(live->text(), QStringLiteral("Start live"));
    // The choice ended with the first event, but the button was held by the stream. With that
    // gone, the next update hides it.
    happen();
    QVERIFY(live->isHidden());
}

void tst_FloatOperationWidget::failedRecorderStartLeavesTheButton_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("toast");

    QTest::newRow("record starts") << true << true << QString();
    QTest::newRow("record cannot start")
        << true << false << QStringLiteral("The recording could not be started");
    QTest::newRow("live starts") << false << true << QString();
    QTest::newRow("live cannot start")
        << false << false << QStringLiteral("The live stream could not be started");
}

// The buttons say "stop" only when the recording program runs; when it cannot
// start, the user is told and the button stays as it was.
void tst_FloatOperationWidget::failedRecorderStartLeavesTheButton()
{
    QFETCH(bool, record);
    QFETCH(bool, starts);
    QFETCH(QString, toast);

    // A host has both buttons from the start, so no signalling is needed to bring up the one under
    // test.
    setRole(PeerInfo::kRoleHost);
    Room room = m_fakes->room()->getRoom();
    room.pushstreamurl = QStringLiteral("rtmp://live.example/room");
    m_fakes->room()->setRoom(room);
    ScreenCaptureController *controller = m_fakes->context()->screenCaptureController();
    ScreenCaptureSettings *settings = controller->settings();
    settings->setRecordState(0);
    settings->setPushState(0);
    int started = 0;
    ScreenCaptureController::AppHooks hooks;
    // Stands in for starting the recording program and reports success or failure as the row says.
    // It captures locals by reference, so it must not stay installed beyond this function.
    hooks.startRecord = [&](quint64) {
        ++started;
        return starts;
    };
    // A copy of the same hook with the same counter behind it, so "started" counts the attempt
    // whichever button is pressed.
    hooks.startLive = hooks.startRecord;
    controller->setAppHooks(hooks);
    // A marker: if it is still there after a successful start, no toast was shown.
    SToast::instance()->setMessageVDuration(QStringLiteral("before"));

    FloatOperationWidget *toolbar = make();
    QToolButton *button = record ? toolbar->form().btn_record : toolbar->form().btn_live;
    QVERIFY(!button->isHidden());
    const QString idle = button->text();
    button->click();
    // The state is read first, then hooks and states are put back, and the checks come last. A
    // failing check returns at once, and it must not leave the shared controller with a hook that
    // points to dead locals.
    const int state = record ? settings->recordState() : settings->pushState();
    controller->setAppHooks({});
    settings->setRecordState(0);
    settings->setPushState(0);

    QCOMPARE(started, 1);
    QCOMPARE(state, starts ? 1 : 0);
    // On failure the toast's text also tells recording from live, although both buttons use the
    // same hook.
    QCOMPARE(SToast::instance()->message(), starts ? QStringLiteral("before") : toast);
    if (!starts) {
        QCOMPARE(button->text(), idle);
    }
}

// --- schedule, agenda and invite ---

void tst_FloatOperationWidget::scheduleAndAgenda_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("visibleAfterFirst");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("visibleAfterSecond");

    // The button's visibility follows the latest answer, while the window depends on the second
    // one alone, because that is the answer to the click.
    QTest::newRow("agenda both times") << true << true << true << true << true;
    QTest::newRow("agenda gone before the click's answer") << true << false << true << false
                                                           << false;
    QTest::newRow("agenda only for the click") << false << true << false << true << false;
}

// A click while the start-up check is unanswered: the first answer belongs to
// the check, the second to the click.
void tst_FloatOperationWidget::scheduleAndAgenda()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(bool, visibleAfterFirst);
    QFETCH(bool, opened);
    QFETCH(bool, visibleAfterSecond);

    FloatOperationWidget *toolbar = make();
    // The check sent when the toolbar is built. The fake does not answer by itself, so the request
    // stays open until the test sends a reply.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 1);
    QVERIFY(m_fakes->roomBiz()->lastCall(QStringLiteral("hasPeriods")).onOwnThread);
    toolbar->form().btn_schedule->click();
    m_fakes->flush();
    // The click asks again instead of relying on the check, so two requests are now waiting for an
    // answer.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 2);

    // The signal carries no request id, so the toolbar can tell the answers apart by their order
    // alone.
    auto answer = [this](bool has) {
        m_fakes->roomBiz()->emitOnKernel([has](FakeRoomBizService *s) {
            emit s->sigHasPeriodsRet(has);
        });
        m_fakes->flush();
    };
    answer(first);
    QCOMPARE(!toolbar->form().btn_schedule->isHidden(), visibleAfterFirst);
    // Even a "yes" must not open the agenda here: it answers the start-up check, though a click is
    // already waiting.
    QVERIFY(m_windows.isEmpty());
    answer(second);
    QCOMPARE(m_windows.size(), opened ? 1 : 0);
    if (opened) {
        QVERIFY(m_windows.first()->isVisible());
    }
    QCOMPARE(!toolbar->form().btn_schedule->isHidden(), visibleAfterSecond);

    // A later answer nobody asked for changes nothing; an agenda change asks again.
    answer(!second);
    // The answer above is the opposite of the last one, so the button would change if the toolbar
    // took it.
    QCOMPARE(!toolbar->form().btn_schedule->isHidden(), visibleAfterSecond);
    m_fakes->roomBiz()->emitOnKernel(
        [](FakeRoomBizService *s) { emit s->sigChangeAgendaShow(); });
    // The change is announced on one thread, handled on another and leads to a request on the
    // service's thread, so the count is polled.
    QTRY_COMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 3);
    answer(true);
    QVERIFY(!toolbar->form().btn_schedule->isHidden());
    // This answer belongs to the agenda change and not to a click: it updates the button and opens
    // no further window.
    QCOMPARE(m_windows.size(), opened ? 1 : 0);
}

void tst_FloatOperationWidget::inviteOpensAboveTheToolbar()
{
    FloatOperationWidget *toolbar = make();
    // Far enough down for the window to fit above: it needs 54 + 200 = 254 pixels over the
    // toolbar's top edge.
    toolbar->move(100, 500);
    toolbar->resize(900, 54);
    QVERIFY(!toolbar->form().btn_invite->isHidden());
    toolbar->form().btn_invite->click();
    QCOMPARE(m_windows.size(), 1);
    QWidget *invite = m_windows.first();
    QVERIFY(invite->isVisible());
    const QPoint origin = toolbar->mapToGlobal(QPoint(0, 0));
    // Centred across: half the toolbar's 900 is 450, less half the window's 300, which is 150.
    // Upwards it is the window's height of 200 and a gap of 54, the toolbar's own height.
    QCOMPARE(invite->pos(), QPoint(origin.x() + 450 - 150, origin.y() - 54 - 200));

    // No dialog to open: no button.
    FloatOperationWidget::environment().inviteWindow = nullptr;
    // A new toolbar is needed, because the button is hidden when the toolbar is built without the
    // hook.
    QVERIFY(make()->form().btn_invite->isHidden());

    // By default the button opens the invite dialog.
    FloatOperationWidget::resetEnvironment();
    make()->form().btn_invite->click();
    // The test's own hook is out of use here, so the dialog is not in m_windows and has to be
    // looked for among the top-level windows. A hidden one is skipped.
    InviteWidget *dialog = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<InviteWidget *>(window)) {
            dialog = candidate->isVisible() ? candidate : dialog;
        }
    }
    QVERIFY(dialog);
    // Closed here because cleanup() deletes just the windows in m_windows.
    dialog->close();
}

// --- chat and participant buttons ---

void tst_FloatOperationWidget::participantCountFollowsJoinsAndLeaves_data()
{
    QTest::addColumn<bool>("join");
    QTest::newRow("a join") << true;
    QTest::newRow("a leave") << false;
}

// What the screen shows is repainted when somebody comes or goes, not only at
// the next hover.
void tst_FloatOperationWidget::participantCountFollowsJoinsAndLeaves()
{
    QFETCH(bool, join);
    FloatOperationWidget *toolbar = make();
    toolbar->show();
    QVERIFY(QTest::qWaitForWindowExposed(toolbar));
    ParticipantButton *button = toolbar->form().btn_participant;
    // The button's rectangle in the toolbar's coordinates, since the picture is taken from the
    // toolbar's window.
    const QRect area(button->mapTo(toolbar, QPoint(0, 0)), button->size());
    // Reads the pixels already on the screen. button->grab() would paint the button afresh and so
    // hide a missing repaint, which is what this test is after.
    auto onScreen = [&] {
        return toolbar->screen()
            ->grabWindow(toolbar->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    };
    // Makes sure that the first picture shows the count of the four peers from init().
    button->repaint();
    const QImage before = onScreen();

    PeerInfo peer = FakeRoomService::makePeer(join ? 40 : kMember);
    if (join) {
        // The room is changed before the signal goes out, because the button reads the count from
        // the room when it paints: 4 becomes 5 here, or 3 on a leave.
        m_fakes->room()->setPeer(peer);
        m_fakes->room()->emitOnKernel([peer](FakeRoomService *s) { emit s->sigPeerJoin(peer); });
    } else {
        // Fetched before the removal, since the signal has to carry the record of the peer who is
        // no longer in the room.
        peer = m_fakes->room()->getPeer(kMember);
        m_fakes->room()->removePeer(kMember);
        m_fakes->room()->emitOnKernel([peer](FakeRoomService *s) { emit s->sigPeerLeave(peer); });
    }
    m_fakes->flush();
    // A repaint is posted to the event loop, so the screen is polled until it differs.
    QTRY_VERIFY(onScreen() != before);
    // And what it shows is the new count: a fresh paint changes nothing.
    const QImage shown = onScreen();
    button->repaint();
    QCOMPARE(onScreen(), shown);
}

void tst_FloatOperationWidget::chatBadge_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << 1.0 << 0 << QString();
    QTest::newRow("one") << 1.0 << 1 << "1";
    QTest::newRow("99") << 1.0 << 99 << "99";
    // From 100 on the badge stops counting and shows "99+", while unreadCount() keeps the real
    // number.
    QTest::newRow("100") << 1.0 << 100 << "99+";
    QTest::newRow("one at scale 1.5") << 1.5 << 1 << "1";
}

void tst_FloatOperationWidget::chatBadge()
{
    QFETCH(double, scale);
    QFETCH(int, count);
    QFETCH(QString, text);

    setDpiScaleForTesting(scale);
    FloatOperationWidget *toolbar = make();
    ChatButton *chat = toolbar->form().btn_chat;
    for (int i = 0; i < count; ++i) {
        toolbar->addUnreadMessage();
    }
    QCOMPARE(chat->unreadCount(), uint32_t(count));
    QCOMPARE(ChatButton::badgeText(chat->unreadCount()), text);

    const QColor red(QStringLiteral("#DE4F3D"));
    // The button paints itself into an image, so the toolbar need not be on screen. The badge is
    // found by its exact red.
    const QRect badge = boxOf(chat->grab().toImage(), red);
    if (text.isEmpty()) {
        // With no unread message the badge is not drawn at all, not even an empty one.
        QVERIFY(badge.isNull());
    } else {
        QFont font;
        font.setPixelSize(int(10 * scale));
        // The text's width depends on the installed font, so it is measured and not fixed. At
        // scale 1.5 the font has 15 pixels, the padding is 12 and the badge's height 18, plus one
        // for the pen.
        const int width = QFontMetrics(font).horizontalAdvance(text) + int(8 * scale);
        QCOMPARE(badge.top(), 0);
        QCOMPARE(badge.height(), int(12 * scale) + 1); // the outline's pen adds a pixel
        QCOMPARE(badge.width(), width + 1);
        // The badge keeps a distance from the right edge that grows with the scale, and it grows
        // to the left as the text gets longer.
        QCOMPARE(badge.left(), chat->rect().right() - width - int(8 * scale));
    }

    toolbar->resetUnreadMessages();
    QCOMPARE(chat->unreadCount(), 0u);
    // The count alone would not show that the badge is gone, so the button is painted once more.
    QVERIFY(boxOf(chat->grab().toImage(), red).isNull());
}

void tst_FloatOperationWidget::participantCount_data()
{
    QTest::addColumn<int>("peers");

    QTest::newRow("nobody") << 0;
    QTest::newRow("two") << 2;
    QTest::newRow("250") << 250;
}

void tst_FloatOperationWidget::participantCount()
{
    QFETCH(int, peers);

    QMap<uint32_t, PeerInfo> map;
    for (int i = 1; i <= peers; ++i) {
        map.insert(uint32_t(i), FakeRoomService::makePeer(uint32_t(i)));
    }
    // Replaces the peers from init(), the own one included, so the count is exactly what the row
    // says.
    m_fakes->room()->setPeers(map);
    FloatOperationWidget *toolbar = make();
    ParticipantButton *button = toolbar->form().btn_participant;
    QCOMPARE(ParticipantButton::participantCount(), peers);

    // The count is drawn over the top right-hand corner, read at each paint:
    // what differs from the button without peers.
    const QImage counted = button->grab().toImage();
    // The same button is used for both pictures. As it reads the room at each paint, emptying the
    // room takes away the number and nothing else.
    m_fakes->room()->setPeers({});
    const QImage plain = button->grab().toImage();
    QRect drawn;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (counted.pixel(x, y) != plain.pixel(x, y)) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    // With nobody in the room the two pictures are the same, so no "0" is drawn.
    QCOMPARE(drawn.isNull(), peers == 0);
    if (peers > 0) {
        QFont font;
        font.setPixelSize(12);
        // The same layout as the chat badge at scale 1: the measured text plus 8 pixels of
        // padding, 8 pixels from the right edge and 12 pixels high.
        const int width = QFontMetrics(font).horizontalAdvance(QString::number(peers)) + 8;
        const QRect box(button->rect().right() - width - 8, 0, width, 12);
        // The digits fill just a part of that box, so the difference has to lie within it and not
        // match it; the message gives the rectangle found.
        QVERIFY2(box.contains(drawn), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(drawn.x())
                                                     .arg(drawn.y())
                                                     .arg(drawn.width())
                                                     .arg(drawn.height())));
        // Keeps a stray pixel from passing as the number: the difference has to span more than a
        // third of the box.
        QVERIFY(drawn.width() > width / 3);
    }
}

// --- full-screen bar ---

void tst_FloatOperationWidget::fullScreenBar_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("icon");

    QTest::newRow("scale 1") << 1.0 << QSize(100, 20) << 18;
    // The icon's size is cut and not rounded: 18 * 1.25 = 22.5 gives 22.
    QTest::newRow("scale 1.25") << 1.25 << QSize(125, 25) << 22;
}

void tst_FloatOperationWidget::fullScreenBar()
{
    QFETCH(double, scale);
    QFETCH(QSize, size);
    QFETCH(int, icon);

    // Set before the bar is built, as its size and icon size are checked straight after
    // construction.
    setDpiScaleForTesting(scale);
    FloatFullScreenWidget bar;
    QCOMPARE(bar.size(), size);
    QToolButton *button = bar.fullScreenButton();
    QCOMPARE(button->iconSize(), QSize(icon, icon));
    const QString restore = QStringLiteral(":/Resources/public/widget_restore.png");
    const QString mini = QStringLiteral(":/Resources/public/widget_mini.png");
    QVERIFY(sameIcon(button->icon(), restore));
    QSignalSpy full(&bar, &FloatFullScreenWidget::sigShowFullScreen);

    // The button toggles: each click turns its state over, and the signal carries the new one,
    // true for full screen.
    button->click();
    QCOMPARE(button->text(), QStringLiteral("Exit full screen"));
    QVERIFY(sameIcon(button->icon(), mini));
    button->click();
    QCOMPARE(full.count(), 2);
    QCOMPARE(full.at(0).first().toBool(), true);
    QCOMPARE(full.at(1).first().toBool(), false);
    QCOMPARE(button->text(), QStringLiteral("Full screen"));
    QVERIFY(sameIcon(button->icon(), restore));

    // Escape in full screen: the window resets the bar without a signal.
    button->click();
    // Drops the signal of the click just made, so that the spy shows whether the reset sends one.
    full.clear();
    bar.resetFullScreenButton(false);
    QVERIFY(full.isEmpty());
    // The checked state has to go back as well as text and icon. If it stayed, the next click
    // would send false and not true.
    QVERIFY(!button->isChecked());
    QCOMPARE(button->text(), QStringLiteral("Full screen"));
    QVERIFY(sameIcon(button->icon(), restore));
    button->click();
    QCOMPARE(full.count(), 1);
    QCOMPARE(full.first().first().toBool(), true);
}

// Creates the application object and runs the slots above. The class with Q_OBJECT sits in this
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(tst_FloatOperationWidget)

#include "tst_floatoperationwidget.moc"
