#include "stoast.h"

#include "base/paths.h"
#include "widgets/translucentwindow.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

QAtomicPointer<SToast> SToast::s_instance;

namespace {
QMutex g_instanceMutex;
} // namespace

SToast *SToast::instance()
{
    if (SToast *toast = s_instance.loadAcquire()) {
        return toast;
    }
    QMutexLocker lock(&g_instanceMutex);
    if (!s_instance.loadAcquire()) {
        auto *toast = new SToast;
        if (!s_instance.testAndSetOrdered(nullptr, toast)) {
            delete toast;
        }
    }
    return s_instance.loadAcquire();
}

SToast::SToast(QWidget *parent)
    : QWidget(parent)
{
    m_animation = new QPropertyAnimation(this, "windowOpacity", this);
    setWindowOpacity(0);

    setTranslucentWhereComposited(this);
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint | Qt::Tool
                   | Qt::WindowStaysOnTopHint);
    // The pill is the label; the padding keeps the text off its rounded edges.
    setStyleSheet(QStringLiteral("QLabel#toastLabel { background: black; color: white;"
                                 " border-radius: %1px; padding: %2px %3px; }")
                      .arg(scaled(kRadius))
                      .arg(scaled(kPaddingV))
                      .arg(scaled(kPaddingH)));
    setFixedSize(scaled(600), scaled(100));
    placeOver(nullptr);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("toastLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // Other people's names reach the toast: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_vLayout = new QVBoxLayout;
    m_vLayout->setAlignment(Qt::AlignCenter);
    m_vLayout->addWidget(m_label);
    m_hLayout = new QHBoxLayout;
    m_hLayout->setAlignment(Qt::AlignCenter);
    m_hLayout->addLayout(m_vLayout);
    setLayout(m_hLayout);

    connect(&m_timer, &QTimer::timeout, this, &SToast::timeOver);
}

SToast::State SToast::state() const
{
    if (!isVisible()) {
        return State::Hidden;
    }
    if (m_animation->state() == QAbstractAnimation::Running) {
        return m_fadeOutConnection ? State::FadingOut : State::FadingIn;
    }
    return State::Shown;
}

QString SToast::message() const
{
    return m_label->text();
}

void SToast::setFadeDurations(int fadeInMs, int fadeOutMs)
{
    m_fadeInMs = fadeInMs;
    m_fadeOutMs = fadeOutMs;
}

QWidget *SToast::anchorWindow(QWidget *over) const
{
    if (over && over->window() != this) {
        return over->window();
    }
    // A message of the whole program goes where the user works in it; with
    // none of its windows active (the user is in another program, or a window
    // just shown is not active yet) no other window is a better guess than
    // the screen: the first one found may be the tray icon's.
    QWidget *active = QApplication::activeWindow();
    return active != this && isOrdinaryWindow(active) ? active : nullptr;
}

void SToast::followWindow(QWidget *window)
{
    if (m_anchor == window) {
        return;
    }
    if (m_anchor) {
        m_anchor->removeEventFilter(this);
    }
    m_anchor = window;
    if (m_anchor) {
        m_anchor->installEventFilter(this);
    }
}

bool SToast::eventFilter(QObject *watched, QEvent *event)
{
    // Show: a window named before it was shown (a meeting window on its way).
    if (watched == m_anchor
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Show)) {
        placeOver(m_anchor);
    }
    return QWidget::eventFilter(watched, event);
}

void SToast::hideEvent(QHideEvent *event)
{
    followWindow(nullptr);
    QWidget::hideEvent(event);
}

void SToast::placeOver(const QWidget *window)
{
    // A window not shown yet has the middle of its screen until it shows.
    QRect area;
    QScreen *screen = nullptr;
    if (window && window->isVisible()) {
        area = window->frameGeometry();
        screen = QGuiApplication::screenAt(area.center());
    }
    if (!screen && window) {
        screen = window->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // Whole on the screen that holds the window, also when the window is
    // partly off it.
    const QRect bounds = screen->availableGeometry();
    if (!area.isValid()) {
        area = bounds;
    }
    const int x = area.x() + (area.width() - width()) / 2;
    const int y = area.y() + (area.height() - height()) / 2;
    move(qBound(bounds.left(), x, bounds.right() + 1 - width()),
         qBound(bounds.top(), y, bounds.bottom() + 1 - height()));
}

void SToast::setMessageVDuration(QString msg, int msecDisplayTime)
{
    setMessageVDuration(nullptr, msg, msecDisplayTime);
}

void SToast::setMessageVDuration(QString msg, bool autoWrap, int msecDisplayTime)
{
    setMessageVDuration(nullptr, msg, autoWrap, msecDisplayTime);
}

void SToast::setMessageVDuration(QWidget *over, const QString &msg, int msecDisplayTime)
{
    QWidget *window = anchorWindow(over);
    placeOver(window);
    show();
    followWindow(window);
    m_label->setText(msg);
    m_displayTime = msecDisplayTime;
    m_label->setWordWrap(true);
    fitToLabel();

    double from = 0.0;
    if (m_fadeOutConnection) {
        // A message during the fade-out turns the fade around from where it
        // is; left running, the fade-out would close the toast and lose it.
        disconnect(m_fadeOutConnection);
        m_fadeOutConnection = {};
        m_animation->stop();
        from = windowOpacity();
    }
    // A fade-in that is already running just goes on.
    m_animation->setDuration(m_fadeInMs);
    m_animation->setStartValue(from);
    m_animation->setEndValue(kShownOpacity);
    m_animation->start();

    m_timer.start(m_displayTime);
}

void SToast::setMessageVDuration(QWidget *over, const QString &msg, bool autoWrap,
                                 int msecDisplayTime)
{
    setMessageVDuration(over, msg, msecDisplayTime);
    m_label->setWordWrap(autoWrap);
    fitToLabel();
}

void SToast::fitToLabel()
{
    // A text that fits on one line of the toast stays on one: left to itself,
    // a word-wrapped label takes a narrow width of its own and breaks even a
    // few words in two. A longer one is wrapped into lines of even length.
    m_label->ensurePolished();
    int wanted = 0;
    if (m_label->wordWrap()) {
        const QRect unbounded(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const int text = m_label->fontMetrics()
                             .boundingRect(unbounded, Qt::AlignCenter, m_label->text())
                             .width();
        const QMargins inner = m_label->contentsMargins();
        const QMargins outer = m_hLayout->contentsMargins();
        const int oneLine = text + inner.left() + inner.right() + 2 * m_label->margin();
        if (oneLine <= width() - outer.left() - outer.right()) {
            wanted = oneLine;
        }
    }
    m_label->setMinimumWidth(wanted);
    // Only the pill shows; around it the window is transparent, which paints
    // black where nothing composes.
    layout()->activate();
    cutToBody(this, roundedRegion(m_label->geometry(), scaled(kRadius)));
}

void SToast::timeOver()
{
    m_timer.stop();
    if (!m_fadeOutConnection) {
        m_fadeOutConnection = connect(m_animation, &QPropertyAnimation::finished, this,
                                      &SToast::fadeInAnimationFinished);
    }
    m_animation->stop();
    m_animation->setDuration(m_fadeOutMs);
    m_animation->setStartValue(kShownOpacity);
    m_animation->setEndValue(0.0);
    m_animation->start();
}

void SToast::fadeInAnimationFinished()
{
    disconnect(m_fadeOutConnection);
    m_fadeOutConnection = {};
    close();
}

void SToast::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
