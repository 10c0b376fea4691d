#pragma once

#include "config/layoutstyles.h"
#include "services/tmstreaminfo.h"

#include <QObject>
#include <QString>

// What the share service needs of the own screen share. The share itself is
// run by the screen-capture controller on the GUI thread, a floor above the
// services; the application hands the controller to the share service as this
// interface at start-up.
//
// shareState, shareStreamInfo, shareStreamId and shareStyle may be read from
// the kernel thread.
class IShareCapture : public QObject
{
    Q_OBJECT

public:
    // The share states of the share action.
    static constexpr int kShareIdle = 0;
    static constexpr int kShareStarting = 1;
    static constexpr int kShareSharing = 2;

    using QObject::QObject;

    virtual int shareState() const = 0;
    virtual TmStreamInfo shareStreamInfo() const = 0;
    virtual QString shareStreamId() const = 0;
    virtual ShareStyle shareStyle() const = 0;

public slots:
    // The share service's answers to preShare: pick a speaker first, or go on.
    virtual void onSelectRoomSpeaker() = 0;
    virtual void onPreShareFinish() = 0;

signals:
    // The user asked to share while no share runs.
    void preShare();
    // shareState changed (or is announced again), with the state it had when
    // this was emitted: a receiver on another thread that reads the state
    // later could see one state for two emissions.
    void shareStateChanged(int state);
};
