// The agenda popup on the shared fakes: which period it opens on, how the
// period box behaves, the information lines of a period and the text of each
// speaker row by display style.

#include "meeting/panels/agendaspeakeritem.h"
#include "meeting/panels/agendaviewitem.h"
#include "meeting/panels/agendaviewwidget.h"
#include "meeting/panels/floatoperationwidget.h"
#include "meeting/panels/qschedulecombobox.h"

#include "base/textutils.h"

#include "fakeservices.h"
#include "screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

using PeriodMap = QMap<uint32_t, Period>;

// A period keyed by its id whose chairs line names it ("C<id>").
Period period(uint32_t id, bool inprogress = false)
{
    Period p;
    p.id = id;
    p.bizid = id;
    p.title = QStringLiteral("Period %1").arg(id);
    p.chairs = QStringLiteral("C%1").arg(id);
    p.inprogress = inprogress;
    return p;
}

// The parameters follow the order in which a row is read. An empty speaktime, unit or speakers is
// a valid case that the rows have to handle.
Speaker speaker(int displaystyle, const QString &title, const QString &speakers,
                const QString &unit, const QString &speaktime = QString())
{
    Speaker s;
    s.displaystyle = displaystyle;
    s.title = title;
    s.speakers = speakers;
    s.unit = unit;
    s.speaktime = speaktime;
    return s;
}

// The wrapper that the rich-text labels put around their content. The argument goes in unescaped,
// so an expected text with markup has to be passed in its escaped form.
QString para(const QString &html)
{
    return QStringLiteral("<p style='line-height:24px'>%1</p>").arg(html);
}

QList<AgendaViewWidget *> agendaWindows()
{
    QList<AgendaViewWidget *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Other windows, such as the list of a combo box, are top-level widgets too, so the type
        // is checked. Hidden popups do not count as open.
        if (auto *popup = qobject_cast<AgendaViewWidget *>(window); popup && popup->isVisible()) {
            found << popup;
        }
    }
    return found;
}

// The chairs value of the period on display, or "" when none is shown.
QString shownChairs(AgendaViewWidget *widget)
{
    const auto items = widget->findChildren<AgendaViewItem *>();
    // No item and an item without a chairs line give different texts, so a test expecting an empty
    // string does not pass by a missing label.
    if (items.isEmpty()) {
        return QString();
    }
    auto *label = items.first()->findChild<QLabel *>(QStringLiteral("labelChairs"));
    return label ? label->text() : QStringLiteral("<no chairs line>");
}

QString loadStyleSheet()
{
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    // Without the resource the result is an empty sheet, and the test goes on unstyled.
    if (!sheet.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Factor 1.0 keeps the sizes of the sheet as designed.
    return scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0);
}

// A period with long names, many speakers and every row style.
Period longPeriod(bool zh)
{
    Period p;
    p.id = 2;
    p.title = zh ? QStringLiteral("第二单元：面向大规模分布式系统的可观测性与故障演练实践研讨")
                 : QStringLiteral("Unit two: observability and failure drills for large "
                                  "distributed systems, a hands-on seminar");
    p.chairsname = QString(); // the translated caption
    p.chairs = zh ? QStringLiteral("欧阳明远、司马静怡、诸葛慧敏")
                  : QStringLiteral("Dr. Maximilian Alexander Featherstonehaugh-Worthington, "
                                   "Prof. Annabelle Christina Montgomery-Richardson, "
                                   "Dr. Bartholomew Fitzgerald");
    p.hostsname = zh ? QStringLiteral("主持") : QStringLiteral("Hosts");
    p.hosts = zh ? QStringLiteral("上官婉清") : QStringLiteral("Ann Lee, Bob Stone");
    p.remarks = zh ? QStringLiteral("慕容雪、东方明") : QStringLiteral("Cid Park");
    p.inprogress = true;
    const QString unit = zh ? QStringLiteral("国家超级计算中心软件研究所")
                            : QStringLiteral("Institute of Software, National Supercomputing "
                                             "Centre");
    // The nine rows get the keys 0 to 8: one sub-period, six talks, a sub-host line and the lunch.
    uint32_t key = 0;
    p.speakers.insert(
        key++,
        speaker(1,
                zh ? QStringLiteral(
                    "上午场：开幕式、主旨演讲与圆桌讨论，由各分会场主席轮流主持并介绍嘉宾")
                   : QStringLiteral("Morning session: opening ceremony, keynote talks and a round "
                                    "table, chaired in turn by the heads of each track"),
                "", "", "09:00-12:00"));
    for (int i = 0; i < 6; ++i) {
        QString title = zh ? QStringLiteral("分布式追踪在生产环境中的落地经验与常见误区（第%1讲）")
                           : QStringLiteral("Distributed tracing in production: lessons learned "
                                            "and common pitfalls, part %1");
        // The second talk gets a title long enough for several lines. The marker %1 is appended
        // after the repetition, so that the call of arg() further down still finds exactly one
        // place for the number.
        if (i == 1) {
            title = zh ? QStringLiteral("一个非常长的题目，").repeated(12) + "%1"
                       : QStringLiteral("A very long title that goes on, ").repeated(8) + "%1";
        }
        const QString names = zh ? QStringLiteral("欧阳明远、司马静怡")
                                 : QStringLiteral("Maximilian Featherstonehaugh, Ann Lee");
        // arg() replaces both occurrences of %1, so the rows run from "9:00-9:30" to
        // "14:00-14:30".
        p.speakers.insert(key++, speaker(0, title.arg(i + 1), names, unit,
                                         QStringLiteral("%1:00-%1:30").arg(9 + i)));
    }
    p.speakers.insert(key++,
                      speaker(2, zh ? QStringLiteral("茶歇主持") : QStringLiteral("Break host"),
                              zh ? QStringLiteral("上官婉清") : QStringLiteral("Bob Stone"), unit,
                              "10:30-10:45"));
    p.speakers.insert(key++, speaker(3, zh ? QStringLiteral("午餐") : QStringLiteral("Lunch"), "",
                                     "", "12:00-13:00"));
    return p;
}

} // namespace

// The fakes live for the whole run, while init and cleanup bring the scripted answers, the
// language and the open windows back to a known state around each test.
class tst_AgendaView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void periodSelection_data();
    void periodSelection();
    void failedAnswerLeavesPopupEmpty();
    void repeatedAnswerReplacesList();
    void switchingPeriods();
    void comboBoxClicks_data();
    void comboBoxClicks();
    void closeDeletes();
    void toolbarOpensAgenda_data();
    void toolbarOpensAgenda();
    void toolbarClickDuringCheck();
    void toolbarFollowsAgendaChange();

    void header_data();
    void header();
    void speakerRow_data();
    void speakerRow();
    void agendaTextIsNotMarkup();
    void longAgendaFitsTheWindow_data();
    void longAgendaFitsTheWindow();

    void screenshots_data();
    void screenshots();

private:
    // A popup that has received the fake's answer.
    AgendaViewWidget *openPopup();
    // Switches the translation, an empty language meaning none. Panels built afterwards start with
    // the new texts.
    void useLanguage(const QString &language);

    std::unique_ptr<FakeServices> m_fakes;
    // Qt keeps only a pointer to an installed translator, so it is a member and not a local of
    // useLanguage. The flag beside it says whether it has to be removed before the next load.
    QTranslator m_translator;
    bool m_translatorInstalled = false;
};

void tst_AgendaView::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_AgendaView::init()
{
    m_fakes->resetFakes();
    // The fake answers a call only when a reply is scripted. Each test starts with getPeriods
    // succeeding under code 0; hasPeriods stays unanswered until a test scripts it.
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 0);
}

// Runs after a failed test too. A failing check leaves the test function at once, so the popups it
// created on the heap are deleted here and not at its end.
void tst_AgendaView::cleanup()
{
    useLanguage(QString());
    // Popups of combo boxes are windows too, owned by their box.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->parentWidget()) {
            windows << window;
        }
    }
    for (const QPointer<QWidget> &window : windows) {
        delete window.data();
    }
}

void tst_AgendaView::cleanupTestCase()
{
    m_fakes.reset();
}

AgendaViewWidget *tst_AgendaView::openPopup()
{
    // The constructor asks for the agenda, so the fake must have its periods before this call. The
    // popup has no parent; cleanup deletes it if the test does not.
    auto *popup = new AgendaViewWidget(nullptr);
    m_fakes->flush();
    return popup;
}

void tst_AgendaView::useLanguage(const QString &language)
{
    // The previous translation is taken out before the same object loads another file. This also
    // makes a call with an empty language the way back to the untranslated texts.
    if (m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_translator);
        m_translatorInstalled = false;
    }
    if (!language.isEmpty()) {
        // A failed check leaves this helper but not the calling test, which continues without a
        // translation and is still marked as failed.
        QVERIFY(m_translator.load(QStringLiteral(":/talmire_%1.qm").arg(language)));
        QCoreApplication::installTranslator(&m_translator);
        m_translatorInstalled = true;
    }
}

void tst_AgendaView::periodSelection_data()
{
    QTest::addColumn<PeriodMap>("periods");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shown");

    QTest::newRow("no period: empty, enabled, nothing shown")
        << PeriodMap() << QStringList() << -1 << true << QString();
    // With one entry there is nothing to choose, so the box is locked while its period is shown
    // all the same.
    QTest::newRow("one period: shown, box disabled")
        << PeriodMap{{4, period(4)}} << QStringList{"Period 4"} << 0 << false << "C4";
    QTest::newRow("none in progress: the first")
        << PeriodMap{{5, period(5)}, {9, period(9)}, {12, period(12)}}
        << QStringList{"Period 5", "Period 9", "Period 12"} << 0 << true << "C5";
    // The map is written in the order 12, 5, 9, but a QMap iterates by key. The entries are
    // therefore 5, 9, 12, and period 9 stands at index 1.
    QTest::newRow("9 in progress of 5, 9, 12: the second entry")
        << PeriodMap{{12, period(12)}, {5, period(5)}, {9, period(9, true)}}
        << QStringList{"Period 5", "Period 9", "Period 12"} << 1 << true << "C9";
    // Periods 5 and 12 both claim to be in progress. The last match wins, so the expected index is
    // 2 and not 0.
    QTest::newRow("two in progress: the later one")
        << PeriodMap{{5, period(5, true)}, {9, period(9)}, {12, period(12, true)}}
        << QStringList{"Period 5", "Period 9", "Period 12"} << 2 << true << "C12";
}

void tst_AgendaView::periodSelection()
{
    QFETCH(PeriodMap, periods);
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    QFETCH(bool, enabled);
    QFETCH(QString, shown);

    m_fakes->roomBiz()->setPeriods(periods);
    AgendaViewWidget *popup = openPopup();

    // Asked once, queued onto the service's thread.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 1);
    // The question must run on the thread of the service and not on that of the popup.
    QVERIFY(m_fakes->roomBiz()->lastCall(QStringLiteral("getPeriods")).onOwnThread);

    auto *box = popup->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QVERIFY(box);
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    QCOMPARE(texts, entries);
    QCOMPARE(box->currentIndex(), current);
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(shownChairs(popup), shown);
    // One period item at most, whatever the combo box signalled on the way.
    QVERIFY(popup->findChildren<AgendaViewItem *>().size() <= 1);
    // An empty box has the index -1 and no data to compare. Otherwise the index is turned into a
    // period by the sorted keys: index 1 of 5, 9, 12 is period 9.
    if (current >= 0) {
        QCOMPARE(box->itemData(current).value<Period>().id,
                 periods.value(periods.keys().at(current)).id);
    }
}

void tst_AgendaView::failedAnswerLeavesPopupEmpty()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1, true)}});
    // A period in progress is available and would be shown on success, but the answer carries the
    // code 702 instead of 0.
    m_fakes->roomBiz()->setReply(QStringLiteral("getPeriods"), 702);
    AgendaViewWidget *popup = openPopup();

    auto *box = popup->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QCOMPARE(box->count(), 0);
    // The lock belongs to a list of exactly one entry, so an empty box stays enabled, as it does
    // for an empty agenda.
    QVERIFY(box->isEnabled());
    QCOMPARE(shownChairs(popup), QString());
}

// The service answers every listener whenever anyone asks: a later answer is
// the whole agenda again and replaces the list, counter included.
void tst_AgendaView::repeatedAnswerReplacesList()
{
    const PeriodMap three{{5, period(5)}, {9, period(9, true)}, {12, period(12)}};
    m_fakes->roomBiz()->setPeriods(three);
    AgendaViewWidget *popup = openPopup();
    auto *box = popup->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    QCOMPARE(box->count(), 3);

    // The lambda gets the service itself and emits the answer that the popup listens to, although
    // the popup has not asked again. The map is captured by copy, so it does not depend on this
    // function's local.
    m_fakes->roomBiz()->emitOnKernel(
        [three](FakeRoomBizService *s) { emit s->sigGetPeriodsRet(0, three); });
    m_fakes->flush();
    QCOMPARE(box->count(), 3);
    // Appending would give 6 here. The counter is compared beside count() because the box keeps it
    // separately and uses it to decide on the lock.
    QCOMPARE(box->itemCounter(), 3);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(shownChairs(popup), QStringLiteral("C9"));
    QCOMPARE(popup->findChildren<AgendaViewItem *>().size(), 1);

    // Down to one period: the box counts from zero again and locks.
    m_fakes->roomBiz()->emitOnKernel([](FakeRoomBizService *s) {
        emit s->sigGetPeriodsRet(0, PeriodMap{{12, period(12)}});
    });
    m_fakes->flush();
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemCounter(), 1);
    // The lock has to follow the new list: three entries left the box enabled, the single one
    // disables it.
    QVERIFY(!box->isEnabled());
    QCOMPARE(shownChairs(popup), QStringLiteral("C12"));

    // A failed answer later on keeps what is shown.
    m_fakes->roomBiz()->emitOnKernel(
        [](FakeRoomBizService *s) { emit s->sigGetPeriodsRet(702, PeriodMap()); });
    m_fakes->flush();
    // Neither the code nor the empty map may clear the popup, so the period of the last good
    // answer remains.
    QCOMPARE(box->count(), 1);
    QCOMPARE(shownChairs(popup), QStringLiteral("C12"));
}

void tst_AgendaView::switchingPeriods()
{
    m_fakes->roomBiz()->setPeriods({{5, period(5)}, {9, period(9)}, {12, period(12)}});
    AgendaViewWidget *popup = openPopup();
    auto *box = popup->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));

    // No period is in progress, so this is the item of period 5. The QPointer shows later whether
    // it was really deleted.
    QPointer<AgendaViewItem> first = popup->findChild<AgendaViewItem *>();
    box->setCurrentIndex(2);
    QCOMPARE(shownChairs(popup), QStringLiteral("C12"));
    QVERIFY(first.isNull()); // the old item is deleted, not hidden
    QCOMPARE(popup->findChildren<AgendaViewItem *>().size(), 1);

    // A position without a period shows an empty area.
    popup->switchPeriod(7);
    // The three periods occupy the positions 0 to 2, so 7 has none. The old item still goes, and
    // no stale period stays on display.
    QCOMPARE(popup->findChildren<AgendaViewItem *>().size(), 0);
    // The empty area is not final: a valid position builds an item again.
    popup->switchPeriod(0);
    QCOMPARE(shownChairs(popup), QStringLiteral("C5"));
    popup->clearPeriod();
    QCOMPARE(popup->findChildren<AgendaViewItem *>().size(), 0);
}

void tst_AgendaView::comboBoxClicks_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("opens");

    // The single entry disables the box, so the expected value serves both for the enabled state
    // and for the list opening.
    QTest::newRow("one entry: never opens") << 1 << false;
    QTest::newRow("three entries: opens and closes") << 3 << true;
}

// A click on the text opens the list and the next one closes it; with a
// single entry there is nothing to choose.
void tst_AgendaView::comboBoxClicks()
{
    QFETCH(int, entries);
    QFETCH(bool, opens);

    QScheduleComboBox box;
    QCOMPARE(box.objectName(), QStringLiteral("QScheduleComboBox"));
    QVERIFY(box.isEditable());
    QVERIFY(box.lineEdit()->isReadOnly());
    for (int i = 0; i < entries; ++i) {
        // The alignment is checked after each insertion because it is stored with the item under
        // its role and not set once for the whole list.
        box.addItem(QStringLiteral("Entry %1").arg(i), i);
        QCOMPARE(box.itemData(i, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    box.resize(300, 45);
    // The list can only be judged as visible or not once the box itself is on screen.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.isEnabled(), opens);

    // The release reaches the line edit's filter even on a disabled box.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Sent straight to the line edit, because the opening hangs on a filter there. sendEvent
    // returns after the event is handled and does not take it over, so the same object serves for
    // the second click.
    QApplication::sendEvent(box.lineEdit(), &release);
    QCOMPARE(box.view()->isVisible(), opens);
    QApplication::sendEvent(box.lineEdit(), &release);
    QVERIFY(!box.view()->isVisible());

    // An entry of the open list is chosen by a click, kinetic scrolling or not.
    if (opens) {
        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        // The rectangle is in the coordinates of the viewport, which is why the click goes there
        // and not to the view. Index 2 is the last of the three entries.
        const QRect entry = box.view()->visualRect(box.model()->index(2, 0));
        QTest::mouseClick(box.view()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
        // Choosing and closing may need the event loop, so both are polled.
        QTRY_COMPARE(box.currentIndex(), 2);
        QTRY_VERIFY(!box.view()->isVisible());
    }

    // The text cannot be selected: a selection collapses to a cursor.
    box.lineEdit()->selectAll();
    QVERIFY(!box.lineEdit()->hasSelectedText());

    box.clear();
    QCOMPARE(box.itemCounter(), 0);
    // Clearing also lifts the lock that a single entry had set. A box that stayed disabled would
    // pass that state on to a longer list.
    QVERIFY(box.isEnabled());
}

void tst_AgendaView::closeDeletes()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1)}});
    // The popup deletes itself, so a plain pointer would dangle after the click.
    QPointer<AgendaViewWidget> popup = openPopup();
    QVERIFY(popup->testAttribute(Qt::WA_ShowModal));
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    // The design size at scale 1, which becomes 1333x825 at 1.25.
    QCOMPARE(popup->size(), QSize(1067, 660));
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QTest::mouseClick(popup->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    // Polled, since a widget closed by its own button is deleted only when control is back in the
    // event loop.
    QTRY_VERIFY(popup.isNull());
}

void tst_AgendaView::toolbarOpensAgenda_data()
{
    QTest::addColumn<PeriodMap>("periods");
    QTest::addColumn<bool>("button");

    QTest::newRow("room with an agenda") << PeriodMap{{1, period(1)}} << true;
    QTest::newRow("room without one") << PeriodMap() << false;
}

// The toolbar shows its schedule button only for a room with an agenda, and
// each click opens a new agenda window.
void tst_AgendaView::toolbarOpensAgenda()
{
    QFETCH(PeriodMap, periods);
    QFETCH(bool, button);

    m_fakes->roomBiz()->setPeriods(periods);
    // This answers the check the toolbar makes when it is built, so it has to be scripted before
    // the toolbar exists.
    m_fakes->roomBiz()->setReply(QStringLiteral("hasPeriods"), 0);
    FloatOperationWidget toolbar;
    QToolButton *schedule = toolbar.findChild<QToolButton *>(QStringLiteral("btn_schedule"));
    QVERIFY(schedule);
    QVERIFY(schedule->isHidden()); // until the room is known
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 1);
    // The toolbar is never shown in this test, and isVisible() would be false in either case.
    // isHidden() tells whether the button itself was hidden explicitly.
    QCOMPARE(!schedule->isHidden(), button);
    QVERIFY(agendaWindows().isEmpty());

    // Does what a click on the button does: it asks hasPeriods once more and opens the window on
    // the answer, not at once. A room without an agenda gets no window, even when asked directly.
    toolbar.requestPeriods();
    m_fakes->flush();
    QCOMPARE(agendaWindows().size(), button ? 1 : 0);
    QCOMPARE(!schedule->isHidden(), button);
    if (button) {
        // The open window is not reused. The second one asks for the agenda itself, which brings
        // getPeriods to 2 calls.
        toolbar.requestPeriods();
        m_fakes->flush();
        QCOMPARE(agendaWindows().size(), 2);
        QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("getPeriods")), 2);
    }
}

// One answer signal serves the check and the click: a click while the first
// check is unanswered is served by the second answer.
void tst_AgendaView::toolbarClickDuringCheck()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1)}});
    FloatOperationWidget toolbar; // no answer scripted: the check waits
    m_fakes->flush();
    toolbar.requestPeriods();
    m_fakes->flush();
    // One question from the construction and one from the click are now open, and neither has an
    // answer.
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 2);
    QToolButton *schedule = toolbar.findChild<QToolButton *>(QStringLiteral("btn_schedule"));

    m_fakes->roomBiz()->emitOnKernel([](FakeRoomBizService *s) { emit s->sigHasPeriodsRet(true); });
    m_fakes->flush();
    QVERIFY(!schedule->isHidden());
    // The first answer belongs to the check: the button appears, but the click is still waiting
    // for its own.
    QVERIFY(agendaWindows().isEmpty());

    m_fakes->roomBiz()->emitOnKernel([](FakeRoomBizService *s) { emit s->sigHasPeriodsRet(true); });
    m_fakes->flush();
    // The second answer settles the click and opens one window.
    QCOMPARE(agendaWindows().size(), 1);

    // Answers nobody asked for (the share service asks too) open nothing.
    m_fakes->roomBiz()->emitOnKernel([](FakeRoomBizService *s) { emit s->sigHasPeriodsRet(true); });
    m_fakes->flush();
    QCOMPARE(agendaWindows().size(), 1);
}

// An agenda change pushed by the server makes the toolbar check again.
void tst_AgendaView::toolbarFollowsAgendaChange()
{
    m_fakes->roomBiz()->setPeriods({{1, period(1)}});
    m_fakes->roomBiz()->setReply(QStringLiteral("hasPeriods"), 0);
    FloatOperationWidget toolbar;
    m_fakes->flush();
    QToolButton *schedule = toolbar.findChild<QToolButton *>(QStringLiteral("btn_schedule"));
    QVERIFY(!schedule->isHidden());

    // The push, the toolbar's question and its answer: a few round trips.
    m_fakes->roomBiz()->setPeriods(PeriodMap());
    // Stands for the push of the server. The periods are exchanged before it, because the toolbar
    // reacts by asking again and must then find the new state.
    m_fakes->roomBiz()->changedAgendaShow();
    QTRY_VERIFY(schedule->isHidden());
    // One question at the start and one for the change make 2; the second change below raises it
    // to 3.
    QTRY_COMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 2);

    m_fakes->roomBiz()->setPeriods({{2, period(2)}});
    m_fakes->roomBiz()->changedAgendaShow();
    QTRY_VERIFY(!schedule->isHidden());
    m_fakes->flush();
    QCOMPARE(m_fakes->roomBiz()->count(QStringLiteral("hasPeriods")), 3);
    // A check caused by a push is no click, so no window opens although the agenda is back.
    QVERIFY(agendaWindows().isEmpty());
}

// The values come in pairs within one list: captions at the positions 0, 2 and 4, values at 1, 3
// and 5. Each expected line is caption, separator and value joined.
void tst_AgendaView::header_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("captionsAndValues"); // chairs, hosts, remarks: caption, value
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("all three, captions from the agenda")
        << QString() << QStringList{"Chair", "A", "Host", "B", "Judge", "C"}
        << QStringList{"Chair : A", "Host : B", "Judge : C"};
    // The value decides whether a line exists. The caption "Host" is set here, yet the line goes
    // because its value is empty.
    QTest::newRow("hosts empty: chairs above remarks, no hosts line")
        << QString() << QStringList{"Chair", "A", "Host", "", "Judge", "C"}
        << QStringList{"Chair : A", "Judge : C"};
    QTest::newRow("no value at all: no line")
        << QString() << QStringList{"Chair", "", "Host", "", "Judge", ""} << QStringList();
    QTest::newRow("empty captions keep the translated ones, English")
        << "en" << QStringList{"", "A", "", "B", "", "C"}
        << QStringList{"chairs : A", "hosts : B", "remakers : C"};
    // The separator is translated as well: a full-width colon without spaces takes the place of "
    // : ".
    QTest::newRow("empty captions keep the translated ones, Chinese")
        << "zh" << QStringList{"", "甲", "", "乙", "", "丙"}
        << QStringList{"主席：甲", "主持人：乙", "评委：丙"};
}

void tst_AgendaView::header()
{
    QFETCH(QString, language);
    QFETCH(QStringList, captionsAndValues);
    QFETCH(QStringList, lines);

    // Has to come before the item is built, so that its captions start in this language. setPeriod
    // then replaces a caption only when the period brings its own.
    useLanguage(language);
    Period p;
    p.chairsname = captionsAndValues.at(0);
    p.chairs = captionsAndValues.at(1);
    p.hostsname = captionsAndValues.at(2);
    p.hosts = captionsAndValues.at(3);
    p.remarksname = captionsAndValues.at(4);
    p.remarks = captionsAndValues.at(5);
    AgendaViewItem item;
    item.setPeriod(p);

    auto *header = item.findChild<QWidget *>(QStringLiteral("widgetHeader"));
    QVERIFY(header);
    QStringList shown;
    QLayout *layout = header->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *row = layout->itemAt(i)->widget();
        // Nothing but rows may sit in the header's layout: a spacer has no widget and would fail
        // here.
        QVERIFY(row);
        const auto labels = row->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 3);
        // The design height at scale 1; at 1.25 it becomes 51.
        QCOMPARE(row->minimumHeight(), 41);
        shown << labels.at(0)->text() + labels.at(1)->text() + labels.at(2)->text();
    }
    QCOMPARE(shown, lines);
    // Removed lines are gone, not hidden.
    QCOMPARE(header->findChildren<QLabel *>().size(), lines.size() * 3);
    QCOMPARE(header->findChild<QWidget *>(QStringLiteral("widgetHosts")) != nullptr,
             !p.hosts.isEmpty());
}

// The display style picks the section: 0 a speech, 1 a sub-period, 2 a plain sub-host line and 3 a
// rich one. Any other value keeps all three sections with empty labels. The texts list what to
// compare, not each label of the row.
void tst_AgendaView::speakerRow_data()
{
    QTest::addColumn<Speaker>("speaker");
    QTest::addColumn<QStringList>("sections");
    // objectName=text pairs of the labels that must read so.
    QTest::addColumn<QStringList>("texts");

    const QString time = QStringLiteral("09:00-09:30");
    QTest::newRow("speech: speakers with unit")
        << speaker(0, "T", "A", "B", time) << QStringList{"widgetSpeaker"}
        << QStringList{"labelTime=" + para(time), "labelSpeakerTitle=" + para("T"),
                       "labelSpeakers=A(B)"};
    // Without a unit the brackets go too, so the text is "A" and not "A()".
    QTest::newRow("speech: no unit")
        << speaker(0, "T", "A", "", time) << QStringList{"widgetSpeaker"}
        << QStringList{"labelSpeakers=A"};
    QTest::newRow("speech: nothing but the title")
        << speaker(0, "T", "", "", "") << QStringList{"widgetSpeaker"}
        << QStringList{"labelTime=" + para(""), "labelSpeakers="};
    // Speakers and unit are filled in, yet the expected text has only the title, since this style
    // does not show them.
    QTest::newRow("sub-period") << speaker(1, "Break", "A", "B", time)
                                << QStringList{"widgetSubPeriod"}
                                << QStringList{"labelSubPeriodTime=" + para(time),
                                               "labelSubPeriod=" + para("Break")};
    // Without speakers the unit follows the title directly: "T(B)". With speakers a space
    // separates the two, as in "T A(B)" of the next row.
    QTest::newRow("sub-host plain, no speakers")
        << speaker(2, "T", "", "B", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHostTime=" + para(time), "labelSubHost=T(B)"};
    QTest::newRow("sub-host plain with speakers")
        << speaker(2, "T", "A", "B", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHost=T A(B)"};
    QTest::newRow("sub-host plain, title only")
        << speaker(2, "T", "", "", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHost=T"};
    QTest::newRow("sub-host rich")
        << speaker(3, "T", "A", "B", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHost=" + para("T A(B)")};
    // "<br/>" is the agenda's line break, as on the speaker card; any other
    // markup stays text.
    QTest::newRow("speech: line breaks")
        << speaker(0, "Opening<br/>Keynote", "A<br/>B", "", "09:00<br/>09:30")
        << QStringList{"widgetSpeaker"}
        << QStringList{"labelTime=" + para("09:00<br/>09:30"),
                       "labelSpeakerTitle=" + para("Opening<br/>Keynote"), "labelSpeakers=A\nB"};
    // The break is kept as a tag while the bold tag and the ampersand beside it are escaped.
    // Escaping the whole string would lose the break, and escaping nothing would turn the rest
    // into formatting.
    QTest::newRow("sub-period: a line break beside markup")
        << speaker(1, "Lunch<br/><b>& talk</b>", "", "", time) << QStringList{"widgetSubPeriod"}
        << QStringList{"labelSubPeriod=" + para("Lunch<br/>&lt;b&gt;&amp; talk&lt;/b&gt;")};
    // A plain-text label knows no tags, so the break becomes a newline character.
    QTest::newRow("sub-host plain: a line break")
        << speaker(2, "T<br/>U", "", "", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHost=T\nU"};
    QTest::newRow("sub-host rich: a line break")
        << speaker(3, "T<br/>U", "A", "", time) << QStringList{"widgetSubHost"}
        << QStringList{"labelSubHost=" + para("T<br/>U A")};
    QTest::newRow("unknown style: three empty sections")
        << speaker(7, "T", "A", "B", time)
        << QStringList{"widgetSubHost", "widgetSubPeriod", "widgetSpeaker"}
        << QStringList{
               "labelTime=",        "labelSpeakerTitle=", "labelSpeakers=",     "labelSubHost=",
               "labelSubHostTime=", "labelSubPeriod=",    "labelSubPeriodTime="};
    // A negative style must be handled like an unknown one and not match any section.
    QTest::newRow("negative style: three empty sections")
        << speaker(-1, "T", "A", "B", time)
        << QStringList{"widgetSubHost", "widgetSubPeriod", "widgetSpeaker"}
        << QStringList{"labelSpeakers=", "labelSubHost="};
}

void tst_AgendaView::speakerRow()
{
    QFETCH(Speaker, speaker);
    QFETCH(QStringList, sections);
    QFETCH(QStringList, texts);

    AgendaSpeakerItem row;
    row.setSpeaker(speaker);

    auto *container = row.findChild<QWidget *>(QStringLiteral("verticalWidget"));
    QStringList kept;
    // Only the direct children are the sections; their labels lie deeper. Sections that do not fit
    // the style must be deleted, because a hidden one would still be listed here.
    for (QWidget *child :
         container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        kept << child->objectName();
    }
    QCOMPARE(kept, sections);
    for (const QString &pair : texts) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign. The expected text may contain more of
        // them, as in "<p style='...'>", and has to stay whole.
        const QString text = pair.section(QLatin1Char('='), 1);
        auto *label = row.findChild<QLabel *>(name);
        QVERIFY2(label, qPrintable(name));
        QCOMPARE(label->text(), text);
    }
}

// Agenda texts come from other people: markup in them is shown as text.
void tst_AgendaView::agendaTextIsNotMarkup()
{
    const QString evil = QStringLiteral("<b>Bold</b> & <img src=x>");
    // The form that a rich-text label needs so that it displays the characters of the original
    // string instead of interpreting them.
    const QString escaped = QStringLiteral("&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;img src=x&gt;");
    {
        AgendaSpeakerItem row;
        row.setSpeaker(speaker(0, evil, evil, evil, evil));
        auto *title = row.findChild<QLabel *>(QStringLiteral("labelSpeakerTitle"));
        QCOMPARE(title->text(), para(escaped));
        // This label is rich text because of its paragraph, so its content has to be escaped.
        QCOMPARE(title->textFormat(), Qt::RichText);
        auto *time = row.findChild<QLabel *>(QStringLiteral("labelTime"));
        QCOMPARE(time->text(), para(escaped));
        auto *names = row.findChild<QLabel *>(QStringLiteral("labelSpeakers"));
        QCOMPARE(names->text(), evil + "(" + evil + ")");
        // Here the raw string is right, provided the format is plain. The default format of a
        // QLabel guesses from the content and would take this text for markup.
        QCOMPARE(names->textFormat(), Qt::PlainText);
    }
    {
        // Style 2 puts its line into a plain label and style 3, in the next block, into a rich
        // one. The same input has to come out raw here and escaped there.
        AgendaSpeakerItem row;
        row.setSpeaker(speaker(2, evil, "", "", ""));
        auto *line = row.findChild<QLabel *>(QStringLiteral("labelSubHost"));
        QCOMPARE(line->text(), evil);
        QCOMPARE(line->textFormat(), Qt::PlainText);
    }
    {
        AgendaSpeakerItem row;
        row.setSpeaker(speaker(3, evil, "", "", ""));
        auto *line = row.findChild<QLabel *>(QStringLiteral("labelSubHost"));
        QCOMPARE(line->text(), para(escaped));
        QCOMPARE(line->textFormat(), Qt::RichText);
    }
    {
        Period p;
        // The caption comes from the agenda just like the value, so both labels are checked.
        p.chairsname = evil;
        p.chairs = evil;
        AgendaViewItem item;
        item.setPeriod(p);
        for (const char *name : {"labelChairsD", "labelChairs"}) {
            auto *label = item.findChild<QLabel *>(QLatin1String(name));
            QCOMPARE(label->text(), evil);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }
}

void tst_AgendaView::longAgendaFitsTheWindow_data()
{
    QTest::addColumn<bool>("zh");
    QTest::newRow("en") << false;
    QTest::newRow("zh") << true;
}

// Long names and titles wrap inside the popup's width, and every line of them
// has the room it needs.
void tst_AgendaView::longAgendaFitsTheWindow()
{
    QFETCH(bool, zh);
    // Set before the popup is built, because fonts and margins of the sheet decide how the lines
    // wrap.
    qApp->setStyleSheet(loadStyleSheet());
    m_fakes->roomBiz()->setPeriods({{2, longPeriod(zh)}});
    AgendaViewWidget *popup = openPopup();
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Lets the pending layout run, so that the sizes read below are the final ones.
    QCoreApplication::processEvents();

    auto *scroll = popup->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    auto *item = popup->findChild<AgendaViewItem *>();
    QVERIFY(item);
    // A content widget wider than the viewport would mean that something did not wrap and has to
    // be scrolled sideways.
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(scroll->widget()->width())
                            .arg(scroll->viewport()->width())));
    int checked = 0;
    for (QLabel *label : item->findChildren<QLabel *>()) {
        if (!label->wordWrap()) {
            continue;
        }
        // heightForWidth() gives the height the wrapped text needs at the width the label really
        // got. A smaller label would cut off its last lines.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(label->objectName() + QLatin1Char(' ') + label->text()));
        ++checked;
    }
    // Keeps the loop from passing without having checked anything, for example when the labels no
    // longer wrap.
    QVERIFY(checked > 20);
    // The sheet belongs to the application and would change the sizes in the tests that follow.
    qApp->setStyleSheet(QString());
}

void tst_AgendaView::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// A long agenda in both languages, for review: long names, many speakers,
// every row style.
void tst_AgendaView::screenshots()
{
    QFETCH(QString, language);
    // Skipped before language and style sheet are touched, so a run without the directory leaves
    // nothing to undo.
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("screenshots only with TALMIRE_SCREENSHOT_DIR");
    }
    useLanguage(language);
    const bool zh = language == QLatin1String("zh");
    qApp->setStyleSheet(loadStyleSheet());

    const Period p = longPeriod(zh);
    // A second period keeps the box enabled, since one entry would lock it. It is not in progress,
    // so the popup still opens on the long one.
    Period other = period(3);
    m_fakes->roomBiz()->setPeriods({{2, p}, {3, other}});

    AgendaViewWidget *popup = openPopup();
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCoreApplication::processEvents();
    saveScreenshot(popup, QStringLiteral("agenda_view_%1").arg(language));

    auto *box = popup->findChild<QScheduleComboBox *>(QStringLiteral("cbBoxPeriods"));
    box->showPopup();
    QCoreApplication::processEvents();
    // The open list is a window of its own and would be missing from a picture of the popup.
    saveScreenshot(box->view()->window(), QStringLiteral("agenda_view_list_%1").arg(language));
    box->hidePopup();

    // The toolbar of a room with an agenda, with its schedule button.
    m_fakes->roomBiz()->setReply(QStringLiteral("hasPeriods"), 0);
    FloatOperationWidget toolbar;
    toolbar.resize(1078, toolbar.height());
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    m_fakes->flush();
    // isVisible() fits here because the toolbar itself is on screen. The check also makes sure
    // that the answer has arrived before the picture is taken.
    QVERIFY(toolbar.findChild<QToolButton *>(QStringLiteral("btn_schedule"))->isVisible());
    QCoreApplication::processEvents();
    saveScreenshot(&toolbar, QStringLiteral("agenda_toolbar_%1").arg(language));
    qApp->setStyleSheet(QString());
}

// Creates the application and runs the slots of the class. Since that class is defined in a source
// file, its moc output has to be included after it, as the next line does.
QTEST_MAIN(tst_AgendaView)
#include "tst_agendaview.moc"
