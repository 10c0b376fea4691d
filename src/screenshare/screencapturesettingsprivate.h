#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringListModel>
#include <QVector>

#include <atomic>

class ScreenCaptureSettings;

// The state behind ScreenCaptureSettings: its actions, the three states and
// the resolution list. A child of the public object.
class ScreenCaptureSettingsPrivate : public QObject
{
    Q_OBJECT

public:
    explicit ScreenCaptureSettingsPrivate(ScreenCaptureSettings *q);

    ScreenCaptureSettings *const q_ptr;

    QVector<QSize> resolutions;
    QStringListModel resolutionModel;
    QSize resolution;

    QPointer<QAction> bitrateAction;
    QPointer<QAction> frameRateAction;
    QPointer<QAction> cursorAction;
    QPointer<QAction> clickAnimationAction;
    QPointer<QAction> recordAction;
    // The states are read from the kernel thread too (the share service).
    std::atomic<int> recordState{0};
    QPointer<QAction> shareAction;
    std::atomic<int> shareState{0};
    QPointer<QAction> pushAction;
    std::atomic<int> pushState{0};
    QPointer<QAction> addExcludedWindowAction;
    QPointer<QAction> removeExcludedWindowAction;
};
