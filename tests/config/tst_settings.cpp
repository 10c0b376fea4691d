/*
 * Checks how QUserConfig and its TmSettingsModel keep user settings in an INI file, from defaults
 * and loading to saving, refused saves and signals. Tests work on the one real path held in
 * m_path, which is cleared around them, so they rest on what LoadConfig() and SaveConfig() leave
 * on disk. A store gets its model from LoadConfig(); before that, settingsModel() is null and a
 * save is refused. Two cases need another process: the locale test starts this same program again
 * with --print-language, and the full-disk test drives a helper by lines on its standard input and
 * output. The program has its own main() for the first of these.
 */
#include "base/paths.h"
#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "smalldisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using ModelSetter = std::function<void(TmSettingsModel &)>;
// Lets QVariant carry the std::function, which addColumn() and QFETCH need for the setter column
// of settersEmitEveryTime_data().
Q_DECLARE_METATYPE(ModelSetter)

// One successful join's name and whose join it was (QUserConfig::setJoinName).
struct JoinName
{
    QString name;
    // Has three cases: a value is the account that joined, an empty string is a join with nobody
    // signed in, and nullopt means that the owner is not known.
    std::optional<QString> account;
};
using JoinNames = QList<JoinName>;
// Registers the list as a whole, since a test data column holds its value in a QVariant.
Q_DECLARE_METATYPE(JoinNames)

namespace {

// Every value the store holds or persists through the model, by a readable name.
QVariantMap snapshot(const QUserConfig &config)
{
    // The names used here are also the row values of missingFileGivesDefaults_data(), so a renamed
    // key has to change there too. A field left out of this map is not noticed by the round trip
    // when the save loses it.
    QVariantMap v;
    v["userId"] = config.userId();
    v["userName"] = config.userName();
    v["testEnv"] = config.isTestEnv();
    v["closeCameraDefault"] = config.closeCameraDefault();
    v["closeMicrophoneDefault"] = config.closeMicrophoneDefault();
    v["entryType"] = config.entryType();
    v["historyRoomIds"] = config.historyRoomIds();
    v["historyRoomNames"] = config.historyRoomNames();
    v["lastJoggerName"] = config.lastJoggerName();
    v["lastRoomId"] = config.lastRoomId();
    v["promptNewMsg"] = config.promptNewMsg();
    v["director"] = config.isDirector();
    v["language"] = config.appLanguage();
    const QUserConfig::BeautyOptions beauty = config.beautyOptions();
    v["beautyEnabled"] = beauty.enabled;
    v["beautyContrast"] = beauty.contrastLevel;
    v["beautyLightening"] = beauty.lighteningLevel;
    v["beautySmoothness"] = beauty.smoothnessLevel;
    v["beautyRedness"] = beauty.rednessLevel;
    v["lastTimeUpdateVersion"] = config.lastTimeUpdateVersion();
    v["videoPresetIndex"] = config.videoPresetIndex();

    // A store that has not been loaded has no model. The map then holds just the store's own
    // fields, and firstDifference() against a full snapshot answers "different fields".
    const QSharedPointer<TmSettingsModel> model = config.settingsModel();
    if (!model) {
        return v;
    }
    v["highQuality"] = model->isHighQuality();
    v["videoDeviceId"] = model->videoDeviceId();
    v["audioPlayoutId"] = model->audioPlayoutId();
    v["audioRecordId"] = model->audioRecordId();
    v["videoRecordPath"] = model->videoRecordPath();
    v["previewMirror"] = model->previewMirror();
    v["streamControl"] = model->streamControl();
    v["enableGpuRender"] = model->enableGpuRender();
    v["shareWithOthersShow"] = model->shareWithOthersShow();
    v["screenShareStyle"] = model->screenShareStyle();
    v["currentShareStyle"] = model->currentShareStyle();
    v["hideNoVideoPeers"] = model->hideNoVideoPeers();
    v["limitResolution"] = model->limitResolution();
    v["cpuPerformance"] = model->cpuPerformance();
    v["netPerformance"] = model->netPerformance();
    v["doubleScreenMode"] = model->doubleScreenMode();
    v["hideMyStream"] = model->hideMyStream();
    v["catheterRoom"] = model->isCatheterRoom();
    v["openPromptSound"] = model->openPromptSound();
    v["enableBeautyEffect"] = model->enableBeautyEffect();
    v["openVirtualBackground"] = model->openVirtualBackground();
    v["virtualBackground"] = model->virtualBackground();
    v["dualScreenShower"] = model->dualScreenShower();
    return v;
}

// Returns an empty string for equal maps, otherwise a text for the failure message. The message
// uses toString(), so a value with no string form, such as the QSize of limitResolution, shows up
// blank although the comparison itself works.
QString firstDifference(const QVariantMap &actual, const QVariantMap &expected)
{
    // Comes first because value() gives an invalid QVariant for a missing key, and a key found
    // just in the actual map would not be visited by the loop at all.
    if (actual.keys() != expected.keys()) {
        return QStringLiteral("different fields");
    }
    // QVariantMap iterates in key order, so with several differences the alphabetically first one
    // is reported, the same on each run.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.value(it.key()) != it.value()) {
            return QStringLiteral("%1: got %2, expected %3")
                .arg(it.key(), actual.value(it.key()).toString(), it.value().toString());
        }
    }
    return QString();
}

// What a complete save writes into a file that did not exist before, spelled as
// QSettings::allKeys() gives it, without a leading slash. roundTripKeepsEveryField() sorts both
// sides, so the order here is free, but one key too many or too few fails it. The owner key used
// in joinNameFor_data() is absent, so a save after a plain setUserName() must not write it.
const QStringList kSavedKeys = {
    "sUserRecords/kUserId",
    "sUserRecords/kUserName",
    "sUserRecords/kIsHighQuality",
    "sUserRecords/kIsTestEnv",
    "sUserRecords/kAudioRecordId",
    "sUserRecords/kAudioPlayoutId",
    "sUserRecords/kVideoDeviceId",
    "sUserRecords/kVideoRecordPath",
    "sUserRecords/kScreenShareStyle",
    "sUserRecords/kPreviewMirror",
    "sUserRecords/kStreamControl",
    "sUserRecords/kShareWithOthersShowV2",
    "sUserRecords/kEnableGpuRender",
    "sUserRecords/kIsDirector",
    "sUserRecords/IsCatheterRoom",
    "sUserRecords/kCloseCameraDefault",
    "sUserRecords/kCloseMicrophoneDefault",
    "sUserRecords/HistoryRoomID",
    "sUserRecords/HistoryRoomName",
    "sUserRecords/LastRoomID",
    "sUserRecords/LastJoggerName",
    "sUserRecords/isPromptNewMsg",
    "sUserRecords/kLimitResolution",
    "sSystemSet/EntryType",
    "sUserRecords/CpuPerformance",
    "sUserRecords/NetPerformance",
    "sUserRecords/kHideNoVideoPeersControl",
    "sUserRecords/kDoubleScreenMode",
    "sUserRecords/kDoulScreenShower",
    "sUserRecords/kEnableBeautyEffectV2",
    "sUserRecords/kBeautyContrast",
    "sUserRecords/kBeautyLightening",
    "sUserRecords/kBeautySmoothness",
    "sUserRecords/kBeautyRedness",
    "sUserRecords/kIsOpenPromptSound",
    "sUserRecords/kOpenVirtualBackground",
    "sUserRecords/kVirtualBackground",
    "sUserRecords/kAppLanguage",
    "sUserRecords/kLastTimeUpdateVersion",
};

// Stands outside the class because a Qt message handler is a plain function with no object to
// write to. Tests clear it before they install collectMessage().
QStringList messages;
// Drops the message type and context and does not pass the text on, so while it is installed the
// log output goes nowhere but into the list.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages << text;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a test with the slot
// of the same name plus _data. init() and cleanup() surround each data row, not just each test
// function, so rows do not see one another's files.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missingFileGivesDefaults_data();
    void missingFileGivesDefaults();
    void languageFollowsSystemLocale_data();
    void languageFollowsSystemLocale();
    void roundTripKeepsEveryField();
    void handWrittenFile();
    void incompleteProfileSave_data();
    void incompleteProfileSave();
    void unwritableFileIsReportedAsFailure();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void savedFileIsTheOwners_data();
    void savedFileIsTheOwners();
    void emptyUserIdOrNameKeepsPrevious();
    void joinNameFor_data();
    void joinNameFor();
    void copySettingsFrom();

    void settersEmitEveryTime_data();
    void settersEmitEveryTime();
    void virtualBackgroundSignalCarriesState();
    void videoPresets_data();
    void videoPresets();
    void presetWithoutModel();
    void recordPathFolderIsCreated();

private:
    // Path of the INI file, set once in initTestCase(). unwritableFileIsReportedAsFailure() puts a
    // folder there for a while.
    QString m_path;
};

// A failed check here stops the whole run, which matters because init() deletes whatever lies at
// this path.
void tst_Settings::initTestCase()
{
    // Asks a temporary store for the path, so the tests look where the code under test writes.
    // main() has called setApplicationIdentity() by then.
    m_path = QUserConfig().filePath();
    QVERIFY(m_path.endsWith("/alluser/ZadeUserConfig.ini"));
    // Compared with forward slashes on both sides; otherwise a native separator in
    // allUserDataPath() could fail the check for the right folder.
    QVERIFY(m_path.startsWith(QDir::fromNativeSeparators(allUserDataPath())));
}

// Gives each test and each data row a start without a stored file.
void tst_Settings::init()
{
    // The path may hold a file or, after unwritableFileIsReportedAsFailure() stopped half way, a
    // folder. Each call deals with one of the two and has no effect on the other, so the results
    // are not checked.
    QFile::remove(m_path);
    QDir(m_path).removeRecursively();
}

// Repeats the removal so that the last test leaves no file behind either; Qt Test calls this after
// a failed test too.
void tst_Settings::cleanup()
{
    init();
}

// One row for each key of snapshot(), so a failure names the field. The expected values are what a
// load without a file gives, which is not the same as what the constructors set.
void tst_Settings::missingFileGivesDefaults_data()
{
    // The expected column is a QVariant so that flags, numbers, lists and a QSize fit into one
    // table.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("userId") << "userId" << QVariant(QString());
    QTest::newRow("userName") << "userName" << QVariant(QString());
    QTest::newRow("testEnv") << "testEnv" << QVariant(false);
    QTest::newRow("closeCameraDefault") << "closeCameraDefault" << QVariant(true);
    QTest::newRow("closeMicrophoneDefault") << "closeMicrophoneDefault" << QVariant(true);
    QTest::newRow("entryType") << "entryType" << QVariant(1);
    QTest::newRow("historyRoomIds") << "historyRoomIds" << QVariant(QStringList());
    QTest::newRow("historyRoomNames") << "historyRoomNames" << QVariant(QStringList());
    QTest::newRow("lastJoggerName") << "lastJoggerName" << QVariant(QString());
    QTest::newRow("lastRoomId") << "lastRoomId" << QVariant(QString());
    // The constructor's "0" does not survive a load: popup on.
    QTest::newRow("promptNewMsg") << "promptNewMsg" << QVariant(QString(""));
    QTest::newRow("director") << "director" << QVariant(false);
    // Not a fixed number, because without a stored language the load keeps the one of the system
    // locale, and that depends on the machine running the test.
    QTest::newRow("language") << "language" << QVariant(QUserConfig::systemLanguage());
    QTest::newRow("beautyEnabled") << "beautyEnabled" << QVariant(true);
    QTest::newRow("beautyContrast") << "beautyContrast" << QVariant(0);
    QTest::newRow("beautyLightening") << "beautyLightening" << QVariant(0.0f);
    QTest::newRow("beautySmoothness") << "beautySmoothness" << QVariant(0.0f);
    QTest::newRow("beautyRedness") << "beautyRedness" << QVariant(0.0f);
    QTest::newRow("lastTimeUpdateVersion") << "lastTimeUpdateVersion" << QVariant(QString());
    // 6 is the index of a model on which no preset has been chosen; videoPresets() shows that it
    // stands for 176 x 144.
    QTest::newRow("videoPresetIndex") << "videoPresetIndex" << QVariant(6);
    QTest::newRow("highQuality") << "highQuality" << QVariant(false);
    QTest::newRow("videoDeviceId") << "videoDeviceId" << QVariant(QString());
    QTest::newRow("audioPlayoutId") << "audioPlayoutId" << QVariant(QString());
    QTest::newRow("audioRecordId") << "audioRecordId" << QVariant(QString());
    QTest::newRow("videoRecordPath") << "videoRecordPath" << QVariant(QString());
    QTest::newRow("previewMirror") << "previewMirror" << QVariant(false);
    QTest::newRow("streamControl") << "streamControl" << QVariant(true);
    QTest::newRow("enableGpuRender") << "enableGpuRender" << QVariant(false);
    QTest::newRow("shareWithOthersShow") << "shareWithOthersShow" << QVariant(true);
    // The model starts at 2, the load's default is 0.
    QTest::newRow("screenShareStyle") << "screenShareStyle" << QVariant(0);
    // Not stored in the file, so -1 is also what comes back after the round trip, where FullScreen
    // had been set.
    QTest::newRow("currentShareStyle") << "currentShareStyle" << QVariant(-1);
    QTest::newRow("hideNoVideoPeers") << "hideNoVideoPeers" << QVariant(false);
    QTest::newRow("limitResolution") << "limitResolution" << QVariant(QSize(0, 0));
    QTest::newRow("cpuPerformance") << "cpuPerformance" << QVariant(1);
    QTest::newRow("netPerformance") << "netPerformance" << QVariant(1);
    QTest::newRow("doubleScreenMode") << "doubleScreenMode" << QVariant(false);
    QTest::newRow("hideMyStream") << "hideMyStream" << QVariant(false);
    QTest::newRow("catheterRoom") << "catheterRoom" << QVariant(false);
    QTest::newRow("openPromptSound") << "openPromptSound" << QVariant(false);
    QTest::newRow("enableBeautyEffect") << "enableBeautyEffect" << QVariant(true);
    QTest::newRow("openVirtualBackground") << "openVirtualBackground" << QVariant(false);
    QTest::newRow("virtualBackground") << "virtualBackground" << QVariant(QString());
    QTest::newRow("dualScreenShower") << "dualScreenShower" << QVariant(0);
}

// Takes one field out of a full snapshot for each row. A missing file counts as a successful load,
// and the load must have made the model.
void tst_Settings::missingFileGivesDefaults()
{
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    QUserConfig config;
    QVERIFY(config.LoadConfig());
    QVERIFY(config.settingsModel());
    const QVariantMap values = snapshot(config);
    // Catches a row with a misspelt field by name; without it value() would return an invalid
    // QVariant and the failure would look like a wrong default.
    QVERIFY2(values.contains(field), qPrintable(field));
    QCOMPARE(values.value(field), expected);
    // Loading must not create the file: other tests tell a refused save from a real one by whether
    // the file exists.
    QVERIFY(!QFile::exists(m_path));
}

// The two Chinese locales, mainland and Taiwan, give 0 and the two others give 1. The test relies
// on there being just these two values when it computes the opposite language.
void tst_Settings::languageFollowsSystemLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("language");

    QTest::newRow("zh_CN") << "zh_CN.UTF-8" << 0;
    QTest::newRow("zh_TW") << "zh_TW.UTF-8" << 0;
    QTest::newRow("en_US") << "en_US.UTF-8" << 1;
    QTest::newRow("de_DE") << "de_DE.UTF-8" << 1;
}

// Checks both halves of the rule: the locale decides when nothing is stored, and a stored language
// beats it.
void tst_Settings::languageFollowsSystemLocale()
{
    QFETCH(QString, lang);
    QFETCH(int, language);

    // The system locale is fixed per process, so a child reports what it sees.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables can take precedence over LANG. Left in the environment, they would make the
    // child report the language of the test machine and not the one of the row.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert("LANG", lang);
    child.setProcessEnvironment(env);
    // Starts this same executable; main() sees the argument, prints the number and ends without
    // running the tests.
    child.start(QCoreApplication::applicationFilePath(), {"--print-language"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // Compares text with text, so a stray message on the child's standard output fails here and
    // cannot be read as a number.
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray::number(language));

    // Without a file the load keeps the locale's choice; a stored value wins.
    QSettings file(m_path, QSettings::IniFormat);
    // Stores the opposite of the locale's language: 1 becomes 0 and 0 becomes 1. A load that
    // ignored the file would therefore give the wrong answer on any machine.
    file.setValue("/sUserRecords/kAppLanguage", 1u - uint(QUserConfig::systemLanguage()));
    // The QSettings object is still alive during the load below, so the value has to be written
    // out now and not by its destructor.
    file.sync();
    QUserConfig config;
    config.LoadConfig();
    QCOMPARE(config.appLanguage(), 1 - QUserConfig::systemLanguage());
}

// Sets the fields, saves, checks the exact set of keys in the file and then compares a second
// store with the first. The fields that a restart resets are corrected in the expected map, so
// they are checked as well.
void tst_Settings::roundTripKeepsEveryField()
{
    // setVideoRecordPath() creates the folder it is given, so the path lies inside a temporary
    // folder that goes away with the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QUserConfig config;
    config.LoadConfig();
    // The values lie away from the defaults, for example entry type 3 against 1 and
    // closeCameraDefault false against true. A field that the save or the load drops then comes
    // back as its default and shows up in firstDifference().
    config.setUserId("u-42");
    config.setUserName("Ada 李");
    config.setTestEnv(true);
    config.setCloseCameraDefault(false);
    config.setCloseMicrophoneDefault(false);
    config.setEntryType(3);
    config.setHistoryRoomIds({"111", "222"});
    // An INI list is separated by commas, so a name with a comma would come back as two entries if
    // it were not quoted. The second name covers text outside ASCII.
    config.setHistoryRoomNames({"Room, with comma", "第二"});
    config.setLastJoggerName("Ada");
    config.setLastRoomId("111");
    config.setPromptNewMsg("1");
    config.setDirector(true);
    config.setAppLanguage(0);
    // The three fractions differ from one another, so two levels stored under each other's key
    // would be noticed.
    config.setBeautyOptions({false, 2, 0.25f, 0.5f, 0.75f});
    config.setLastTimeUpdateVersion("3.0.1");

    const QSharedPointer<TmSettingsModel> model = config.settingsModel();
    model->setHighQuality(true);
    model->setVideoDeviceId("cam-1");
    model->setAudioPlayoutId("spk-1");
    model->setAudioRecordId("mic-1");
    model->setVideoRecordPath(dir.path() + "/records");
    model->setPreviewMirror(true);
    model->setStreamControl(false);
    model->setEnableGpuRender(true);
    model->setShareWithOthersShow(false);
    model->setScreenShareStyle(ShareStyle::Traditional);
    model->setHideNoVideoPeers(true);
    model->setLimitResolution(1280, 720);
    model->setCpuPerformance(2);
    model->setNetPerformance(0);
    model->setDoubleScreenMode(true);
    model->setCatheterRoom(true);
    model->setOpenPromptSound(true);
    model->setEnableBeautyEffect(false);
    model->setOpenVirtualBackground(true);
    model->setVirtualBackground("/tmp/bg.png");
    model->setDualScreenShower(2);
    // Not persisted:
    model->setCurrentShareStyle(ShareStyle::FullScreen);
    model->setHideMyStream(true);
    model->setVideoPresetIndex(3);

    QVERIFY(config.SaveConfig());

    // Reads the file by QSettings and not by QUserConfig, so a key written under a wrong name
    // cannot be hidden by a load that uses the same wrong name.
    QSettings raw(m_path, QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    QStringList expectedKeys = kSavedKeys;
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);

    // Taken from the saved store and not typed in again, so values added to the setters above are
    // covered without a change here.
    QVariantMap expected = snapshot(config);
    // Director and GPU rendering never survive a restart; the rest of these are
    // not persisted at all.
    expected["director"] = false;
    expected["enableGpuRender"] = false;
    // From here on the values are the defaults of missingFileGivesDefaults_data(), since the file
    // has nothing to load for these fields.
    expected["currentShareStyle"] = -1;
    expected["hideMyStream"] = false;
    expected["videoPresetIndex"] = 6;

    // A fresh store has nothing in memory from the first one, so what it holds comes from the file
    // or from the defaults.
    QUserConfig loaded;
    loaded.LoadConfig();
    const QString difference = firstDifference(snapshot(loaded), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Loads a file that the program did not write itself, then saves it and looks at what became of
// the keys the store does not know.
void tst_Settings::handWrittenFile()
{
    // Keys without the leading slash are the same keys; director and GPU flags are
    // dropped at load; meaningless legacy keys survive a save untouched.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[sUserRecords]\n"
               "kUserId=7\n"
               "kUserName=bob\n"
               "kScreenShareStyle=3\n"
               "kIsDirector=true\n"
               "kEnableGpuRender=true\n"
               "kAppLanguage=0\n"
               "isPromptNewMsg=1\n"
               "kBitrate=900\n"
               "kFps=15\n"
               "kAppVersion=7\n"
               "kAppId=12345678901\n"
               "kAppSign=legacy-sign\n"
               "CpuPerformance=notanumber\n"
               "\n"
               "[sSystemSet]\n"
               "EntryType=2\n");
    // Closing writes the buffered text out; without it the load could see an empty or partial
    // file.
    file.close();

    QUserConfig config;
    config.LoadConfig();
    QCOMPARE(config.userId(), QString("7"));
    QCOMPARE(config.userName(), QString("bob"));
    QCOMPARE(config.settingsModel()->screenShareStyle(), 3);
    QCOMPARE(config.isDirector(), false);
    QCOMPARE(config.settingsModel()->enableGpuRender(), false);
    QCOMPARE(config.appLanguage(), 0);
    QCOMPARE(config.promptNewMsg(), QString("1"));
    QCOMPARE(config.entryType(), 2);
    // "notanumber" is present but does not convert, and a failed conversion to a number gives 0.
    // The default of 1 applies to a missing key and not to a bad value.
    QCOMPARE(config.settingsModel()->cpuPerformance(), 0);

    QVERIFY(config.SaveConfig());
    QSettings raw(m_path, QSettings::IniFormat);
    // The file said true for both flags. The load dropped them, so the save writes false over
    // them.
    QCOMPARE(raw.value("/sUserRecords/kIsDirector").toBool(), false);
    QCOMPARE(raw.value("/sUserRecords/kEnableGpuRender").toBool(), false);
    QCOMPARE(raw.value("/sUserRecords/kBitrate").toInt(), 900);
    QCOMPARE(raw.value("/sUserRecords/kFps").toInt(), 15);
    QCOMPARE(raw.value("/sUserRecords/kAppVersion").toInt(), 7);
    // 12345678901 does not fit into 32 bits, so it is read as a 64-bit number.
    QCOMPARE(raw.value("/sUserRecords/kAppId").toLongLong(), 12345678901LL);
    QCOMPARE(raw.value("/sUserRecords/kAppSign").toString(), QString("legacy-sign"));

    // A flag set again after the load is saved as set.
    config.setDirector(true);
    QVERIFY(config.SaveConfig());
    // raw holds the values it read earlier; sync() makes it take up what the second save changed
    // in the file.
    raw.sync();
    QCOMPARE(raw.value("/sUserRecords/kIsDirector").toBool(), true);
}

// A save without a complete profile is refused, but the last room and name may still be written.
// The last column says whether they are: one of the two being non-empty is enough, as the first
// two rows show.
void tst_Settings::incompleteProfileSave_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("lastRoomId");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<bool>("previousFile");
    QTest::addColumn<bool>("writesLastPair");

    // Takes C strings so that the rows stay short, and streams them in the order of the columns
    // above; a column moved there has to move here too.
    const auto row = [](const char *name, bool loaded, const char *userId, const char *userName,
                        const char *lastRoomId, const char *lastName, bool previousFile,
                        bool writesLastPair) {
        QTest::newRow(name) << loaded << QString(userId) << QString(userName) << QString(lastRoomId)
                            << QString(lastName) << previousFile << writesLastPair;
    };
    row("no id, room only", true, "", "bob", "555", "", true, true);
    row("no name, name only", true, "7", "", "", "Bob", true, true);
    // Id and name are both given here. What makes the save incomplete is that LoadConfig() has not
    // run, so there is no model.
    row("no model", false, "7", "bob", "555", "Bob", true, true);
    // With both values empty the old pair must stay: writing it would replace "old-room" and
    // "old-name" with nothing.
    row("nothing to write", true, "", "", "", "", true, false);
    row("nothing to write, no file", true, "", "", "", "", false, false);
}

// SaveConfig() has to return false in each row, whether or not it wrote the last room and name.
// The rest of the test looks at the file to tell these cases apart.
void tst_Settings::incompleteProfileSave()
{
    QFETCH(bool, loaded);
    QFETCH(QString, userId);
    QFETCH(QString, userName);
    QFETCH(QString, lastRoomId);
    QFETCH(QString, lastName);
    QFETCH(bool, previousFile);
    QFETCH(bool, writesLastPair);

    QUserConfig config;
    if (loaded) {
        config.LoadConfig(); // no file yet: empty id and name
    }

    QByteArray before;
    // Written after the load on purpose of the check: the store's id and name stay empty, so the
    // values "old" and "old-name" are known to the file alone and show whether the save touched
    // them.
    if (previousFile) {
        QSettings file(m_path, QSettings::IniFormat);
        file.setValue("/sUserRecords/kIsHighQuality", true);
        file.setValue("/sUserRecords/kUserName", "old");
        file.setValue("/sUserRecords/LastRoomID", "old-room");
        file.setValue("/sUserRecords/LastJoggerName", "old-name");
        file.sync();
        QFile raw(m_path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // Kept as raw bytes, so a save that rewrites the same values in another form is noticed as
        // well.
        before = raw.readAll();
    }

    config.setUserId(userId);
    config.setUserName(userName);
    config.setLastRoomId(lastRoomId);
    config.setLastJoggerName(lastName);

    QVERIFY(!config.SaveConfig());

    if (!writesLastPair) {
        // Nothing to write means an untouched file where there was one, and no new file where
        // there was none.
        if (previousFile) {
            QFile raw(m_path);
            QVERIFY(raw.open(QIODevice::ReadOnly));
            QCOMPARE(raw.readAll(), before);
        } else {
            QVERIFY(!QFile::exists(m_path));
        }
        return;
    }
    QSettings raw(m_path, QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    // Sorting goes by character code, so the keys with a capital L stand before those with a small
    // k. The list is the same as before the save: the pair is replaced and nothing else is added.
    QCOMPARE(keys, QStringList({"sUserRecords/LastJoggerName", "sUserRecords/LastRoomID",
                                "sUserRecords/kIsHighQuality", "sUserRecords/kUserName"}));
    // The pair is written together. In the row with a room only, "555" is stored and the empty
    // name replaces "old-name".
    QCOMPARE(raw.value("/sUserRecords/LastRoomID").toString(), lastRoomId);
    QCOMPARE(raw.value("/sUserRecords/LastJoggerName").toString(), lastName);
    QCOMPARE(raw.value("/sUserRecords/kIsHighQuality").toBool(), true);
    // The refused save must not mix the two states: the row's user name "bob" stays out of the
    // file and "old" remains.
    QCOMPARE(raw.value("/sUserRecords/kUserName").toString(), QString("old"));
}

// Two kinds of save times two starting states give four rows, because a refused profile save still
// writes the last room and name and that path has to protect the file too.
void tst_Settings::savedFileIsTheOwners_data()
{
    QTest::addColumn<bool>("completeProfile");
    QTest::addColumn<bool>("openFileBefore");
    for (const bool complete : {true, false}) {
        for (const bool open : {false, true}) {
            QTest::addRow("%s, %s", complete ? "whole profile" : "last room and name only",
                          open ? "a file others could read before" : "no file before")
                << complete << open;
        }
    }
}

void tst_Settings::savedFileIsTheOwners()
{
    // Names, rooms and devices: whatever the save writes, and whatever the
    // file was, it is the owner's alone afterwards.
    QFETCH(bool, completeProfile);
    QFETCH(bool, openFileBefore);
    // With this mask a file created in the usual way with mode 0666 becomes 0644, readable by
    // others. Under a stricter mask of the caller, the test could pass without the save doing
    // anything. The mask belongs to the whole process, so the old one is put back after the save.
    const mode_t oldMask = ::umask(022);
    if (openFileBefore) {
        QSettings file(m_path, QSettings::IniFormat);
        file.setValue("/sUserRecords/kUserName", "old");
        file.sync();
        // Sets mode 0644 outright, so the starting state does not depend on how QSettings created
        // the file.
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
    }
    QUserConfig config;
    config.LoadConfig();
    if (completeProfile) {
        config.setUserId("7");
        config.setUserName("bob");
    } else {
        // Empty values keep what the load gave. With an earlier file the name therefore remains
        // "old", but no id was stored, and the missing id is what makes this save incomplete.
        config.setUserId(QString());
        config.setUserName(QString());
    }
    config.setLastRoomId("555");
    config.setLastJoggerName("Bob");
    // The result follows the profile: true for the whole one, false for the last room and name
    // alone. The permissions are checked after both.
    QCOMPARE(config.SaveConfig(), completeProfile);
    ::umask(oldMask);

    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &status), 0);
    // The mask 07777 cuts off the file type and keeps the permission and special bits, so 0600
    // means read and write for the owner and nothing else set.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    QSettings raw(m_path, QSettings::IniFormat);
    // Shows that the save did write, so the mode checked above belongs to the new content in all
    // four rows.
    QCOMPARE(raw.value("/sUserRecords/LastRoomID").toString(), QString("555"));
}

// A write that fails has to be seen in the return value and in the log. The profile is complete
// here, so the false does not come from the refusal that incompleteProfileSave() covers.
void tst_Settings::unwritableFileIsReportedAsFailure()
{
    // A folder in place of the file cannot be written, whoever runs the test.
    QVERIFY(QDir().mkpath(m_path));

    QUserConfig config;
    config.LoadConfig();
    config.setUserId("7");
    config.setUserName("bob");

    messages.clear();
    // Installed just around the save, so the list holds the messages of that call alone, and the
    // test's own handler is back before the checks run.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const bool saved = config.SaveConfig();
    qInstallMessageHandler(previous);

    QVERIFY(!saved);
    const QString log = messages.join('\n');
    QVERIFY2(log.contains("[QUserConfig::SaveConfig]: save user config failed"), qPrintable(log));
    QVERIFY2(!log.contains("save user config success"), qPrintable(log));

    // Once the file can be written again the same save succeeds and says so.
    QVERIFY(QDir(m_path).removeRecursively());
    // Without this the failure message of the first save would still be in the list.
    messages.clear();
    qInstallMessageHandler(collectMessage);
    const bool savedAgain = config.SaveConfig();
    qInstallMessageHandler(previous);
    QVERIFY(savedAgain);
    QVERIFY(messages.join('\n').contains("[QUserConfig::SaveConfig]: save user config success."));
}

// Three starting points on the disk for each of three kinds of save. The file paths are relative
// to the data folder that the child is given.
void tst_Settings::fullDiskKeepsTheEarlierFile_data()
{
    // The file, in the data folder; a save that fits, then a larger one that
    // does not, and what the program answers to that one.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("onFullDisk");
    QTest::addColumn<QString>("answer");
    // What the disk has left: nothing, or room for Qt's lock file and
    // nothing more (its writer then left the file empty), or a page more
    // (it left the file cut short).
    QTest::addColumn<int>("pagesLeft");
    // The path repeats how the child's data folder is laid out. If the two drift apart, the seeded
    // file is not the one the child saves, and the check on the kept keys fails.
    const QString profile = QStringLiteral("talmire/talmire/alluser/ZadeUserConfig.ini");
    const QString settings = QStringLiteral("talmire/talmire/configs/client_config.ini");
    const char *const left[] = {"no room left", "a page left", "two pages left"};
    // The number is both the index of the row's label and the count of pages set free, so left
    // needs an entry for each value used here.
    for (int pages : {0, 1, 2}) {
        // This save reports its outcome, so a full disk gives "saved 0". The sign-in commands
        // below answer "done" either way, and there the file content alone shows what happened.
        QTest::addRow("the profile at the client's end, %s", left[pages])
            << profile << "profile 6000"
            << "profile 9000"
            << "saved 0" << pages;
        QTest::addRow("a sign-in, %s", left[pages]) << settings << "signin 6000"
                                                    << "signin 9000"
                                                    << "done" << pages;
        QTest::addRow("a sign-out, %s", left[pages]) << settings << "signin 6000"
                                                     << "signout"
                                                     << "done" << pages;
    }
}

// On a full disk the settings and the saved sign-in stay as they were,
// whole; once there is room again the same save goes through.
void tst_Settings::fullDiskKeepsTheEarlierFile()
{
    QFETCH(QString, file);
    QFETCH(QString, first);
    QFETCH(QString, onFullDisk);
    QFETCH(QString, answer);
    QFETCH(int, pagesLeft);
    QString why;
    // Not each system can provide the small disk; the test is then skipped with the reason and
    // does not count as failed.
    if (!SmallDisk::available(&why)) {
        QSKIP(qPrintable(why));
    }
    constexpr qint64 kDiskBytes = 256 * 1024;
    constexpr int kAnswerMs = 30000;
    // Other keys of the file, which every save keeps: the file takes more
    // than one page whatever the save changes.
    const QByteArray kept = "[misc]\nnotes=" + QByteArray(5000, 'n') + "\n";

    // Declared before the child, so it is destroyed after it: the folder is removed once the
    // process that uses it has gone.
    const QTemporaryDir data;
    QVERIFY(data.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the child's data folder the temporary one, so the real settings of the person running
    // the test are not used.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    child.setProcessEnvironment(environment);
    // The child's errors go to the test's own error output, which leaves standard output free for
    // the answers read line by line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    SmallDisk::start(child, data.path(), kDiskBytes, QStringLiteral(TALMIRE_SETTINGSCHILD), {});
    QVERIFY(child.waitForStarted());
    // Waits for a whole line, at most kAnswerMs. On a timeout it returns a text that matches none
    // of the expected answers, so the calling comparison fails and shows why.
    const auto answered = [&child] {
        if (!QTest::qWaitFor([&child] { return child.canReadLine(); }, kAnswerMs)) {
            return QByteArray("(no answer)");
        }
        return child.readLine().trimmed();
    };
    // One command is one line and gets one answer. Waiting for it keeps the two processes in step,
    // so the file is read after the save and not during it.
    const auto save = [&](const QString &command) {
        child.write(command.toUtf8() + '\n');
        return answered();
    };
    // This first line comes unasked and has to be taken before a command is sent; otherwise later
    // answers would be off by one.
    QCOMPARE(answered(), QByteArray("ready"));
    // The answer to the same kind of save when there is room: "saved 1" where the child reports
    // the outcome, and the unchanged "done" where it does not.
    const QByteArray fine = answer == QLatin1String("saved 0") ? "saved 1" : "done";

    const qint64 pid = child.processId();
    // The file is reached through the child's process id and not straight under data.path(), so
    // the child has to be running while it is read.
    const QString path = SmallDisk::reach(pid, data.path()) + QLatin1Char('/') + file;
    // A file that cannot be opened gives its own text, so a failure tells a lost file from an
    // emptied one.
    const auto content = [&path] {
        QFile saved(path);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray("(missing)");
    };
    // The folder may not exist yet, and QFile does not create missing parents.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The block ends before the first command, which closes the file and puts the seed on the
        // disk before the child reads it.
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        QCOMPARE(seed.write(kept), qint64(kept.size()));
    }
    // With room on the disk, this gives the state that the failing save has to preserve.
    QCOMPARE(save(first), fine);
    const QByteArray earlier = content();
    // Searches for the seed without its first line, 5007 of its 5014 bytes. The section header is
    // left out because a save may put other keys or sections around it.
    QVERIFY(earlier.contains(kept.mid(kept.indexOf('\n') + 1)));

    QVERIFY(SmallDisk::fill(pid, data.path()));
    const long page = ::sysconf(_SC_PAGESIZE);
    QFile filler(SmallDisk::fillerOf(pid, data.path()));
    // Shrinking the filler gives back the pages the row asks for: with pages of 4096 bytes,
    // pagesLeft 2 frees 8192 bytes and 0 frees nothing.
    QVERIFY(filler.resize(filler.size() - pagesLeft * page));
    QCOMPARE(save(onFullDisk), answer.toUtf8());
    // Compares the whole content, so a file that was emptied, cut short or partly changed fails in
    // the same way.
    QCOMPARE(content(), earlier);
    // Nothing of the attempt is left beside the file.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList(QFileInfo(path).fileName()));

    // The same child goes on, so this also shows that the failed save left it able to save again.
    QVERIFY(SmallDisk::free(pid, data.path()));
    QCOMPARE(save(onFullDisk), fine);
    const QByteArray later = content();
    // Shows that the command does change the file. Without this, the equality on the full disk
    // could come from a save that had nothing new to write.
    QVERIFY(later != earlier);
    QVERIFY(later.contains(kept.mid(kept.indexOf('\n') + 1)));

    // The child sees the end of its input, and the test expects it to finish by itself with status
    // 0.
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(kAnswerMs));
    QCOMPARE(child.exitCode(), 0);
}

// Covers an empty and a null string, one for each setter. Other tests depend on this rule, such as
// the incomplete rows of savedFileIsTheOwners(). No load is needed, since both values belong to
// the store and not to its model.
void tst_Settings::emptyUserIdOrNameKeepsPrevious()
{
    QUserConfig config;
    config.setUserId("7");
    config.setUserName("bob");
    config.setUserId("");
    config.setUserName(QString());
    QCOMPARE(config.userId(), QString("7"));
    QCOMPARE(config.userName(), QString("bob"));
}

// The name an account's join goes under is the one its own last join stored;
// a name typed for a quick join (nobody's) or one whose owner is not known
// goes with no account. Files written before the owner was kept still load.
void tst_Settings::joinNameFor_data()
{
    QTest::addColumn<QVariantMap>("file");
    QTest::addColumn<JoinNames>("joins"); // in this order, after the load
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("expected");

    const QString ann = QStringLiteral("13900000001");
    const QString bob = QStringLiteral("13900000002");
    // An empty account is a known state, nobody signed in, and differs from std::nullopt, where it
    // is not known who joined.
    const QString guest; // nobody signed in
    // The file has one slot for the last name used, one for the owner of that name, and a separate
    // entry for each account. Owner and entry use accountKey() and not the account itself, so the
    // rows build them with the same function.
    const QString userName = QStringLiteral("sUserRecords/kUserName");
    const QString owner = QStringLiteral("sUserRecords/kUserNameAccount");
    const QString annKept = QStringLiteral("sAccountNames/") + QUserConfig::accountKey(ann);
    const QVariantMap noFile;

    QTest::newRow("nothing stored") << noFile << JoinNames{} << ann << "";
    QTest::newRow("this account's last join")
        << noFile << JoinNames{{"Ann at work", ann}} << ann << "Ann at work";
    QTest::newRow("another account's last join")
        << noFile << JoinNames{{"Bob at home", bob}} << ann << "";
    // Bob's join takes over the slot for the last name, so Ann's name has to come from what was
    // kept for her account.
    QTest::newRow("this account's join, then another account's")
        << noFile << JoinNames{{"Ann at work", ann}, {"Bob at home", bob}} << ann << "Ann at work";
    QTest::newRow("a guest's quick join right after this account's own join")
        << noFile << JoinNames{{"Ann at work", ann}, {"Quinn", guest}} << ann << "Ann at work";
    QTest::newRow("a guest's quick join, no earlier name of the account")
        << noFile << JoinNames{{"Quinn", guest}} << ann << "";
    // The stored owner and the account asked for are both empty here. That must not count as a
    // match, or the name "Quinn" would be given out.
    QTest::newRow("a guest's quick join, asked for no account")
        << noFile << JoinNames{{"Quinn", guest}} << QString() << "";
    QTest::newRow("whose join it was is not known")
        << noFile << JoinNames{{"Someone", std::nullopt}} << ann << "";
    QTest::newRow("a file naming this account")
        << QVariantMap{{userName, "Ann at work"}, {owner, QUserConfig::accountKey(ann)}}
        << JoinNames{} << ann << "Ann at work";
    // The owner key is there but empty, which means a guest. The next row has no such key, as in
    // older files; neither name may go to Ann.
    QTest::newRow("a file with a guest's name")
        << QVariantMap{{userName, "Quinn"}, {owner, QString()}} << JoinNames{} << ann << "";
    QTest::newRow("a file without the owner")
        << QVariantMap{{userName, "Old Name"}} << JoinNames{} << ann << "";
    // The last name has no known owner and is passed over, while the entry under the account's own
    // key still counts.
    QTest::newRow("a file without the owner, the account's own name kept")
        << QVariantMap{{userName, "Old Name"}, {annKept, "Ann at work"}} << JoinNames{} << ann
        << "Ann at work";
}

// Asks the same question twice, once after the joins in memory and once from a new store, so a
// name that was remembered but not saved is noticed.
void tst_Settings::joinNameFor()
{
    QFETCH(QVariantMap, file);
    QFETCH(JoinNames, joins);
    QFETCH(QString, account);
    QFETCH(QString, expected);
    {
        // The block destroys the QSettings object, which writes the values to disk before the
        // load. Rows with an empty map write nothing and start without a file.
        QSettings written(m_path, QSettings::IniFormat);
        for (auto it = file.cbegin(); it != file.cend(); ++it) {
            written.setValue(it.key(), it.value());
        }
    }
    QUserConfig config;
    config.LoadConfig();
    // The order matters: in "Ann at work" followed by "Bob at home", the later join must not
    // displace the earlier account's name.
    for (const JoinName &join : joins) {
        config.setJoinName(join.name, join.account);
    }
    QCOMPARE(config.joinNameFor(account), expected);

    // The same after a restart.
    config.setUserId(QStringLiteral("42"));
    // The result is not checked, because in the row with nothing stored the name is empty and the
    // save is refused. The expected answer there is empty too, so the comparison below still
    // holds.
    config.SaveConfig();
    QUserConfig restarted;
    restarted.LoadConfig();
    QCOMPARE(restarted.joinNameFor(account), expected);
}

// The source has values that differ from the loaded defaults, for example cpuPerformance 0 against
// 1 and streamControl false against true, so a setting that is not copied shows up below.
void tst_Settings::copySettingsFrom()
{
    QUserConfig config;
    config.LoadConfig();
    auto other = QSharedPointer<TmSettingsModel>::create();
    other->setHighQuality(true);
    other->setAudioRecordId("mic");
    other->setAudioPlayoutId("spk");
    other->setVideoDeviceId("cam");
    other->setPreviewMirror(true);
    other->setScreenShareStyle(1);
    other->setStreamControl(false);
    other->setEnableGpuRender(true);
    other->setHideNoVideoPeers(true);
    other->setCpuPerformance(0);
    other->setNetPerformance(2);
    other->setLimitResolution(640, 360);
    other->setShareWithOthersShow(false);
    other->setDoubleScreenMode(true);
    other->setDualScreenShower(1);
    other->setCatheterRoom(true);
    other->setOpenPromptSound(true);
    other->setOpenVirtualBackground(true);
    other->setVirtualBackground("bg.png");
    other->setEnableBeautyEffect(false);

    config.copySettingsFrom(other);

    const QSharedPointer<TmSettingsModel> m = config.settingsModel();
    QCOMPARE(m->isHighQuality(), true);
    QCOMPARE(m->audioRecordId(), QString("mic"));
    QCOMPARE(m->audioPlayoutId(), QString("spk"));
    QCOMPARE(m->videoDeviceId(), QString("cam"));
    QCOMPARE(m->previewMirror(), true);
    QCOMPARE(m->screenShareStyle(), 1);
    QCOMPARE(m->streamControl(), false);
    QCOMPARE(m->enableGpuRender(), true);
    QCOMPARE(m->hideNoVideoPeers(), true);
    QCOMPARE(m->cpuPerformance(), 0);
    QCOMPARE(m->netPerformance(), 2);
    QCOMPARE(m->limitResolution(), QSize(640, 360));
    QCOMPARE(m->shareWithOthersShow(), false);
    QCOMPARE(m->doubleScreenMode(), true);
    QCOMPARE(m->dualScreenShower(), 1);
    QCOMPARE(m->isCatheterRoom(), true);
    QCOMPARE(m->openPromptSound(), true);
    QCOMPARE(m->openVirtualBackground(), true);
    QCOMPARE(m->virtualBackground(), QString("bg.png"));
    // The beauty switch is not among the copied settings.
    QCOMPARE(m->enableBeautyEffect(), true);
}

// Pairs a setter with the signal it has to emit. The signals are compared as text in
// settersEmitEveryTime(), so the spelling here, down to the space in "bool, QString", has to match
// the list there.
void tst_Settings::settersEmitEveryTime_data()
{
    QTest::addColumn<ModelSetter>("setter");
    QTest::addColumn<QByteArray>("signal"); // empty: the setter emits nothing

    const QByteArray camera = SIGNAL(sigCameraChanged());
    const QByteArray quality = SIGNAL(sigHighQualityChanged());
    const QByteArray others = SIGNAL(sigShareWithOthersShow());
    const QByteArray shower = SIGNAL(sigDualScreenShowerChanged());
    const QByteArray mirror = SIGNAL(sigPreviewMirrorChanged());
    const QByteArray background = SIGNAL(sigVirtualBackgroundChanged(bool, QString));
    const QByteArray style = SIGNAL(ScreenShareStyleChanged(ShareStyle));

    // Takes the signal before the setter so that the lambda comes last in a row, then streams them
    // in the order of the columns.
    auto row = [](const char *name, const QByteArray &signal, ModelSetter setter) {
        QTest::newRow(name) << setter << signal;
    };
    row("camera", camera, [](TmSettingsModel &m) { m.setVideoDeviceId("cam"); });
    row("high quality", quality, [](TmSettingsModel &m) { m.setHighQuality(false); });
    // Shares the signal of the high-quality switch, so a listener cannot tell from the signal
    // alone which of the two was set.
    row("catheter room", quality, [](TmSettingsModel &m) { m.setCatheterRoom(true); });
    row("share with others", others, [](TmSettingsModel &m) { m.setShareWithOthersShow(true); });
    row("dual screen shower", shower, [](TmSettingsModel &m) { m.setDualScreenShower(0); });
    row("preview mirror", mirror, [](TmSettingsModel &m) { m.setPreviewMirror(false); });
    row("virtual background", background, [](TmSettingsModel &m) { m.setVirtualBackground("a"); });
    row("virtual background switch", background,
        [](TmSettingsModel &m) { m.setOpenVirtualBackground(false); });
    row("screen share style", style, [](TmSettingsModel &m) { m.setScreenShareStyle(2); });
    // Both style setters use one signal, so its argument may be either the stored style or the
    // current one.
    row("current share style", style, [](TmSettingsModel &m) { m.setCurrentShareStyle(0); });
    // From here on the signal is empty, which means that none of the seven watched signals may
    // appear.
    row("speaker", QByteArray(), [](TmSettingsModel &m) { m.setAudioPlayoutId("s"); });
    row("microphone", QByteArray(), [](TmSettingsModel &m) { m.setAudioRecordId("m"); });
    row("stream control", QByteArray(), [](TmSettingsModel &m) { m.setStreamControl(true); });
    row("gpu", QByteArray(), [](TmSettingsModel &m) { m.setEnableGpuRender(true); });
    row("hide no video", QByteArray(), [](TmSettingsModel &m) { m.setHideNoVideoPeers(true); });
    row("limit", QByteArray(), [](TmSettingsModel &m) { m.setLimitResolution(1, 2); });
    row("cpu", QByteArray(), [](TmSettingsModel &m) { m.setCpuPerformance(2); });
    row("net", QByteArray(), [](TmSettingsModel &m) { m.setNetPerformance(2); });
    row("double screen", QByteArray(), [](TmSettingsModel &m) { m.setDoubleScreenMode(true); });
    row("hide my stream", QByteArray(), [](TmSettingsModel &m) { m.setHideMyStream(true); });
    row("prompt sound", QByteArray(), [](TmSettingsModel &m) { m.setOpenPromptSound(true); });
    row("beauty", QByteArray(), [](TmSettingsModel &m) { m.setEnableBeautyEffect(false); });
    row("preset", QByteArray(), [](TmSettingsModel &m) { m.setVideoPresetIndex(1); });
}

// Puts a spy on each of the seven signals and not just on the expected one, so a setter that emits
// a wrong or additional signal fails as well.
void tst_Settings::settersEmitEveryTime()
{
    QFETCH(ModelSetter, setter);
    QFETCH(QByteArray, signal);

    // A spy stores the signal's arguments as QVariant, which needs the enum to be known as a meta
    // type under this name.
    qRegisterMetaType<ShareStyle>("ShareStyle");
    TmSettingsModel model;
    const QList<QByteArray> all = {
        SIGNAL(ScreenShareStyleChanged(ShareStyle)),
        SIGNAL(sigCameraChanged()),
        SIGNAL(sigHighQualityChanged()),
        SIGNAL(sigShareWithOthersShow()),
        SIGNAL(sigDualScreenShowerChanged()),
        SIGNAL(sigPreviewMirrorChanged()),
        SIGNAL(sigVirtualBackgroundChanged(bool, QString)),
    };
    // A QSignalSpy cannot be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray &s : all) {
        spies.push_back(std::make_unique<QSignalSpy>(&model, s.constData()));
        // A signal name that does not exist gives an invalid spy with a count of 0, which would
        // look like a silent setter.
        QVERIFY(spies.back()->isValid());
    }

    // The same value twice: a listener is told both times.
    setter(model);
    // The second call sets the value that is already there. A setter that compared first and
    // returned early would give a count of 1 where 2 is expected.
    setter(model);

    for (int i = 0; i < all.size(); ++i) {
        // For the camera row this is 2 for sigCameraChanged() and 0 for the other six; with an
        // empty signal it is 0 throughout.
        const int expected = all.at(i) == signal ? 2 : 0;
        QVERIFY2(spies[size_t(i)]->count() == expected,
                 qPrintable(QStringLiteral("%1 emitted %2 times, expected %3")
                                .arg(QString::fromLatin1(all.at(i)))
                                .arg(spies[size_t(i)]->count())
                                .arg(expected)));
    }
}

// The signal has to carry the switch and the path together, whichever of the two was just set, so
// a listener needs no second look at the model.
void tst_Settings::virtualBackgroundSignalCarriesState()
{
    TmSettingsModel model;
    QSignalSpy spy(&model, &TmSettingsModel::sigVirtualBackgroundChanged);
    model.setVirtualBackground("/bg/one.png");
    model.setOpenVirtualBackground(true);
    model.setVirtualBackground("/bg/two.png");
    model.setOpenVirtualBackground(false);
    QCOMPARE(spy.count(), 4);
    // The first call sets the path on a fresh model whose switch is off, hence false with one.png.
    // The second changes the switch alone and repeats that path, and so on through the four calls.
    QCOMPARE(spy.at(0), QVariantList({false, QString("/bg/one.png")}));
    QCOMPARE(spy.at(1), QVariantList({true, QString("/bg/one.png")}));
    QCOMPARE(spy.at(2), QVariantList({true, QString("/bg/two.png")}));
    QCOMPARE(spy.at(3), QVariantList({false, QString("/bg/two.png")}));

    qRegisterMetaType<ShareStyle>("ShareStyle");
    QSignalSpy styleSpy(&model, &TmSettingsModel::ScreenShareStyleChanged);
    model.setScreenShareStyle(ShareStyle::FramedFullScreen);
    QCOMPARE(styleSpy.count(), 1);
    QCOMPARE(styleSpy.at(0).at(0).value<ShareStyle>(), ShareStyle::FramedFullScreen);
}

// Indexes 0 to 5 choose a preset. 6, 7 and -1 are ignored and leave what was there: on a fresh
// model that is 6, and after 4 it is still 4.
void tst_Settings::videoPresets_data()
{
    QTest::addColumn<int>("before"); // -1: fresh model
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedIndex");
    QTest::addColumn<QSize>("size");

    QTest::newRow("0") << -1 << 0 << 0 << QSize(320, 240);
    QTest::newRow("1") << -1 << 1 << 1 << QSize(480, 270);
    QTest::newRow("2") << -1 << 2 << 2 << QSize(640, 360);
    QTest::newRow("3") << -1 << 3 << 3 << QSize(960, 540);
    QTest::newRow("4") << -1 << 4 << 4 << QSize(1280, 720);
    QTest::newRow("5") << -1 << 5 << 5 << QSize(1920, 1080);
    QTest::newRow("6 on fresh") << -1 << 6 << 6 << QSize(176, 144);
    QTest::newRow("7 on fresh") << -1 << 7 << 6 << QSize(176, 144);
    QTest::newRow("-1 on fresh") << -1 << -1 << 6 << QSize(176, 144);
    QTest::newRow("6 after 4") << 4 << 6 << 4 << QSize(1280, 720);
    QTest::newRow("7 after 2") << 2 << 7 << 2 << QSize(640, 360);
    QTest::newRow("5 after 1") << 1 << 5 << 5 << QSize(1920, 1080);
}

void tst_Settings::videoPresets()
{
    QFETCH(int, before);
    QFETCH(int, index);
    QFETCH(int, expectedIndex);
    QFETCH(QSize, size);

    TmSettingsModel model;
    QCOMPARE(model.videoPresetIndex(), 6);
    // -1 in the before column means that no earlier preset is set, so the model is tested in its
    // fresh state.
    if (before >= 0) {
        model.setVideoPresetIndex(before);
    }
    model.setVideoPresetIndex(index);
    QCOMPARE(model.videoPresetIndex(), expectedIndex);
    const TmSettingsModel::VideoPreset preset = model.videoPreset();
    // Width and height are the elements 0 and 2 of the preset; index 3, for example, has to give
    // 960 and 540. The other elements are not checked here.
    QCOMPARE(QSize(preset[0], preset[2]), size);

    // The store passes the index through to its model.
    QUserConfig config;
    // Without the load there is no model to pass the index to, which is the case
    // presetWithoutModel() covers.
    config.LoadConfig();
    if (before >= 0) {
        config.setVideoPresetIndex(before);
    }
    config.setVideoPresetIndex(index);
    QCOMPARE(config.videoPresetIndex(), expectedIndex);
}

// An index set before the load is dropped without an error, and the store answers 6, the same as
// for a fresh model.
void tst_Settings::presetWithoutModel()
{
    QUserConfig config;
    QVERIFY(!config.settingsModel());
    config.setVideoPresetIndex(2);
    QCOMPARE(config.videoPresetIndex(), 6);
}

void tst_Settings::recordPathFolderIsCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither a nor b exists, so the setter has to create the whole chain of folders and not just
    // the last one.
    const QString path = dir.path() + "/a/b/records";
    TmSettingsModel model;
    model.setVideoRecordPath(path);
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(model.videoRecordPath(), path);
}

// Stands in place of a Qt Test main macro because the same program also serves as the child of
// languageFollowsSystemLocale().
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // Has to come before qExec(), which reads the command line itself and does not know this
    // option.
    if (app.arguments().contains("--print-language")) {
        QUserConfig config;
        // No LoadConfig() here, so a stored language cannot get in the way and the number is the
        // locale's choice. It must be the sole output, since the parent compares the whole text.
        printf("%d\n", config.appLanguage());
        return 0;
    }
    tst_Settings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
