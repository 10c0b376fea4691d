// Building the client alone builds every program it starts from its own
// folder, so any way of building it (the run command's among them) brings
// them. The test takes each such program out of this build tree, builds only
// the client's target and finds the program built again next to the client.
// While it runs the tree lacks that program, so ctest runs it alone; whatever
// the build does, the program is back when the case ends.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// Far below the test's own time limit, so that the program is put back
// before ctest would kill the test.
constexpr int kBuildMs = 240000;

// Takes a program out of the tree; puts it back unless a build made a new one.
class SetAside
{
public:
    explicit SetAside(const QString &path)
        : m_path(path)
        , m_aside(path + QStringLiteral(".set-aside-%1").arg(QCoreApplication::applicationPid()))
    {
        m_done = QFile::rename(m_path, m_aside);
    }
    ~SetAside()
    {
        if (!m_done) {
            return;
        }
        if (m_rebuilt) {
            QFile::remove(m_aside);
        } else {
            // Whatever a failed build left there goes.
            QFile::remove(m_path);
            QFile::rename(m_aside, m_path);
        }
    }
    SetAside(const SetAside &) = delete;
    SetAside &operator=(const SetAside &) = delete;

    bool done() const { return m_done; }
    void keepRebuilt() { m_rebuilt = true; }

private:
    QString m_path;
    QString m_aside;
    bool m_done = false;
    bool m_rebuilt = false;
};

} // namespace

class tst_AppBuild : public QObject
{
    Q_OBJECT

private slots:
    void clientTargetBringsWhatItStarts_data();
    void clientTargetBringsWhatItStarts();
};

void tst_AppBuild::clientTargetBringsWhatItStarts_data()
{
    QTest::addColumn<QString>("program");

    QTest::newRow("share helper") << QStringLiteral(TALMIRE_HELPER_BIN);
}

void tst_AppBuild::clientTargetBringsWhatItStarts()
{
    QFETCH(QString, program);

    // The client starts it from its own folder.
    QCOMPARE(QFileInfo(program).absolutePath(),
             QFileInfo(QStringLiteral(TALMIRE_BIN)).absolutePath());
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    SetAside aside(program);
    QVERIFY(aside.done());
    QVERIFY(!QFileInfo::exists(program));

    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(QStringLiteral(TALMIRE_CMAKE),
                {QStringLiteral("--build"), QStringLiteral(TALMIRE_BINARY_DIR),
                 QStringLiteral("--target"), QStringLiteral("talmire")});
    QVERIFY2(build.waitForStarted(), qPrintable(build.errorString()));
    if (!build.waitForFinished(kBuildMs)) {
        build.kill();
        build.waitForFinished();
        QFAIL("the build did not end in time");
    }
    const QByteArray output = build.readAll();
    QVERIFY2(build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0,
             output.right(4000).constData());
    QVERIFY2(QFileInfo(program).isExecutable(), output.right(4000).constData());
    aside.keepRebuilt();
}

QTEST_GUILESS_MAIN(tst_AppBuild)

#include "tst_appbuild.moc"
