/*
 * Holds the share, record and live states, the resolution choice and the Qt actions that a user
 * interface shows for them. Requests go out and states come in separately: triggering an action
 * emits a request carrying the current state, and nothing changes here until a setter is called
 * with the new one. A setter stores the state, redraws its action from it, then emits the change
 * signal, so listeners read the new value. Frame rate, bitrate and excluded window ids travel as
 * action data, and writing new data is itself the request. Switching the language redraws the
 * record and share actions from the stored states.
 */
#include "screencapturesettings.h"

#include "screencapturesettingsprivate.h"

#include "config/quserconfig.h"
#include "widgets/appcontext.h"

#include <QAction>
#include <QIcon>
#include <QStringList>
#include <QStringListModel>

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

// The running application's language wins; without an AppContext the stored user setting is used,
// so the object can be created before or without one.
int initialLanguage()
{
    if (AppContext *context = AppContext::instance()) {
        return context->language();
    }
    return QUserConfig::storedAppLanguage();
}

} // namespace

ScreenCaptureSettings::ScreenCaptureSettings(QObject *parent)
    : QObject(parent)
    , d(new ScreenCaptureSettingsPrivate(this))
{
    d->bitrateAction = new QAction(d);
    d->frameRateAction = new QAction(d);
    d->cursorAction = new QAction(QStringLiteral("显示光标"), d);
    d->cursorAction->setCheckable(true);
    d->clickAnimationAction = new QAction(QStringLiteral("点击动画"), d);
    d->clickAnimationAction->setCheckable(true);
    d->recordAction = new QAction(icon(kRecordIdleIcon), QStringLiteral("录制"), d);
    // The data is set before any signal is connected, so these initial zeros send no request; for
    // the excluded window actions below, a zero set after connecting could go out as window id 0.
    d->recordAction->setData(0);
    d->shareAction = new QAction(icon(kShareStartIcon), QStringLiteral("共享屏幕"), d);
    d->shareAction->setData(0);
    d->pushAction = new QAction(icon(kPushStartIcon), QStringLiteral("开始直播"), d);
    d->pushAction->setData(0);
    d->addExcludedWindowAction = new QAction(QStringLiteral("添加过滤窗口"), d);
    d->addExcludedWindowAction->setData(0);
    d->removeExcludedWindowAction = new QAction(QStringLiteral("移除过滤窗口"), d);
    d->removeExcludedWindowAction->setData(0);

    // QAction::setData with the value it holds emits no changed(): the same
    // frame rate or window id set twice asks only once.
    QAction *frameRate = d->frameRateAction;
    // changed() also fires when an action's text, icon or enabled flag changes, not just its data.
    // Relabelling this action, or the bitrate and excluded window ones, would therefore repeat the
    // last request.
    connect(frameRate, &QAction::changed, this,
            [this, frameRate] { emit framerateChanged(frameRate->data().toInt()); });
    QAction *bitrate = d->bitrateAction;
    connect(bitrate, &QAction::changed, this,
            [this, bitrate] { emit bitrateChanged(bitrate->data().toInt()); });
    // toggled() follows the checked state, so setChecked() from code with a different value emits
    // the signal too, unlike triggered(), which needs a click or trigger().
    connect(d->cursorAction.data(), &QAction::toggled, this, &ScreenCaptureSettings::cursorToggled);
    connect(d->clickAnimationAction.data(), &QAction::toggled, this,
            &ScreenCaptureSettings::clickAnimationToggled);
    connect(d->recordAction.data(), &QAction::triggered, this,
            [this] { emit recordRequested(recordState()); });
    // The state is read at the moment of the click, not captured at connection time, so the
    // receiver can tell a start from a stop.
    connect(d->shareAction.data(), &QAction::triggered, this,
            [this] { emit shareRequested(shareState()); });
    connect(d->pushAction.data(), &QAction::triggered, this,
            [this] { emit pushRequested(pushState()); });
    QAction *add = d->addExcludedWindowAction;
    connect(add, &QAction::changed, this,
            [this, add] { emit addExcludedWindowRequested(add->data().toLongLong()); });
    QAction *remove = d->removeExcludedWindowAction;
    connect(remove, &QAction::changed, this,
            [this, remove] { emit removeExcludedWindowRequested(remove->data().toLongLong()); });

    // Runs last because the update methods skip an action that is still null. If the language is
    // neither of the two known ones, the Chinese texts given above stay.
    retranslate(initialLanguage());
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

int ScreenCaptureSettings::shareState() const
{
    return d->shareState.load();
}

int ScreenCaptureSettings::recordState() const
{
    return d->recordState.load();
}

int ScreenCaptureSettings::pushState() const
{
    return d->pushState.load();
}

// Sharing cannot be entered straight from idle: a start has to pass through kShareStarting, so a
// late "sharing" report after the share went idle is dropped. Going back to idle is accepted from
// any other state.
void ScreenCaptureSettings::setShareState(int state)
{
    const int current = shareState();
    if (state == current || (current == kShareIdle && state == kShareSharing)) {
        return;
    }
    // Stored first because updateShareAction() reads the state back through shareState().
    d->shareState = state;
    updateShareAction(false);
    emit shareStateChanged();
}

void ScreenCaptureSettings::setRecordState(int state)
{
    if (state == recordState()) {
        return;
    }
    d->recordState = state;
    updateRecordAction();
    emit recordStateChanged();
}

void ScreenCaptureSettings::setPushState(int state)
{
    if (state == pushState()) {
        return;
    }
    d->pushState = state;
    updatePushAction();
    emit pushStateChanged();
}

// Keeps the current resolution, silently, if the new list still holds it; otherwise picks the
// preferred one and announces it. With 1280x720 and 1920x1080 offered and 1920x1080 preferred, a
// current 1280x720 stays, while a current 800x600 gives way to 1920x1080.
void ScreenCaptureSettings::setResolutionList(const QVector<QSize> &sizes, const QSize &preferred)
{
    d->resolutions = sizes;
    QStringList texts;
    // Stays 0 when the list lacks the preferred size, which makes the first entry the choice.
    int preferredIndex = 0;
    int currentIndex = -1;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSize &size = sizes.at(i);
        texts.append(QStringLiteral("%1 * %2").arg(size.width()).arg(size.height()));
        if (size == preferred) {
            preferredIndex = i;
        }
        if (size == d->resolution) {
            currentIndex = i;
        }
    }
    // Done before the early return, so the model shows the new list even when the choice is kept.
    d->resolutionModel.setStringList(texts);
    if (d->resolution.isValid() && currentIndex >= 0) {
        return;
    }
    // An empty list leaves nothing to choose from; the announcement still names
    // the preferred size, as for a list that does not hold it.
    d->resolution = sizes.isEmpty() ? QSize() : sizes.at(preferredIndex);
    emit resolutionSelectChanged(preferred);
}

QVector<QSize> ScreenCaptureSettings::resolutions() const
{
    return d->resolutions;
}

QSize ScreenCaptureSettings::resolution() const
{
    return d->resolution;
}

QStringListModel *ScreenCaptureSettings::resolutionModel() const
{
    // The model is a member of the private object: callers may attach views to it but must not
    // delete it.
    return &d->resolutionModel;
}

// The action getters return a QPointer, which turns null if the action is destroyed while a caller
// still holds it.
QPointer<QAction> ScreenCaptureSettings::shareActionPointer() const
{
    return d->shareAction;
}

QPointer<QAction> ScreenCaptureSettings::recordActionPointer() const
{
    return d->recordAction;
}

QPointer<QAction> ScreenCaptureSettings::pushActionPointer() const
{
    return d->pushAction;
}

QPointer<QAction> ScreenCaptureSettings::frameRateActionPointer() const
{
    return d->frameRateAction;
}

QPointer<QAction> ScreenCaptureSettings::bitrateActionPointer() const
{
    return d->bitrateAction;
}

QPointer<QAction> ScreenCaptureSettings::cursorActionPointer() const
{
    return d->cursorAction;
}

QPointer<QAction> ScreenCaptureSettings::clickAnimationActionPointer() const
{
    return d->clickAnimationAction;
}

// The action for adding an excluded window: setting its data to a new window id emits
// addExcludedWindowRequested(). The B getter below does the same for removal.
QPointer<QAction> ScreenCaptureSettings::privateMemberPointerA() const
{
    return d->addExcludedWindowAction;
}

QPointer<QAction> ScreenCaptureSettings::privateMemberPointerB() const
{
    return d->removeExcludedWindowAction;
}

// The flag matters just for the Chinese text while sharing; the other texts are the same on a
// state change and a language switch.
void ScreenCaptureSettings::updateShareAction(bool retranslating)
{
    QAction *action = d->shareAction;
    if (!action) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    switch (shareState()) {
    case kShareIdle:
        action->setEnabled(true);
        action->setIcon(icon(kShareStartIcon));
        action->setText(english ? QStringLiteral("Share Screen") : QStringLiteral("共享屏幕"));
        break;
    case kShareStarting:
        // Disabled so that no second click arrives during the start. Icon and text stay as they
        // were, so a language switch in this state shows up at the next state change.
        action->setEnabled(false);
        break;
    case kShareSharing:
        action->setEnabled(true);
        action->setIcon(icon(kShareStopIcon));
        if (english) {
            action->setText(QStringLiteral("Stop Share"));
        } else {
            // Entering the state says "分享", a language switch says "共享".
            action->setText(retranslating ? QStringLiteral("停止共享")
                                          : QStringLiteral("停止分享"));
        }
        break;
    default:
        break;
    }
}

void ScreenCaptureSettings::updateRecordAction()
{
    QAction *action = d->recordAction;
    if (!action) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    if (recordState() == 1) {
        action->setIcon(icon(kRecordingIcon));
        action->setText(english ? QStringLiteral("STOP") : QStringLiteral("停止录制"));
    } else if (recordState() == 0) {
        action->setIcon(icon(kRecordIdleIcon));
        action->setText(english ? QStringLiteral("Record") : QStringLiteral("录制"));
    }
}

// Both known states enable the action again, so one disabled elsewhere becomes usable once the
// state changes to 0 or 1. Other values leave it untouched.
void ScreenCaptureSettings::updatePushAction()
{
    QAction *action = d->pushAction;
    if (!action) {
        return;
    }
    const bool english = m_language == kLanguageEnglish;
    if (pushState() == 1) {
        action->setEnabled(true);
        action->setIcon(icon(kPushStopIcon));
        action->setText(english ? QStringLiteral("Stop live") : QStringLiteral("停止直播"));
    } else if (pushState() == 0) {
        action->setEnabled(true);
        action->setIcon(icon(kPushStartIcon));
        action->setText(english ? QStringLiteral("Start live") : QStringLiteral("开始直播"));
    }
}
