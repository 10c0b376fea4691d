// The settings dialog frame on stand-in pages: which index buttons each role
// sees and in which order, the page it opens on, the relays to the meeting
// window, host pages closing when the own role drops, and the configuration
// written when the dialog goes.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "settings/mediasettingwidget.h"
#include "settings/subsettingpanelbase.h"

#include <QAbstractButton>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// The own participant's id. Other ids are derived from it: 8 for another participant and 14 for
// the own id after a rejoin.
constexpr uint32_t kSelf = 7;

// The table of pages the dialog is built from: position, id, button text, audience.
struct PageRow
{
    SettingsPagePosition position;
    const char *id;
    const char *title;
    SettingsPageAudience audience;
};

// The row order is the expected order of buttons and pages. Hosts see all nine rows; members lose
// MeetingManage and backgroudSetting, which shifts the rest: videoSettingPanel is at 2 for hosts
// and 1 for members, OurCompany at 8 and 6. The tests hold such positions as plain numbers, so a
// row added or moved here means changing them too. Ids are matched exactly as spelled.
const PageRow kPages[] = {
    {SettingsPagePosition::MeetingManage, "MeetingManage", "MeetingManage",
     SettingsPageAudience::Hosts},
    {SettingsPagePosition::RoomAllocation, "RoomAllocationSettingPanel", "RoomAllocationSetting",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::Video, "videoSettingPanel", "Video Setting",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::Audio, "audioSettingPanel", "Audio Setting",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::VideoRecord, "videoRecordSettingPanel", "Record Setting",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::ScreenShare, "screenShareSettingPanel", "Share Setting",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::Background, "backgroudSetting", "courseBackgroudSetting",
     SettingsPageAudience::Hosts},
    {SettingsPagePosition::Statistics, "statisticsPanel", "Statistics",
     SettingsPageAudience::Everyone},
    {SettingsPagePosition::About, "OurCompany", "About US", SettingsPageAudience::Everyone},
};

// A page with nothing but an id and a title. The signal that the relay test emits comes from the
// base class.
class StandInPage : public SubSettingPanelBase
{
    Q_OBJECT

public:
    StandInPage(const QString &id, const QString &title, QWidget *parent)
        : SubSettingPanelBase(parent)
        , m_id(id)
        , m_title(title)
    {
    }
    QString panelName() const override { return m_id; }
    QString panelTitle() const override { return m_title; }

private:
    QString m_id;
    QString m_title;
};

// Registers the pages in reverse, so the order can only come from the positions.
SettingsPageRegistry standInRegistry()
{
    SettingsPageRegistry registry;
    // The cast to int matters: std::size is unsigned, and an unsigned counter would never drop
    // below zero to end the loop.
    for (int i = int(std::size(kPages)) - 1; i >= 0; --i) {
        const PageRow row = kPages[i];
        // The row is captured by value, because the factory runs later, when a dialog is built,
        // and the loop's local copy is gone by then.
        registry.add(row.position, row.audience, [row](QWidget *parent) {
            return new StandInPage(QString::fromLatin1(row.id), QString::fromLatin1(row.title),
                                   parent);
        });
    }
    return registry;
}

// The index buttons in the column's order.
QList<QPushButton *> indexButtons(MediaSettingWidget *dialog)
{
    QList<QPushButton *> buttons;
    auto *column = dialog->findChild<QWidget *>(QStringLiteral("widget_index_panel"));
    // Walks the layout instead of searching the children, since only the layout tells the order on
    // screen. Spacers and other widgets fail the cast and are skipped. Without the column the list
    // is empty, which the size checks then report.
    for (int i = 0; column && i < column->layout()->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(column->layout()->itemAt(i)->widget())) {
            buttons.append(button);
        }
    }
    return buttons;
}

QStringList texts(const QList<QPushButton *> &buttons)
{
    QStringList list;
    for (QPushButton *button : buttons) {
        list.append(button->text());
    }
    return list;
}

// Returns a list and not one index, so that no checked button and several checked buttons can both
// be told from the normal case.
QList<int> checkedPositions(const QList<QPushButton *> &buttons)
{
    QList<int> checked;
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked()) {
            checked.append(i);
        }
    }
    return checked;
}

// Filters kPages as the dialog should. With host false the seven rows for everyone remain, from
// RoomAllocationSettingPanel to OurCompany. expectedTitles() applies the same filter, so both
// lists share their positions.
QStringList expectedIds(bool host)
{
    QStringList ids;
    for (const PageRow &row : kPages) {
        if (host || row.audience == SettingsPageAudience::Everyone) {
            ids.append(QString::fromLatin1(row.id));
        }
    }
    return ids;
}

QStringList expectedTitles(bool host)
{
    QStringList titles;
    for (const PageRow &row : kPages) {
        if (host || row.audience == SettingsPageAudience::Everyone) {
            titles.append(QString::fromLatin1(row.title));
        }
    }
    return titles;
}

} // namespace

class tst_MediaSettingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void indexButtonsByRole_data();
    void indexButtonsByRole();
    void opensOnPage_data();
    void opensOnPage();
    void clickingSwitchesPage();
    void relaysHideNoVideoUsers();
    void hostPagesCloseWhenRoleDrops_data();
    void hostPagesCloseWhenRoleDrops();
    void configurationWrittenOnClose();
    void sizes();

private:
    void setRole(int role);
    MediaSettingWidget *open(const QString &panelId);

    // Built once and shared by all tests, so a test that changes the configuration has to put it
    // back.
    std::unique_ptr<FakeServices> m_fakes;
    SettingsPageRegistry m_registry;
    // Turns null by itself when the dialog is deleted, which lets a test wait for a closed dialog
    // to go and makes the delete in cleanup() harmless afterwards.
    QPointer<MediaSettingWidget> m_dialog;
};

void tst_MediaSettingWidget::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    m_registry = standInRegistry();
}

void tst_MediaSettingWidget::init()
{
    m_fakes->resetFakes();
    // Every test starts as a member. This also brings the own id back to kSelf after the rejoin
    // row has changed it.
    setRole(PeerInfo::kRoleMember);
}

void tst_MediaSettingWidget::cleanup()
{
    // Runs after failed tests too, so no dialog is left listening to the fakes when the next test
    // resets them or when cleanupTestCase() destroys them.
    delete m_dialog;
}

void tst_MediaSettingWidget::cleanupTestCase()
{
    m_fakes.reset();
}

// Called before open(), as the tests expect the dialog to choose its pages by the role in force
// when it is built.
void tst_MediaSettingWidget::setRole(int role)
{
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), role);
    m_fakes->room()->setCurrentId(kSelf);
}

// Only the pointer is replaced, so an earlier dialog must be gone before the next call. The pages
// come from the shared registry and not from the real ones.
MediaSettingWidget *tst_MediaSettingWidget::open(const QString &panelId)
{
    m_dialog = new MediaSettingWidget(panelId, m_registry);
    return m_dialog;
}

void tst_MediaSettingWidget::indexButtonsByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("buttons");
    // The counts are written out and not taken from kPages: nine rows in all, less the two for
    // hosts alone.
    QTest::newRow("host") << PeerInfo::kRoleHost << 9;
    QTest::newRow("co-host") << PeerInfo::kRoleCoHost << 9;
    QTest::newRow("member") << PeerInfo::kRoleMember << 7;
}

void tst_MediaSettingWidget::indexButtonsByRole()
{
    QFETCH(int, role);
    QFETCH(int, buttons);
    setRole(role);
    // A co-host counts as a host here and gets the same pages.
    const bool host = role != PeerInfo::kRoleMember;

    MediaSettingWidget *dialog = open(QStringLiteral("videoSettingPanel"));
    const QList<QPushButton *> list = indexButtons(dialog);
    QCOMPARE(list.size(), buttons);
    QCOMPARE(texts(list), expectedTitles(host));
    QCOMPARE(dialog->panelNames(), expectedIds(host));
    for (QPushButton *button : list) {
        QCOMPARE(button->objectName(), QStringLiteral("settingIndexBtn"));
        QVERIFY(button->isCheckable());
    }
    // The button of the n-th row shows the n-th page of the stack.
    for (int i = 0; i < list.size(); ++i) {
        list.at(i)->click();
        QCOMPARE(dialog->currentPanelName(), expectedIds(host).at(i));
    }
}

// The checked row depends on the role: room allocation is row 1 for a host, behind MeetingManage,
// but row 0 for a member. An id that is unknown, empty or not open to the role falls back to the
// video page with no button checked, although that page has a button.
void tst_MediaSettingWidget::opensOnPage_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("panelId");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<int>>("checked"); // rows of the checked index buttons

    const QString video = QStringLiteral("videoSettingPanel");
    QTest::newRow("host, room allocation") << PeerInfo::kRoleHost << "RoomAllocationSettingPanel"
                                           << "RoomAllocationSettingPanel" << QList<int>{1};
    QTest::newRow("member, room allocation")
        << PeerInfo::kRoleMember << "RoomAllocationSettingPanel"
        << "RoomAllocationSettingPanel" << QList<int>{0};
    QTest::newRow("host, meeting management") << PeerInfo::kRoleHost << "MeetingManage"
                                              << "MeetingManage" << QList<int>{0};
    QTest::newRow("host, background") << PeerInfo::kRoleHost << "backgroudSetting"
                                      << "backgroudSetting" << QList<int>{6};
    QTest::newRow("member, about") << PeerInfo::kRoleMember << "OurCompany"
                                   << "OurCompany" << QList<int>{6};
    QTest::newRow("member, audio") << PeerInfo::kRoleMember << "audioSettingPanel"
                                   << "audioSettingPanel" << QList<int>{2};
    QTest::newRow("unknown id") << PeerInfo::kRoleHost << "noSuchPanel" << video << QList<int>{};
    QTest::newRow("empty id") << PeerInfo::kRoleMember << "" << video << QList<int>{};
    QTest::newRow("member, host-only meeting management")
        << PeerInfo::kRoleMember << "MeetingManage" << video << QList<int>{};
    QTest::newRow("member, host-only background")
        << PeerInfo::kRoleMember << "backgroudSetting" << video << QList<int>{};
}

void tst_MediaSettingWidget::opensOnPage()
{
    QFETCH(int, role);
    QFETCH(QString, panelId);
    QFETCH(QString, shown);
    QFETCH(QList<int>, checked);
    setRole(role);

    MediaSettingWidget *dialog = open(panelId);
    QCOMPARE(dialog->currentPanelName(), shown);
    // An empty list in the data demands that no button at all is checked.
    QCOMPARE(checkedPositions(indexButtons(dialog)), checked);
}

void tst_MediaSettingWidget::clickingSwitchesPage()
{
    // The unknown id gives a start with no checked button, so the first click has nothing to
    // uncheck.
    MediaSettingWidget *dialog = open(QStringLiteral("noSuchPanel"));
    const QList<QPushButton *> buttons = indexButtons(dialog);
    QVERIFY(checkedPositions(buttons).isEmpty());

    // Any click checks its button alone; a second click keeps it checked.
    for (int row : {4, 0, 6, 6, 2}) {
        // The clicks go forward, back, to the last row twice and to the middle. Row 4 is
        // screenShareSettingPanel, since the member's list starts at room allocation.
        buttons.at(row)->click();
        QCOMPARE(checkedPositions(buttons), QList<int>{row});
        QCOMPARE(dialog->currentPanelName(), expectedIds(false).at(row));
    }
    // Changing the page from code must move the check mark just as a click does.
    dialog->showPanel(QStringLiteral("OurCompany"));
    QCOMPARE(checkedPositions(buttons), QList<int>{6});
    dialog->showPanel(QStringLiteral("noSuchPanel")); // changes nothing
    QCOMPARE(checkedPositions(buttons), QList<int>{6});
    QCOMPARE(dialog->currentPanelName(), QStringLiteral("OurCompany"));
}

void tst_MediaSettingWidget::relaysHideNoVideoUsers()
{
    MediaSettingWidget *dialog = open(QString());
    QSignalSpy spy(dialog, &MediaSettingWidget::sigHideNoVideoUsers);
    // The signal is emitted on two different pages, and a count of 2 means that each emission is
    // passed on exactly once.
    emit dialog->panel(QStringLiteral("videoSettingPanel"))->sigHideNoVideoUsers();
    emit dialog->panel(QStringLiteral("RoomAllocationSettingPanel"))->sigHideNoVideoUsers();
    QCOMPARE(spy.count(), 2);
}

void tst_MediaSettingWidget::hostPagesCloseWhenRoleDrops_data()
{
    QTest::addColumn<QString>("openOn");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<int>("checkedAfter");
    // The own id when the role drops: a rejoin while the dialog is open
    // brings a new one.
    QTest::addColumn<uint32_t>("ownId");
    // checkedAfter counts in the member's list, which is what remains after the drop: the video
    // page is row 1 and OurCompany row 6. A user on a host page is moved to the video page, and
    // this time its button is checked.
    QTest::newRow("on a host page") << "MeetingManage"
                                    << "videoSettingPanel" << 1 << kSelf;
    QTest::newRow("on another page") << "OurCompany"
                                     << "OurCompany" << 6 << kSelf;
    QTest::newRow("after a rejoin") << "MeetingManage"
                                    << "videoSettingPanel" << 1 << kSelf + 7;
}

void tst_MediaSettingWidget::hostPagesCloseWhenRoleDrops()
{
    QFETCH(QString, openOn);
    QFETCH(QString, shownAfter);
    QFETCH(int, checkedAfter);
    QFETCH(uint32_t, ownId);
    setRole(PeerInfo::kRoleHost);
    MediaSettingWidget *dialog = open(openOn);
    // A guarded pointer, so that the test can see the page deleted and not merely hidden.
    QPointer<SubSettingPanelBase> manage = dialog->panel(QStringLiteral("MeetingManage"));
    QVERIFY(manage);
    if (ownId != kSelf) {
        // The own id changes from 7 to 14 while the dialog is open and the role stays host. The
        // dialog must therefore compare updates with the current id, not with the one it was
        // opened under.
        m_fakes->room()->setCurrentId(ownId);
        m_fakes->room()->setPeer(ownId, QStringLiteral("Self"), PeerInfo::kRoleHost);
    }

    // Another participant's change and a role that stays a host change nothing.
    const PeerInfo other = FakeRoomService::makePeer(kSelf + 1, QStringLiteral("Other"));
    const PeerInfo coHost
        = FakeRoomService::makePeer(kSelf, QStringLiteral("Self"), PeerInfo::kRoleCoHost);
    m_fakes->room()->emitOnKernel([&](FakeRoomService *s) {
        emit s->sigPeerUpdate(other);
        emit s->sigPeerUpdate(coHost);
    });
    // Both updates must have reached the dialog before the count is read; otherwise nine buttons
    // would prove nothing.
    m_fakes->flush();
    QCOMPARE(indexButtons(dialog).size(), 9);

    const PeerInfo member = FakeRoomService::makePeer(ownId, QStringLiteral("Self"));
    // makePeer() without a role gives the plain member here, and the update carries the id in
    // force, 7 or 14.
    m_fakes->room()->emitOnKernel([&](FakeRoomService *s) { emit s->sigPeerUpdate(member); });
    // The update starts on the kernel's side and so takes effect a little later. Once the buttons
    // are down to seven, the checks below no longer wait: page, titles and selection must have
    // changed together with them.
    QTRY_COMPARE(indexButtons(dialog).size(), 7);
    QVERIFY(!manage);
    QCOMPARE(texts(indexButtons(dialog)), expectedTitles(false));
    QCOMPARE(dialog->panelNames(), expectedIds(false));
    QCOMPARE(dialog->currentPanelName(), shownAfter);
    QCOMPARE(checkedPositions(indexButtons(dialog)), QList<int>{checkedAfter});

    // The remaining buttons still reach their own pages.
    const QList<QPushButton *> buttons = indexButtons(dialog);
    // Removing the first row moves the others up, so a button still tied to its old index would
    // open its neighbour's page.
    for (int i = 0; i < buttons.size(); ++i) {
        buttons.at(i)->click();
        QCOMPARE(dialog->currentPanelName(), expectedIds(false).at(i));
    }
    // The loop ended on the last page. Asking for a page that has been closed must leave that one
    // showing.
    dialog->showPanel(QStringLiteral("MeetingManage"));
    QCOMPARE(dialog->currentPanelName(), expectedIds(false).last());
}

void tst_MediaSettingWidget::configurationWrittenOnClose()
{
    QUserConfig &config = m_fakes->context()->userConfig();
    config.setUserId(QStringLiteral("42"));
    config.setUserName(QStringLiteral("Ann"));
    QFile::remove(config.filePath());

    // Nothing changed: the file is written all the same.
    MediaSettingWidget *dialog = open(QString());
    dialog->show();
    // Opening and showing the dialog must not write anything; only closing it does.
    QVERIFY(!QFile::exists(config.filePath()));
    dialog->close();
    // The deletion follows the close later, through the event loop. The file is looked at only
    // once the dialog is gone, because that is when the configuration must have been written.
    QTRY_VERIFY(!m_dialog);
    QVERIFY(QFile::exists(config.filePath()));

    // A change a page made in the model reaches the file.
    config.settingsModel()->setHideNoVideoPeers(true);
    dialog = open(QString());
    dialog->show();
    // Removed while the dialog is open, so the value read below can only come from this second
    // close.
    QFile::remove(config.filePath());
    dialog->close();
    QTRY_VERIFY(!m_dialog);
    // Read back from disk and not through the model, which would return the value even if nothing
    // had been saved. QSettings ignores the key's leading slash, so the value sits in the group
    // sUserRecords.
    QSettings file(config.filePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("/sUserRecords/kHideNoVideoPeersControl")).toBool(), true);
    // The configuration outlives this test, so the default has to be put back for those that
    // follow.
    config.settingsModel()->setHideNoVideoPeers(false);
}

void tst_MediaSettingWidget::sizes()
{
    MediaSettingWidget *dialog = open(QString());
    dialog->show();
    // The layout hands out the final sizes when the window is shown, so they are measured only
    // after it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->size(), QSize(750, 600));
    // Equal limits mean the user can't resize the dialog.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("MediaSettingTitleWidget"))->height(), 50);
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("settings_close_btn"))->size(),
             QSize(16, 16));
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("widget_index_panel"))->width(), 142);
    for (QPushButton *button : indexButtons(dialog)) {
        // Every button has the same size whatever its text; in the column of 142 pixels its 130
        // leave 12 for the margins.
        QCOMPARE(button->size(), QSize(130, 33));
    }
    // The configuration test relies on this attribute: without it close() would only hide the
    // dialog and m_dialog would never turn null.
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog->windowFlags() & Qt::Tool);
}

// Widgets need an application object, which this macro creates before running the tests. The moc
// code included after it covers both StandInPage and the test class.
QTEST_MAIN(tst_MediaSettingWidget)
#include "tst_mediasettingwidget.moc"
