// The agenda and schedule windows at the scale factor 1.25 (a 120-DPI
// screen): every fixed size is the design size times 1.25, truncated, and the
// card fonts are floored. The process sets its own DPI before the application
// starts, since the scale is measured once.

#include "meeting/panels/agendaspeakeritem.h"
#include "meeting/panels/agendaviewitem.h"
#include "meeting/panels/agendaviewwidget.h"
#include "meeting/panels/courseplanwidget.h"
#include "meeting/panels/qschedulecombobox.h"
#include "meeting/panels/schedulewidget.h"

#include "base/paths.h"

#include "fakeservices.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The name is the objectName of the widget. findChild searches the whole subtree and gives null
// for an unknown name, so a widget renamed in a panel has to be renamed here too.
QWidget *child(QWidget *parent, const char *name)
{
    return parent->findChild<QWidget *>(QLatin1String(name));
}

} // namespace

class tst_AgendaScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void agendaView();
    void agendaRows();
    void schedule();
    void card();

private:
    std::unique_ptr<FakeServices> m_fakes;
};

void tst_AgendaScale::initTestCase()
{
    // The scale is the screen's DPI over 96, here 120 / 96 = 1.25. It must be known before the
    // first panel is built, since the panels fix their sizes from it.
    initScreenDpi();
    QCOMPARE(dpiScale(), 1.25);
    m_fakes = std::make_unique<FakeServices>();
}

void tst_AgendaScale::cleanupTestCase()
{
    m_fakes.reset();
}

void tst_AgendaScale::agendaView()
{
    AgendaViewWidget popup;
    // The design size is 1067x660: 1067 * 1.25 = 1333.75 becomes 1333, where rounding would give
    // 1334.
    QCOMPARE(popup.size(), QSize(1333, 825));
    QCOMPARE(child(&popup, "widget_title")->maximumHeight(), 56);
    QCOMPARE(child(&popup, "cbBoxPeriods")->maximumHeight(), 56);
    QCOMPARE(child(&popup, "btnClose")->maximumSize(), QSize(31, 31));
}

void tst_AgendaScale::agendaRows()
{
    Period period;
    period.chairs = QStringLiteral("A");
    AgendaViewItem item;
    item.setPeriod(period);
    QCOMPARE(child(&item, "widgetChairs")->minimumHeight(), 51);

    AgendaSpeakerItem row;
    // A design height of 82 gives 102.5 and one of 41 gives 51.25, so both lose their fraction.
    QCOMPARE(child(&row, "widgetSpeaker")->minimumHeight(), 102);
    QCOMPARE(child(&row, "widgetSubHost")->minimumHeight(), 51);
    QCOMPARE(child(&row, "widgetSubPeriod")->minimumHeight(), 51);
    for (const char *name : {"labelTime", "labelSubHostTime", "labelSubPeriodTime"}) {
        QCOMPARE(child(&row, name)->minimumWidth(), 203);
    }
    QCOMPARE(child(&row, "labelSpeakerTitle")->minimumWidth(), 630);
    QCOMPARE(child(&row, "labelSubHost")->minimumWidth(), 337);
    QCOMPARE(child(&row, "labelSubPeriod")->minimumWidth(), 337);
}

void tst_AgendaScale::schedule()
{
    ScheduleWidget *schedule = ScheduleWidget::instance();
    QCOMPARE(schedule->size(), QSize(1353, 845));
    QCOMPARE(child(schedule, "ScheduleTitleWidget")->maximumHeight(), 56);
    QCOMPARE(child(schedule, "cbBoxPeriods")->maximumHeight(), 56);
    QCOMPARE(child(schedule, "widgetTitle")->maximumHeight(), 75);
    QCOMPARE(child(schedule, "widget")->maximumWidth(), 62);
    QCOMPARE(child(schedule, "btnClose")->maximumSize(), QSize(31, 31));
    QCOMPARE(child(schedule, "btnSkip")->maximumSize(), QSize(112, 56));
    // Deleted while the fakes still exist, as they go only in cleanupTestCase.
    delete schedule;
}

void tst_AgendaScale::card()
{
    Speaker speaker;
    speaker.speakers = QStringLiteral("Ann");
    speaker.unit = QStringLiteral("Dev");
    speaker.title = QStringLiteral("Welcome");
    speaker.speaktime = QStringLiteral("09:00");
    CoursePlanWidget card;
    card.setSpeaker(speaker);
    QCOMPARE(card.minimumHeight(), 225);
    QCOMPARE(card.maximumWidth(), 787);
    QCOMPARE(child(&card, "verticalWidgetHeader")->maximumWidth(), 63);

    const auto labels = child(&card, "verticalWidgetBody")->findChildren<QLabel *>();
    // Four texts are set but the body holds three labels. findChildren returns siblings in the
    // order of their creation, which the indexes below rely on.
    QCOMPARE(labels.size(), 3);
    // 25 * 1.25 = 31.25 is floored to 31, and 22 * 1.25 = 27.5 to 27. The size has to end the
    // style sheet, since a later declaration would override an earlier one.
    QVERIFY(labels.at(0)->styleSheet().endsWith(QLatin1String("font-size:31px;")));
    QVERIFY(labels.at(1)->styleSheet().endsWith(QLatin1String("font-size:27px;")));
    QVERIFY(labels.at(2)->styleSheet().endsWith(QLatin1String("font-size:30px;")));
}

// Written by hand because QTEST_MAIN creates the application itself and leaves no place for a step
// before it. The result of qExec is the exit code, 0 when no test failed.
int main(int argc, char **argv)
{
    // Measured once by initScreenDpi from the primary screen.
    qputenv("QT_FONT_DPI", "120");
    QApplication app(argc, argv);
    tst_AgendaScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_agendascale.moc"
