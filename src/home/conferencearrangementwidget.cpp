/*
 * Builds a frameless dialog for arranging a meeting and hands what was entered to its owner
 * through signals. The constructor has buildForm create the widgets, then fixes the window's size
 * and connects the buttons, so the form must exist before anything else touches the members. The
 * arrange button collects the entries into one MeetingInfo; cancel and close only report the wish
 * to close. The owner answers by closing the dialog or by calling setWaiting. The texts of the two
 * time buttons double as state: the initial wording means that no time was chosen.
 */
#include "conferencearrangementwidget.h"

#include "home/datetimeinputbutton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Size of the form without the margins of the surrounding layout, which the constructor adds.
constexpr int kFormWidth = 710;
constexpr int kFormHeight = 807;
// Common left edge of the rows; a few rows replace it with their own margins.
constexpr int kLeftMargin = 58;

// One row of the form: a widget of the form's width with its own grid.
QGridLayout *addRow(QGridLayout *form, QWidget *inner, int row, int height)
{
    auto *widget = new QWidget(inner);
    widget->setMinimumSize(kFormWidth, height);
    auto *grid = new QGridLayout(widget);
    grid->setContentsMargins(kLeftMargin, 0, 0, 0);
    grid->setVerticalSpacing(0);
    form->addWidget(widget, row, 0);
    return grid;
}

// A free function has no tr of the dialog, so the caller passes text that is already translated.
// The name is what style sheet selectors and findChild match, letter by letter.
QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

// The text is a placeholder and not content: an untouched field reads as an empty string when the
// entries are collected.
QLineEdit *lineEdit(const QString &name, const QString &placeholder, const QSize &minimum,
                    QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumSize(minimum);
    return edit;
}

// Starts checked, so an arrangement sent without touching these boxes asks for camera and
// microphone on.
QCheckBox *deviceBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setCheckable(true);
    box->setChecked(true);
    return box;
}

} // namespace

ConferenceArrangementWidget::ConferenceArrangementWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("ConferenceArrangementWidgetInner"));
    buildForm(inner);
    // The layout comes from the base class and must already exist here, because it is used without
    // a test for null.
    layout()->addWidget(inner);
    adjustSize();
    const QMargins margins = layout()->contentsMargins();
    // The margins are read from the layout and not repeated as numbers: with 10 on each side the
    // window would be 730 by 827.
    setFixedSize(kFormWidth + margins.left() + margins.right(),
                 kFormHeight + margins.top() + margins.bottom());

    // Keeps the flags already set and adds to them. Without the system's frame there is no title
    // bar, so the form brings its own minimize and close buttons.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Closing deletes the object, so it must be created with new, and a plain pointer kept by the
    // owner is dangling afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    m_DateTimeInputButtonStart->setPopupSide(QStringLiteral("left"));
    // Slot_ArrangeCompleted compares with this same wording to detect an unset time, and
    // Slot_isLongMeeting restores it. All three places must use the same source text, and so must
    // those for the end time.
    m_DateTimeInputButtonStart->setText(tr("Time begin"));
    m_DateTimeInputButtonEnd->setPopupSide(QStringLiteral("right"));
    m_DateTimeInputButtonEnd->setText(tr("Time end"));
    // After each button's own connection to its picker: the picker opens on
    // the earlier value, then the button shows the moment of the click.
    connect(m_DateTimeInputButtonStart, &QPushButton::clicked, m_DateTimeInputButtonStart,
            &DateTimeInputButton::resetToNow);
    connect(m_DateTimeInputButtonEnd, &QPushButton::clicked, m_DateTimeInputButtonEnd,
            &DateTimeInputButton::resetToNow);

    connect(m_miniBtn, &QPushButton::clicked, this, &QWidget::showMinimized);
    // Close and cancel share one slot, so the owner has a single signal to handle. Minimizing
    // needs no owner and is done directly.
    connect(m_closeBtn, &QPushButton::clicked, this, &ConferenceArrangementWidget::Slot_ArrangeClose);
    connect(m_cancelBtn, &QPushButton::clicked, this, &ConferenceArrangementWidget::Slot_ArrangeClose);
    connect(m_arrangeBtn, &QPushButton::clicked, this,
            &ConferenceArrangementWidget::Slot_ArrangeCompleted);
    // Fires on ticking and on unticking; the slot reads the box itself and ignores the new state
    // that the signal carries.
    connect(m_unlimited, &QCheckBox::stateChanged, this, &ConferenceArrangementWidget::Slot_isLongMeeting);
}

// Rows are added from top to bottom with row++, so moving a block moves the row on screen and no
// numbers need changing. The variable grid is reused and refers to the latest row, so each block
// must call addRow before it adds anything.
void ConferenceArrangementWidget::buildForm(QWidget *inner)
{
    inner->resize(kFormWidth, kFormHeight);
    inner->setMinimumSize(kFormWidth, kFormHeight);
    auto *form = new QGridLayout(inner);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    int row = 0;

    QGridLayout *grid = addRow(form, inner, row++, 20);
    // Replaces the margins that addRow set. The expanding spacer in column 0 pushes both buttons
    // to the right, 15 pixels from the edge.
    grid->setContentsMargins(0, 0, 15, 0);
    grid->setHorizontalSpacing(10);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    // The parent given here is temporary: addWidget below moves the button to the row's own
    // widget. The other widgets of the form change parents in the same way.
    m_miniBtn = new QPushButton(inner);
    m_miniBtn->setObjectName(QStringLiteral("Mini_btn"));
    m_miniBtn->setFixedSize(20, 20);
    m_closeBtn = new QPushButton(inner);
    m_closeBtn->setObjectName(QStringLiteral("Close_btn"));
    m_closeBtn->setFixedSize(20, 20);
    grid->addWidget(m_miniBtn, 0, 1);
    grid->addWidget(m_closeBtn, 0, 2);

    grid = addRow(form, inner, row++, 22);
    grid->addWidget(label(QStringLiteral("label_ArangeMeeting"), tr("ArrangeMeeting"), inner), 0, 0);

    grid = addRow(form, inner, row++, 40);
    grid->setContentsMargins(kLeftMargin, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(45);
    m_theme = lineEdit(QStringLiteral("lineEdit_MeetingTheme"),
                       tr("For example: the conference created by Li Ming"), QSize(400, 40), inner);
    grid->addWidget(label(QStringLiteral("label_MeetingTheme"), tr("MeetingTheme"), inner), 0, 0);
    grid->addWidget(m_theme, 0, 1);

    grid = addRow(form, inner, row++, 40);
    grid->setContentsMargins(kLeftMargin, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(45);
    // This layout has no parent yet, so its buttons stay children of inner until addLayout puts it
    // into the row's grid, which then takes ownership of it.
    auto *times = new QHBoxLayout;
    times->setSpacing(5);
    m_DateTimeInputButtonStart = new DateTimeInputButton(inner);
    m_DateTimeInputButtonStart->setObjectName(QStringLiteral("m_DateTimeInputButtonStart"));
    m_DateTimeInputButtonStart->setMinimumSize(210, 40);
    auto *line = new QFrame(inner);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_DateTimeInputButtonEnd = new DateTimeInputButton(inner);
    m_DateTimeInputButtonEnd->setObjectName(QStringLiteral("m_DateTimeInputButtonEnd"));
    m_DateTimeInputButtonEnd->setMinimumSize(210, 40);
    times->addWidget(m_DateTimeInputButtonStart);
    times->addWidget(line);
    times->addWidget(m_DateTimeInputButtonEnd);
    grid->addWidget(label(QStringLiteral("label_MeetingTime"), tr("MeetingTime"), inner), 0, 0);
    grid->addLayout(times, 0, 1);

    grid = addRow(form, inner, row++, 19);
    // Indents the box 124 pixels further than the labels, which begin at 58.
    grid->setContentsMargins(182, 0, 0, 0);
    m_unlimited = new QCheckBox(tr("Unlimited meeting time"), inner);
    m_unlimited->setObjectName(QStringLiteral("checkBox_unlimitedTime"));
    m_unlimited->setMinimumSize(118, 19);
    grid->addWidget(m_unlimited, 0, 0);

    grid = addRow(form, inner, row++, 40);
    grid->setContentsMargins(kLeftMargin, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(45);
    m_members = lineEdit(QStringLiteral("lineEdit_MeetingMenber"),
                         tr("Search for mobile phone or membership number"), QSize(325, 40), inner);
    grid->addWidget(label(QStringLiteral("label_MeetingPeople"), tr("Attending members"), inner), 0, 0);
    grid->addWidget(m_members, 0, 1);
    // The fixed policy stops the field from growing with its column, so it stays at its minimum of
    // 325 by 40 unless its size hint is larger. The spacer in the next column takes up the
    // remaining width.
    m_members->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    grid = addRow(form, inner, row++, 40);
    auto *count = new QLineEdit(QStringLiteral("0"), inner);
    count->setObjectName(QStringLiteral("lineEdit_MeetingNum"));
    count->setEnabled(false);
    count->setAlignment(Qt::AlignCenter);
    count->setMaximumWidth(40);
    grid->addWidget(label(QStringLiteral("label_chosen"), tr("have chosen"), inner), 0, 0);
    grid->addWidget(count, 0, 1);
    grid->addWidget(label(QStringLiteral("label_people"), tr("people"), inner), 0, 2);
    // Absorbs the spare width, so that the number stays between its two words and the columns do
    // not drift apart.
    grid->addItem(new QSpacerItem(400, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    grid = addRow(form, inner, row++, 50);
    grid->setContentsMargins(kLeftMargin, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(25);
    m_hostCode = lineEdit(QStringLiteral("lineEdit_hostCode"), tr("For example: 627384"),
                          QSize(325, 40), inner);
    grid->addWidget(label(QStringLiteral("label_hostCode"), tr("Host code"), inner), 0, 0);
    grid->addWidget(m_hostCode, 0, 1);
    // Same arrangement as in the members row: the field keeps its size and the spacer after it
    // stretches.
    m_hostCode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    grid = addRow(form, inner, row++, 50);
    grid->setContentsMargins(kLeftMargin, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(25);
    m_lectureCode = lineEdit(QStringLiteral("lineEdit_lectureCode"), tr("Please enter your password"),
                             QSize(325, 40), inner);
    grid->addWidget(label(QStringLiteral("label_lectureCode"), tr("Lecture code"), inner), 0, 0);
    grid->addWidget(m_lectureCode, 0, 1);
    m_lectureCode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    grid = addRow(form, inner, row++, 50);
    grid->addWidget(label(QStringLiteral("label_Option"), tr("options"), inner), 0, 0);

    grid = addRow(form, inner, row++, 50);
    QLabel *state = label(QStringLiteral("lable_EquipmentState"),
                          tr("The default status of equipment when participating members join the meeting"),
                          inner);
    // A minimum only; the label can still grow when a translation is longer.
    state->setMinimumWidth(300);
    grid->addWidget(state, 0, 0);

    grid = addRow(form, inner, row++, 45);
    grid->setHorizontalSpacing(30);
    // The two camera and microphone rows share their visible texts, so only the object names and
    // the members tell the boxes apart.
    m_lectureCamera = deviceBox(QStringLiteral("OpenCameraBtn_lecture"), tr("OpenCamera"), inner);
    m_lectureMicrophone = deviceBox(QStringLiteral("OpenMicrophoneBtn_lecture"), tr("OpenMicrophone"), inner);
    grid->addWidget(label(QStringLiteral("label_lectureMember"), tr("Members of the lecture"), inner), 0, 0);
    grid->addWidget(m_lectureCamera, 0, 1);
    grid->addWidget(m_lectureMicrophone, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    grid = addRow(form, inner, row++, 45);
    grid->setHorizontalSpacing(30);
    m_classCamera = deviceBox(QStringLiteral("OpenCameraBtn_Class"), tr("OpenCamera"), inner);
    m_classMicrophone = deviceBox(QStringLiteral("OpenMicrophoneBtn_Class"), tr("OpenMicrophone"), inner);
    grid->addWidget(label(QStringLiteral("label_classMember"), tr("Class members"), inner), 0, 0);
    grid->addWidget(m_classCamera, 0, 1);
    grid->addWidget(m_classMicrophone, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    grid = addRow(form, inner, row++, 50);
    grid->setContentsMargins(113, 0, kLeftMargin, 0);
    grid->setHorizontalSpacing(20);
    // The source text is also the key by which tr finds a translation; with other wording here,
    // existing translations would no longer be found.
    m_cancelBtn = new QPushButton(tr("Cancle"), inner);
    m_cancelBtn->setObjectName(QStringLiteral("cancleArraneBtn"));
    m_cancelBtn->setMinimumSize(113, 41);
    m_arrangeBtn = new QPushButton(tr("Arrange the meeting"), inner);
    m_arrangeBtn->setObjectName(QStringLiteral("ArrangeBtn"));
    m_arrangeBtn->setMinimumSize(113, 41);
    // Pushes both buttons towards the right edge of the row.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    grid->addWidget(m_cancelBtn, 0, 1);
    grid->addWidget(m_arrangeBtn, 0, 2);
}

// Does not close or hide the dialog itself; that is left to whoever receives the signal. Because
// the object may be gone afterwards, nothing that uses a member may follow the emission.
void ConferenceArrangementWidget::Slot_ArrangeClose()
{
    // The owner may delete the dialog from inside the emission.
    emit Signal_ArrangeClose();
}

void ConferenceArrangementWidget::Slot_ArrangeCompleted()
{
    // A local value, so it outlives the dialog if a receiver deletes the dialog during the
    // emission.
    MeetingInfo info;
    info.theme = m_theme->text();
    const QString start = m_DateTimeInputButtonStart->text();
    // An untouched button still reads as the initial wording and yields an empty string; any other
    // text is passed on as it is shown.
    info.startTime = start == tr("Time begin") ? QString() : start;
    const QString end = m_DateTimeInputButtonEnd->text();
    info.endTime = end == tr("Time end") ? QString() : end;
    // The texts go out exactly as typed, so the receiver must expect empty ones.
    info.members = m_members->text();
    info.hostCode = m_hostCode->text();
    info.lectureCode = m_lectureCode->text();
    info.lectureMicrophoneOn = m_lectureMicrophone->isChecked();
    info.lectureCameraOn = m_lectureCamera->isChecked();
    info.classMicrophoneOn = m_classMicrophone->isChecked();
    info.classCameraOn = m_classCamera->isChecked();
    // The owner may delete the dialog from inside the emission.
    emit Signal_ArrangeCompleted(info);
}

// Locks only the arrange button, which prevents a second request while one is running; cancel and
// close keep working. The owner has to call it again with false before another try is possible.
void ConferenceArrangementWidget::setWaiting(bool waiting)
{
    m_arrangeBtn->setEnabled(!waiting);
}

// Runs in both directions and drops the chosen times each time. With the box ticked the buttons
// are disabled and keep their initial wording, so both times are sent empty; after unticking, the
// times have to be chosen again.
void ConferenceArrangementWidget::Slot_isLongMeeting()
{
    m_DateTimeInputButtonStart->setText(tr("Time begin"));
    m_DateTimeInputButtonEnd->setText(tr("Time end"));
    const bool limited = !m_unlimited->isChecked();
    m_DateTimeInputButtonStart->setEnabled(limited);
    m_DateTimeInputButtonEnd->setEnabled(limited);
}
