/*
 * Lets window code run against AppContext with no application behind it. Calls that would open a
 * window or end the program go into counters and lists, updated before the matching signal so that
 * a slot sees the new value. The context is the current instance only between install() and
 * uninstall(), and the destructor uninstalls it. The two catalogue methods share one translator,
 * so at most one of the two languages is installed at a time.
 */
#include "fakeappcontext.h"

#include "screenshare/screencapturecontroller.h"

#include <QCoreApplication>

FakeAppContext::FakeAppContext()
{
    // As at the application's start: the settings model exists afterwards.
    m_userConfig.LoadConfig();
    m_userConfig.setAppLanguage(m_language);
}

FakeAppContext::~FakeAppContext()
{
    QCoreApplication::removeTranslator(&m_translator);
    uninstall();
}

void FakeAppContext::install()
{
    AppContext::setInstance(this);
}

void FakeAppContext::uninstall()
{
    // Another context may have been installed since; clearing the instance then would take that
    // one away.
    if (AppContext::instance() == this) {
        AppContext::setInstance(nullptr);
    }
}

ScreenCaptureController *FakeAppContext::screenCaptureController()
{
    if (m_externalController) {
        return m_externalController;
    }
    if (!m_ownController) {
        m_ownController = std::make_unique<ScreenCaptureController>();
    }
    return m_ownController.get();
}

void FakeAppContext::showEntrance()
{
    ++m_showEntranceCount;
    emit showEntranceCalled();
}

void FakeAppContext::showHomePage()
{
    ++m_showHomePageCount;
    emit showHomePageCalled();
}

QWidget *FakeAppContext::showMainWindow()
{
    if (m_signedIn) {
        showHomePage();
    } else {
        showEntrance();
    }
    return m_mainWindow;
}

QWidget *FakeAppContext::showMeeting(MeetingOrigin origin)
{
    m_meetingOrigins << origin;
    emit showMeetingCalled();
    return m_meetingFactory ? m_meetingFactory(origin) : nullptr;
}

void FakeAppContext::exitApplication(int code)
{
    m_exitCodes << code;
    emit exitApplicationCalled(code);
}

void FakeAppContext::setLanguage(int language)
{
    m_language = language;
    m_userConfig.setAppLanguage(language);
}

void FakeAppContext::resetCounters()
{
    m_signedIn = false;
    m_mainWindow = nullptr;
    m_showEntranceCount = 0;
    m_showHomePageCount = 0;
    m_meetingOrigins.clear();
    m_exitCodes.clear();
    m_zhInstalls = 0;
    m_enInstalls = 0;
    m_recordPublic = false;
    m_recordPermitted = false;
}

void FakeAppContext::ReInstallZhTranslateFile()
{
    ++m_zhInstalls;
    m_language = QUserConfig::kLanguageChinese;
    // load() replaces what the translator holds, so it is taken out first. If the catalogue does
    // not load, no translation stays installed, though the language and the count have already
    // changed.
    QCoreApplication::removeTranslator(&m_translator);
    if (m_translator.load(QStringLiteral(":/talmire_zh.qm"))) {
        QCoreApplication::installTranslator(&m_translator);
    }
}

void FakeAppContext::ReInstallEnTranslateFile()
{
    ++m_enInstalls;
    m_language = QUserConfig::kLanguageEnglish;
    QCoreApplication::removeTranslator(&m_translator);
    if (m_translator.load(QStringLiteral(":/talmire_en.qm"))) {
        QCoreApplication::installTranslator(&m_translator);
    }
}
