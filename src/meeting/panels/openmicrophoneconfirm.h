#pragma once

#include "meeting/panels/opendeviceconfirm.h"

// Answers the host's request to turn on the microphone ("require_microphone").
// One prompt at a time: showConfirm opens it, or shows the open one again,
// which keeps answering the first request.
class OpenMicrophoneConfirm : public OpenDeviceConfirm
{
    Q_OBJECT

public:
    OpenMicrophoneConfirm(const json &request, QWidget *parent = nullptr);
    ~OpenMicrophoneConfirm() override;

    // Creates the prompt for request unless one is open, then shows and raises it.
    static OpenMicrophoneConfirm *showConfirm(const json &request, QWidget *parent = nullptr);
    // The open prompt, or null.
    static OpenMicrophoneConfirm *instance() { return s_instance; }

private:
    static OpenMicrophoneConfirm *s_instance;
};
