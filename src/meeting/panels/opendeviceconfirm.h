#pragma once

#include "base/jsonutil.h"
#include "meeting/meetingscope.h"
#include "services/room.h"
#include "widgets/baseshadowwidget.h"

#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;

// The prompt that answers a host's request to turn on a device (the camera or
// the microphone): Accept or Reject, and closing counts as Reject. The answer
// goes back to the asker over signalling under the request's own command.
// OpenCameraConfirm and OpenMicrophoneConfirm differ only in names and texts;
// each keeps at most one open prompt, which keeps answering the request it
// was opened with.
//
// The meeting window decides who may ask (the host or a co-host) before it
// opens a prompt. A prompt belongs to the meeting that runs when it opens: it
// goes when that meeting ends, and an answer given after that reaches nobody.
// GUI thread only.
class OpenDeviceConfirm : public BaseShadowWidget
{
    Q_OBJECT

public:
    enum class Answer { Accept, Reject };

    ~OpenDeviceConfirm() override;

    // The request this prompt answers (the whole signalling message).
    json request() const { return m_request; }
    // True once the prompt has sent its answer (it is closing then).
    bool isAnswered() const { return m_answered; }
    // The meeting it answers for (0: opened outside any meeting).
    MeetingScope::Token meeting() const { return m_meeting; }
    // Still answering its request: not answered, and its meeting not over.
    bool isPending() const { return !m_answered && !MeetingScope::isOver(m_meeting); }

    QPushButton *acceptButton() const { return m_btnAccept; }
    QPushButton *rejectButton() const { return m_btnReject; }
    QPushButton *closeButton() const { return m_btnClose; }
    QLabel *textLabel() const { return m_label; }

signals:
    void sigReject();
    void sigAccept();
    void sigSendSigling(QString cmd, json body, uint32_t to, Room::Scope scope = Room::ScopePeer);

protected:
    // innerName names the form's content widget ("<Class>Inner").
    OpenDeviceConfirm(const json &request, const QString &innerName, QWidget *parent);

    // Called by the derived class with texts translated in its own context.
    void setTexts(const QString &title, const QString &text, const QString &accept,
                  const QString &reject);

    // A prompt closed by the window system is a rejection too.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm(const QString &innerName);
    // Sends the answer and emits its signal, once per prompt.
    void respond(Answer answer);
    void answerAndClose(Answer answer);

    QWidget *m_inner = nullptr;
    QWidget *m_titleWidget = nullptr;
    QPushButton *m_btnClose = nullptr;
    QLabel *m_label = nullptr;
    QWidget *m_buttonRow = nullptr;
    QPushButton *m_btnAccept = nullptr;
    QPushButton *m_btnReject = nullptr;
    json m_request;
    bool m_answered = false;
    MeetingScope::Token m_meeting = 0;
};
