#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVector>

class QAction;
class QStringListModel;
class ScreenCaptureSettingsPrivate;

// The states of the own screen share, recording and live streaming, the
// actions through which toolbars show and trigger them, the capture options
// the share target picker sets, and the actions through which windows ask to
// be left out of the capture. Lives on the GUI thread; the states may also be
// read from the kernel thread (the share service reads the share state when it
// announces the share).
//
// The action texts come from fixed Chinese and English tables chosen by the
// language, not from the translation files.
class ScreenCaptureSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLanguageChinese = 0;
    static constexpr int kLanguageEnglish = 1;

    static constexpr int kShareIdle = 0;
    static constexpr int kShareStarting = 1;
    static constexpr int kShareSharing = 2;

    // The language is the stored application language: the application's when
    // one is installed, otherwise the one in the per-user configuration.
    explicit ScreenCaptureSettings(QObject *parent = nullptr);
    ~ScreenCaptureSettings() override;

    // 0 Chinese, 1 English; other values are ignored.
    void retranslate(int language);
    int language() const { return m_language; }

    // A jump from idle straight to sharing is ignored, as is an unchanged state.
    void setShareState(int state);
    int shareState() const;
    void setRecordState(int state);
    int recordState() const;
    void setPushState(int state);
    int pushState() const;

    // Offers the sizes ("1280 * 720" each) and keeps the chosen one while the
    // list still holds it; otherwise picks preferred and announces it.
    void setResolutionList(const QVector<QSize> &sizes, const QSize &preferred);
    QVector<QSize> resolutions() const;
    QSize resolution() const;
    QStringListModel *resolutionModel() const;

    QPointer<QAction> shareActionPointer() const;
    QPointer<QAction> recordActionPointer() const;
    QPointer<QAction> pushActionPointer() const;
    QPointer<QAction> frameRateActionPointer() const;
    QPointer<QAction> bitrateActionPointer() const;
    QPointer<QAction> cursorActionPointer() const;
    QPointer<QAction> clickAnimationActionPointer() const;
    // The add-excluded-window action: setting its data to a window id asks to
    // leave that window out of the capture.
    QPointer<QAction> privateMemberPointerA() const;
    // The remove-excluded-window action: the same, to take it back in.
    QPointer<QAction> privateMemberPointerB() const;

    ScreenCaptureSettingsPrivate *d_func() const { return d; }

signals:
    void resolutionSelectChanged(QSize resolution);
    void bitrateChanged(int bitrate);
    void framerateChanged(int framerate);
    void cursorToggled(bool checked);
    void clickAnimationToggled(bool checked);
    // Emitted with the state current when the action was triggered.
    void recordRequested(int curState);
    void shareRequested(int curState);
    void pushRequested(int curState);
    void addExcludedWindowRequested(qlonglong id);
    void removeExcludedWindowRequested(qlonglong id);
    void recordStateChanged();
    void shareStateChanged();
    void pushStateChanged();

private:
    void updateShareAction(bool retranslating);
    void updateRecordAction();
    void updatePushAction();

    ScreenCaptureSettingsPrivate *d;
    int m_language = kLanguageChinese;
};
