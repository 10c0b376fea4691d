// The video area's room backgrounds, fetched from a local HTTP server (cache
// names, one request per path in flight, bounded retries, the room's virtual
// background), and dragging one view onto another.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "base/paths.h"
#include "config/tmsettingsmodel.h"
#include "devserver/httpserver.h"
#include "media/rendercontext.h"
#include "media/videorendermanager.h"
#include "media/videorenderwidget.h"
#include <QLabel>
#include <QPushButton>

#include "meeting/positionfilter.h"
#include "meeting/videocontainer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The current user and two peers; init() enters kSelf as the room's current id.
constexpr uint32_t kSelf = 7;
constexpr uint32_t kBob = 10;
constexpr uint32_t kCarl = 11;

using Kind = VideoContainer::BackgroundKind;

TmStreamInfo video(uint32_t owner)
{
    return FakeMediaService::makeStream(owner, IMediaService::videoStreamId(owner),
                                        TmStreamInfo::kVideoStream, false);
}

TmStreamInfo share(uint32_t owner)
{
    return FakeMediaService::makeStream(owner, IMediaService::screenShareStreamId(owner),
                                        TmStreamInfo::kScreenShareStream);
}

// PNG keeps colours exactly, so the colour read back from a downloaded image can be compared for
// equality.
QByteArray pngOf(const QColor &colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A null pixmap gives an invalid colour, which equals none of the colours served. Tests can
// therefore poll the background before an image has arrived.
QColor colourOf(const QPixmap &pixmap)
{
    return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(0, 0);
}

// Bound on the downloads in flight; each ends by its own time limit well before.
constexpr int kSettleMs = 30000;

// Lets the downloads in flight end and hand over their results; false when
// one is still running after kSettleMs. The test's server runs on this
// thread: it keeps serving meanwhile, or a request it has not read yet would
// end by the download's time limit, uncounted.
bool settleDownloads()
{
    // waitForDone(0) does not block; it just reports whether the pool is idle. qWaitFor runs the
    // event loop between these polls, which lets the server on this thread answer.
    const bool done
        = QTest::qWaitFor([] { return QThreadPool::globalInstance()->waitForDone(0); }, kSettleMs);
    // A download that has left the pool may still have its result queued for this thread; this
    // delivers it.
    QCoreApplication::processEvents();
    return done;
}

} // namespace

// Each test gets its own local server and empty cache folders, but not its container: constructing
// one already starts downloads from the current room. A test therefore sets up its routes and the
// room first and calls makeContainer() afterwards.
class tst_VideoContainerBackground : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cacheNames_data();
    void cacheNames();
    void backgroundsAreFetchedAndPainted();
    void twoCallsMakeOneRequest();
    void failedDownloadRetriesWithGrowingDelayThenGivesUp();
    void virtualBackgrounds_data();
    void virtualBackgrounds();

    void drag_data();
    void drag();
    void dragCursors();

private:
    // The path must begin with a slash. mid(1) drops it, because the base address is expected to
    // end with one.
    QString url(const QString &path) const { return m_server->baseUrl() + path.mid(1); }
    void serve(const QString &path, const QColor &colour);
    void setRoom(const Room &room);
    void makeContainer();
    VideoRenderWidget *add(const TmStreamInfo &info);
    QPoint emptyPoint() const;
    QStringList order() const;
    void sendMouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                   Qt::MouseButtons buttons);

    std::unique_ptr<FakeServices> m_fakes;
    QSharedPointer<TmSettingsModel> m_settings;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<VideoContainer> m_container;
};

void tst_VideoContainerBackground::initTestCase()
{
    setApplicationIdentity();
    m_fakes = std::make_unique<FakeServices>();
    m_settings = m_fakes->context()->userConfig().settingsModel();
    RenderContext::setSettingsModel(m_settings);
    // The first-view timer stays out of the way; tests ask for the background.
    VideoContainer::setFirstViewDelayMs(60000);
}

void tst_VideoContainerBackground::cleanupTestCase()
{
    // Static state shared by the containers of the run; it is given up before the fakes go.
    VideoContainer::setFirstViewDelayMs(-1);
    RenderContext::setSettingsModel({});
    m_fakes.reset();
}

void tst_VideoContainerBackground::init()
{
    // Must come before the lines below, which fill the cleared fakes with the joined room and the
    // own user.
    m_fakes->resetFakes();
    m_fakes->room()->setJoined(true);
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Me"));
    m_settings->setHideNoVideoPeers(false);
    m_settings->setCurrentShareStyle(SystemDefault);
    // virtualBackgrounds() compares this setting with an empty string, so a value from an earlier
    // row must not remain.
    m_settings->setVirtualBackground(QString());
    // The registry is one shared instance. Focus and locks set by one drag row would otherwise
    // still hold in the next.
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    registry->setRoomLockStreamId(QString());
    registry->setUserLockStreamId(QString());
    registry->setFocusStreamId(QString());
    // An image already in the cache is not requested again, so files left by an earlier test would
    // lower the request counts.
    QDir(VideoContainer::backgroundFolder()).removeRecursively();
    QDir(virtualBackgroundPath()).removeRecursively();
    // A new server also starts its request counts afresh.
    m_server = std::make_unique<HttpServer>();
    // An explicit route for the failing address, so that its requests are answered with 404 and
    // counted under this path.
    m_server->route("GET", QStringLiteral("/missing.png"),
                    [](const HttpRequest &) { return HttpResponse::text("gone", 404); });
    QVERIFY(m_server->listen());
}

void tst_VideoContainerBackground::cleanup()
{
    // The order matters. Without the container nothing new is asked for; the downloads still
    // running then end while the server can answer them; the server goes last.
    m_container.reset();
    settleDownloads();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

// Answers the path with a one-colour image. The body is PNG data even where the path ends in .jpg,
// as with /default.jpg. The handler holds its own copy because it runs long after this function
// has returned.
void tst_VideoContainerBackground::serve(const QString &path, const QColor &colour)
{
    const QByteArray body = pngOf(colour);
    m_server->route("GET", path,
                    [body](const HttpRequest &) { return HttpResponse::text(body, 200, "image/png"); });
}

// Puts the record into the fake room. Tests that change it under a living container emit the
// update signal themselves afterwards.
void tst_VideoContainerBackground::setRoom(const Room &room)
{
    m_fakes->room()->setRoom(room);
}

// Call it after setRoom() and serve(): construction reads the room and asks for its backgrounds.
// It does not wait for the window to be exposed, so the tests that send mouse events do that
// themselves.
void tst_VideoContainerBackground::makeContainer()
{
    m_container = std::make_unique<VideoContainer>();
    m_container->setLayoutStyle(FloatTop);
    m_container->resize(640, 360);
    m_container->show();
}

// Unlike a view in the meeting, this one has no status signal connected here; the tests below
// neither pause nor hide a view.
VideoRenderWidget *tst_VideoContainerBackground::add(const TmStreamInfo &info)
{
    auto *view = new VideoRenderWidget(nullptr, false);
    view->setStreamInfo(info);
    m_container->appendRenderView(view);
    return view;
}

// Scans the area row by row in steps of 4 pixels and returns the first point that no visible view
// covers. A gap narrower than the step can be missed. With no free point the result is (-1, -1),
// so callers check x before using it.
QPoint tst_VideoContainerBackground::emptyPoint() const
{
    for (int y = 0; y < m_container->height(); y += 4) {
        for (int x = 0; x < m_container->width(); x += 4) {
            const QPoint point(x, y);
            bool covered = false;
            for (VideoRenderWidget *view : m_container->positionFilter()->views()) {
                covered = covered || (view->isVisible() && view->geometry().contains(point));
            }
            if (!covered) {
                return point;
            }
        }
    }
    return QPoint(-1, -1);
}

// The layout's order by stream id. Ids are noted instead of pointers, so the order before a drop
// can be compared with the order after it.
QStringList tst_VideoContainerBackground::order() const
{
    QStringList ids;
    for (VideoRenderWidget *view : m_container->positionFilter()->views()) {
        ids << view->streamId();
    }
    return ids;
}

// Sends the event straight to the container, past the usual delivery to the child under the point.
// That also allows positions outside the area. The button is the one that changes, none for a
// move; the buttons are those held after the event, none after a release of the only one.
void tst_VideoContainerBackground::sendMouse(QEvent::Type type, const QPoint &pos,
                                             Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, m_container->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(m_container.get(), &event);
}

// --- backgrounds ---

void tst_VideoContainerBackground::cacheNames_data()
{
    // The kind travels as an int, so the data table needs no type registration for the enum;
    // cacheNames() converts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("defaultAddress");
    QTest::addColumn<QString>("name");

    const QString plain = QStringLiteral("http://h.example/img/default.png");
    QTest::newRow("start") << int(Kind::Start) << "http://h.example/a/start.jpeg" << plain
                           << "kv_start.jpeg";
    QTest::newRow("empty start takes the default's extension")
        << int(Kind::Start) << QString() << plain << "kv_start.png";
    QTest::newRow("default") << int(Kind::Default) << plain << plain << "kv_default.png";
    // The extension is everything after the last dot of the whole address, here "jpg?v=2".
    QTest::newRow("query text stays in the extension")
        << int(Kind::Default) << "http://h.example/bg.jpg?v=2"
        << "http://h.example/bg.jpg?v=2"
        << "kv_default.jpg?v=2";
    QTest::newRow("lessons") << int(Kind::Lessons) << "http://h.example/l.bmp" << plain
                             << "kv_lessons.bmp";
    QTest::newRow("mobile") << int(Kind::Mobile) << "http://h.example/m.jpg" << plain
                            << "kv_mobile.jpg";
    QTest::newRow("no dot: the whole address") << int(Kind::Lessons) << "background" << plain
                                               << "kv_lessons.background";
    // The last dot is the second one of the last "..", which leaves "/etc/z". Its slashes become
    // underscores, so the name is "kv_default._etc_z" and cannot lead into another folder.
    QTest::newRow("separators stay inside the folder")
        << int(Kind::Default) << "http://h.example/x.y/../../etc/z"
        << "http://h.example/x.y/../../etc/z"
        << "kv_default._etc_z";
}

void tst_VideoContainerBackground::cacheNames()
{
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(QString, defaultAddress);
    QFETCH(QString, name);

    Room room;
    // Set before the switch, so every kind has a default to fall back on; for the default kind
    // itself the switch then puts the tested address in its place.
    room.defaultbg = defaultAddress;
    switch (Kind(kind)) {
    case Kind::Start:
        room.startupbg = address;
        break;
    case Kind::Default:
        room.defaultbg = address;
        break;
    case Kind::Lessons:
        room.lessonsbg = address;
        break;
    case Kind::Mobile:
        room.mobilevbg = address;
        break;
    }
    QCOMPARE(VideoContainer::backgroundFileName(Kind(kind), room), name);
}

// Construction clears the old cache and fetches all four kinds; the start
// image is painted until there are views, then the default one. The mobile
// image is only stored. Every finished download is announced to the room.
void tst_VideoContainerBackground::backgroundsAreFetchedAndPainted()
{
    // One colour per kind, so the colour on display tells which image was chosen.
    serve(QStringLiteral("/start.png"), Qt::red);
    serve(QStringLiteral("/default.jpg"), Qt::green);
    serve(QStringLiteral("/lessons.png"), Qt::yellow);
    serve(QStringLiteral("/mobile.png"), Qt::blue);
    Room room;
    room.startupbg = url(QStringLiteral("/start.png"));
    room.defaultbg = url(QStringLiteral("/default.jpg"));
    room.lessonsbg = url(QStringLiteral("/lessons.png"));
    room.mobilevbg = url(QStringLiteral("/mobile.png"));
    setRoom(room);

    const QString folder = VideoContainer::backgroundFolder();
    QVERIFY(QDir().mkpath(folder));
    // The room's lessons image would be stored as kv_lessons.png. The old file has another
    // extension, so clearing cannot go by the current names alone; the file without the kv_ prefix
    // has to stay.
    const QString stale = folder + QStringLiteral("/kv_lessons.bmp");
    const QString foreign = folder + QStringLiteral("/keep.png");
    for (const QString &path : {stale, foreign}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    makeContainer();
    // Checked without waiting: the old files must be gone when the constructor returns.
    QVERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(foreign));

    QTRY_COMPARE(colourOf(m_container->background()), QColor(Qt::red));
    for (const char *name : {"kv_start.png", "kv_default.jpg", "kv_lessons.png", "kv_mobile.png"}) {
        QTRY_VERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name)), name);
    }
    QVERIFY(settleDownloads());
    // The announcements reach the fake room by way of its queue, which has to be emptied before
    // they are counted.
    m_fakes->flush();
    // The other three images have arrived by now and must not have replaced the start image.
    QCOMPARE(colourOf(m_container->background()), QColor(Qt::red));
    QCOMPARE(m_fakes->room()->count(QStringLiteral("downloadBgEndRet")), 4);
    QStringList announced;
    for (const QVariantList &args : m_fakes->room()->calls(QStringLiteral("downloadBgEndRet"))) {
        announced << QFileInfo(args.value(0).toString()).fileName();
    }
    // Downloads end in no fixed order, so the names are sorted before the comparison.
    announced.sort();
    QCOMPARE(announced, (QStringList{"kv_default.jpg", "kv_lessons.png", "kv_mobile.png",
                                     "kv_start.png"}));
    // Reading a pixel of the grabbed widget shows that the image is really painted, not just held.
    const QImage shown = m_container->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.rect().center()), QColor(Qt::red));

    // A view moves the area to the default background.
    add(video(kBob));
    // Choosing again with one view present gives status 1, the default image. The colour is
    // compared without waiting because the file is already in the cache, and the count of 1 below
    // confirms that no second request was made.
    m_container->GetBackgroundByStatus();
    QCOMPARE(m_container->backgroundStatus(), 1);
    QCOMPARE(colourOf(m_container->background()), QColor(Qt::green));
    QCOMPARE(m_server->requestCount(QStringLiteral("/default.jpg")), 1);
}

void tst_VideoContainerBackground::twoCallsMakeOneRequest()
{
    serve(QStringLiteral("/start.png"), Qt::red);
    Room room;
    // Just the default address is set. The other three kinds are empty and fall back to it, each
    // under a file name of its own.
    room.defaultbg = url(QStringLiteral("/start.png"));
    setRoom(room);
    makeContainer();
    // Construction already asked for every kind; two more asks before any
    // answer add no request.
    m_container->GetBackgroundByStatus();
    m_container->GetBackgroundByStatus();
    // The server answers on this thread, so the download is still open here. The list must hold
    // its path once, however often it was asked for.
    QCOMPARE(m_container->downloadingBackgrounds().count(
                 VideoContainer::backgroundFolder() + QStringLiteral("/kv_start.png")),
             1);
    QTRY_COMPARE(colourOf(m_container->background()), QColor(Qt::red));
    QVERIFY(settleDownloads());
    // Four kinds, all on the one address, each requested once.
    QCOMPARE(m_server->requestCount(QStringLiteral("/start.png")), 4);
    QVERIFY(m_container->downloadingBackgrounds().isEmpty());

    // Once cached, asking again fetches nothing.
    m_container->GetBackgroundByStatus();
    QVERIFY(settleDownloads());
    QCOMPARE(m_server->requestCount(QStringLiteral("/start.png")), 4);
}

void tst_VideoContainerBackground::failedDownloadRetriesWithGrowingDelayThenGivesUp()
{
    serve(QStringLiteral("/start.png"), Qt::red);
    serve(QStringLiteral("/other.png"), Qt::blue);
    serve(QStringLiteral("/fixed.png"), Qt::green);
    Room room;
    room.startupbg = url(QStringLiteral("/start.png"));
    // Only this address fails, so every recorded delay belongs to the default image.
    room.defaultbg = url(QStringLiteral("/missing.png"));
    room.lessonsbg = url(QStringLiteral("/other.png"));
    room.mobilevbg = url(QStringLiteral("/other.png"));
    setRoom(room);

    QList<int> delays;
    QList<std::function<void()>> pending;
    makeContainer();
    // Records each retry instead of starting a timer, so the test runs through the growing delays
    // without waiting for them. Installing it after construction is early enough, since a failure
    // is handed over only once the event loop runs.
    m_container->setRetryScheduler([&](int delayMs, std::function<void()> retry) {
        delays << delayMs;
        pending << retry;
    });
    QTRY_COMPARE(colourOf(m_container->background()), QColor(Qt::red));
    // A view makes the default background the due one; the start image stays
    // on display while it fails.
    add(video(kBob));
    m_container->GetBackgroundByStatus();
    // Status 1 says that the default image is due, although the start image is still the one
    // shown.
    QCOMPARE(m_container->backgroundStatus(), 1);

    const QString missing = QStringLiteral("/missing.png");
    // Each round waits for the request to be counted and for its failure to ask for a retry, then
    // runs that retry at once. The last attempt is left out because no retry may follow it.
    for (int attempt = 1; attempt < VideoContainer::kBackgroundMaxAttempts; ++attempt) {
        QTRY_COMPARE(m_server->requestCount(missing), attempt);
        QTRY_COMPARE(delays.size(), attempt);
        pending.takeFirst()();
    }
    QTRY_COMPARE(m_server->requestCount(missing), VideoContainer::kBackgroundMaxAttempts);
    QTRY_VERIFY(m_container->downloadingBackgrounds().isEmpty());
    QVERIFY(settleDownloads());
    // The delay doubles each time, from 1500 ms up to 12000 ms. Four delays mean five attempts:
    // the first request and four retries.
    QCOMPARE(delays, (QList<int>{1500, 3000, 6000, 12000}));
    QVERIFY(pending.isEmpty());

    // Given up: neither a room notice nor a repaint asks again.
    m_container->GetBackgroundByStatus();
    emit m_fakes->room()->sigUpdateBackground();
    // Had either call started a download, it would have ended by now and raised the count.
    QVERIFY(settleDownloads());
    QCOMPARE(m_server->requestCount(missing), VideoContainer::kBackgroundMaxAttempts);
    QCOMPARE(colourOf(m_container->background()), QColor(Qt::red));

    // A new address for the same kind is tried afresh.
    room.defaultbg = url(QStringLiteral("/fixed.png"));
    setRoom(room);
    emit m_fakes->room()->sigUpdateBackground();
    QTRY_COMPARE(colourOf(m_container->background()), QColor(Qt::green));
    QCOMPARE(m_server->requestCount(QStringLiteral("/fixed.png")), 1);
}

void tst_VideoContainerBackground::virtualBackgrounds_data()
{
    QTest::addColumn<bool>("useRoomBackground");
    QTest::addColumn<bool>("forced");

    // With useroombg set, the first image of the room's list becomes the user's virtual
    // background; without it the images are only stored for choosing.
    QTest::newRow("the room imposes its first image") << true << true;
    QTest::newRow("images only offered") << false << false;
}

void tst_VideoContainerBackground::virtualBackgrounds()
{
    QFETCH(bool, useRoomBackground);
    QFETCH(bool, forced);

    serve(QStringLiteral("/vb/one.png"), Qt::red);
    serve(QStringLiteral("/vb/two.png"), Qt::blue);
    serve(QStringLiteral("/vb/three.png"), Qt::green);
    const QString folder = virtualBackgroundPath();
    // The local name is the last part of the address, so /vb/one.png is stored as one.png in the
    // virtual background folder.
    const QString one = QDir(folder).filePath(QStringLiteral("one.png"));
    const QString two = QDir(folder).filePath(QStringLiteral("two.png"));
    const QString three = QDir(folder).filePath(QStringLiteral("three.png"));
    {
        // Already there: not fetched again.
        QFile file(two);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(Qt::blue));
    }
    Room room;
    room.useroombg = useRoomBackground;
    room.virtualbg = QStringList{url(QStringLiteral("/vb/one.png")),
                                 url(QStringLiteral("/vb/two.png"))};
    setRoom(room);

    makeContainer();
    // The setting names the first image as soon as the container exists, without waiting for its
    // download.
    QCOMPARE(m_settings->virtualBackground(), forced ? one : QString());
    // Stands for a choice made while the download is running. When the file arrives, a forcing
    // room puts its own image back; otherwise the choice stays.
    m_settings->setVirtualBackground(QStringLiteral("chosen-by-user"));
    QTRY_VERIFY(QFile::exists(one));
    QVERIFY(settleDownloads());
    QCOMPARE(m_server->requestCount(QStringLiteral("/vb/one.png")), 1);
    // The file was written beforehand, so no request may be made for it.
    QCOMPARE(m_server->requestCount(QStringLiteral("/vb/two.png")), 0);
    QCOMPARE(m_settings->virtualBackground(), forced ? one : QStringLiteral("chosen-by-user"));

    // Each room update fetches what is still missing; only the first image is forced.
    m_settings->setVirtualBackground(QStringLiteral("chosen-by-user"));
    room.virtualbg << url(QStringLiteral("/vb/three.png"));
    setRoom(room);
    // The signal carries the new record. The first two images are on disk already, so just the
    // third is fetched.
    emit m_fakes->room()->sigRoomUpdate(room);
    QTRY_VERIFY(QFile::exists(three));
    QVERIFY(settleDownloads());
    QCOMPARE(m_server->requestCount(QStringLiteral("/vb/one.png")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/vb/three.png")), 1);
    // The newly fetched image does not become the setting: it is the first of the list that a
    // forcing room imposes.
    QCOMPARE(m_settings->virtualBackground(), forced ? one : QStringLiteral("chosen-by-user"));
}

// --- dragging views ---

void tst_VideoContainerBackground::drag_data()
{
    // Views by their place before the drop: "front" (the focus), "second",
    // "third"; "space" is a point without a view.
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("threePointShare");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected"); // the order after, by the places before
    // Whether the user's own lock ends up on the view that is in front after the drop.
    QTest::addColumn<bool>("userLockOnFront");
    // Whether the drop sends the room a message that lifts the focus lock.
    QTest::addColumn<bool>("unlockSent");

    const int member = PeerInfo::kRoleMember;
    const int host = PeerInfo::kRoleHost;
    const int coHost = PeerInfo::kRoleCoHost;
    // For drags that must change nothing.
    const QStringList same{"front", "second", "third"};
    QTest::newRow("two side views swap")
        << false << member << false << false << "second" << "third"
        << QStringList{"front", "third", "second"} << false << false;
    // Only the new front is stated: drag() compares as many places as the list holds, so where the
    // other views end up is left open.
    QTest::newRow("dropped on the focus: focus under the own lock")
        << false << member << false << false << "third" << "front"
        << QStringList{"third"} << true << false;
    QTest::newRow("focus dropped on a view: that view takes the focus")
        << false << member << false << false << "front" << "second"
        << QStringList{"second"} << true << false;
    QTest::newRow("dropped on empty space") << false << member << false << false << "second"
                                            << "space" << same << false << false;
    QTest::newRow("onto itself") << false << member << false << false << "second" << "second"
                                 << same << false << false;
    QTest::newRow("pressed on empty space") << false << member << false << false << "space"
                                            << "second" << same << false << false;
    // While the room follows the host's layout, only the host may rearrange it; the next row shows
    // that a co-host may not either.
    QTest::newRow("member while the room follows the host")
        << true << member << false << false << "second" << "third" << same << false << false;
    QTest::newRow("co-host while the room follows the host")
        << true << coHost << false << false << "second" << "third" << same << false << false;
    QTest::newRow("host while the room follows")
        << true << host << false << false << "second" << "third"
        << QStringList{"front", "third", "second"} << false << false;
    QTest::newRow("host's drag clears the locks and tells the room")
        << true << host << false << true << "second" << "third"
        << QStringList{"front", "third", "second"} << false << true;
    // Lifting the locks depends on the host's release, not on whether two views changed places.
    QTest::newRow("host's drop on space still clears the locks")
        << true << host << false << true << "second" << "space" << same << false << true;
    QTest::newRow("locks do not stop a drag without follow")
        << false << member << false << true << "second" << "third"
        << QStringList{"front", "third", "second"} << false << false;
    // In this share mode not even a host may move views, although the room does not follow.
    QTest::newRow("three-point share") << false << host << true << false << "second" << "third"
                                       << same << false << false;
}

void tst_VideoContainerBackground::drag()
{
    QFETCH(bool, follow);
    QFETCH(int, role);
    QFETCH(bool, threePointShare);
    QFETCH(bool, locked);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    QFETCH(bool, userLockOnFront);
    QFETCH(bool, unlockSent);

    FakeRoomService *room = m_fakes->room();
    Room record;
    record.roomlayoutfollow = follow;
    setRoom(record);
    room->setPeer(kSelf, QStringLiteral("Me"), role);
    // Carl is the one who shares in the three-point row, so his peer record lists both his camera
    // and his share.
    PeerInfo carl = FakeRoomService::makePeer(kCarl, QStringLiteral("Carl"));
    carl.streams.insert(video(kCarl).streamId, video(kCarl));
    carl.streams.insert(share(kCarl).streamId, share(kCarl));
    room->setPeer(carl);
    room->setPeer(kBob, QStringLiteral("Bob"));

    makeContainer();
    QVERIFY(QTest::qWaitForWindowExposed(m_container.get()));
    add(video(kSelf));
    add(video(kBob));
    add(video(kCarl));
    // The share adds a fourth view, and the status body then switches the layout. ShareStyle 2
    // must show up as share mode 2 before the drag says anything about that mode.
    if (threePointShare) {
        add(share(kCarl));
        json body;
        body["ShareStatus"] = 1;
        body["ShareStreamId"] = share(kCarl).streamId.toStdString();
        body["ShareStyle"] = 2;
        m_container->updateShareStatus(body, kCarl);
        QCOMPARE(m_container->positionFilter()->shareMode(), 2);
    }
    // Lays the views out now, so that the geometry read below is the final one.
    m_container->slotSizeChanged();
    // The places are taken from the layout as it stands, not from the order of the add() calls,
    // because the filter decides who is in front.
    const QStringList before = order();
    QVERIFY(before.size() >= 3);
    QSharedPointer<VideoRenderManager> registry = VideoRenderManager::instance();
    registry->setFocusStreamId(before.at(0));
    if (locked) {
        // The two locks sit on different views, so each can be seen to stay or go on its own.
        registry->setRoomLockStreamId(before.at(1));
        registry->setUserLockStreamId(before.at(2));
    }
    const QStringList places{"front", "second", "third"};
    // Turns a place name into a point to press or release on: the centre of the view that stood
    // there before the drag, or a free spot for "space".
    auto pointOf = [&](const QString &place) {
        if (place == QLatin1String("space")) {
            return emptyPoint();
        }
        return m_container->renderView(before.at(places.indexOf(place)))->geometry().center();
    };
    const QPoint start = pointOf(from);
    const QPoint end = pointOf(to);
    // emptyPoint() gives -1 when the views leave no gap; the row would then test something else.
    QVERIFY(start.x() >= 0 && end.x() >= 0);
    // Forgets the messages sent during the setup, so that only those of the drag are counted.
    m_fakes->sigling()->resetFake();

    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    // A message caused by the release passes through the fakes' queue; it must have arrived before
    // the sent list is read.
    m_fakes->flush();

    const QStringList after = order();
    // For the expected order front, third, second, the view now at index 1 must be the one that
    // stood at index 2. A list with one entry checks the front alone.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(after.at(i), before.at(places.indexOf(expected.at(i))));
    }
    if (userLockOnFront) {
        QCOMPARE(registry->userLockStreamId(), after.at(0));
    }
    if (locked) {
        // Only the host's drag in a following room lifts the locks.
        const bool cleared = follow && role == PeerInfo::kRoleHost;
        QCOMPARE(registry->roomLockStreamId().isEmpty(), cleared);
        QCOMPARE(registry->userLockStreamId().isEmpty(), cleared);
    }
    const QList<FakeSiglingService::Sent> sent = m_fakes->sigling()->sent(QStringLiteral("lock_focus"));
    QCOMPARE(sent.size(), unlockSent ? 1 : 0);
    if (unlockSent) {
        // The fallbacks -1 and "x" differ from the expected 0 and empty string, so a missing field
        // fails the check instead of passing for the right value.
        QCOMPARE(sent.at(0).body.value("FocusStatus", -1), 0);
        QCOMPARE(sent.at(0).body.value("FocusStreamId", std::string("x")), std::string());
        QCOMPARE(sent.at(0).scope, int(Room::ScopeRoom));
    }
}

void tst_VideoContainerBackground::dragCursors()
{
    makeContainer();
    QVERIFY(QTest::qWaitForWindowExposed(m_container.get()));
    add(video(kSelf));
    add(video(kBob));
    m_container->slotSizeChanged();
    const QStringList before = order();
    const QPoint onView = m_container->renderView(before.at(1))->geometry().center();
    // Half the distance Qt asks for before a move counts as a drag, so the first move below must
    // leave the cursor alone.
    const int near = QApplication::startDragDistance() / 2;

    sendMouse(QEvent::MouseButtonPress, onView, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, onView + QPoint(near, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ArrowCursor);
    // Far enough from the press, and inside the area: a drop is possible here.
    sendMouse(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_container->cursor().shape(), Qt::CrossCursor);
    // Left of the area, x below 0: a drop here is refused.
    sendMouse(QEvent::MouseMove, QPoint(-20, 5), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ForbiddenCursor);
    // One pixel past the last one in both directions, (640, 360) for an area whose pixels end at
    // (639, 359). The border still counts as inside.
    sendMouse(QEvent::MouseMove, QPoint(m_container->width(), m_container->height()),
              Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_container->cursor().shape(), Qt::CrossCursor);
    // Releasing outside ends the drag: the cursor returns to the arrow and the order stays as it
    // was.
    sendMouse(QEvent::MouseButtonRelease, QPoint(-20, 5), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(order(), before);

    // Nothing under the press: nothing to drag.
    const QPoint space = emptyPoint();
    QVERIFY(space.x() >= 0);
    // A press on free space still starts a drag, but one without a view, so the cursor refuses a
    // drop even above another view.
    sendMouse(QEvent::MouseButtonPress, space, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, onView, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ForbiddenCursor);
    sendMouse(QEvent::MouseButtonRelease, onView, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ArrowCursor);

    // The right button starts no drag.
    sendMouse(QEvent::MouseButtonPress, onView, Qt::RightButton, Qt::RightButton);
    // The same move gave the cross with the left button; here the arrow has to stay.
    sendMouse(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::RightButton);
    QCOMPARE(m_container->cursor().shape(), Qt::ArrowCursor);
}

// Supplies main() with an application object for the widgets. The moc output is included below
// because the test class is declared in a source file, not in a header.
QTEST_MAIN(tst_VideoContainerBackground)
#include "tst_videocontainerbackground.moc"
