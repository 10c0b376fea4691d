#pragma once

#include "kernel/iinterface.h"
#include "services/peerinfo.h"
#include "services/speaker.h"

// The meeting's screen-share bookkeeping: before the own share starts, whether
// the user first picks the agenda speaker being presented; while it runs, the
// "share_update" notices to the room; and, from the room's stream pushes, who
// shares and which speaker is shown.
//
// Threads: the service lives on the kernel thread. Widgets reach the slots
// through queued connections (a direct call of onSelectSpeaker,
// onSkipSelectSpeaker or preShareSetting from another thread is re-queued);
// getSharingPeer, getSpeaker and isShareing may be called from any thread and
// hand out copies.
class IShareService : public IInterface
{
    Q_OBJECT

public:
    using IInterface::IInterface;
    static const char *name() { return "ShareService"; }

public slots:
    // Asks the agenda whether the room has periods; only a pending share
    // preparation uses the answer.
    virtual void preShareSetting() = 0;
    virtual void onSelectSpeaker(Speaker speaker) = 0;
    virtual void onSkipSelectSpeaker() = 0;
    virtual PeerInfo getSharingPeer() = 0;
    virtual Speaker getSpeaker() = 0;
    virtual bool isShareing() = 0;

signals:
    void sigGetSharingPeerRet(PeerInfo peer);
    void sigShouldSelectSpeaker();
    void sigPreShareFinish();
    void sigSpeakerUpdate(Speaker speaker);
    void sigStartShare();
    void sigStopShare();
};
