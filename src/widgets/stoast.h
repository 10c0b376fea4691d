#pragma once

#include <QAtomicPointer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

// The process's one short-lived message box: a dark rounded bar that fades
// in, shows one text for a while and fades out. It goes over the middle of
// the window the message concerns, which the caller names; a message that
// names none goes over the active window when that is an ordinary window of
// the program, else over the middle of the screen. Never over a helper window
// (the tray icon's, a tool bar, a menu), and always whole on the screen. It
// stays over its window while the window moves or is resized, also when the
// window manager places a window just shown, and when a window not shown yet
// shows.
class SToast : public QWidget
{
    Q_OBJECT

public:
    enum class State { Hidden, FadingIn, Shown, FadingOut };

    static constexpr int kDefaultDisplayMs = 2500;
    static constexpr int kFadeInMs = 200;
    static constexpr int kFadeOutMs = 500;
    static constexpr double kShownOpacity = 0.8;
    // The pill's corner radius and the room between its edges and the text.
    static constexpr int kRadius = 5;
    static constexpr int kPaddingV = 8;
    static constexpr int kPaddingH = 16;

    static SToast *instance();

    explicit SToast(QWidget *parent = nullptr);

    State state() const;
    QString message() const;
    int displayTime() const { return m_displayTime; }
    // Tests shorten the fades.
    void setFadeDurations(int fadeInMs, int fadeOutMs);

    // As the slots, over the window of over (its window()); a null over
    // names no window. over must already be in its window: a widget not yet
    // put into one is a window of its own, and the toast would go over that
    // (the middle of the screen, as it is not shown).
    void setMessageVDuration(QWidget *over, const QString &msg,
                             int msecDisplayTime = kDefaultDisplayMs);
    void setMessageVDuration(QWidget *over, const QString &msg, bool autoWrap,
                             int msecDisplayTime = kDefaultDisplayMs);

public slots:
    void setMessageVDuration(QString msg, int msecDisplayTime = kDefaultDisplayMs);
    void setMessageVDuration(QString msg, bool autoWrap, int msecDisplayTime = kDefaultDisplayMs);
    void timeOver();
    void fadeInAnimationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *anchorWindow(QWidget *over) const;
    void followWindow(QWidget *window);
    void placeOver(const QWidget *window);
    void fitToLabel();

private:
    QHBoxLayout *m_hLayout = nullptr;
    QVBoxLayout *m_vLayout = nullptr;
    QLabel *m_label = nullptr;
    int m_displayTime = 0;
    QTimer m_timer;
    QPropertyAnimation *m_animation = nullptr;
    QMetaObject::Connection m_fadeOutConnection;
    // The window the toast is over while it shows.
    QPointer<QWidget> m_anchor;
    int m_fadeInMs = kFadeInMs;
    int m_fadeOutMs = kFadeOutMs;

    static QAtomicPointer<SToast> s_instance;
};
