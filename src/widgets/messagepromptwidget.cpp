/*
 * Takes a prompt through fade-in, display and fade-out with one opacity animation and one timer.
 * setMessageVDuration starts or restarts the cycle, the timer calls timeOver to fade out, and
 * fadeInAnimationFinished closes the window at the end. m_fadeOutConnection is the shared state:
 * it is set only during the fade-out, so it marks that phase and keeps the end of a fade-in from
 * closing the prompt.
 */
#include "messagepromptwidget.h"

#include "base/paths.h"
#include "widgets/translucentwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

MessagePromptWidget::MessagePromptWidget(QWidget *parent)
    : QWidget(parent)
{
    // Starts invisible, so that the show() in setMessageVDuration does not flash the prompt before
    // the fade-in.
    setWindowOpacity(0);
    setTranslucentWhereComposited(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint | Qt::Tool);
    setStyleSheet(QStringLiteral("background: #007ACC;color: white;border-radius: %1px;")
                      .arg(scaled(kRadius)));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("MessagePromptWidget_MsgLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_label->setMargin(scaled(10));
    m_layout = new QHBoxLayout;
    m_layout->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_label);
    setLayout(m_layout);

    m_animation = new QPropertyAnimation(this, "windowOpacity", this);

    if (parent) {
        m_parentGeometry = parent->geometry();
    }
    connect(&m_timer, &QTimer::timeout, this, &MessagePromptWidget::timeOver);
}

// The meaning of flag depends on the code: for 0 a set flag means mute was turned off, for 11 that
// the operation succeeded. Codes without a text, and 4 with flag set, give an empty string.
QString MessagePromptWidget::noticeText(int code, bool flag)
{
    switch (code) {
    case 0:
        return flag ? tr("The host has turned off mute") : tr("The host has turned on mute");
    case 2:
        return flag ? tr("The host has opened member text discussion")
                    : tr("The host has closed member text discussion");
    case 3:
        return tr("copy success");
    case 4:
        return flag ? QString() : tr("Can't share screen currently");
    case 5:
        return tr("The host has opened layout follow");
    case 6:
        return tr("Focus video can't change");
    case 7:
        return tr("Lesson timeout");
    case 8:
        return tr("Network interrupt,trying to reconnect...");
    case 9:
        return tr("Network connection successful!");
    case 10:
        return tr("Network connection timeout, you will login again");
    case 11:
        return flag ? tr("Layout follow operation succeeded")
                    : tr("Layout follow operation failed");
    case 12:
        return flag ? tr("Layout follow is turned on") : tr("Layout follow is turned off");
    default:
        return QString();
    }
}

void MessagePromptWidget::showNotice(int code, bool flag)
{
    setMessageVDuration(noticeText(code, flag), kDefaultDisplayMs);
}

// Call it after setMessageVDuration, which centres the prompt again with each message.
void MessagePromptWidget::moveTo(int y, int x)
{
    move(x, y);
}

QString MessagePromptWidget::message() const
{
    return m_label->text();
}

void MessagePromptWidget::setFadeDurations(int fadeInMs, int fadeOutMs)
{
    m_fadeInMs = fadeInMs;
    m_fadeOutMs = fadeOutMs;
}

void MessagePromptWidget::setMessageVDuration(QString msg, int msecDisplayTime)
{
    show();
    m_label->setText(msg);
    m_label->adjustSize();
    adjustSize();
    m_displayTime = msecDisplayTime;
    // Only the label's box shows; without a compositor the rest would be black.
    layout()->activate();
    cutToBody(this, roundedRegion(m_label->geometry(), scaled(kRadius)));

    // Centred over where the parent was when the prompt was made.
    const QSize hint = sizeHint();
    move(m_parentGeometry.left() + (m_parentGeometry.width() - hint.width()) / 2,
         m_parentGeometry.top() + (m_parentGeometry.height() - hint.height()) / 2);

    // A prompt at full strength fades in from 0 again; one caught fading out goes on from its
    // current opacity.
    double from = 0.0;
    if (m_fadeOutConnection) {
        // A new message revives a prompt that was fading out.
        disconnect(m_fadeOutConnection);
        m_fadeOutConnection = {};
        m_animation->stop();
        from = windowOpacity();
    }
    m_animation->setDuration(m_fadeInMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(kShownOpacity);
    // Does nothing while a fade-in is still running, so that one simply continues.
    m_animation->start();

    // The display time includes the fade-in: by default 1500 of the 2500 ms are fading and 1000 ms
    // are at full strength. The fade-out adds 1500, so the prompt lasts about 4 seconds.
    m_timer.start(m_displayTime);
}

void MessagePromptWidget::setMessageVDuration(QString msg)
{
    setMessageVDuration(msg, kDefaultDisplayMs);
}

void MessagePromptWidget::timeOver()
{
    // The timer repeats; left running, it would restart a fade-out that lasts longer than the
    // display time.
    m_timer.stop();
    // A second call during the fade-out must not connect again, as only one handle is kept for
    // disconnecting.
    if (!m_fadeOutConnection) {
        m_fadeOutConnection = connect(m_animation, &QPropertyAnimation::finished, this,
                                      &MessagePromptWidget::fadeInAnimationFinished);
    }
    m_animation->stop();
    m_animation->setDuration(m_fadeOutMs);
    m_animation->setStartValue(kShownOpacity);
    m_animation->setEndValue(0.0);
    m_animation->start();
}

// Runs when the fade-out ends. Because of WA_DeleteOnClose, close() also deletes the prompt, so
// pointers to it must not be used afterwards.
void MessagePromptWidget::fadeInAnimationFinished()
{
    disconnect(m_fadeOutConnection);
    m_fadeOutConnection = {};
    close();
}

void MessagePromptWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
