#pragma once

#include "media/renderinnerwidget.h"
#include "widgets/widget.h"

#include <QFont>

#include <atomic>

class QLabel;
class QTimer;

// The inner view into whose native window the engine draws. It keeps Qt from
// painting over the engine's picture while frames arrive, repaints once they
// stop, and places name, mute mark and info text above the picture in small
// native sibling windows.
class VideoSoftWareRenderWidget : public Widget, public RenderInnerWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameTimeoutMs = 400;

    explicit VideoSoftWareRenderWidget(QWidget *parent = nullptr);
    ~VideoSoftWareRenderWidget() override;

    QWidget *widget() override { return this; }
    int deliverFrame(agora::media::IVideoFrame &frame, int rotation, bool mirrored) override;
    void setInfoText(const QString &text) override;
    void setShowInfo(bool show) override;
    void setDisplayName(const QString &name) override;
    void setAudioEnabled(bool enabled) override;
    void setVideoEnabled(bool enabled) override;

    // Tests shorten the wait for frames.
    void setFrameTimeoutInterval(int ms);
    bool isTimedOut() const { return m_timedOut; }

    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *muteIcon() const { return m_muteIcon; }
    QLabel *bigMuteIcon() const { return m_bigMuteIcon; }
    QLabel *bigNameLabel() const { return m_bigNameLabel; }
    QWidget *bottomBar() const { return m_bottomBar; }

protected:
    void frameDue() override { emit frameDelivered(); }

signals:
    // On the GUI thread, once per batch of frames.
    void frameDelivered();
    void sigNeedCalcPos();

public slots:
    void renderFrame() override;
    void checkFrameTimeout();
    void adjustItems();
    // Fits sourceStr into width pixels: false when it fits (sLength its
    // width); true when cut, lineStr then being the kept prefix and sLength the
    // width of that prefix followed by "...".
    bool checkStrWeight(QFont f, int width, QString &sourceStr, QString &lineStr, int &sLength,
                        bool isCut = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QLabel *m_timeLabel = nullptr;
    QLabel *m_muteIcon = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_bigMuteIcon = nullptr;
    QLabel *m_bigNameLabel = nullptr;
    QWidget *m_bottomBar = nullptr;
    QWidget *m_centerContainer = nullptr;
    QWidget *m_bigNameContainer = nullptr;
    bool m_timedOut = false;
    QTimer *m_frameTimer = nullptr;
};
