#pragma once

#include "services/tmstreaminfo.h"
#include "widgets/widget.h"

class PreviewWidget;

// The window of a single stream: the projector on the second screen, or the
// full-screen display. A projector closes only when allowed; the user's
// attempt only reports sigClosing.
class ScreenPreview : public Widget
{
    Q_OBJECT

public:
    explicit ScreenPreview(QWidget *parent = nullptr);
    ~ScreenPreview() override;

    void setStream(const TmStreamInfo &stream, bool audio, bool video);
    void allowClose();
    void setFullScreenDisplay();
    PreviewWidget *preview() const { return m_preview; }
    bool isFullScreenDisplay() const { return m_fullScreenDisplay; }

signals:
    void sigClosing();
    void sigClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_allowClose = false;
    bool m_fullScreenDisplay = false;
    PreviewWidget *m_preview = nullptr;
};
