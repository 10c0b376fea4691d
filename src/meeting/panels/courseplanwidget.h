#pragma once

#include "services/speaker.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A speaker card of the speech schedule: the speakers, their unit and the
// speech's title on white, the time in a grey strip on the left. Any mouse
// button released over the card chooses it.
class CoursePlanWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CoursePlanWidget(QWidget *parent = nullptr);

    // Fills the card once, right after its creation.
    void setSpeaker(const Speaker &speaker);
    Speaker speaker() const { return m_speaker; }

    // Pixel sizes of the three text rows at a scale factor (floor of design × scale).
    struct FontSizes
    {
        int speakers = 0;
        int unit = 0;
        int title = 0;
    };
    static FontSizes fontSizes(double scale);

signals:
    void sigSelect(Speaker speaker);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupForm();
    void addTextLabel(const QString &text, const QString &rowStyle);

    struct Form
    {
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QWidget *horizontalWidgetContainer = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QWidget *verticalWidgetHeader = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *verticalWidgetBody = nullptr;
        QVBoxLayout *verticalLayout_Body = nullptr;
    };
    Form m_form;
    Speaker m_speaker;
    const QString m_baseLabelStyle;
};
