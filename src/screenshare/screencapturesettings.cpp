#include "screencapturesettings.h"

#include <QAction>
#include <QIcon>
#include <QLocale>

namespace {

const char kShareStartIcon[] = ":/Resources/main/share_start.png";
const char kShareStopIcon[] = ":/Resources/main/share_colse.png";
const char kRecordIdleIcon[] = ":/Resources/main/recording_normal.png";
const char kRecordingIcon[] = ":/Resources/main/recording_pressed.png";
const char kPushStartIcon[] = ":/Resources/main/btn_push_start.png";
const char kPushStopIcon[] = ":/Resources/main/btn_push_pause.png";

QIcon icon(const char *path)
{
    return QIcon(QString::fromLatin1(path));
}

} // namespace

ScreenCaptureSettings::ScreenCaptureSettings(QObject *parent)
    : QObject(parent)
{
    m_recordAction = new QAction(icon(kRecordIdleIcon), QStringLiteral("录制"), this);
    m_recordAction->setData(0);
    m_shareAction = new QAction(icon(kShareStartIcon), QStringLiteral("共享屏幕"), this);
    m_shareAction->setData(0);
    m_pushAction = new QAction(icon(kPushStartIcon), QStringLiteral("开始直播"), this);
    m_pushAction->setData(0);

    connect(m_recordAction.data(), &QAction::triggered, this,
            [this] { emit recordRequested(recordState()); });
    connect(m_shareAction.data(), &QAction::triggered, this,
            [this] { emit shareRequested(shareState()); });
    connect(m_pushAction.data(), &QAction::triggered, this,
            [this] { emit pushRequested(pushState()); });

    retranslate(QLocale().language() == QLocale::Chinese ? kLanguageChinese : kLanguageEnglish);
}

ScreenCaptureSettings::~ScreenCaptureSettings() = default;

void ScreenCaptureSettings::retranslate(int language)
{
    if (language != kLanguageChinese && language != kLanguageEnglish) {
        return;
    }
    m_language = language;
    updateRecordAction();
    updateShareAction(true);
    // The push action keeps its text until its state next changes.
}

void ScreenCaptureSettings::setShareState(int state)
{
    const int current = shareState();
    if (state == current || (current == kShareIdle && state == kShareSharing)) {
        return;
    }
    m_shareState = state;
    updateShareAction(false);
    emit shareStateChanged();
}

void ScreenCaptureSettings::setRecordState(int state)
{
    if (state == recordState()) {
        return;
    }
    m_recordState = state;
    updateRecordAction();
    emit recordStateChanged();
}

void ScreenCaptureSettings::setPushState(int state)
{
    if (state == pushState()) {
        return;
    }
    m_pushState = state;
    updatePushAction();
    emit pushStateChanged();
}

void ScreenCaptureSettings::updateShareAction(bool retranslating)
{
    if (!m_shareAction) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    switch (shareState()) {
    case kShareIdle:
        m_shareAction->setEnabled(true);
        m_shareAction->setIcon(icon(kShareStartIcon));
        m_shareAction->setText(english ? QStringLiteral("Share Screen") : QStringLiteral("共享屏幕"));
        break;
    case kShareStarting:
        m_shareAction->setEnabled(false);
        break;
    case kShareSharing:
        m_shareAction->setEnabled(true);
        m_shareAction->setIcon(icon(kShareStopIcon));
        if (english) {
            m_shareAction->setText(QStringLiteral("Stop Share"));
        } else {
            m_shareAction->setText(retranslating ? QStringLiteral("停止共享")
                                                 : QStringLiteral("停止分享"));
        }
        break;
    default:
        break;
    }
}

void ScreenCaptureSettings::updateRecordAction()
{
    if (!m_recordAction) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    if (recordState() == 1) {
        m_recordAction->setIcon(icon(kRecordingIcon));
        m_recordAction->setText(english ? QStringLiteral("STOP") : QStringLiteral("停止录制"));
    } else if (recordState() == 0) {
        m_recordAction->setIcon(icon(kRecordIdleIcon));
        m_recordAction->setText(english ? QStringLiteral("Record") : QStringLiteral("录制"));
    }
}

void ScreenCaptureSettings::updatePushAction()
{
    if (!m_pushAction) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    if (pushState() == 1) {
        m_pushAction->setEnabled(true);
        m_pushAction->setIcon(icon(kPushStopIcon));
        m_pushAction->setText(english ? QStringLiteral("Stop live") : QStringLiteral("停止直播"));
    } else if (pushState() == 0) {
        m_pushAction->setEnabled(true);
        m_pushAction->setIcon(icon(kPushStartIcon));
        m_pushAction->setText(english ? QStringLiteral("Start live") : QStringLiteral("开始直播"));
    }
}
