// The room background page: uploads through the real task into the
// development server's object store (on a fixed clock), the server's answer
// through the fake administration service, the local copies and previews,
// the kind taken from the task and never from the address, what is refused
// before an upload, failures that change nothing, downloaded pictures, the
// size hint and the larger preview's size.
#include "devserverfixture.h"
#include "fakeappcontext.h"
#include "fakeservices.h"
#include "screenshot.h"

#include "base/paths.h"
#include "base/textutils.h"
#include "config/clientsettings.h"
#include "config/quserconfig.h"
#include "devserver/objectstore.h"
#include "settings/mediasettingwidget.h"
#include "settings/subbackgroundsetting.h"
#include "tasks/ctaskputimage.h"
#include "tasks/cthreadpool.h"
#include "widgets/stoast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kSelf = 7;
constexpr qint64 kUploadTime = 1600000000;
constexpr int kWaitMs = 20000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_SubBackgroundSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void uploads_data();
    void uploads();
    void secondUploadWithOtherSuffix();
    void refusedBeforeUpload_data();
    void refusedBeforeUpload();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void taskRefusesUnknownKind();
    void uploadedUrl_data();
    void uploadedUrl();
    void localCopyPath_data();
    void localCopyPath();
    void storedCopiesShownAtStart();
    void downloads_data();
    void downloads();
    void sizeHint_data();
    void sizeHint();
    void largePreview_data();
    void largePreview();
    void screenshots_data();
    void screenshots();

private:
    SubBackgroundSetting *open();
    QPushButton *button(const QString &name) const
    {
        return m_page->findChild<QPushButton *>(name);
    }
    QLabel *preview(const QString &name) const { return m_page->findChild<QLabel *>(name); }
    QPixmap shown(const QString &name) const { return preview(name)->pixmap(Qt::ReturnByValue); }
    QString writeImage(const QString &name, const QColor &color, const QSize &size = {64, 32});
    void setBucket(const QString &bucket);
    void chooseFile(const QString &path);

    DevServerFixture m_server{DevServerFixture::Mode::Tls};
    std::unique_ptr<FakeServices> m_fakes;
    QTemporaryDir m_dir;
    QPointer<SubBackgroundSetting> m_page;
};

void tst_SubBackgroundSetting::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_server.writeClientSettings();
    QSettings file(ClientSettings::filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("/storage/endpoint"), objectStoreEndpoint(m_server.server()));
    file.sync();
    QVERIFY(m_dir.isValid());
    m_fakes = std::make_unique<FakeServices>();
    m_fakes->context()->ReInstallEnTranslateFile();
    cTaskPutImage::setClockForTesting([] { return QDateTime::fromSecsSinceEpoch(kUploadTime); });
    SToast::instance()->setFadeDurations(0, 0);
}

void tst_SubBackgroundSetting::init()
{
    m_fakes->resetFakes();
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Host"), PeerInfo::kRoleHost);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->admin()->setReply(QStringLiteral("setRoomBackground"), 0);
    QDir(SubBackgroundSetting::backgroundFolder()).removeRecursively();
    setBucket(QStringLiteral(TALMIRE_STORAGE_BUCKET));
}

void tst_SubBackgroundSetting::cleanup()
{
    delete m_page;
    SubBackgroundSetting::setFileChooser({});
    objectStoreState(m_server.server()).failKeysContaining.clear();
    m_fakes->context()->userConfig().setLastRoomId(QString());
    m_fakes->context()->userConfig().setLastJoggerName(QString());
}

void tst_SubBackgroundSetting::cleanupTestCase()
{
    cTaskPutImage::setClockForTesting({});
    m_fakes.reset();
}

SubBackgroundSetting *tst_SubBackgroundSetting::open()
{
    m_page = new SubBackgroundSetting;
    m_page->show();
    return m_page;
}

QString tst_SubBackgroundSetting::writeImage(const QString &name, const QColor &color,
                                             const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = m_dir.filePath(name);
    return image.save(path) ? path : QString();
}

void tst_SubBackgroundSetting::setBucket(const QString &bucket)
{
    objectStoreState(m_server.server()).bucket = bucket;
    QSettings file(ClientSettings::filePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("/storage/bucket"), bucket);
    file.sync();
}

void tst_SubBackgroundSetting::chooseFile(const QString &path)
{
    SubBackgroundSetting::setFileChooser(
        [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
}

void tst_SubBackgroundSetting::uploads_data()
{
    QTest::addColumn<QString>("uploadButton");
    QTest::addColumn<QString>("roomnum");
    QTest::addColumn<QString>("lastRoomId");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("keyEnd");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("previewName");

    const QString bucket = QStringLiteral(TALMIRE_STORAGE_BUCKET);
    QTest::newRow("lesson picture in room 123456") << "btn_leUpload"
                                                   << "123456"
                                                   << "" << bucket << "a.png"
                                                   << "/img_11600000000123456.png"
                                                   << "lessons_bg" << 1 << "kv_lessons.png"
                                                   << "label_leImg";
    QTest::newRow("no room number known") << "btn_deUpload"
                                          << ""
                                          << "" << bucket << "b.jpg"
                                          << "/img_01600000000unknownRoom.jpg"
                                          << "default_bg" << 0 << "kv_default.jpg"
                                          << "label_deImg";
    QTest::newRow("room number from the last meeting") << "btn_moUpload"
                                                       << ""
                                                       << "777" << bucket << "c.png"
                                                       << "/img_31600000000777.png"
                                                       << "mobile_vbg" << 3 << "kv_mobile.png"
                                                       << "label_moImg";
    QTest::newRow("room number reduced to one key level") << "btn_leUpload"
                                                          << "12/../34"
                                                          << "" << bucket << "d.png"
                                                          << "/img_1160000000012_.._34.png"
                                                          << "lessons_bg" << 1 << "kv_lessons.png"
                                                          << "label_leImg";
    QTest::newRow("bucket holding img_ and another digit") << "btn_moUpload"
                                                           << "55"
                                                           << ""
                                                           << "img_9store"
                                                           << "e.png"
                                                           << "/img_3160000000055.png"
                                                           << "mobile_vbg" << 3 << "kv_mobile.png"
                                                           << "label_moImg";
}

void tst_SubBackgroundSetting::uploads()
{
    QFETCH(QString, uploadButton);
    QFETCH(QString, roomnum);
    QFETCH(QString, lastRoomId);
    QFETCH(QString, bucket);
    QFETCH(QString, file);
    QFETCH(QString, keyEnd);
    QFETCH(QString, type);
    QFETCH(int, kind);
    QFETCH(QString, localName);
    QFETCH(QString, previewName);

    setBucket(bucket);
    Room room;
    room.roomnum = roomnum;
    m_fakes->room()->setRoom(room);
    m_fakes->context()->userConfig().setLastRoomId(lastRoomId);
    const QString source = writeImage(file, Qt::darkCyan);
    QVERIFY(!source.isEmpty());
    chooseFile(source);
    ObjectStoreState &store = objectStoreState(m_server.server());
    const int putsBefore = store.puts.size();

    open();
    QVERIFY(shown(previewName).isNull());
    QSignalSpy announced(m_fakes->room(), &IRoomService::sigUpdateBackground);
    button(uploadButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_fakes->admin()->count("setRoomBackground"), 1, kWaitMs);

    // The object key: the date and seconds of the upload time, the kind and
    // the room number.
    QCOMPARE(store.puts.size(), putsBefore + 1);
    const QString key = store.puts.last();
    const QString date
        = QDateTime::fromSecsSinceEpoch(kUploadTime).date().toString(QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(key, QStringLiteral("kvmeet/serverfiles/images/") + date + keyEnd);
    QCOMPARE(store.objects.value(key).data, readAll(source));

    const QVariantList sent = m_fakes->admin()->last("setRoomBackground");
    QCOMPARE(sent.value(0).toString(), type);
    const QString url = sent.value(1).toString();
    QVERIFY2(url.endsWith(QStringLiteral("/") + bucket + QStringLiteral("/") + key),
             qPrintable(url));
    QCOMPARE(sent.value(2).toString(), source);

    // After the server's code 0: the room has the address before it is asked
    // to announce it, the local copy equals the source, the preview shows it.
    QTRY_VERIFY(announced.count() == 1);
    const QStringList roomCalls = m_fakes->room()->methods();
    QVERIFY(roomCalls.indexOf("setRoomBackgroundUrl") >= 0);
    QVERIFY(roomCalls.indexOf("setRoomBackgroundUrl") < roomCalls.indexOf("updateBackground"));
    QCOMPARE(m_fakes->room()->last("setRoomBackgroundUrl"), (QVariantList{kind, url}));
    const QString copy = SubBackgroundSetting::backgroundFolder() + localName;
    QCOMPARE(readAll(copy), readAll(source));
    QVERIFY(!shown(previewName).isNull());
    QCOMPARE(shown(previewName).size(), preview(previewName)->size());
    // Scaled without smoothing: a pixel of the decoded source.
    QCOMPARE(shown(previewName).toImage().pixel(5, 5), QImage(source).pixel(5, 5));
    QCOMPARE(m_page->image(kind).size(), QSize(64, 32));
}

void tst_SubBackgroundSetting::secondUploadWithOtherSuffix()
{
    Room room;
    room.roomnum = QStringLiteral("4711");
    m_fakes->room()->setRoom(room);
    open();
    QSignalSpy announced(m_fakes->room(), &IRoomService::sigUpdateBackground);
    const QString jpg = writeImage(QStringLiteral("first.jpg"), Qt::red);
    chooseFile(jpg);
    button("btn_deUpload")->click();
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWaitMs);
    const QString png = writeImage(QStringLiteral("second.png"), Qt::blue);
    chooseFile(png);
    button("btn_deUpload")->click();
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 2, kWaitMs);

    const QString folder = SubBackgroundSetting::backgroundFolder();
    QCOMPARE(readAll(folder + "kv_default.jpg"), readAll(jpg));
    QCOMPARE(readAll(folder + "kv_default.png"), readAll(png));
    QCOMPARE(m_fakes->room()->getRoom().defaultbg,
             m_fakes->admin()->arg<QString>("setRoomBackground", 1));
    QVERIFY(m_fakes->room()->getRoom().defaultbg.endsWith(".png"));
    QCOMPARE(QColor(shown("label_deImg").toImage().pixel(3, 3)), QColor(Qt::blue));
}

void tst_SubBackgroundSetting::refusedBeforeUpload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("told");
    QTest::newRow("text named like a picture") << "notes.png" << QByteArray("just text\n") << true;
    QTest::newRow("picture header without a picture")
        << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n garbage") << true;
    QTest::newRow("missing file") << "gone.png" << QByteArray() << true;
    QTest::newRow("larger than the limit")
        << "huge.png" << QByteArray(int(SubBackgroundSetting::kMaxUploadBytes) + 1, '\0') << true;
    QTest::newRow("cancelled") << "" << QByteArray() << false;
}

void tst_SubBackgroundSetting::refusedBeforeUpload()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, told);
    QString path;
    if (!name.isEmpty()) {
        path = m_dir.filePath(name);
        QFile::remove(path);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }
    chooseFile(path);
    const int putsBefore = objectStoreState(m_server.server()).puts.size();
    SToast::instance()->hide();

    open();
    button("btn_leUpload")->click();
    QCOMPARE(SToast::instance()->isVisible(), told);
    if (told) {
        QVERIFY(SToast::instance()->message().contains(QStringLiteral("10 MB")));
    }
    // Nothing started: the pool has no task and the store saw nothing.
    QCOMPARE(cThreadPool::instance()->activeThreadCount(), 0);
    m_fakes->flush();
    QCOMPARE(objectStoreState(m_server.server()).puts.size(), putsBefore);
    QCOMPARE(m_fakes->admin()->count("setRoomBackground"), 0);
    QDir(m_dir.path()).remove(name);
}

void tst_SubBackgroundSetting::failuresChangeNothing_data()
{
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("told");
    QTest::newRow("the store refuses") << true << "upload failed"
                                       << "The picture could not be uploaded.";
    QTest::newRow("the server refuses") << false << "the server refused the background"
                                        << "The server did not take the picture (error 1).";
}

void tst_SubBackgroundSetting::failuresChangeNothing()
{
    QFETCH(bool, storeFails);
    QFETCH(QString, logged);
    QFETCH(QString, told);
    if (storeFails) {
        objectStoreState(m_server.server()).failKeysContaining = QStringList{"img_1"};
    } else {
        m_fakes->admin()->setReply(QStringLiteral("setRoomBackground"), 1);
    }
    Room room;
    room.roomnum = QStringLiteral("99");
    room.lessonsbg = QStringLiteral("https://example.invalid/old/img_1old99.png");
    m_fakes->room()->setRoom(room);
    chooseFile(writeImage(QStringLiteral("fails.png"), Qt::green));
    LogCapture log;
    SToast::instance()->hide();

    open();
    button("btn_leUpload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(logged), kWaitMs);
    m_fakes->flush();
    // The upload ran in the background: the host is told it came to nothing.
    QTRY_VERIFY(SToast::instance()->isVisible());
    QCOMPARE(SToast::instance()->message(), told);
    QCOMPARE(m_fakes->admin()->count("setRoomBackground"), storeFails ? 0 : 1);
    QCOMPARE(m_fakes->room()->count("setRoomBackgroundUrl"), 0);
    QCOMPARE(m_fakes->room()->count("updateBackground"), 0);
    QCOMPARE(m_fakes->room()->getRoom().lessonsbg, room.lessonsbg);
    QVERIFY(QDir(SubBackgroundSetting::backgroundFolder()).entryList(QDir::Files).isEmpty());
    QVERIFY(shown("label_leImg").isNull());
}

void tst_SubBackgroundSetting::taskRefusesUnknownKind()
{
    // A kind outside the table uploads nothing; the result carries the kind.
    const QString path = writeImage(QStringLiteral("kind.png"), Qt::gray);
    cTaskInfo info(QStringLiteral("kind-task"));
    info.insert(QStringLiteral("roomnum"), QStringLiteral("1"));
    const int putsBefore = objectStoreState(m_server.server()).puts.size();
    for (int kind : {-1, 4, 9}) {
        auto *task = new cTaskPutImage(info, {path}, kind);
        QSignalSpy result(task, &cTask::TaskResult);
        task->setAutoDelete(false);
        task->run();
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(1).value<cTask::RESULT>(), cTask::Failure);
        QCOMPARE(result.at(0).at(0).value<cTaskInfo>().value(QStringLiteral("kind")).toInt(), kind);
        delete task;
    }
    QCOMPARE(objectStoreState(m_server.server()).puts.size(), putsBefore);
}

void tst_SubBackgroundSetting::uploadedUrl_data()
{
    QTest::addColumn<QString>("fileArr");
    QTest::addColumn<QString>("url");
    QTest::newRow("one file") << R"([{"name":"a.png","url":"https://h/b/img_1x.png"}])"
                              << "https://h/b/img_1x.png";
    QTest::newRow("first of two") << R"([{"url":"u1"},{"url":"u2"}])"
                                  << "u1";
    QTest::newRow("the default text") << "unknownName"
                                      << "";
    QTest::newRow("empty array") << "[]"
                                 << "";
    QTest::newRow("object instead of array") << R"({"url":"u"})"
                                             << "";
    QTest::newRow("number in the array") << "[1]"
                                         << "";
    QTest::newRow("url of the wrong type") << R"([{"url":5}])"
                                           << "";
    QTest::newRow("cut off") << R"([{"url":"u)"
                             << "";
    QTest::newRow("nested without end") << QString(100000, QLatin1Char('[')) << "";
}

void tst_SubBackgroundSetting::uploadedUrl()
{
    QFETCH(QString, fileArr);
    QFETCH(QString, url);
    QCOMPARE(SubBackgroundSetting::uploadedUrl(fileArr), url);
}

void tst_SubBackgroundSetting::localCopyPath_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: no local copy
    QTest::newRow("lesson png") << 1 << "https://h/b/kvmeet/img_11600000000123456.png"
                                << "kv_lessons.png";
    QTest::newRow("start-up jpg") << 2 << "https://h/b/img_2x.jpg"
                                  << "kv_start.jpg";
    QTest::newRow("path in the suffix") << 0 << "https://h/b/img_0x.png/../../../evil"
                                        << "kv_default.evil";
    QTest::newRow("separators only") << 3 << "https://h/b/img_3x./../"
                                     << "";
    QTest::newRow("no address") << 0 << ""
                                << "";
    QTest::newRow("unknown kind") << 4 << "https://h/b/img_4x.png"
                                  << "";
}

void tst_SubBackgroundSetting::localCopyPath()
{
    QFETCH(int, kind);
    QFETCH(QString, url);
    QFETCH(QString, name);
    const QString path = SubBackgroundSetting::localCopyPath(kind, url);
    if (name.isEmpty()) {
        QVERIFY(path.isEmpty());
        return;
    }
    QCOMPARE(path, SubBackgroundSetting::backgroundFolder() + name);
    QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'),
             QDir::cleanPath(SubBackgroundSetting::backgroundFolder()) + QLatin1Char('/'));
}

void tst_SubBackgroundSetting::storedCopiesShownAtStart()
{
    const QString folder = SubBackgroundSetting::backgroundFolder();
    QDir().mkpath(folder);
    QImage(40, 20, QImage::Format_RGB32).save(folder + "kv_default.jpg");
    QImage lesson(40, 20, QImage::Format_RGB32);
    lesson.fill(Qt::magenta);
    lesson.save(folder + "kv_lessons.png");
    Room room;
    room.defaultbg = QStringLiteral("https://h/b/img_0x.png"); // no such copy
    room.lessonsbg = QStringLiteral("https://h/b/img_1x.png");
    m_fakes->room()->setRoom(room);

    open();
    QVERIFY(shown("label_deImg").isNull());
    QVERIFY(m_page->image(0).isNull());
    QCOMPARE(QColor(shown("label_leImg").toImage().pixel(2, 2)), QColor(Qt::magenta));
    QCOMPARE(m_page->image(1).size(), QSize(40, 20));
}

void tst_SubBackgroundSetting::downloads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("kind");        // -1: no kind takes it
    QTest::addColumn<QString>("preview"); // empty: no preview changes
    QTest::newRow("default") << "kv_default.png" << true << 0 << "label_deImg";
    QTest::newRow("mobile") << "kv_mobile.jpg" << true << 3 << "label_moImg";
    QTest::newRow("start-up has no preview") << "kv_start.jpg" << true << 2 << "";
    QTest::newRow("another name") << "holiday.png" << true << -1 << "";
    QTest::newRow("no picture") << "kv_lessons.png" << false << -1 << "";
}

void tst_SubBackgroundSetting::downloads()
{
    QFETCH(QString, name);
    QFETCH(bool, picture);
    QFETCH(int, kind);
    QFETCH(QString, preview);
    QString path = m_dir.filePath(QStringLiteral("download/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (picture) {
        QImage image(30, 30, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QVERIFY(image.save(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    open();
    m_fakes->room()->emitOnKernel([path](FakeRoomService *s) { emit s->sigDownload(path); });
    m_fakes->flush();
    for (int k = 0; k < SubBackgroundSetting::kKindCount; ++k) {
        QCOMPARE(m_page->image(k).isNull(), k != kind);
    }
    for (const char *label : {"label_deImg", "label_leImg", "label_moImg"}) {
        QCOMPARE(shown(QString::fromLatin1(label)).isNull(), preview != QLatin1String(label));
    }
}

void tst_SubBackgroundSetting::sizeHint_data()
{
    QTest::addColumn<QString>("tipButton");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << "btn_deTip"
                             << "default size";
    QTest::newRow("lesson") << "btn_leTip"
                            << "default size";
    QTest::newRow("mobile") << "btn_moTip"
                            << "mobile size";
}

void tst_SubBackgroundSetting::sizeHint()
{
    QFETCH(QString, tipButton);
    QFETCH(QString, text);
    open();
    auto *tip = m_page->findChild<QLabel *>(QStringLiteral("backgroundTipLabel"));
    QVERIFY(!tip->isVisible());
    QPushButton *trigger = button(tipButton);
    QVERIFY(!trigger->isEnabled());

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(trigger, &enter);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->size(), QSize(300, 40));
    QCOMPARE(tip->text(), text);
    QCOMPARE(tip->x(), trigger->parentWidget()->x() + int(1.8 * trigger->width()));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(trigger, &leave);
    QVERIFY(!tip->isVisible());
}

void tst_SubBackgroundSetting::largePreview_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("wide") << QSize(4000, 1000) << QSize(1920, 1080) << QSize(1344, 336);
    QTest::newRow("tall") << QSize(1080, 1920) << QSize(1920, 1080) << QSize(486, 864);
    QTest::newRow("square goes by height")
        << QSize(1000, 1000) << QSize(1920, 1080) << QSize(864, 864);
    QTest::newRow("no picture") << QSize() << QSize(1920, 1080) << QSize();
}

void tst_SubBackgroundSetting::largePreview()
{
    QFETCH(QSize, image);
    QFETCH(QSize, desktop);
    QFETCH(QSize, shown);
    QCOMPARE(SubBackgroundSetting::largePreviewSize(image, desktop), shown);
}

void tst_SubBackgroundSetting::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

void tst_SubBackgroundSetting::screenshots()
{
    QFETCH(QString, language);
    if (qEnvironmentVariableIsEmpty("TALMIRE_SCREENSHOT_DIR")) {
        QSKIP("TALMIRE_SCREENSHOT_DIR is not set");
    }
    const QString folder = SubBackgroundSetting::backgroundFolder();
    QDir().mkpath(folder);
    QImage wide(1920, 1080, QImage::Format_RGB32);
    wide.fill(QColor(0x33, 0x85, 0xE8));
    wide.save(folder + "kv_default.png");
    QImage tall(1080, 1920, QImage::Format_RGB32);
    tall.fill(QColor(0x2A, 0x6F, 0xC4));
    tall.save(folder + "kv_mobile.png");
    Room room;
    room.defaultbg = QStringLiteral("https://h/b/img_0x.png");
    room.mobilevbg = QStringLiteral("https://h/b/img_3x.png");
    m_fakes->room()->setRoom(room);
    if (language == QLatin1String("zh")) {
        m_fakes->context()->ReInstallZhTranslateFile();
    }
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    SettingsPageRegistry pages;
    pages.add<SubBackgroundSetting>(SettingsPagePosition::Background, SettingsPageAudience::Hosts);
    auto *dialog = new MediaSettingWidget(QString(), pages);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QPushButton *tipButton = dialog->findChild<QPushButton *>(QStringLiteral("btn_moTip"));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(tipButton, &enter);
    QVERIFY(!saveScreenshot(dialog, "settings_background_" + language).isEmpty());
    delete dialog;

    qApp->setStyleSheet(QString());
    m_fakes->context()->ReInstallEnTranslateFile();
}

QTEST_MAIN(tst_SubBackgroundSetting)
#include "tst_subbackgroundsetting.moc"
