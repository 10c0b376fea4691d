#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

class QAction;

// The states of the own screen share, recording and live streaming, and the
// actions through which toolbars show and trigger them. Lives on the GUI
// thread; the share state may also be read from the kernel thread (the share
// service reads it when it announces the share).
class ScreenCaptureSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLanguageChinese = 0;
    static constexpr int kLanguageEnglish = 1;

    static constexpr int kShareIdle = 0;
    static constexpr int kShareStarting = 1;
    static constexpr int kShareSharing = 2;

    explicit ScreenCaptureSettings(QObject *parent = nullptr);
    ~ScreenCaptureSettings() override;

    // 0 Chinese, 1 English; other values are ignored.
    void retranslate(int language);
    int language() const { return m_language; }

    // A jump from idle straight to sharing is ignored, as is an unchanged state.
    void setShareState(int state);
    int shareState() const { return m_shareState.load(); }
    void setRecordState(int state);
    int recordState() const { return m_recordState.load(); }
    void setPushState(int state);
    int pushState() const { return m_pushState.load(); }

    QPointer<QAction> shareActionPointer() const { return m_shareAction; }
    QPointer<QAction> recordActionPointer() const { return m_recordAction; }
    QPointer<QAction> pushActionPointer() const { return m_pushAction; }

signals:
    // Emitted with the state current when the action was triggered.
    void recordRequested(int curState);
    void shareRequested(int curState);
    void pushRequested(int curState);
    void recordStateChanged();
    void shareStateChanged();
    void pushStateChanged();

private:
    void updateShareAction(bool retranslating);
    void updateRecordAction();
    void updatePushAction();

    int m_language = kLanguageChinese;
    std::atomic<int> m_shareState{kShareIdle};
    std::atomic<int> m_recordState{0};
    std::atomic<int> m_pushState{0};
    QPointer<QAction> m_recordAction;
    QPointer<QAction> m_shareAction;
    QPointer<QAction> m_pushAction;
};
