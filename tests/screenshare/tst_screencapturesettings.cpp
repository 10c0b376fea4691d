/*
 * Checks the share, record, push, option and window-exclusion actions that one
 * ScreenCaptureSettings object hands out, by driving its setters and reading back icons, texts,
 * enabled flags and signal counts. Each test builds its own settings object, so no state passes
 * between tests except the language kept in the user's settings file. The tests of the share,
 * record and push looks call retranslate() first, which makes their expected texts independent of
 * that stored value. Signal spies are attached after that call and before the changes under test,
 * so the counts cover only those changes.
 */
#include "screenshare/screencapturesettings.h"

#include "config/quserconfig.h"

#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

namespace {

// showsIcon() rejects a path that loads no picture, so these strings have to match the resource
// names letter for letter, unusual spellings included.
const QString kShareStart = QStringLiteral(":/Resources/main/share_start.png");
const QString kShareStop = QStringLiteral(":/Resources/main/share_colse.png");
const QString kRecordIdle = QStringLiteral(":/Resources/main/recording_normal.png");
const QString kRecording = QStringLiteral(":/Resources/main/recording_pressed.png");
const QString kPushStart = QStringLiteral(":/Resources/main/btn_push_start.png");
const QString kPushStop = QStringLiteral(":/Resources/main/btn_push_pause.png");

// Taken from the class rather than written as numbers, so the rows follow its values.
// retranslateWhileSharing() relies on 2 being neither of them.
constexpr int zh = ScreenCaptureSettings::kLanguageChinese;
constexpr int en = ScreenCaptureSettings::kLanguageEnglish;

// The action shows the picture of that resource.
bool showsIcon(QAction *action, const QString &path)
{
    // QIcon has no equality operator, so both icons are rendered at the same size and compared
    // pixel by pixel.
    const QImage expected = QIcon(path).pixmap(28, 28).toImage();
    // A missing resource gives a null image, and two null images compare equal. Without the null
    // check, an action with no icon would match a misspelt path.
    return !expected.isNull() && action->icon().pixmap(28, 28).toImage() == expected;
}

void writeStoredLanguage(int language)
{
    // The object is local so that its destructor writes the value out before the caller builds a
    // ScreenCaptureSettings.
    QSettings file(QUserConfig().filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("/sUserRecords/kAppLanguage"), language);
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once per row of the
// _data slot that shares its name. The language tests come last, and they are the ones that write
// to the settings file.
class TestScreenCaptureSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shareAction_data();
    void shareAction();
    void recordAction_data();
    void recordAction();
    void pushAction_data();
    void pushAction();
    void retranslateWhileSharing();
    void actionsAskWithTheCurrentState();
    void resolutionList();
    void optionActionsAnnounceChanges();
    void exclusionActionsAskOncePerWindow();
    void initialLanguageIsTheStoredOne_data();
    void initialLanguageIsTheStoredOne();
};

void TestScreenCaptureSettings::initTestCase()
{
    // When initTestCase() fails, Qt Test skips the remaining tests, so unavailable resources give
    // this one message instead of an icon failure in row after row.
    QVERIFY2(!QIcon(kShareStart).pixmap(28, 28).isNull(), "share icons are not in the resources");
}

// "states" is the sequence fed to setShareState() from a fresh object, and "changes" is how many
// shareStateChanged signals the whole sequence gives. The other columns describe the action after
// the last step.
void TestScreenCaptureSettings::shareAction_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");

    QTest::newRow("idle zh") << zh << QList<int>{} << 0 << true << kShareStart
                             << QStringLiteral("共享屏幕");
    QTest::newRow("idle en") << en << QList<int>{} << 0 << true << kShareStart
                             << QStringLiteral("Share Screen");
    // State 1 alters only the enabled flag: icon and text are still those of idle, and the change
    // is still announced.
    QTest::newRow("starting keeps the look, disabled")
        << zh << QList<int>{1} << 1 << false << kShareStart << QStringLiteral("共享屏幕");
    QTest::newRow("sharing zh") << zh << QList<int>{1, 2} << 2 << true << kShareStop
                                << QStringLiteral("停止分享");
    QTest::newRow("sharing en") << en << QList<int>{1, 2} << 2 << true << kShareStop
                                << QStringLiteral("Stop Share");
    // Sharing is reached only through starting. A jump from 0 to 2 gives no signal and leaves the
    // action enabled with its idle look.
    QTest::newRow("idle straight to sharing is ignored")
        << zh << QList<int>{2} << 0 << true << kShareStart << QStringLiteral("共享屏幕");
    QTest::newRow("same state twice is one change")
        << en << QList<int>{1, 1} << 1 << false << kShareStart << QStringLiteral("Share Screen");
    QTest::newRow("back to idle") << en << QList<int>{1, 2, 0} << 3 << true << kShareStart
                                  << QStringLiteral("Share Screen");
    // 7 still counts as a change, which makes three signals for 1, 2, 7, but icon, text and
    // enabled flag stay as state 2 left them.
    QTest::newRow("unknown state only announces")
        << zh << QList<int>{1, 2, 7} << 3 << true << kShareStop << QStringLiteral("停止分享");
}

void TestScreenCaptureSettings::shareAction()
{
    QFETCH(int, language);
    QFETCH(QList<int>, states);
    QFETCH(int, changes);
    QFETCH(bool, enabled);
    QFETCH(QString, icon);
    QFETCH(QString, text);

    ScreenCaptureSettings settings;
    settings.retranslate(language);
    // Created after retranslate(), so nothing the language switch might emit can enter the count.
    QSignalSpy changed(&settings, &ScreenCaptureSettings::shareStateChanged);
    for (int state : states) {
        settings.setShareState(state);
    }
    QAction *action = settings.shareActionPointer();
    QCOMPARE(changed.count(), changes);
    QCOMPARE(action->isEnabled(), enabled);
    QVERIFY(showsIcon(action, icon));
    QCOMPARE(action->text(), text);
}

void TestScreenCaptureSettings::recordAction_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");

    QTest::newRow("idle zh") << zh << 0 << kRecordIdle << QStringLiteral("录制");
    QTest::newRow("idle en") << en << 0 << kRecordIdle << QStringLiteral("Record");
    QTest::newRow("recording zh") << zh << 1 << kRecording << QStringLiteral("停止录制");
    QTest::newRow("recording en") << en << 1 << kRecording << QStringLiteral("STOP");
}

void TestScreenCaptureSettings::recordAction()
{
    QFETCH(int, language);
    QFETCH(int, state);
    QFETCH(QString, icon);
    QFETCH(QString, text);

    ScreenCaptureSettings settings;
    settings.retranslate(language);
    QSignalSpy changed(&settings, &ScreenCaptureSettings::recordStateChanged);
    settings.setRecordState(state);
    // The repeat must stay silent. For state 1 the two calls give one signal. For state 0 they
    // give none, because a new object is already idle.
    settings.setRecordState(state);
    QCOMPARE(changed.count(), state == 0 ? 0 : 1);
    QVERIFY(showsIcon(settings.recordActionPointer(), icon));
    QCOMPARE(settings.recordActionPointer()->text(), text);
}

void TestScreenCaptureSettings::pushAction_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");

    // The push action is not re-texted by a language switch: it reads Chinese
    // until its state first changes.
    QTest::newRow("en before any change")
        << en << QList<int>{} << kPushStart << QStringLiteral("开始直播");
    QTest::newRow("streaming zh") << zh << QList<int>{1} << kPushStop << QStringLiteral("停止直播");
    QTest::newRow("streaming en") << en << QList<int>{1} << kPushStop
                                  << QStringLiteral("Stop live");
    // Stopping is a state change too, so the idle text is now set in English, unlike in the first
    // row, where the same idle state still reads Chinese.
    QTest::newRow("en after start and stop")
        << en << QList<int>{1, 0} << kPushStart << QStringLiteral("Start live");
}

void TestScreenCaptureSettings::pushAction()
{
    QFETCH(int, language);
    QFETCH(QList<int>, states);
    QFETCH(QString, icon);
    QFETCH(QString, text);

    ScreenCaptureSettings settings;
    settings.retranslate(language);
    QSignalSpy changed(&settings, &ScreenCaptureSettings::pushStateChanged);
    for (int state : states) {
        settings.setPushState(state);
    }
    // Holds only while each state in a row differs from the one before it, starting from 0: {1, 0}
    // gives two signals. A row that repeats a state would need its own count column, as
    // shareAction has.
    QCOMPARE(changed.count(), states.size());
    QAction *action = settings.pushActionPointer();
    QVERIFY(action->isEnabled());
    QVERIFY(showsIcon(action, icon));
    QCOMPARE(action->text(), text);
}

// Entering the sharing state in Chinese says "停止分享"; a language switch
// while sharing says "停止共享".
void TestScreenCaptureSettings::retranslateWhileSharing()
{
    ScreenCaptureSettings settings;
    settings.retranslate(zh);
    // State 2 is accepted only after state 1, so this step cannot be dropped.
    settings.setShareState(1);
    settings.setShareState(2);
    settings.setRecordState(1);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("停止分享"));
    settings.retranslate(en);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("Stop Share"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("STOP"));
    settings.retranslate(zh);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("停止共享"));
    QCOMPARE(settings.recordActionPointer()->text(), QStringLiteral("停止录制"));
    // 2 is no known language: the call must leave both the language and the texts as they were.
    settings.retranslate(2);
    QCOMPARE(settings.language(), zh);
    QCOMPARE(settings.shareActionPointer()->text(), QStringLiteral("停止共享"));
}

void TestScreenCaptureSettings::actionsAskWithTheCurrentState()
{
    ScreenCaptureSettings settings;
    QSignalSpy share(&settings, &ScreenCaptureSettings::shareRequested);
    QSignalSpy record(&settings, &ScreenCaptureSettings::recordRequested);
    QSignalSpy push(&settings, &ScreenCaptureSettings::pushRequested);
    settings.shareActionPointer()->trigger();
    settings.setShareState(1);
    // Going on to state 2 enables the action again. In state 1 it is disabled, and trigger() on a
    // disabled QAction emits nothing.
    settings.setShareState(2);
    settings.shareActionPointer()->trigger();
    settings.setRecordState(1);
    settings.recordActionPointer()->trigger();
    settings.pushActionPointer()->trigger();
    // Asking changes no state: the controller does that.
    QCOMPARE(settings.shareState(), 2);
    QCOMPARE(share.count(), 2);
    // The argument is the state at the moment of the click: 0 for the first trigger, 2 for the one
    // made while sharing.
    QCOMPARE(share.at(0).at(0).toInt(), 0);
    QCOMPARE(share.at(1).at(0).toInt(), 2);
    QCOMPARE(record.count(), 1);
    QCOMPARE(record.at(0).at(0).toInt(), 1);
    QCOMPARE(push.count(), 1);
    QCOMPARE(push.at(0).at(0).toInt(), 0);
}

void TestScreenCaptureSettings::resolutionList()
{
    ScreenCaptureSettings settings;
    QSignalSpy selected(&settings, &ScreenCaptureSettings::resolutionSelectChanged);
    const QVector<QSize> sizes{{1920, 1080}, {1280, 720}, {960, 540}, {640, 360}, {320, 180}};

    // The preferred size is second in the list, so choosing it can be told apart from falling back
    // to the first entry.
    settings.setResolutionList(sizes, QSize(1280, 720));
    QCOMPARE(settings.resolutionModel()->stringList(),
             (QStringList{"1920 * 1080", "1280 * 720", "960 * 540", "640 * 360", "320 * 180"}));
    QCOMPARE(settings.resolution(), QSize(1280, 720));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toSize(), QSize(1280, 720));

    // The same list again keeps the choice and says nothing.
    settings.setResolutionList(sizes, QSize(640, 360));
    // 640 x 360 is in the list and was asked for, yet the earlier choice wins because the list
    // still contains it.
    QCOMPARE(settings.resolution(), QSize(1280, 720));
    QCOMPARE(selected.count(), 1);

    // A list without the chosen size: the preferred one, announced as passed
    // even when the list lacks it (then the first size is taken).
    settings.setResolutionList({{800, 600}, {400, 300}}, QSize(1024, 768));
    QCOMPARE(settings.resolution(), QSize(800, 600));
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(1).at(0).toSize(), QSize(1024, 768));
    // The new list replaces the old one: 2 entries, not 5 + 2.
    QCOMPARE(settings.resolutions().size(), 2);
}

void TestScreenCaptureSettings::optionActionsAnnounceChanges()
{
    ScreenCaptureSettings settings;
    QSignalSpy frameRate(&settings, &ScreenCaptureSettings::framerateChanged);
    QSignalSpy bitrate(&settings, &ScreenCaptureSettings::bitrateChanged);
    QSignalSpy cursor(&settings, &ScreenCaptureSettings::cursorToggled);
    QSignalSpy click(&settings, &ScreenCaptureSettings::clickAnimationToggled);

    settings.frameRateActionPointer()->setData(15);
    // The same value again must not be announced, so the count below is 1 and not 2.
    settings.frameRateActionPointer()->setData(15);
    settings.bitrateActionPointer()->setData(2500);
    // One signal carrying true also shows that the cursor option starts unchecked, since
    // setChecked() emits nothing when the state stays the same.
    settings.cursorActionPointer()->setChecked(true);
    settings.clickAnimationActionPointer()->setChecked(true);
    settings.clickAnimationActionPointer()->setChecked(false);

    QCOMPARE(frameRate.count(), 1);
    QCOMPARE(frameRate.at(0).at(0).toInt(), 15);
    QCOMPARE(bitrate.count(), 1);
    QCOMPARE(bitrate.at(0).at(0).toInt(), 2500);
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toBool(), true);
    QCOMPARE(click.count(), 2);
    QCOMPARE(click.at(1).at(0).toBool(), false);
    QCOMPARE(settings.cursorActionPointer()->text(), QStringLiteral("显示光标"));
    QCOMPARE(settings.clickAnimationActionPointer()->text(), QStringLiteral("点击动画"));
}

void TestScreenCaptureSettings::exclusionActionsAskOncePerWindow()
{
    ScreenCaptureSettings settings;
    QSignalSpy add(&settings, &ScreenCaptureSettings::addExcludedWindowRequested);
    QSignalSpy remove(&settings, &ScreenCaptureSettings::removeExcludedWindowRequested);
    // A request is made by storing a window id as the action's data. The action from
    // privateMemberPointerA() asks to add the window, the one from privateMemberPointerB() to
    // remove it.
    QAction *addAction = settings.privateMemberPointerA();
    QAction *removeAction = settings.privateMemberPointerB();
    QCOMPARE(addAction->text(), QStringLiteral("添加过滤窗口"));
    QCOMPARE(removeAction->text(), QStringLiteral("移除过滤窗口"));

    const qlonglong window = 0x3a00007;
    addAction->setData(window);
    addAction->setData(window);
    // Repeats are judged per action: the id just given to the add action is still new to the
    // remove action, so each asks once.
    removeAction->setData(window);
    QCOMPARE(add.count(), 1);
    QCOMPARE(add.at(0).at(0).toLongLong(), window);
    QCOMPARE(remove.count(), 1);
    QCOMPARE(remove.at(0).at(0).toLongLong(), window);
}

void TestScreenCaptureSettings::initialLanguageIsTheStoredOne_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("record");
    // The two rows expect different texts, so a constructor that ignored the stored language would
    // fail at least one of them.
    QTest::newRow("English") << en << QStringLiteral("Share Screen") << QStringLiteral("Record");
    QTest::newRow("Chinese") << zh << QStringLiteral("共享屏幕") << QStringLiteral("录制");
}

void TestScreenCaptureSettings::initialLanguageIsTheStoredOne()
{
    QFETCH(int, stored);
    QFETCH(QString, share);
    QFETCH(QString, record);
    // Has to come before the constructor, which picks up the stored language. No retranslate()
    // follows, so the texts below come from construction alone.
    writeStoredLanguage(stored);
    ScreenCaptureSettings settings;
    QCOMPARE(settings.language(), stored);
    QCOMPARE(settings.shareActionPointer()->text(), share);
    QCOMPARE(settings.recordActionPointer()->text(), record);
}

// Creates the application object before the tests run, which the pixmaps behind showsIcon() need.
QTEST_MAIN(TestScreenCaptureSettings)
#include "tst_screencapturesettings.moc"
