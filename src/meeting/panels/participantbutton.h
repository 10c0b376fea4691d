#pragma once

#include <QToolButton>

// The toolbar's participant button: paints the number of participants in the
// room (the own user included) over its top right-hand corner.
class ParticipantButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ParticipantButton(QWidget *parent = nullptr);

    // The number painted now: the room service's peers, 0 without a service.
    static int participantCount();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
