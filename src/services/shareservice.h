#pragma once

#include "services/ishareservice.h"

#include "base/jsonutil.h"

#include <QMutex>
#include <QPointer>

#include <functional>

class IClient;
class IMediaService;
class IRoomService;
class ISiglingService;
class IShareCapture;

class ShareService : public IShareService
{
    Q_OBJECT

public:
    // The interface language: 0 Chinese, 1 English.
    using LanguageSource = std::function<int()>;

    explicit ShareService(QObject *parent = nullptr);
    ~ShareService() override;

    void init() override;
    void uninit() override;
    bool onEvent(QEvent *event) override;
    void reset() override;

    // The own screen share (the application's screen-capture controller, GUI
    // thread). Set before the kernel starts; it must outlive the kernel thread.
    void setCaptureController(IShareCapture *controller);
    // Where the interface language comes from (the per-user configuration).
    // Without one the system locale decides. Set before the kernel starts.
    void setLanguageSource(LanguageSource source);

public slots:
    void preShareSetting() override;
    void onSelectSpeaker(Speaker speaker) override;
    void onSkipSelectSpeaker() override;
    PeerInfo getSharingPeer() override;
    Speaker getSpeaker() override;
    bool isShareing() override;

    // Announces the own share state to the room ("share_update").
    void sendShareUpdate(int state);

private:
    void onPreShare();
    void onHasPeriods(bool has);
    // True, once, while the preparation waits for the speaker choice.
    bool takeSpeakerChoice(const char *what);
    void onPeerLeave(const PeerInfo &peer);
    void onJoined();
    void onMediaEvent(const json &push);
    // The speaker held in a share stream's application data; false when
    // there is none or it is malformed (logged).
    static bool speakerOf(const QString &appData, const QString &streamId, Speaker *speaker);

    IClient *client();
    IRoomService *roomService();
    ISiglingService *siglingService();
    IMediaService *mediaService();

    QPointer<IShareCapture> m_controller;
    LanguageSource m_language;

    // Guards the records below: widgets read them.
    mutable QMutex m_mutex;
    bool m_isSharing = false;
    PeerInfo m_sharingPeer;
    Speaker m_speaker;
    // Where the share preparation stands: the agenda asked whether the room
    // has periods, then the speaker choice offered. Only an offered choice is
    // taken, once; the end of the meeting drops the preparation.
    enum class Preparation { None, AskingPeriods, ChoosingSpeaker };
    Preparation m_preparation = Preparation::None;
};
