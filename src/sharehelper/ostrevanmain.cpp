#include "ostrevanmain.h"

#include "optionparser.h"
#include "ostrevan.h"

#include "screenshare/sharecommand.h"
#include "screenshare/sharemailbox.h"

#include "base/logging.h"
#include "base/paths.h"
#include "base/programend.h"
#include "platform/capture/captureplatform.h"
#include "platform/system/parentprocess.h"
#include "platform/system/terminationsignals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

const QString kKey = QStringLiteral("-s");
const QString kRoom = QStringLiteral("-r");
const QString kUid = QStringLiteral("-u");
const QString kTarget = QStringLiteral("-d");
const QString kType = QStringLiteral("-t");

constexpr int kClientGoneExitCode = 3;

// Test switch: a start slower than the back-stop. Once made, the helper waits
// for a termination signal (at most kStartHoldSignalWaitMs), then takes this
// many milliseconds more before it looks for one and begins the share.
constexpr const char *kStartHoldEnv = "TALMIRE_TEST_HELPER_START_HOLD_MS";
constexpr int kStartHoldSignalWaitMs = 60000;
constexpr int kStartHoldPollMs = 5;

void printLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString &line)
{
    printLine(line);
    qWarning().noquote() << line;
    shutdownLogging(-1);
    return -1;
}

void holdStartForTest(const TerminationSignals *termination)
{
    bool set = false;
    const int holdMs = qEnvironmentVariableIntValue(kStartHoldEnv, &set);
    if (!set || holdMs <= 0 || !termination) {
        return;
    }
    qInfo("Ostrevan: start held until a termination signal comes (test)");
    const QDeadlineTimer signalWait(kStartHoldSignalWaitMs);
    while (termination->firstSignal() == 0 && !signalWait.hasExpired()) {
        QThread::msleep(kStartHoldPollMs);
    }
    if (termination->firstSignal() == 0) {
        qWarning("Ostrevan: no termination signal came while the start was held");
        return;
    }
    QThread::msleep(static_cast<unsigned long>(holdMs));
}

} // namespace

int ostrevanMain(int argc, char *argv[])
{
    // Whatever ends the helper by exit() on this thread (Qt does when the
    // display goes away), its capture stops, it leaves the channel and its
    // log ends first.
    ProgramEnd::guardMainThread();
    // Nothing may publish the user's screen once the client is gone: its end
    // sends SIGTERM, and a client that ended before this is asked for is
    // found out here.
    const QString instance = qEnvironmentVariable(ShareMailbox::kInstanceEnv);
    if (!ParentProcess::endWith(SIGTERM, ShareMailbox::instanceOwner(instance))) {
        std::fputs("the client that started the share helper is gone\n", stderr);
        return kClientGoneExitCode;
    }

    QApplication app(argc, argv);
    // The client's name: the helper's data and log folders are the client's.
    setApplicationIdentity();
    // Before the log, which could not tell it.
    checkDataFolderWritable("no log is kept");

    // Taken before the helper first acts (its log, its engine): from here on a
    // signal ends it in order, whenever it comes. One that comes before the
    // helper is made ends it before the share begins; one while it is made,
    // as soon as it is, and its back-stop waits until then.
    QPointer<Ostrevan> helper;
    bool endAsked = false;
    // A client that goes sends its signal once for each of its threads: the
    // repeats are the same request and do not cut the leave short.
    std::unique_ptr<TerminationSignals> termination(TerminationSignals::install(
        nullptr, kOstrevanSignalEndSeconds, TerminationSignals::Repeat::SameRequest));
    if (termination) {
        QObject::connect(termination.get(), &TerminationSignals::received, &app,
                         [&helper, &endAsked](int signal) {
                             qInfo() << "Ostrevan: signal" << signal << "- the share ends";
                             endAsked = true;
                             if (helper) {
                                 helper->stopShare();
                             }
                         });
    }
    const auto signalCame = [&termination, &endAsked] {
        if (termination) {
            termination->deliverPending();
        }
        return endAsked;
    };

    LogOptions logging;
    logging.fileName = QStringLiteral("ostrevan.log");
    setupLogging(logging);

    OptionParser parser(app.arguments());
    parser.addOption(kKey, OptionParser::kString);
    parser.addOption(kRoom, OptionParser::kString);
    parser.addOption(kUid, OptionParser::kInteger);
    parser.addOption(kTarget, OptionParser::kString);
    parser.addOption(kType, OptionParser::kInteger);
    if (!parser.parse()) {
        qWarning() << "can not parse the arguments";
        shutdownLogging(-1);
        return -1;
    }

    const QMap<QString, QVariant> results = parser.results();
    for (const QString &name : {kKey, kUid, kRoom, kTarget, kType}) {
        if (!results.contains(name)) {
            printLine(QStringLiteral("arguments \"-s\" \"-r\" \"-u\" are required"));
            shutdownLogging(-1);
            return -1;
        }
    }

    printLine(QStringLiteral("The arguments:"));
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        printLine(QStringLiteral("  %1 = %2").arg(it.key(), it.value().toString()));
    }
    printLine(QStringLiteral("The unused values:"));
    for (const QString &value : parser.unusedValues()) {
        printLine(QStringLiteral("  * ") + value);
    }

    const QString key = results.value(kKey).toString();
    const QString room = results.value(kRoom).toString();
    const qlonglong uidValue = results.value(kUid).toLongLong();
    const qlonglong typeValue = results.value(kType).toLongLong();
    const QString target = results.value(kTarget).toString();
    // Out of range the id would be cut to another participant's.
    if (uidValue < 0 || uidValue > qlonglong(std::numeric_limits<uint32_t>::max())) {
        return fail(QStringLiteral("\"-u\" is not a user id: %1").arg(uidValue));
    }
    if (typeValue != ShareCommand::kTargetScreen && typeValue != ShareCommand::kTargetWindow) {
        return fail(QStringLiteral("\"-t\" is not a target type: %1").arg(typeValue));
    }
    quint64 windowId = 0;
    if (typeValue == ShareCommand::kTargetWindow && !parseWindowId(target, &windowId)) {
        return fail(QStringLiteral("\"-d\" is not a window id: %1").arg(target));
    }
    // A test picture must never be published for the user's screen.
    if (currentCaptureSource() == CaptureSource::None) {
        return fail(QStringLiteral("this display (%1) cannot be captured")
                        .arg(QGuiApplication::platformName()));
    }
    const uint32_t uid = uint32_t(uidValue);
    const uint32_t type = uint32_t(typeValue);
    qDebug() << "Ostrevan ready:" << key << room << uid << type << target;
    if (signalCame()) {
        qInfo("Ostrevan: ended before the share began");
        shutdownLogging(0);
        return 0;
    }

    helper = new Ostrevan(key, room, uid);
    helper->hide();
    // The hidden window is the program's only one: its end is the program's end.
    QObject::connect(helper.data(), &QObject::destroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    holdStartForTest(termination.get());
    // Told to end while it joined: it leaves (above) and captures nothing.
    if (!signalCame()) {
        helper->setTarget(int(type), target);
        helper->startShare(type, target);
    }

    if (termination) {
        termination->releaseBackstop();
    }
    ProgramEnd::armAtExit();
    const int result = app.exec();
    delete helper.data();
    shutdownLogging(result);
    return result;
}
