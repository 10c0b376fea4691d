// The settings dialog with the client's own pages: their places among the
// index buttons, the relays of the share, room allocation and director
// signals to the meeting window, the host row of the room allocation page,
// and screenshots of every page in both languages as host and as member.
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/textutils.h"
#include "settings/mediasettingwidget.h"
#include "settings/submeetingmanage.h"
#include "settings/subroomallocationsetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Drives the complete settings dialog on top of one set of fake services that lives for the whole
// run. Before each test the fakes are reset and the local user becomes a plain member; a test that
// needs another role sets it before it opens the dialog, because the pages are chosen from the
// role while the dialog is built. The tests then click controls found by object name and look at
// the dialog's signals, its page list or the calls that the fakes recorded. The dialog is held in
// one guarded pointer, which cleanup deletes after each test.
constexpr uint32_t kSelf = 7;

// The client's pages in the order of their index buttons.
const QStringList kOwnPages = {"MeetingManage",           "RoomAllocationSettingPanel",
                               "videoSettingPanel",       "audioSettingPanel",
                               "videoRecordSettingPanel", "screenShareSettingPanel",
                               "backgroudSetting",        "OurCompany"};
// The pages built for hosts only.
const QStringList kHostPages = {"MeetingManage", "backgroudSetting"};

// Keeps the order of the given names and drops those that are not in kOwnPages, so comparing the
// result checks both which pages are there and in what order. A name such as statisticsPanel is
// left out and cannot disturb the comparison.
QStringList ownPagesIn(const QStringList &names)
{
    QStringList own;
    for (const QString &name : names) {
        if (kOwnPages.contains(name)) {
            own.append(name);
        }
    }
    return own;
}

} // namespace

class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void builtinPages();
    void pagesByRole_data();
    void pagesByRole();
    void relays();
    void hostRowFollowsRole();
    void statisticsHeadingsFit_data();
    void statisticsHeadingsFit();
    void screenshots_data();
    void screenshots();

private:
    void setRole(int role);
    MediaSettingWidget *open(const QString &panelId);

    std::unique_ptr<FakeServices> m_fakes;
    // Becomes null by itself when the dialog is deleted, so a test may delete the dialog early and
    // cleanup then deletes a null pointer, which does nothing.
    QPointer<MediaSettingWidget> m_dialog;
};

void tst_SettingsDialog::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_SettingsDialog::init()
{
    m_fakes->resetFakes();
    setRole(PeerInfo::kRoleMember);
}

// Runs after a failed check too, since a failing QVERIFY or QCOMPARE only returns from the test
// function; no dialog is carried over into the next test.
void tst_SettingsDialog::cleanup()
{
    delete m_dialog;
}

void tst_SettingsDialog::cleanupTestCase()
{
    m_fakes.reset();
}

// Enters the local user as a peer with the given role, then makes that peer the current one. Call
// it before open() when the role should decide which pages are built.
void tst_SettingsDialog::setRole(int role)
{
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"), role);
    m_fakes->room()->setCurrentId(kSelf);
}

// Shows the dialog but does not wait until it is on the screen; tests that measure or take
// pictures wait for that themselves. A second call replaces the pointer without deleting the
// dialog it held, so the earlier one has to be deleted first.
MediaSettingWidget *tst_SettingsDialog::open(const QString &panelId)
{
    m_dialog = new MediaSettingWidget(panelId);
    m_dialog->show();
    return m_dialog;
}

void tst_SettingsDialog::builtinPages()
{
    using P = SettingsPagePosition;
    const SettingsPageRegistry &pages = SettingsPageRegistry::builtin();
    for (P position : {P::MeetingManage, P::RoomAllocation, P::Video, P::Audio, P::VideoRecord,
                       P::ScreenShare, P::Background, P::About}) {
        QVERIFY(pages.contains(position));
    }
    QCOMPARE(pages.entries().first().audience, SettingsPageAudience::Hosts);
    // The loop compares nothing if there is no background entry, and relies on the contains()
    // checks above to have proved that there is one.
    for (const SettingsPageRegistry::Entry &entry : pages.entries()) {
        if (entry.position == P::Background) {
            QCOMPARE(entry.audience, SettingsPageAudience::Hosts);
        }
    }
}

void tst_SettingsDialog::pagesByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("own");
    QTest::newRow("host") << PeerInfo::kRoleHost << kOwnPages;
    QTest::newRow("co-host") << PeerInfo::kRoleCoHost << kOwnPages;
    // The member's list is derived from the full one: eight names less MeetingManage and
    // backgroudSetting leave six, in unchanged order.
    QStringList memberPages = kOwnPages;
    for (const QString &page : kHostPages) {
        memberPages.removeAll(page);
    }
    QTest::newRow("member") << PeerInfo::kRoleMember << memberPages;
}

void tst_SettingsDialog::pagesByRole()
{
    QFETCH(int, role);
    QFETCH(QStringList, own);
    setRole(role);
    MediaSettingWidget *dialog = open(QStringLiteral("screenShareSettingPanel"));
    // The dialog may list further pages, so only the client's own are compared.
    QCOMPARE(ownPagesIn(dialog->panelNames()), own);
    QCOMPARE(dialog->currentPanelName(), QStringLiteral("screenShareSettingPanel"));
    // The meeting management page asks for the room only when it is built.
    m_fakes->flush();
    // Host and co-host get the meeting management page and so cause one request; a member's dialog
    // must cause none. The flush before this lets queued calls reach the fake, without which a
    // count of 0 would prove nothing.
    QCOMPARE(m_fakes->admin()->count("getRoomInfo"), role == PeerInfo::kRoleMember ? 0 : 1);
}

// Clicks the controls without opening their pages first: the dialog was opened without naming one,
// and click() works on a hidden widget as long as it is enabled. This also needs the pages to
// exist as children of the dialog from the start.
void tst_SettingsDialog::relays()
{
    MediaSettingWidget *dialog = open(QString());
    QSignalSpy style(dialog, &MediaSettingWidget::sigSetShareStyleByLocal);
    QSignalSpy background(dialog, &MediaSettingWidget::sigHideBackground);
    QSignalSpy hide(dialog, &MediaSettingWidget::sigHideNoVideoUsers);

    dialog->findChild<QRadioButton *>(QStringLiteral("three_point_radio"))->click();
    dialog->findChild<QRadioButton *>(QStringLiteral("system_default"))->click();
    // Selecting the second button also unchecks the first, so a relay that reacted to every toggle
    // would give more than two signals here.
    QCOMPARE(style.count(), 2);
    QCOMPARE(style.at(0).at(0).value<ShareStyle>(), ThreePoint);
    QCOMPARE(style.at(1).at(0).value<ShareStyle>(), SystemDefault);

    dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_isDirector"))->click();
    QCOMPARE(background.count(), 1);
    // The first click has to report true and the second false, so the box must start unchecked.
    QCOMPARE(background.at(0).at(0).toBool(), true);
    dialog->findChild<QCheckBox *>(QStringLiteral("checkBox_isDirector"))->click();
    QCOMPARE(background.at(1).at(0).toBool(), false);

    dialog->findChild<QRadioButton *>(QStringLiteral("radioButton_showCustom"))->click();
    QCOMPARE(hide.count(), 1);
}

// Covers both ways to the member's view: a dialog opened as a member, and one opened as a host
// whose user loses the role while it is open.
void tst_SettingsDialog::hostRowFollowsRole()
{
    setRole(PeerInfo::kRoleMember);
    // The cast gives null when the dialog has no such page or the page is of another type, so the
    // callers depend on the page being there for members and hosts alike.
    auto allocation = [](MediaSettingWidget *dialog) {
        return qobject_cast<SubRoomAllocationSetting *>(
            dialog->panel(QStringLiteral("RoomAllocationSettingPanel")));
    };
    QVERIFY(!allocation(open(QString()))->isHostRowVisible());
    delete m_dialog;

    setRole(PeerInfo::kRoleHost);
    MediaSettingWidget *dialog = open(QStringLiteral("RoomAllocationSettingPanel"));
    QVERIFY(allocation(dialog)->isHostRowVisible());
    // No role is passed here; that the result does not count as a host is what the hidden row
    // below shows.
    const PeerInfo member = FakeRoomService::makePeer(kSelf, QStringLiteral("Self"));
    m_fakes->room()->emitOnKernel([&](FakeRoomService *s) { emit s->sigPeerUpdate(member); });
    // Runs the event loop until the row is hidden, so the update may still be on its way when the
    // emit returns.
    QTRY_VERIFY(!allocation(dialog)->isHostRowVisible());
    // Checked without another wait: by the time the row is hidden, the hosts' page must be gone as
    // well, while the page the user is looking at stays selected.
    QVERIFY(!dialog->panel(QStringLiteral("MeetingManage")));
    QCOMPARE(dialog->currentPanelName(), QStringLiteral("RoomAllocationSettingPanel"));
}

void tst_SettingsDialog::statisticsHeadingsFit_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("zh") << QStringLiteral("zh");
}

// Loads the real translation and style sheet before opening the page, because heading texts, font
// and margins together decide whether a heading fits.
void tst_SettingsDialog::statisticsHeadingsFit()
{
    QFETCH(QString, language);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
    qApp->installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    open(QStringLiteral("statisticsPanel"));
    // Column widths and header height are only final once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    auto *table = m_dialog->findChild<QTableView *>(QStringLiteral("statisticsVideoTableView"));
    QVERIFY(table && table->isVisible());
    QHeaderView *header = table->horizontalHeader();
    const QFontMetrics metrics = header->fontMetrics();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Every heading reads whole in its column: wrapped, no word wider than the
    // column, all its lines inside the header.
    for (int section = 0; section < header->count(); ++section) {
        const QString text = table->model()->headerData(section, Qt::Horizontal).toString();
        // The margin counts on both sides: a section 100 wide with a margin of 4 leaves 92 for
        // text.
        const int room = header->sectionSize(section) - 2 * margin;
        // The rectangle is as wide as the column but 1000 high, so only the width forces line
        // breaks. A single word that cannot be broken makes the result wider than the room, which
        // the width check below then catches.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, text);
        QVERIFY2(needed.width() <= room && needed.height() + 2 * margin <= header->height(),
                 qPrintable(QStringLiteral("%1 needs %2x%3 in %4x%5")
                                .arg(text)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room)
                                .arg(header->height() - 2 * margin)));
    }
    qApp->removeTranslator(&translator);
    qApp->setStyleSheet(QString());
}

// Gives four rows, each language as host and as member; the row names are built from the language
// code, as in "en host".
void tst_SettingsDialog::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("role");
    for (const char *language : {"en", "zh"}) {
        QTest::addRow("%s host", language) << QString::fromLatin1(language) << PeerInfo::kRoleHost;
        QTest::addRow("%s member", language)
            << QString::fromLatin1(language) << PeerInfo::kRoleMember;
    }
}

void tst_SettingsDialog::screenshots()
{
    QFETCH(QString, language);
    QFETCH(int, role);
    // A variable that is set but empty counts as not set.
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    setRole(role);
    // The room, agenda and replies are put in place before the dialog opens, because pages may ask
    // for them as soon as they are built.
    Room room;
    room.isrecord = true;
    room.isshowagenda = true;
    m_fakes->room()->setRoom(room);
    Period first;
    first.id = 11;
    first.title = language == "zh" ? QStringLiteral("开幕式") : QStringLiteral("Opening session");
    // A copy of the first period, so the two differ only in id, title and the progress flag.
    Period second = first;
    second.id = 12;
    second.title = language == "zh" ? QStringLiteral("病例讨论") : QStringLiteral("Case review");
    second.inprogress = true;
    m_fakes->roomBiz()->setPeriods({{11, first}, {12, second}});
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
    m_fakes->roomBiz()->setReply(QStringLiteral("getCurrentPeriod"), 0);
    m_fakes->admin()->setRoomInfoReply(
        json{{"room", {{"roompass", "2468"}, {"adminpass", "1357"}, {"isrecord", 1}}}});
    m_fakes->admin()->setReply(QStringLiteral("getRoomInfo"), 0);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
    qApp->installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    MediaSettingWidget *dialog = open(QString());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    m_fakes->flush();
    // Gives a start such as settings_en_host_, to which the panel name is added, so the pictures
    // of the four rows do not overwrite each other.
    const QString prefix = QStringLiteral("settings_%1_%2_")
                               .arg(language, role == PeerInfo::kRoleMember ? "member" : "host");
    const QList<QPushButton *> buttons
        = dialog->findChildren<QPushButton *>(QStringLiteral("settingIndexBtn"));
    for (QPushButton *button : buttons) {
        button->click();
        // Lets the newly selected page lay itself out and paint before the picture is taken.
        QCoreApplication::processEvents();
        // An empty result means that no picture was saved. The file is named after the page the
        // dialog reports as current, not after the button.
        QVERIFY(!saveScreenshot(dialog, prefix + dialog->currentPanelName()).isEmpty());
    }
    // A member's dialog has no such page, so the cast gives null and the password window is
    // skipped.
    if (auto *manage = qobject_cast<SubMeetingManage *>(dialog->panel("MeetingManage"))) {
        manage->openEditPanel(QStringLiteral("roompass"));
        QDialog *window = manage->passwordWindow(QStringLiteral("roompass"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!saveScreenshot(window, prefix + "password_window").isEmpty());
    }

    // The dialog goes first; otherwise clearing the style sheet and removing the translator would
    // restyle it and send it a language change.
    delete m_dialog;
    qApp->setStyleSheet(QString());
    qApp->removeTranslator(&translator);
}

QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
