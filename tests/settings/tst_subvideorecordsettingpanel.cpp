// The recording folder page: the default folder for a new user, a chosen
// folder created and stored, a cancelled choice that keeps the folder, and
// paths that are no usable folder (a file, a folder that cannot be made)
// refused with a message; "open" opens only a folder.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "settings/subvideorecordsettingpanel.h"
#include "widgets/stoast.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// The fakes, the chooser hook and the opener hook last for the whole run, while the temporary
// folder, the page and the recorded calls are renewed for each test. The settings model lives in
// the fakes and outlasts a test, so init() has to empty its stored path.
class tst_SubVideoRecordSettingPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newUserGetsDefaultFolder();
    void storedPath_data();
    void storedPath();
    void chooseFolder_data();
    void chooseFolder();
    void openOnlyAFolder();

private:
    SubVideoRecordSettingPanel *openPage();
    QString shownPath() const;
    QString stored() const { return model()->videoRecordPath(); }
    TmSettingsModel *model() const
    {
        return m_fakes->context()->userConfig().settingsModel().data();
    }

    // Owns the context that model() and stored() reach through, so both work only between
    // initTestCase() and cleanupTestCase().
    std::unique_ptr<FakeServices> m_fakes;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Turns null when the page is deleted, so cleanup() may delete it even after a test that
    // stopped before openPage().
    QPointer<SubVideoRecordSettingPanel> m_page;
    // What the replaced chooser returns; a null string plays the user pressing cancel.
    QString m_chooserAnswer;
    QStringList m_chooserCalls; // "title|start"
    QList<QUrl> m_opened;
};

void tst_SubVideoRecordSettingPanel::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    SToast::instance()->setFadeDurations(0, 0);
    // The replacement answers at once from m_chooserAnswer, with no dialog to wait for, so the
    // choice is already handled when click() returns. It captures this and must be taken out again
    // in cleanupTestCase().
    SubVideoRecordSettingPanel::setDirectoryChooser(
        [this](QWidget *parent, const QString &title, const QString &start) {
            Q_UNUSED(parent)
            m_chooserCalls.append(title + QLatin1Char('|') + start);
            return m_chooserAnswer;
        });
    // Records the address and reports success, so no file manager starts during the test.
    SubVideoRecordSettingPanel::setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
}

void tst_SubVideoRecordSettingPanel::init()
{
    // The new folder is made before the assignment destroys the old one, so two tests in a row
    // never work under the same path.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The default folder lies outside m_dir, and several tests create it.
    // newUserGetsDefaultFolder() needs it absent at the start.
    QDir(SubVideoRecordSettingPanel::defaultFolder()).removeRecursively();
    model()->setVideoRecordPath(QString());
    m_chooserAnswer.clear();
    m_chooserCalls.clear();
    m_opened.clear();
    // The toast is one shared instance. A message left by the previous test would break the
    // comparisons that expect an empty one.
    SToast::instance()->setMessageVDuration(QString(), 1);
}

void tst_SubVideoRecordSettingPanel::cleanup()
{
    delete m_page;
}

void tst_SubVideoRecordSettingPanel::cleanupTestCase()
{
    // The hooks are static and hold lambdas pointing at this fixture, so they are emptied before
    // it goes away.
    SubVideoRecordSettingPanel::setDirectoryChooser({});
    SubVideoRecordSettingPanel::setUrlOpener({});
    m_fakes.reset();
}

SubVideoRecordSettingPanel *tst_SubVideoRecordSettingPanel::openPage()
{
    m_page = new SubVideoRecordSettingPanel;
    m_page->show();
    return m_page;
}

// Reads the path as the user sees it, in native separators; the page must be open.
QString tst_SubVideoRecordSettingPanel::shownPath() const
{
    // Whole in the tooltip; the label shortens it to its width.
    return m_page->findChild<QLabel *>(QStringLiteral("filePathLabel"))->toolTip();
}

void tst_SubVideoRecordSettingPanel::newUserGetsDefaultFolder()
{
    const QString folder = SubVideoRecordSettingPanel::defaultFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(folder, QDir::toNativeSeparators(documents + QLatin1Char('/')
                                              + QCoreApplication::applicationName()
                                              + QStringLiteral("/alluser/VideoRecord")));
    // Without this check, finding the folder after openPage() would not prove that the page made
    // it.
    QVERIFY(!QFileInfo::exists(folder));

    // Opening is enough: with an empty stored path the page creates the default folder and writes
    // it to the model, with no click and no message.
    openPage();
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(m_page->currentPath(), folder);
    QCOMPARE(shownPath(), QDir::toNativeSeparators(folder));
    QCOMPARE(stored(), folder);
    QCOMPARE(SToast::instance()->message(), QString());
}

// A row with kept false expects the page to fall back to the default folder and to say why; %1 in
// the message stands for the refused path.
void tst_SubVideoRecordSettingPanel::storedPath_data()
{
    QTest::addColumn<QString>("kind"); // what the stored path is
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder") << "folder" << true << "";
    QTest::newRow("a deleted folder is made again") << "missing" << true << "";
    QTest::newRow("a file") << "file" << false << "%1 is not a folder";
    QTest::newRow("under a file") << "under file" << false << "Cannot create the folder %1";
}

void tst_SubVideoRecordSettingPanel::storedPath()
{
    QFETCH(QString, kind);
    QFETCH(bool, kept);
    QFETCH(QString, message);

    // For the "missing" row no branch below matches, so the path stays valid but not created.
    QString path = m_dir->filePath(QStringLiteral("records"));
    QFile file(m_dir->filePath(QStringLiteral("a-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "file") {
        path = file.fileName();
    } else if (kind == "under file") {
        // A path below a regular file cannot be created whatever rights the test runs with, which
        // makes this failure reliable.
        path = file.fileName() + QStringLiteral("/records");
    }
    // As a file written by an earlier run holds it.
    QUserConfig &config = m_fakes->context()->userConfig();
    {
        // The inner block matters: QSettings writes its changes at the latest when it is
        // destroyed, and LoadConfig() must find them in the file.
        QSettings ini(config.filePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("/sUserRecords/kVideoRecordPath"), path);
    }
    config.LoadConfig();
    // The model takes the path unchecked, even one that is a file; the checks come when the page
    // opens.
    QCOMPARE(stored(), path);

    openPage();
    const QString expected = kept ? path : SubVideoRecordSettingPanel::defaultFolder();
    QCOMPARE(m_page->currentPath(), expected);
    QCOMPARE(stored(), expected);
    QCOMPARE(shownPath(), QDir::toNativeSeparators(expected));
    QVERIFY(QFileInfo(expected).isDir());
    // A stored folder out of reach is not replaced without a word: the user
    // learns why, and where recordings go now.
    QCOMPARE(SToast::instance()->message(),
             message.isEmpty()
                 ? QString()
                 : message.arg(QDir::toNativeSeparators(path)) + QLatin1Char('\n')
                       + QStringLiteral("Recordings are saved in %1 now.").arg(expected));
}

void tst_SubVideoRecordSettingPanel::chooseFolder_data()
{
    QTest::addColumn<QString>("answer"); // relative to the test folder; "" cancels
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancel keeps the folder") << "" << false << "";
    QTest::newRow("an existing folder") << "existing" << true << "";
    QTest::newRow("a new nested folder") << "new/nested" << true << "";
    QTest::newRow("a file") << "a-file" << false << "%1 is not a folder";
    QTest::newRow("cannot be made") << "a-file/sub" << false << "Cannot create the folder %1";
}

void tst_SubVideoRecordSettingPanel::chooseFolder()
{
    QFETCH(QString, answer);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("existing"))));
    QFile file(m_dir->filePath(QStringLiteral("a-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // This folder does not exist yet. Opening the page creates it, so each row starts from a
    // usable folder that a refused choice can fall back on.
    const QString start = m_dir->filePath(QStringLiteral("start"));
    model()->setVideoRecordPath(start);
    openPage();
    QCOMPARE(m_page->currentPath(), start);

    // filePath() with an empty name would give the temporary folder itself, a real choice instead
    // of a cancel, so the empty answer stays a null string.
    const QString chosen = answer.isEmpty() ? QString() : m_dir->filePath(answer);
    m_chooserAnswer = chosen;
    m_page->findChild<QPushButton *>(QStringLiteral("changeSaveBtn"))->click();
    // One click asks exactly once, and the chooser starts in the folder currently in use.
    QCOMPARE(m_chooserCalls, QStringList{QStringLiteral("Chose Save Directory|") + start});

    // For "new/nested" the chosen path is expected and must exist afterwards, both levels made by
    // the page. For "a-file/sub" the start folder stays in the page, the model and the label.
    const QString expected = taken ? chosen : start;
    QCOMPARE(m_page->currentPath(), expected);
    QCOMPARE(stored(), expected);
    QCOMPARE(shownPath(), QDir::toNativeSeparators(expected));
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(SToast::instance()->message(),
             message.isEmpty() ? QString() : message.arg(QDir::toNativeSeparators(chosen)));
}

void tst_SubVideoRecordSettingPanel::openOnlyAFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("records"));
    model()->setVideoRecordPath(folder);
    openPage();
    auto *open = m_page->findChild<QPushButton *>(QStringLiteral("openBtn"));
    open->click();
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // Replaced by a file since: nothing is opened, the user is told.
    QVERIFY(QDir(folder).removeRecursively());
    QFile file(folder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    open->click();
    // Still the one address from the first click; the second added none.
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(SToast::instance()->message(),
             QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder)));
}

QTEST_MAIN(tst_SubVideoRecordSettingPanel)
#include "tst_subvideorecordsettingpanel.moc"
