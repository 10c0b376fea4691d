// The room allocation page against the fake application context: the
// controls start from the stored values without sending anything, each click
// changes its value at once, and the prompt and director flags reach the ini
// file at once.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "settings/subroomallocationsetting.h"
#include "widgets/stoast.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives the settings page through its child widgets, found by object name, and checks the outcome
// in the settings model, in the emitted signals and in the ini file. init() prepares the
// configuration, the test opens one page on it, and cleanup() deletes that page. The configuration
// belongs to the fixture and is shared by the tests, so a value that exists only in memory can
// carry over from one test to the next unless the load in init() replaces it.
class tst_SubRoomAllocationSetting : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase and cleanupTestCase once around the whole run, and init and cleanup
    // around each test function and each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the test of the same name and is not run as a
    // test itself.
    void startsFromStoredValues_data();
    void startsFromStoredValues();
    void hostRow();
    void newMessagePromptSavedAtOnce_data();
    void newMessagePromptSavedAtOnce();
    void directorSavedAndRelayed();
    void displayButtons();
    void modelFlags();

private:
    // The helpers stay out of the slots section, because QtTest would run a private slot without
    // arguments as a test.
    SubRoomAllocationSetting *openPage();
    QCheckBox *box(const char *name) const;
    QRadioButton *radio(const char *name) const;
    QString storedText(const QString &key) const;

    std::unique_ptr<FakeServices> m_fakes;
    // Turns null when the page is deleted, so cleanup() can delete it whether or not a page is
    // open.
    QPointer<SubRoomAllocationSetting> m_page;
};

void tst_SubRoomAllocationSetting::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    // The toast is one shared instance, so fade times set here hold for the tests that follow.
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_SubRoomAllocationSetting::init()
{
    QUserConfig &config = m_fakes->context()->userConfig();
    // The file is removed before the load, so the load finds nothing that an earlier test or run
    // has saved.
    QFile::remove(config.filePath());
    config.LoadConfig();
    // A signed-in user: the whole profile is written.
    config.setUserId(QStringLiteral("42"));
    config.setUserName(QStringLiteral("Ann"));
    // Replaces the text left by the previous test. startsFromStoredValues() relies on this when it
    // checks that opening the page raised no toast.
    SToast::instance()->setMessageVDuration(QString(), 1);
}

void tst_SubRoomAllocationSetting::cleanup()
{
    delete m_page;
}

void tst_SubRoomAllocationSetting::cleanupTestCase()
{
    m_fakes.reset();
}

// The page has no parent, so cleanup() has to delete it. Call this once per test: a second call
// would overwrite m_page while the first page still exists.
SubRoomAllocationSetting *tst_SubRoomAllocationSetting::openPage()
{
    m_page = new SubRoomAllocationSetting;
    m_page->show();
    return m_page;
}

// Searches the whole widget tree by type and object name, so openPage() must come first. The
// result is null when nothing matches and the tests use it unchecked, so the names must be those
// of the page.
QCheckBox *tst_SubRoomAllocationSetting::box(const char *name) const
{
    return m_page->findChild<QCheckBox *>(QString::fromLatin1(name));
}

QRadioButton *tst_SubRoomAllocationSetting::radio(const char *name) const
{
    return m_page->findChild<QRadioButton *>(QString::fromLatin1(name));
}

QString tst_SubRoomAllocationSetting::storedText(const QString &key) const
{
    // Reads the file through a QSettings object of its own instead of asking the configuration's
    // getters. A missing key gives an empty string, so it cannot pass for a stored "0" or "false".
    QSettings file(m_fakes->context()->userConfig().filePath(), QSettings::IniFormat);
    return file.value(key).toString();
}

void tst_SubRoomAllocationSetting::startsFromStoredValues_data()
{
    QTest::addColumn<QString>("ini"); // lines of the [sUserRecords] group
    QTest::addColumn<bool>("dual");
    QTest::addColumn<QString>("display"); // the checked radio button
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("cathLab");
    QTest::addColumn<bool>("director"); // the store's flag (it is not read from the file)
    QTest::addColumn<bool>("joinSound");

    QTest::newRow("nothing stored")
        << "" << false << "radioButton_showScreen" << true << false << false << false;
    // The prompt value works the other way round from its name: isPromptNewMsg=1 leaves the box
    // unchecked, while "0" or no value at all checks it. Display 1 selects the publisher button.
    QTest::newRow("all set") << "kDoubleScreenMode=true\nkDoulScreenShower=1\n"
                                "isPromptNewMsg=1\nIsCatheterRoom=true\n"
                                "kIsOpenPromptSound=true"
                             << true << "radioButton_showPublisher" << false << true << true
                             << true;
    QTest::newRow("own choice, prompt 0")
        << "kDoulScreenShower=2\nisPromptNewMsg=0" << false << "radioButton_showCustom" << true
        << false << false << false;
    // Values outside the known set: display 5 falls back to the screen button, as if nothing were
    // stored, but the prompt text "x" counts as off, unlike a missing value.
    QTest::newRow("unknown display, other prompt text")
        << "kDoulScreenShower=5\nisPromptNewMsg=x" << false << "radioButton_showScreen" << false
        << false << false << false;
}

void tst_SubRoomAllocationSetting::startsFromStoredValues()
{
    QFETCH(QString, ini);
    QFETCH(bool, dual);
    QFETCH(QString, display);
    QFETCH(bool, prompt);
    QFETCH(bool, cathLab);
    QFETCH(bool, director);
    QFETCH(bool, joinSound);

    QUserConfig &config = m_fakes->context()->userConfig();
    QFile file(config.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so it holds this one group only. The added line
    // break ends the last entry, which the rows leave open.
    file.write("[sUserRecords]\n" + ini.toUtf8() + "\n");
    // Closing flushes the buffered text; the load below would otherwise read an incomplete file.
    file.close();
    config.LoadConfig();
    // Comes after the load, as the flag is set in memory and not taken from the ini lines.
    config.setDirector(director);

    // The model spies are attached before the page exists, so a signal sent while it is being
    // built is counted too.
    QSignalSpy shower(config.settingsModel().data(), &TmSettingsModel::sigDualScreenShowerChanged);
    QSignalSpy quality(config.settingsModel().data(), &TmSettingsModel::sigHighQualityChanged);
    // Taken after setDirector() and right before the page opens, so a later difference can only
    // come from the page.
    const QByteArray before = [&] {
        QFile f(config.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    openPage();
    QSignalSpy hide(m_page.data(), &SubRoomAllocationSetting::sigHideNoVideoUsers);

    QCOMPARE(box("checkBox_dualScreenMode")->isChecked(), dual);
    QVERIFY(radio(display.toLatin1().constData())->isChecked());
    QCOMPARE(box("checkBox_isPrompt")->isChecked(), prompt);
    QCOMPARE(box("checkBox_isCathLab")->isChecked(), cathLab);
    QCOMPARE(box("checkBox_isDirector")->isChecked(), director);
    QCOMPARE(box("checkBox_enterOrExitPrompt")->isChecked(), joinSound);

    // Showing the stored values sent and wrote nothing.
    QCOMPARE(shower.count(), 0);
    QCOMPARE(quality.count(), 0);
    QCOMPARE(hide.count(), 0);
    QFile after(config.filePath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(SToast::instance()->message(), QString());
}

void tst_SubRoomAllocationSetting::hostRow()
{
    openPage();
    // Built hidden; the dialog shows it for hosts.
    QVERIFY(!m_page->isHostRowVisible());
    // isVisible() is true only when the parents are shown as well, which is why openPage() shows
    // the page.
    QVERIFY(!box("checkBox_enterOrExitPrompt")->isVisible());
    for (const char *name : {"checkBox_dualScreenMode", "checkBox_isPrompt", "checkBox_isCathLab",
                             "checkBox_isDirector"}) {
        // The name is passed as the message, so a failure in the loop tells which box was hidden.
        QVERIFY2(box(name)->isVisible(), name);
    }
    m_page->setHostRowVisible(true);
    QVERIFY(box("checkBox_enterOrExitPrompt")->isVisible());
    // The join sound row is the last one.
    QVERIFY(box("checkBox_enterOrExitPrompt")->y() > box("checkBox_isDirector")->y());
}

void tst_SubRoomAllocationSetting::newMessagePromptSavedAtOnce_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("offToast");
    QTest::addColumn<QString>("onToast");

    QTest::newRow("en") << false << "You will not be notified of new messages"
                        << "You will be notified of new messages";
    QTest::newRow("zh") << true << QString::fromUtf8("新消息不再提醒")
                        << QString::fromUtf8("新消息将会提醒");
}

// Each click saves at once, and the toast says what the switch now does
// (not the text of another switch).
void tst_SubRoomAllocationSetting::newMessagePromptSavedAtOnce()
{
    QFETCH(bool, chinese);
    QFETCH(QString, offToast);
    QFETCH(QString, onToast);
    // The language is installed before the page opens, so the page is built and clicked under the
    // same translation.
    if (chinese) {
        m_fakes->context()->ReInstallZhTranslateFile();
    } else {
        m_fakes->context()->ReInstallEnTranslateFile();
    }
    openPage();
    QCheckBox *prompt = box("checkBox_isPrompt");
    // The clicks below toggle, so the expected order of values holds only from a checked box. That
    // is the state with no stored value, which init() provides.
    QVERIFY(prompt->isChecked());
    // QSettings drops the leading slash, so this is the key isPromptNewMsg in the group
    // [sUserRecords].
    const QString key = QStringLiteral("/sUserRecords/isPromptNewMsg");

    prompt->click();
    // Switching the box off stores "1" and switching it on again stores "0", the same inverted
    // meaning that the page reads at opening.
    QCOMPARE(m_fakes->context()->userConfig().promptNewMsg(), QStringLiteral("1"));
    QCOMPARE(storedText(key), QStringLiteral("1"));
    QCOMPARE(SToast::instance()->message(), offToast);
    QCOMPARE(SToast::instance()->displayTime(), 2500);

    prompt->click();
    QCOMPARE(m_fakes->context()->userConfig().promptNewMsg(), QStringLiteral("0"));
    QCOMPARE(storedText(key), QStringLiteral("0"));
    QCOMPARE(SToast::instance()->message(), onToast);
    m_fakes->context()->ReInstallEnTranslateFile();
}

void tst_SubRoomAllocationSetting::directorSavedAndRelayed()
{
    openPage();
    QSignalSpy director(m_page.data(), &SubRoomAllocationSetting::sigIsDirector);
    // The first click must turn the box on, so the flag has to be false when the page opens. The
    // last row of startsFromStoredValues leaves it that way.
    box("checkBox_isDirector")->click();
    QCOMPARE(director.count(), 1);
    // The first index picks the emission, the second its argument.
    QCOMPARE(director.at(0).at(0).toBool(), true);
    QVERIFY(m_fakes->context()->userConfig().isDirector());
    QCOMPARE(storedText(QStringLiteral("/sUserRecords/kIsDirector")), QStringLiteral("true"));

    box("checkBox_isDirector")->click();
    QCOMPARE(director.count(), 2);
    QCOMPARE(director.at(1).at(0).toBool(), false);
    QCOMPARE(storedText(QStringLiteral("/sUserRecords/kIsDirector")), QStringLiteral("false"));
}

void tst_SubRoomAllocationSetting::displayButtons()
{
    TmSettingsModel *model = m_fakes->context()->userConfig().settingsModel().data();
    openPage();
    QSignalSpy hide(m_page.data(), &SubRoomAllocationSetting::sigHideNoVideoUsers);
    QSignalSpy shower(model, &TmSettingsModel::sigDualScreenShowerChanged);

    // Each click must announce once, although choosing another radio button changes two of them:
    // custom (2), publisher (1) and publisher again (1) give the count of 3 below. The repeated
    // click emits clicked() but not toggled(), so a page listening to toggled() alone would miss
    // it.
    radio("radioButton_showCustom")->click();
    QCOMPARE(model->dualScreenShower(), 2);
    radio("radioButton_showPublisher")->click();
    QCOMPARE(model->dualScreenShower(), 1);
    // The checked button again: set again, announced again.
    radio("radioButton_showPublisher")->click();
    QCOMPARE(model->dualScreenShower(), 1);
    QCOMPARE(hide.count(), 3);
    QCOMPARE(shower.count(), 3);
    QVERIFY(radio("radioButton_showPublisher")->isChecked());
    QVERIFY(!radio("radioButton_showCustom")->isChecked());

    box("checkBox_dualScreenMode")->click();
    QVERIFY(model->doubleScreenMode());
    box("checkBox_dualScreenMode")->click();
    QVERIFY(!model->doubleScreenMode());
}

void tst_SubRoomAllocationSetting::modelFlags()
{
    TmSettingsModel *model = m_fakes->context()->userConfig().settingsModel().data();
    openPage();
    m_page->setHostRowVisible(true);
    QSignalSpy quality(model, &TmSettingsModel::sigHighQualityChanged);

    box("checkBox_isCathLab")->click();
    QVERIFY(model->isCatheterRoom());
    QCOMPARE(quality.count(), 1);
    box("checkBox_enterOrExitPrompt")->click();
    QVERIFY(model->openPromptSound());
    box("checkBox_enterOrExitPrompt")->click();
    QVERIFY(!model->openPromptSound());
    // The two prompt sound clicks in between must not touch the quality signal: it counts 1 after
    // the first click on this box and 2 after this one.
    box("checkBox_isCathLab")->click();
    QVERIFY(!model->isCatheterRoom());
    QCOMPARE(quality.count(), 2);
}

// Creates the QApplication that widgets need and runs the test slots in the order of their
// declaration.
QTEST_MAIN(tst_SubRoomAllocationSetting)
#include "tst_subroomallocationsetting.moc"
