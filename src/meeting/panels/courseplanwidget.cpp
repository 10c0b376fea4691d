/*
 * Builds a card with a narrow time column on the left and a text column beside it, and hands out
 * the stored Speaker when a mouse button is released over it. The constructor lays out both
 * columns empty through setupForm. setSpeaker then stores the data and adds a label for each text
 * that is not empty: speakers, unit and title through addTextLabel, the time as a QTimeLabel in
 * the left column. Labels are added and not replaced, so a second call would put its rows below
 * those of the first.
 */
#include "courseplanwidget.h"

#include "meeting/panels/qtimelabel.h"

#include "base/paths.h"
#include "base/textutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kCardHeight = 180;
constexpr int kCardMaxWidth = 630;
constexpr int kHeaderWidth = 51;
constexpr int kBodySpacing = 20;
constexpr int kBodyMargin = 20;
constexpr int kSpeakersFontSize = 25;
constexpr int kUnitFontSize = 22;
constexpr int kTitleFontSize = 24;

// Rounds down: 22 at a scale of 1.25 is 27.5 and gives 27.
int floorScaled(int size, double scale)
{
    return static_cast<int>(std::floor(size * scale));
}
} // namespace

CoursePlanWidget::CoursePlanWidget(QWidget *parent)
    : QWidget(parent)
    , m_baseLabelStyle(QStringLiteral("background-color: white;font-family: Source Han Sans SC;"))
{
    setupForm();
    setWindowFlags(Qt::FramelessWindowHint);
    // A subclass of QWidget paints the background of its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // At least the design height; long names and titles make the card taller
    // instead of being cut off.
    setMinimumHeight(scaled(kCardHeight));
    setMaximumWidth(scaled(kCardMaxWidth));
    setStyleSheet(QStringLiteral("background-color: white;"));
    setCursor(Qt::PointingHandCursor);
    // A queued connection copies its arguments by their registered type, so sigSelect needs this
    // to carry a Speaker across one.
    qRegisterMetaType<Speaker>("Speaker");
}

// The outer layout holds one container, and the container holds the header and the body side by
// side. Margins and spacing are 0 down to the header, so that the time strip reaches the card's
// edges; only the body has a margin. Everything made here has a Qt parent, so the pointers in
// m_form own nothing.
void CoursePlanWidget::setupForm()
{
    Form &f = m_form;
    f.horizontalLayout_2 = new QHBoxLayout(this);
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.horizontalLayout_2->setSpacing(0);
    f.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.horizontalWidgetContainer = new QWidget(this);
    f.horizontalWidgetContainer->setObjectName(QStringLiteral("horizontalWidgetContainer"));
    f.horizontalLayout = new QHBoxLayout(f.horizontalWidgetContainer);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setSpacing(0);
    f.horizontalLayout->setContentsMargins(0, 0, 0, 0);

    f.verticalWidgetHeader = new QWidget(f.horizontalWidgetContainer);
    f.verticalWidgetHeader->setObjectName(QStringLiteral("verticalWidgetHeader"));
    f.verticalWidgetHeader->setFixedWidth(scaled(kHeaderWidth));
    f.verticalLayout = new QVBoxLayout(f.verticalWidgetHeader);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);
    f.horizontalLayout->addWidget(f.verticalWidgetHeader);

    f.verticalWidgetBody = new QWidget(f.horizontalWidgetContainer);
    f.verticalWidgetBody->setObjectName(QStringLiteral("verticalWidgetBody"));
    f.verticalWidgetBody->setStyleSheet(QStringLiteral("border:none;"));
    f.verticalLayout_Body = new QVBoxLayout(f.verticalWidgetBody);
    f.verticalLayout_Body->setObjectName(QStringLiteral("verticalLayout_Body"));
    f.verticalLayout_Body->setSpacing(kBodySpacing);
    f.verticalLayout_Body->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    // Texts stand at the top; a stretch below them rather than a top-aligned
    // layout, which would be only as high as its size hint and cut wrapped text.
    f.verticalLayout_Body->addStretch(1);
    f.horizontalLayout->addWidget(f.verticalWidgetBody);

    f.horizontalLayout_2->addWidget(f.horizontalWidgetContainer);
}

// Takes the scale as a parameter instead of reading the screen's, so it gives the sizes for any
// factor: 1.5 gives 37, 33 and 36.
CoursePlanWidget::FontSizes CoursePlanWidget::fontSizes(double scale)
{
    return {floorScaled(kSpeakersFontSize, scale), floorScaled(kUnitFontSize, scale),
            floorScaled(kTitleFontSize, scale)};
}

void CoursePlanWidget::addTextLabel(const QString &text, const QString &rowStyle)
{
    auto *label = new QLabel(m_form.verticalWidgetBody);
    // Agenda texts are shown as they are; "<br/>" is the agenda's line break.
    label->setTextFormat(Qt::PlainText);
    label->setText(brToNewline(text));
    label->setWordWrap(true);
    label->show();
    label->setStyleSheet(m_baseLabelStyle);
    // The stretch from setupForm must stay last, so the label goes in just before it. For the
    // first label the count is 1 and the index 0, for the second 2 and 1; the rows thus stand in
    // the order of the calls.
    m_form.verticalLayout_Body->insertWidget(m_form.verticalLayout_Body->count() - 1, label);
    // setStyleSheet replaces the whole sheet, so the base style is repeated in front of the row's
    // own.
    label->setStyleSheet(m_baseLabelStyle + rowStyle);
}

// An empty field gets no label and so leaves no gap in the column. The order of the blocks is the
// order of the rows on the card.
void CoursePlanWidget::setSpeaker(const Speaker &speaker)
{
    m_speaker = speaker;
    const FontSizes sizes = fontSizes(dpiScale());
    if (!speaker.speakers.isEmpty()) {
        addTextLabel(speaker.speakers,
                     QStringLiteral("font-weight:bold; font-size:%1px;").arg(sizes.speakers));
    }
    if (!speaker.unit.isEmpty()) {
        addTextLabel(speaker.unit,
                     QStringLiteral("color:rgb(119,119,119); font-size:%1px;").arg(sizes.unit));
    }
    if (!speaker.title.isEmpty()) {
        addTextLabel(speaker.title,
                     QStringLiteral("color:rgb(2,2,2); font-size:%1px;").arg(sizes.title));
    }
    // Without a time the header column stays empty but keeps its fixed width, so the texts of all
    // cards begin at the same distance from the left edge.
    if (!speaker.speaktime.isEmpty()) {
        auto *strip = new QTimeLabel(speaker.speaktime, m_form.verticalWidgetHeader);
        strip->setTextFormat(Qt::PlainText);
        strip->setText(speaker.speaktime);
        m_form.verticalLayout->addWidget(strip);
        strip->show();
    }
}

// The event is accepted and not passed to the base class, so the release does not go on to the
// parent. Before setSpeaker has run, the signal carries a default Speaker.
void CoursePlanWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button chooses the card.
    event->accept();
    emit sigSelect(m_speaker);
}
