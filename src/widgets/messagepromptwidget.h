#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;

// A blue rounded prompt bar over a window: shows one sentence for a few
// seconds, fades away and deletes itself. Also turns the meeting's notice
// codes into texts.
class MessagePromptWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultDisplayMs = 2500;
    static constexpr int kFadeMs = 1500;
    static constexpr double kShownOpacity = 0.8;
    // The corner radius of the box.
    static constexpr int kRadius = 8;

    explicit MessagePromptWidget(QWidget *parent = nullptr);

    void showNotice(int code, bool flag);
    // The first argument is the vertical position.
    void moveTo(int y, int x);

    static QString noticeText(int code, bool flag);

    QString message() const;
    int displayTime() const { return m_displayTime; }
    bool isDisplayTimerActive() const { return m_timer.isActive(); }
    bool isFadingOut() const { return bool(m_fadeOutConnection); }
    // Tests shorten the fades.
    void setFadeDurations(int fadeInMs, int fadeOutMs);

public slots:
    void setMessageVDuration(QString msg, int msecDisplayTime);
    void setMessageVDuration(QString msg);
    void timeOver();
    void fadeInAnimationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    int m_displayTime = 0;
    QTimer m_timer;
    QPropertyAnimation *m_animation = nullptr;
    QRect m_parentGeometry;
    QMetaObject::Connection m_fadeOutConnection;
    int m_fadeInMs = kFadeMs;
    int m_fadeOutMs = kFadeMs;
};
