// The chat panel under load, offscreen.
//
// BM_OneMoreMessage: the panel holds 10, 1,000 or 10,000 entries; one more
// message is pushed to it and the time until it is in the list, laid out and
// painted is measured (the row is taken out again, untimed, so every
// iteration starts from the same count). BM_AppendBurst: 1,000 and 10,000
// messages pushed at once, until all are shown. BM_HistoryAfterPushes: 1,000
// and 10,000 pushes shown, then a history of as many older messages and those
// pushes, until the older ones are in the list too.
//
// After the table: the longest stall of the GUI event loop while the
// development server sends 10,000 chat pushes (--pushes=N) within one second
// through the real Client to the real services on their kernel thread, once
// with the chat panel open and once with it closed (the popup and the unread
// badge take the messages, and the panel is opened afterwards), the kernel
// thread's CPU time per push; then the same for one push of a word as long as
// a server message may be (--no-long-word leaves it out).
#include "benchratio.h"

#include "devserver/devserver.h"
#include "devserver/roomapi.h"
#include "kernel/ckernel.h"
#include "kernel/client.h"
#include "kernel/storageservice.h"
#include "meeting/panels/chatbutton.h"
#include "meeting/panels/chatlistview.h"
#include "meeting/panels/chatmessagepromptwidget.h"
#include "meeting/panels/chatmessagewidget.h"
#include "services/adminservice.h"
#include "services/authservice.h"
#include "services/mediaservice.h"
#include "services/messageservice.h"
#include "services/roombizservice.h"
#include "services/roomservice.h"
#include "services/siglingservice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Pushes sent through the Client (--pushes=N) within kBurstMs.
int g_burst = 10000;
constexpr int kBurstMs = 1000;
constexpr int kWaitMs = 60000;

int g_nextId = 1;

Message chatMessage(int id)
{
    Message m;
    m.id = id;
    m.title = QStringLiteral("Message %1: a line of chat of an ordinary length").arg(id);
    m.nickname = QStringLiteral("Ann Example");
    m.inputtime = QStringLiteral("2026-12-14 10:05:00");
    m.topeer = 0;
    return m;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Until the panel holds `rows` entries and what followed (layout, painting)
// has run.
void settle(ChatMessageWidget &panel, int rows)
{
    while (panel.messageModel()->rowCount() < rows) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// Filled through one history list, which is one insertion for any panel.
std::unique_ptr<ChatMessageWidget> filledPanel(int rows)
{
    auto panel = std::make_unique<ChatMessageWidget>(nullptr, nullptr);
    panel->resize(panel->width(), 645);
    panel->show();
    QList<Message> history;
    for (int i = 0; i < rows; ++i) {
        history << chatMessage(g_nextId++);
    }
    panel->onMsgHistory(0, history);
    settle(*panel, rows);
    return panel;
}

void BM_OneMoreMessage(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<ChatMessageWidget> panel = filledPanel(rows);
    for (auto _ : state) {
        panel->recvMessage(chatMessage(g_nextId++));
        settle(*panel, rows + 1);
        state.PauseTiming();
        panel->messageModel()->removeRow(rows);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_AppendBurst(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ChatMessageWidget panel(nullptr, nullptr);
        panel.resize(panel.width(), 645);
        panel.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i) {
            panel.recvMessage(chatMessage(g_nextId++));
        }
        settle(panel, rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_OneMoreMessage)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_AppendBurst)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- pushes through the real Client --------------------------------------------

// The CPU time a thread has used so far.
class ThreadClock
{
public:
    void takeCurrentThread() { pthread_getcpuclockid(pthread_self(), &m_clock); }
    double seconds() const
    {
        timespec now{};
        clock_gettime(m_clock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

private:
    clockid_t m_clock{};
};

// Gaps between the turns of the GUI thread's event loop: a 1 ms timer notes
// how long it waited beyond its interval.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return double(m_longest) * 1e-6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void BM_HistoryAfterPushes(benchmark::State &state)
{
    const int pushed = int(state.range(0));
    StallProbe probe;
    double longestStallMs = 0;
    double longestTeardownMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<ChatMessageWidget>(nullptr, nullptr);
        panel->resize(panel->width(), 645);
        panel->show();
        QList<Message> history;
        const int first = g_nextId;
        g_nextId += 2 * pushed;
        for (int id = first; id < first + 2 * pushed; ++id) {
            history << chatMessage(id);
        }
        for (int i = pushed; i < 2 * pushed; ++i) {
            panel->recvMessage(history.at(i));
        }
        settle(*panel, pushed);
        probe.start();
        state.ResumeTiming();
        panel->onMsgHistory(0, history);
        settle(*panel, 2 * pushed);
        state.PauseTiming();
        longestStallMs = std::max(longestStallMs, probe.stop());
        // Closing the panel is timed apart.
        QElapsedTimer teardown;
        teardown.start();
        panel.reset();
        longestTeardownMs = std::max(longestTeardownMs, teardown.nsecsElapsed() * 1e-6);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pushed);
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["teardown_ms"] = longestTeardownMs;
}

BENCHMARK(BM_HistoryAfterPushes)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

class Meeting
{
public:
    bool setUp()
    {
        m_serverThread.start();
        m_server = new DevServer();
        m_server->moveToThread(&m_serverThread);
        bool started = false;
        QMetaObject::invokeMethod(
            m_server, [&] { started = m_server->start(); }, Qt::BlockingQueuedConnection);
        if (!started) {
            return false;
        }
        ClientSettings settings = ClientSettings::defaults();
        settings.apiBase = m_server->apiBase();
        settings.wsBase = m_server->wsBase();
        // The services a meeting has that hear every push.
        IKernel *kernel = getKernel();
        m_client = new Client();
        m_client->setSettings(settings);
        kernel->registerInterface<IStorageService>(new StorageService);
        kernel->registerInterface<IClient>(m_client);
        kernel->registerInterface<IAuthService>(new AuthService);
        m_room = new RoomService();
        kernel->registerInterface<IRoomService>(m_room);
        kernel->registerInterface<IRoomBizService>(new RoomBizService);
        kernel->registerInterface<IMessageService>(new MessageService);
        kernel->registerInterface<IAdminService>(new AdminService);
        kernel->registerInterface<ISiglingService>(new SiglingService);
        kernel->registerInterface<IMediaService>(new MediaService);
        kernel->start();
        QMetaObject::invokeMethod(
            m_room, [this] { m_kernelClock.takeCurrentThread(); }, Qt::BlockingQueuedConnection);
        if (!waitFor([this] { return m_client->isTokenReady(); })) {
            return false;
        }
        QMetaObject::invokeMethod(m_room, [this] {
            m_room->join(QString::fromLatin1(kDevSeedRoomNum), QStringLiteral("Bench"), QString(),
                         TmRunTimeEnv());
        });
        if (!waitFor([this] { return m_room->isJoin(); })) {
            return false;
        }
        m_connection = serverCall<quint64>([this] {
            WsSession *session = m_server->sessionOfPeer(m_room->getCurrentId());
            return session ? session->id : 0;
        });
        return m_connection != 0;
    }

    void tearDown()
    {
        releaseKernel();
        if (m_server) {
            QMetaObject::invokeMethod(
                m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        }
        m_serverThread.quit();
        m_serverThread.wait();
    }

    template<typename R>
    R serverCall(const std::function<R()> &fn)
    {
        R result{};
        QMetaObject::invokeMethod(
            m_server, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // `count` chat pushes, ids from `firstId`, as the server sends them.
    static std::shared_ptr<QStringList> chatPushes(int firstId, int count,
                                                   const QString &title = QString())
    {
        auto texts = std::make_shared<QStringList>();
        for (int i = 0; i < count; ++i) {
            Message m = chatMessage(firstId + i);
            if (!title.isNull()) {
                m.title = title;
            }
            const json body = {{"type", "MSG_TEXT_CREATED"},
                               {"message",
                                {{"id", m.id},
                                 {"title", m.title.toStdString()},
                                 {"nickname", m.nickname.toStdString()},
                                 {"inputtime", m.inputtime.toStdString()},
                                 {"topeer", 0},
                                 {"peerid", 1}}}};
            *texts << DevServer::envelope(QStringLiteral("notice"), body);
        }
        return texts;
    }

    // Sends the texts spread evenly over `spanMs`, from the server's thread.
    void send(const std::shared_ptr<QStringList> &texts, int spanMs)
    {
        const quint64 connection = m_connection;
        QMetaObject::invokeMethod(m_server, [this, texts, connection, spanMs] {
            auto *timer = new QTimer(m_server);
            auto clock = std::make_shared<QElapsedTimer>();
            auto sent = std::make_shared<int>(0);
            clock->start();
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, m_server, [=] {
                const qint64 count = texts->size();
                const int due
                    = int(std::min(count, (count * (clock->elapsed() + 1) + spanMs - 1) / spanMs));
                for (; *sent < due; ++*sent) {
                    m_server->sendRaw(connection, texts->at(*sent));
                }
                if (*sent == texts->size()) {
                    timer->deleteLater();
                }
            });
            timer->start(1);
        });
    }

    double kernelCpuSeconds() const { return m_kernelClock.seconds(); }

private:
    QThread m_serverThread;
    DevServer *m_server = nullptr;
    Client *m_client = nullptr;
    RoomService *m_room = nullptr;
    quint64 m_connection = 0;
    ThreadClock m_kernelClock;
};

struct BurstResult
{
    bool ok = false;
    double longestStallMs = 0;
    double allShownS = 0;
    double kernelMsPerPush = 0;
    int unread = 0;
    // The closed panel opened afterwards: its longest stall, and when every
    // row was laid out.
    double openStallMs = 0;
    double openS = 0;
};

// `count` pushes (of `title`, when given) within kBurstMs.
BurstResult burst(Meeting &meeting, bool panelOpen, int count, const QString &title = QString())
{
    QWidget window;
    window.resize(1280, 720);
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    ChatButton button(&window);
    window.show();
    ChatMessageWidget panel;
    panel.resize(panel.width(), 645);
    panel.setVisible(panelOpen);
    popup->setChatPanelOpen(panelOpen);
    QObject::connect(&panel, &ChatMessageWidget::sigReceiveMsgs, &button, [&] {
        if (!panel.isVisible()) {
            button.addUnreadMessage();
        }
    });
    // The panel's own history request is answered first.
    waitFor([] { return false; }, 500);
    const int rowsBefore = panel.messageModel()->rowCount();

    BurstResult result;
    StallProbe probe;
    QElapsedTimer clock;
    const std::shared_ptr<QStringList> pushes = Meeting::chatPushes(g_nextId, count, title);
    g_nextId += count;
    const double cpuBefore = meeting.kernelCpuSeconds();
    probe.start();
    clock.start();
    meeting.send(pushes, kBurstMs);
    result.ok = waitFor([&] { return panel.messageModel()->rowCount() == rowsBefore + count; });
    result.allShownS = clock.elapsed() * 1e-3;
    // What the last slices left (layout, painting) is part of the burst too.
    waitFor([] { return false; }, 200);
    result.longestStallMs = probe.stop();
    result.kernelMsPerPush = (meeting.kernelCpuSeconds() - cpuBefore) * 1e3 / count;
    result.unread = int(button.unreadCount());
    if (!panelOpen) {
        auto *view = qobject_cast<ChatListView *>(panel.messageView());
        probe.start();
        clock.restart();
        panel.show();
        waitFor([&] { return view->unmeasuredRows() == 0; });
        result.openS = clock.elapsed() * 1e-3;
        waitFor([] { return false; }, 200);
        result.openStallMs = probe.stop();
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bool noLongWord = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--pushes=")) {
            g_burst = arg.mid(9).toInt();
        } else if (arg == "--no-long-word") {
            noLongWord = true;
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    MeanTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double first = reporter.meanNs("BM_OneMoreMessage/10");
    const double last = reporter.meanNs("BM_OneMoreMessage/10000");
    if (first > 0 && last > 0) {
        std::printf("one more message at 10,000 / at 10 entries: %.0f / %.0f us = %.2f\n",
                    last * 1e-3, first * 1e-3, last / first);
    }

    Meeting meeting;
    if (!meeting.setUp()) {
        std::fprintf(stderr, "bench_chat: cannot set up the server and the client\n");
        meeting.tearDown();
        return 1;
    }
    for (const bool open : {true, false}) {
        const BurstResult r = burst(meeting, open, g_burst);
        std::printf("%d pushes in %d ms, chat panel %s: longest GUI stall %.1f ms, all shown "
                    "after %.2f s%s, kernel thread %.3f ms CPU per push, unread badge %d\n",
                    g_burst, kBurstMs, open ? "open" : "closed", r.longestStallMs, r.allShownS,
                    r.ok ? "" : " (NOT ALL SHOWN)", r.kernelMsPerPush, r.unread);
        if (!open) {
            std::printf("the closed panel opened on them: longest GUI stall %.1f ms, every row "
                        "laid out after %.2f s\n",
                        r.openStallMs, r.openS);
        }
        std::fflush(stdout);
    }
    if (noLongWord) {
        meeting.tearDown();
        return 0;
    }
    // One word as long as a server message may be.
    const QString word(kMaxServerJsonBytes - 1024, QLatin1Char('w'));
    const BurstResult r = burst(meeting, true, 1, word);
    std::printf("one push of a %d-character word, chat panel open: longest GUI stall %.1f ms, "
                "shown after %.2f s%s, kernel thread %.1f ms CPU\n",
                int(word.size()), r.longestStallMs, r.allShownS, r.ok ? "" : " (NOT SHOWN)",
                r.kernelMsPerPush);
    meeting.tearDown();
    return 0;
}
