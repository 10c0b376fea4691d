/*
 * Builds one agenda row and cuts it down to the single section that fits the speaker's display
 * style. The constructor lays out all three sections through setupForm and scales them with
 * doDpiSize; setSpeaker later picks one, has keepSection delete the others and writes the texts
 * into its labels. These steps share the widget pointers in m_form, where a null section pointer
 * after construction means that the section was deleted. Agenda text is turned into an escaped
 * rich-text paragraph or set as plain text, so markup in it is not rendered.
 */
#include "agendaspeakeritem.h"

#include "base/paths.h"
#include "base/textutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// doDpiSize passes the section and speech heights and the three widths through scaled(); setupForm
// uses the margin and the other minimum heights as they stand.
constexpr int kSectionHeight = 41;
constexpr int kSpeechHeight = 82;
constexpr int kTimeWidth = 163;
constexpr int kSpeechTitleWidth = 504;
constexpr int kSubTextWidth = 270;
constexpr int kSectionMargin = 11;
constexpr int kTimeMinHeight = 41;
// With the section margin of 11 above and below, 60 comes to 82, the same as kSpeechHeight before
// scaling.
constexpr int kSpeechBoxMinHeight = 60;
constexpr int kSpeechLabelMinHeight = 30;

QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Passing the section to the constructor installs the layout on it, so the layout is deleted
// together with the section in keepSection.
QHBoxLayout *makeSectionLayout(QWidget *section, const char *name)
{
    auto *layout = new QHBoxLayout(section);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(0);
    layout->setContentsMargins(kSectionMargin, kSectionMargin, kSectionMargin, kSectionMargin);
    return layout;
}

// The label interprets the tags in the string, so callers pass text that paragraph has already
// escaped.
void setRich(QLabel *label, const QString &html)
{
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

// The explicit format matters: by default QLabel guesses from the content and would render a text
// that looks like markup.
void setPlain(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}
} // namespace

AgendaSpeakerItem::AgendaSpeakerItem(QWidget *parent)
    : QWidget(parent)
{
    // setupForm creates the widgets that the rest of the constructor dereferences, so it has to
    // come first.
    setupForm();
    doDpiSize();
    m_form.horizontalLayout_2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The sub-period line wraps too, so that a long one never makes the agenda
    // wider than its window.
    for (QLabel *label : {m_form.labelTime, m_form.labelSpeakers, m_form.labelSpeakerTitle,
                          m_form.labelSubHost, m_form.labelSubPeriod}) {
        label->setWordWrap(true);
    }
    // QLabel centres its text vertically by default, which would let the time sink beside a title
    // of several lines.
    for (QLabel *label : {m_form.labelTime, m_form.labelSpeakers, m_form.labelSpeakerTitle}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

void AgendaSpeakerItem::setupForm()
{
    Form &f = m_form;
    f.verticalLayout_2 = new QVBoxLayout(this);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.verticalLayout_2->setSpacing(0);
    f.verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    f.verticalWidget = new QWidget(this);
    f.verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    f.verticalLayout = new QVBoxLayout(f.verticalWidget);
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);

    f.widgetSubHost = new QWidget(f.verticalWidget);
    f.widgetSubHost->setObjectName(QStringLiteral("widgetSubHost"));
    f.horizontalLayout_5 = makeSectionLayout(f.widgetSubHost, "horizontalLayout_5");
    f.labelSubHostTime = makeLabel(f.widgetSubHost, "labelSubHostTime");
    f.labelSubHost = makeLabel(f.widgetSubHost, "labelSubHost");
    // The time label gets a fixed width in doDpiSize, so the expanding policy hands the rest of
    // the row to the text.
    f.labelSubHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.horizontalLayout_5->addWidget(f.labelSubHostTime);
    f.horizontalLayout_5->addWidget(f.labelSubHost);
    f.verticalLayout->addWidget(f.widgetSubHost);

    f.widgetSubPeriod = new QWidget(f.verticalWidget);
    f.widgetSubPeriod->setObjectName(QStringLiteral("widgetSubPeriod"));
    f.horizontalLayout_3 = makeSectionLayout(f.widgetSubPeriod, "horizontalLayout_3");
    f.labelSubPeriodTime = makeLabel(f.widgetSubPeriod, "labelSubPeriodTime");
    f.labelSubPeriod = makeLabel(f.widgetSubPeriod, "labelSubPeriod");
    f.labelSubPeriod->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.horizontalLayout_3->addWidget(f.labelSubPeriodTime);
    f.horizontalLayout_3->addWidget(f.labelSubPeriod);
    f.verticalLayout->addWidget(f.widgetSubPeriod);

    f.widgetSpeaker = new QWidget(f.verticalWidget);
    f.widgetSpeaker->setObjectName(QStringLiteral("widgetSpeaker"));
    f.horizontalLayout_2 = makeSectionLayout(f.widgetSpeaker, "horizontalLayout_2");
    f.labelTime = makeLabel(f.widgetSpeaker, "labelTime");
    f.labelTime->setMinimumHeight(kTimeMinHeight);
    f.horizontalLayout_2->addWidget(f.labelTime);
    f.widget = new QWidget(f.widgetSpeaker);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.widget->setMinimumHeight(kSpeechBoxMinHeight);
    f.verticalLayout_3 = new QVBoxLayout(f.widget);
    f.verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    f.verticalLayout_3->setSpacing(0);
    f.verticalLayout_3->setContentsMargins(kSectionMargin, kSectionMargin, kSectionMargin,
                                           kSectionMargin);
    f.labelSpeakerTitle = makeLabel(f.widget, "labelSpeakerTitle");
    f.labelSpeakerTitle->setMinimumHeight(kSpeechLabelMinHeight);
    f.labelSpeakerTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.labelSpeakers = makeLabel(f.widget, "labelSpeakers");
    f.labelSpeakers->setMinimumHeight(kSpeechLabelMinHeight);
    f.labelSpeakers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f.verticalLayout_3->addWidget(f.labelSpeakerTitle);
    f.verticalLayout_3->addWidget(f.labelSpeakers);
    f.horizontalLayout_2->addWidget(f.widget);
    f.verticalLayout->addWidget(f.widgetSpeaker);

    f.verticalLayout_2->addWidget(f.verticalWidget);
}

// Dereferences widgets of all three sections, so it must run after setupForm and before
// keepSection has deleted any of them.
void AgendaSpeakerItem::doDpiSize()
{
    Form &f = m_form;
    f.widgetSpeaker->setMinimumHeight(scaled(kSpeechHeight));
    f.widgetSubHost->setMinimumHeight(scaled(kSectionHeight));
    f.widgetSubPeriod->setMinimumHeight(scaled(kSectionHeight));
    // One width for the time column of every row kind, so the rows line up.
    for (QLabel *label : {f.labelTime, f.labelSubHostTime, f.labelSubPeriodTime}) {
        label->setFixedWidth(scaled(kTimeWidth));
    }
    // The speakers label is stacked under the title in the same box, so this minimum width serves
    // both.
    f.labelSpeakerTitle->setMinimumWidth(scaled(kSpeechTitleWidth));
    f.labelSubHost->setMinimumWidth(scaled(kSubTextWidth));
    f.labelSubPeriod->setMinimumWidth(scaled(kSubTextWidth));
}

// Splits before escaping, because escaping would also change the break tag and the split would no
// longer find it. For example "A & B<br/>C" gives the lines "A &amp; B" and "C", joined again with
// the break. Only this exact spelling counts; "<br>" is escaped and shows up as text. An empty
// string gives an empty paragraph.
QString AgendaSpeakerItem::paragraph(const QString &text)
{
    // "<br/>" is the agenda's line break; everything else is text.
    const QString br = QStringLiteral("<br/>");
    QStringList lines = text.split(br);
    for (QString &line : lines) {
        line = line.toHtmlEscaped();
    }
    return QStringLiteral("<p style='line-height:24px'>%1</p>").arg(lines.join(br));
}

// The brackets go through tr() so that a translation can replace them. An empty unit gives an
// empty string, which keeps a bare "()" out of the row.
QString AgendaSpeakerItem::unitSuffix(const QString &unit) const
{
    if (unit.isEmpty()) {
        return QString();
    }
    return tr("(") + unit + tr(")");
}

void AgendaSpeakerItem::setSpeaker(const Speaker &speaker)
{
    // Text for the two sub-host styles, which have one label for everything. Title "Welcome",
    // speakers "A, B" and unit "Lab" give "Welcome A, B(Lab)" with untranslated brackets; without
    // speakers the space is left out too.
    QString combined = speaker.title;
    if (!speaker.speakers.isEmpty()) {
        combined += QLatin1Char(' ') + speaker.speakers;
    }
    combined += unitSuffix(speaker.unit);

    Form &f = m_form;
    // A row is filled once; a second call finds the other sections gone.
    const auto keep = [this](QWidget *section) {
        if (!section) {
            return false;
        }
        keepSection(section);
        return true;
    };
    // There is no default branch: a value such as 7 matches no case, so keepSection is not called
    // and no label is filled.
    switch (static_cast<DisplayStyle>(speaker.displaystyle)) {
    case DisplayStyle::Speech:
        if (!keep(f.widgetSpeaker)) {
            return;
        }
        setRich(f.labelTime, paragraph(speaker.speaktime));
        setRich(f.labelSpeakerTitle, paragraph(speaker.title));
        // Plain text does not interpret a break tag, so it is turned into a newline first. Without
        // speakers only the unit in brackets remains.
        setPlain(f.labelSpeakers, brToNewline(speaker.speakers + unitSuffix(speaker.unit)));
        break;
    case DisplayStyle::SubPeriod:
        if (!keep(f.widgetSubPeriod)) {
            return;
        }
        setRich(f.labelSubPeriodTime, paragraph(speaker.speaktime));
        setRich(f.labelSubPeriod, paragraph(speaker.title));
        break;
    case DisplayStyle::SubHostPlain:
        if (!keep(f.widgetSubHost)) {
            return;
        }
        setRich(f.labelSubHostTime, paragraph(speaker.speaktime));
        // Same text as the rich style below, but without the paragraph's fixed line height.
        setPlain(f.labelSubHost, brToNewline(combined));
        break;
    case DisplayStyle::SubHostRich:
        if (!keep(f.widgetSubHost)) {
            return;
        }
        setRich(f.labelSubHostTime, paragraph(speaker.speaktime));
        setRich(f.labelSubHost, paragraph(combined));
        break;
    }
}

// Deletes the sections other than the given one and clears their pointers in m_form. The argument
// must be a live section of this row: null or a foreign widget would match none, and all three
// would be deleted. The keep lambda in setSpeaker therefore turns null away beforehand.
void AgendaSpeakerItem::keepSection(QWidget *section)
{
    Form &f = m_form;
    // Holds the addresses of the m_form fields rather than copies of the pointers, so that writing
    // null through them changes m_form itself. A section with two labels leaves the third null.
    struct Section
    {
        QWidget **widget;
        QLabel **first;
        QLabel **second;
        QLabel **third;
    };
    const Section sections[] = {
        {&f.widgetSubHost, &f.labelSubHostTime, &f.labelSubHost, nullptr},
        {&f.widgetSubPeriod, &f.labelSubPeriodTime, &f.labelSubPeriod, nullptr},
        {&f.widgetSpeaker, &f.labelTime, &f.labelSpeakerTitle, &f.labelSpeakers},
    };
    for (const Section &other : sections) {
        // Skipping sections that are already gone lets the method run again for the same section
        // without effect.
        if (!*other.widget || *other.widget == section) {
            continue;
        }
        f.verticalLayout->removeWidget(*other.widget);
        // The labels are children of the section and die with it, which is why their pointers are
        // cleared right after.
        delete *other.widget;
        *other.widget = nullptr;
        for (QLabel **label : {other.first, other.second, other.third}) {
            if (label) {
                *label = nullptr;
            }
        }
    }
}
