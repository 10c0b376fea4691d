// Which meeting runs, and the windows that go when it ends: only the windows
// of the meeting that ends, also when a later one has begun meanwhile; a
// window that went by itself is no trouble; a window opened outside any
// meeting belongs to none.
#include "meeting/meetingscope.h"

#include <QPointer>
#include <QWidget>
#include <QtTest>

class tst_MeetingScope : public QObject
{
    Q_OBJECT

private slots:
    void windowsGoWithTheirMeeting();
};

void tst_MeetingScope::windowsGoWithTheirMeeting()
{
    QCOMPARE(MeetingScope::current(), 0u);
    QPointer<QWidget> outside = new QWidget;
    QCOMPARE(MeetingScope::adopt(outside), 0u);
    QVERIFY(!MeetingScope::isOver(0));

    const MeetingScope::Token first = MeetingScope::begin();
    QPointer<QWidget> firstWindow = new QWidget;
    firstWindow->show();
    QCOMPARE(MeetingScope::adopt(firstWindow), first);
    QPointer<QWidget> gone = new QWidget;
    MeetingScope::adopt(gone);
    delete gone.data();
    QVERIFY(!MeetingScope::isOver(first));

    // A later meeting began before the first one ended.
    const MeetingScope::Token second = MeetingScope::begin();
    QVERIFY(second != first);
    QVERIFY(MeetingScope::isOver(first));
    QPointer<QWidget> secondWindow = new QWidget;
    secondWindow->show();
    QCOMPARE(MeetingScope::adopt(secondWindow), second);

    MeetingScope::end(first);
    QTRY_VERIFY(!firstWindow);
    QCOMPARE(MeetingScope::current(), second);
    QVERIFY(secondWindow && secondWindow->isVisible());

    MeetingScope::end(second);
    QCOMPARE(MeetingScope::current(), 0u);
    QVERIFY(MeetingScope::isOver(second));
    QTRY_VERIFY(!secondWindow);
    MeetingScope::end(second);
    MeetingScope::end(0);
    QVERIFY(outside);
    delete outside.data();
}

QTEST_MAIN(tst_MeetingScope)
#include "tst_meetingscope.moc"
