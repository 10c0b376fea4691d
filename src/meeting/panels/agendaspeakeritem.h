#pragma once

#include "services/speaker.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One row of an agenda period: a speech (time, title, speakers and unit), a
// sub-period heading or a sub-host line, by the speaker's display style. The
// row keeps only the section of its style; an unknown style keeps all three
// sections, empty.
class AgendaSpeakerItem : public QWidget
{
    Q_OBJECT

public:
    // Speaker::displaystyle.
    enum class DisplayStyle {
        Speech = 0,
        SubPeriod = 1,
        SubHostPlain = 2,
        SubHostRich = 3,
    };

    explicit AgendaSpeakerItem(QWidget *parent = nullptr);

    // Fills the row once, right after its creation.
    void setSpeaker(const Speaker &speaker);

private:
    void setupForm();
    void doDpiSize();
    void keepSection(QWidget *section);
    QString unitSuffix(const QString &unit) const;
    // The escaped text as a rich-text paragraph with the agenda's line height.
    static QString paragraph(const QString &text);

    struct Form
    {
        QVBoxLayout *verticalLayout_2 = nullptr;
        QWidget *verticalWidget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widgetSubHost = nullptr;
        QHBoxLayout *horizontalLayout_5 = nullptr;
        QLabel *labelSubHostTime = nullptr;
        QLabel *labelSubHost = nullptr;
        QWidget *widgetSubPeriod = nullptr;
        QHBoxLayout *horizontalLayout_3 = nullptr;
        QLabel *labelSubPeriodTime = nullptr;
        QLabel *labelSubPeriod = nullptr;
        QWidget *widgetSpeaker = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLabel *labelTime = nullptr;
        QWidget *widget = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        QLabel *labelSpeakerTitle = nullptr;
        QLabel *labelSpeakers = nullptr;
    };
    Form m_form;
};
