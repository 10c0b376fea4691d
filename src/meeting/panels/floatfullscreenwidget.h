#pragma once

#include "widgets/widget.h"

class QToolButton;

// The small bar in the top right-hand corner of the video area with one
// checkable button that switches the meeting window into full screen and back.
class FloatFullScreenWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 100;
    static constexpr int kDesignHeight = 20;
    static constexpr int kDesignIconSize = 18;

    explicit FloatFullScreenWidget(QWidget *parent = nullptr);
    ~FloatFullScreenWidget() override;

    // Sets the button's state without announcing it (Escape left full screen).
    void resetFullScreenButton(bool checked);
    QToolButton *fullScreenButton() const { return m_button; }

signals:
    void sigShowFullScreen(bool fullScreen);

private:
    void onToggled();

    QToolButton *m_button = nullptr;
};
