/*
 * Runs the host's page for a live room: pick the agenda period, edit two passwords and switch
 * three flags. The page keeps no authority of its own: a user action is emitted as a request
 * signal, the services answer through slots, and the stored values change only from those answers.
 * Periods arrive in two steps, first the list and then the current one, which is looked up in that
 * list. Password windows are held by room key and close once the server has accepted the new
 * value. Widgets, stored keys and connections must exist before the constructor emits the first
 * requests.
 */
#include "submeetingmanage.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/iadminservice.h"
#include "services/iroombizservice.h"
#include "services/iroomservice.h"
#include "services/isiglingservice.h"
#include "services/records.h"
#include "widgets/stoast.h"
#include "widgets/translucentwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace {

// These texts serve both as the keys of m_values and as member names in the server's room object,
// and they are sent back as the key of a change. Altering one breaks reading as well as writing of
// that setting.
const QString kAdminPass = QStringLiteral("adminpass");
const QString kRoomPass = QStringLiteral("roompass");
const QString kShowAgenda = QStringLiteral("isshowagenda");
const QString kSpeakFocus = QStringLiteral("isspeakfocus");
const QString kRecord = QStringLiteral("isrecord");
// Flags are stored and sent as these two texts. Other spellings from the server are first reduced
// to them through readFlag, so later code can compare with kFlagOn directly.
const QString kFlagOn = QStringLiteral("1");
const QString kFlagOff = QStringLiteral("0");

// Callers test the result for null before using it.
IRoomService *roomService()
{
    return getKernel()->getInterface<IRoomService>();
}

// A password as the server may send it: a string, or a whole number.
bool readPassword(const json &value, QString *text)
{
    // Text is taken as it stands, so leading zeros survive: "0042" stays "0042".
    if (value.is_string()) {
        *text = QString::fromStdString(value.get<std::string>());
        return true;
    }
    // The unsigned test comes first because the JSON library also counts unsigned numbers as
    // integers; reading those as int64_t would spoil values above its maximum. The number 123456
    // becomes the text "123456".
    if (value.is_number_unsigned()) {
        *text = QString::number(value.get<uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        *text = QString::number(value.get<int64_t>());
        return true;
    }
    // Fractions, booleans, null, arrays and objects are refused and *text is left untouched, so
    // the caller keeps its old value.
    return false;
}

} // namespace

// Tests run from emptiness over length to characters, and the first failure wins: 21 letters give
// TooLong, not BadFormat. Only the administrator password must be non-empty; an empty join
// password skips the loop and is Ok. Exactly 20 digits still pass.
SubMeetingManage::PasswordCheck SubMeetingManage::checkPassword(const QString &key,
                                                                const QString &text)
{
    if (key == kAdminPass && text.isEmpty()) {
        return PasswordCheck::Empty;
    }
    if (text.size() > kMaxPasswordLength) {
        return PasswordCheck::TooLong;
    }
    for (const QChar c : text) {
        // The explicit range admits ASCII digits alone; QChar::isDigit would also accept the
        // decimal digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return PasswordCheck::BadFormat;
        }
    }
    return PasswordCheck::Ok;
}

bool SubMeetingManage::readFlag(const json &value, bool *flag)
{
    if (value.is_boolean()) {
        *flag = value.get<bool>();
        return true;
    }
    // Any number but zero counts as set, so 2 and 0.5 are both true. Going through double covers
    // whole numbers and fractions in one branch.
    if (value.is_number()) {
        *flag = value.get<double>() != 0;
        return true;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        bool isNumber = false;
        // Text is tried as a whole number first, then as the word "true" in any case. " 2 " is
        // trimmed, parsed and set; "TRUE" is set; "yes", "0.5" and an empty text do not parse and
        // are clear. A number too large for qlonglong also fails to parse and reads as clear.
        const qlonglong number = text.toLongLong(&isNumber);
        *flag = isNumber ? number != 0
                         : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return true;
    }
    return false;
}

SubMeetingManage::SubMeetingManage(QWidget *parent)
    : SubSettingPanelBase(parent)
{
    // Queued signals between threads can carry only types known to Qt's meta-type system, so the
    // records and the JSON type are registered before any connection delivers them.
    registerRecordMetaTypes();
    registerJsonMetaType();

    setupForm();
    doDpiSize();

    // All five keys are present from the start with empty values. getRoomInfoRet walks over these
    // keys and slotSetPswRet ignores any key not found here, so a new setting has to be added to
    // this list.
    for (const QString &key : {kAdminPass, kRoomPass, kShowAgenda, kSpeakFocus, kRecord}) {
        m_values.insert(key, QString());
    }

    connectServices();

    // currentIndexChanged also fires when code changes the selection, which is why the slots that
    // fill or move the list block the combo box's signals. The check boxes below use clicked
    // instead, which setChecked does not raise, so they need no blocker.
    connect(m_form.forumComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SubMeetingManage::switchDefaultForum);
    connect(m_form.btnRoomPsw, &QPushButton::clicked, this, [this] { openEditPanel(kRoomPass); });
    connect(m_form.btnAdminPsw, &QPushButton::clicked, this, [this] { openEditPanel(kAdminPass); });
    connect(m_form.checkShowAgenda, &QCheckBox::clicked, this,
            &SubMeetingManage::slotChangeShowAgenda);
    connect(m_form.checkSpeakFocus, &QCheckBox::clicked, this,
            &SubMeetingManage::slotChangeSpeakFocus);
    connect(m_form.checkRecPermission, &QCheckBox::clicked, this,
            &SubMeetingManage::slotChangeRecPermission);

    // The boxes start from the room record; setting them sends nothing.
    if (IRoomService *room = roomService()) {
        const Room record = room->getRoom();
        m_form.checkSpeakFocus->setChecked(record.isspeakfocus);
        m_form.checkRecPermission->setChecked(record.isrecord);
        m_form.checkShowAgenda->setChecked(record.isshowagenda);
    }

    // Requests go out last, since a signal emitted before connectServices would reach nobody.
    emit sigRequestPeriods();
    emit sigRequestRoomInfo();
}

// Each window's destroyed handler edits m_pswWindows. That map is already gone when the base class
// deletes the child windows, so the handlers have to be cut off here while it still exists.
SubMeetingManage::~SubMeetingManage()
{
    // The windows go with the page's children, after its members.
    for (const PasswordWindow &window : qAsConst(m_pswWindows)) {
        if (window.window) {
            disconnect(window.window, nullptr, this, nullptr);
        }
    }
}

QString SubMeetingManage::panelName() const
{
    return QStringLiteral("MeetingManage");
}

QString SubMeetingManage::panelTitle() const
{
    return tr("MeetingManage");
}

// Each service is wired on its own, and one that is null is passed over: its requests then have no
// receiver and the page goes on without its answers.
void SubMeetingManage::connectServices()
{
    IKernel *kernel = getKernel();
    // The services live on the kernel thread: requests and answers are queued.
    if (IRoomBizService *biz = kernel->getInterface<IRoomBizService>()) {
        connect(this, &SubMeetingManage::sigRequestPeriods, biz, &IRoomBizService::getPeriods);
        connect(this, &SubMeetingManage::sigRequestCurrentPeriod, biz,
                &IRoomBizService::getCurrentPeriod);
        connect(this, &SubMeetingManage::sigChangedAgenda, biz,
                &IRoomBizService::changedAgendaShow);
        connect(biz, &IRoomBizService::sigGetPeriodsRet, this,
                &SubMeetingManage::onRequestPeriodsRet);
        connect(biz, &IRoomBizService::sigGetCurrentPeriodRet, this,
                &SubMeetingManage::onRequestCurrentPeriodRet);
    }
    if (IAdminService *admin = kernel->getInterface<IAdminService>()) {
        connect(this, &SubMeetingManage::SigSwitchDefaultForum, admin,
                &IAdminService::setCurrentPeriod);
        connect(this, &SubMeetingManage::sigRequestRoomInfo, admin, &IAdminService::getRoomInfo);
        connect(this, &SubMeetingManage::sigSetRoomInfo, admin, &IAdminService::setRoomInfo);
        connect(admin, &IAdminService::sigSetCurrentPeriodRet, this,
                &SubMeetingManage::SlotSetCurrenPeirodRet);
        connect(admin, &IAdminService::sigGetRoomInfoRet, this, &SubMeetingManage::getRoomInfoRet);
        // One answer slot serves all five settings; despite its name, slotSetPswRet handles the
        // flags as well as the passwords.
        connect(admin, &IAdminService::sigSetRoomInfoRet, this, &SubMeetingManage::slotSetPswRet);
    }
    if (ISiglingService *sigling = kernel->getInterface<ISiglingService>()) {
        connect(this, &SubMeetingManage::sigChangeRecPermission, sigling,
                &ISiglingService::sendSigling);
    }
}

void SubMeetingManage::setupForm()
{
    Form &f = m_form;
    setObjectName(QStringLiteral("SubMeetingManage"));
    resize(809, 614);

    f.gridLayout = new QGridLayout(this);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.widget = new QWidget(this);
    f.widget->setObjectName(QStringLiteral("widget"));
    f.gridLayout->addWidget(f.widget, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    f.gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1,
                          0);

    f.rows = new QGridLayout(f.widget);
    f.rows->setObjectName(QStringLiteral("gridLayout_2"));
    f.rows->setContentsMargins(0, 0, 0, 0);

    // Builds one line of the page: caption, control, then a spacer that keeps both to the left.
    // The control is created without a parent and handed over here. The index is both the grid row
    // and the slot in rowWidgets, which holds six entries, so it must stay within 0 to 5.
    auto row = [&f](int index, const char *rowName, const char *captionName, QWidget *control) {
        auto *rowWidget = new QWidget(f.widget);
        rowWidget->setObjectName(QString::fromLatin1(rowName));
        auto *layout = new QHBoxLayout(rowWidget);
        layout->setSpacing(6);
        layout->setContentsMargins(11, 11, 11, 11);
        auto *caption = new QLabel(rowWidget);
        caption->setObjectName(QString::fromLatin1(captionName));
        layout->addWidget(caption);
        control->setParent(rowWidget);
        layout->addWidget(control);
        layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        f.rows->addWidget(rowWidget, index, 0);
        f.rowWidgets[index] = rowWidget;
        return caption;
    };

    f.forumComboBox = new QComboBox;
    f.forumComboBox->setObjectName(QStringLiteral("ForumComboBox"));
    // A list view lets the style sheet reach the items.
    f.forumComboBox->setView(new QListView(f.forumComboBox));
    f.labelDefaultForum = row(0, "widget_2", "label_defaultForum", f.forumComboBox);

    f.btnRoomPsw = new QPushButton;
    f.btnRoomPsw->setObjectName(QStringLiteral("btn_roomPsw"));
    f.btnRoomPsw->setCursor(Qt::PointingHandCursor);
    f.labelRoomPsw = row(1, "widget_3", "label_roomPsw", f.btnRoomPsw);

    f.btnAdminPsw = new QPushButton;
    f.btnAdminPsw->setObjectName(QStringLiteral("btn_adminPsw"));
    f.btnAdminPsw->setCursor(Qt::PointingHandCursor);
    f.labelAdminPsw = row(2, "widget_4", "label_adminPsw", f.btnAdminPsw);

    f.checkShowAgenda = new QCheckBox;
    f.checkShowAgenda->setObjectName(QStringLiteral("check_showAgenda"));
    f.labelShowAgenda = row(3, "widget_5", "label_showAgenda", f.checkShowAgenda);

    f.checkSpeakFocus = new QCheckBox;
    f.checkSpeakFocus->setObjectName(QStringLiteral("check_speakFocus"));
    f.labelSpeakFocus = row(4, "widget_6", "label_speakFocus", f.checkSpeakFocus);

    f.checkRecPermission = new QCheckBox;
    f.checkRecPermission->setObjectName(QStringLiteral("check_recPermission"));
    f.labelRecPermission = row(5, "widget_7", "label_recPermission", f.checkRecPermission);

    // Texts are set once all labels and buttons exist, because retranslateForm uses them without
    // null checks.
    retranslateForm();
}

void SubMeetingManage::retranslateForm()
{
    m_form.labelDefaultForum->setText(tr("Default Forum"));
    m_form.labelRoomPsw->setText(tr("Join Password"));
    m_form.btnRoomPsw->setText(tr("PushButton"));
    m_form.labelAdminPsw->setText(tr("Admin Password"));
    m_form.btnAdminPsw->setText(tr("PushButton"));
    m_form.labelShowAgenda->setText(tr("Show Agenda"));
    m_form.labelSpeakFocus->setText(tr("Speak Focus"));
    m_form.labelRecPermission->setText(tr("Rec Permission"));
    // Password windows that are open follow a language change too; during construction the map is
    // still empty.
    for (const PasswordWindow &window : qAsConst(m_pswWindows)) {
        retranslatePasswordWindow(window);
    }
}

// Works for a window just being built as well as for stored ones. The guarded pointers turn null
// when a widget is deleted, so a stored entry may outlive its widgets and each is tested by
// itself.
void SubMeetingManage::retranslatePasswordWindow(const PasswordWindow &window)
{
    if (window.title) {
        window.title->setText(tr("setPsw"));
    }
    if (window.cancel) {
        window.cancel->setText(tr("cancel"));
    }
    if (window.ok) {
        window.ok->setText(tr("ok"));
    }
}

void SubMeetingManage::doDpiSize()
{
    Form &f = m_form;
    f.rows->setVerticalSpacing(scaled(kRowSpacing));
    // Fixed width; the height is what the six rows need, so that the last row
    // is never cut off.
    f.widget->setFixedWidth(scaled(kContainerWidth));
    // Only rows 0 to 4 get the fixed height; the recording row, index 5, takes the height its own
    // layout asks for.
    for (int i = 0; i < 5; ++i) {
        f.rowWidgets[i]->setFixedHeight(scaled(kRowHeight));
    }
    for (QLabel *caption : {f.labelDefaultForum, f.labelRoomPsw, f.labelAdminPsw, f.labelShowAgenda,
                            f.labelSpeakFocus, f.labelRecPermission}) {
        caption->setFixedSize(scaled(kCaptionWidth), scaled(kCaptionHeight));
    }
    for (QPushButton *button : {f.btnRoomPsw, f.btnAdminPsw}) {
        button->setFixedSize(scaled(kEditButtonWidth), scaled(kEditButtonHeight));
    }
    f.forumComboBox->setFixedSize(scaled(kComboWidth), scaled(kComboHeight));
}

QString SubMeetingManage::roomValue(const QString &key) const
{
    // An unknown key gives the same empty text as a value not received yet.
    return m_values.value(key);
}

QDialog *SubMeetingManage::passwordWindow(const QString &key) const
{
    // A missing key yields a default entry whose guarded pointer is null. A window that was closed
    // but not yet deleted is still returned, so callers that need an open one must also check its
    // visibility.
    return m_pswWindows.value(key).window.data();
}

void SubMeetingManage::toast(QWidget *over, const QString &text)
{
    SToast::instance()->setMessageVDuration(over, text, kToastMs);
}

// ---------------------------------------------------------------------------
// Periods

void SubMeetingManage::onRequestPeriodsRet(uint32_t code, QMap<uint32_t, Period> periods)
{
    // The list is rebuilt, never appended to; filling it sends nothing.
    const QSignalBlocker blocker(m_form.forumComboBox);
    // An empty answer clears the page whatever the code says, and the current period is not asked
    // for, as there would be nothing to select.
    if (periods.isEmpty()) {
        m_periods.clear();
        m_form.forumComboBox->clear();
        return;
    }
    if (code == 0) {
        m_periods.clear();
        m_form.forumComboBox->clear();
        uint32_t position = 0;
        // The server's map is walked in ascending key order and renumbered from 0, so that
        // m_periods keys equal combo box indexes: keys 3 and 7 become positions 0 and 1. The two
        // containers must be filled together, since switchDefaultForum and
        // onRequestCurrentPeriodRet rely on this match.
        for (const Period &period : qAsConst(periods)) {
            m_periods.insert(position++, period);
            m_form.forumComboBox->addItem(period.title, QVariant::fromValue(period));
        }
    }
    // Rebuilding loses the selection, so the current period is fetched after the list. With an
    // error code and a non-empty map the old list stays and is still matched against the current
    // period. The blocker silences only the combo box, not this signal of the page.
    emit sigRequestCurrentPeriod();
}

void SubMeetingManage::onRequestCurrentPeriodRet(uint32_t code, Period period)
{
    if (code != 0) {
        return;
    }
    // The period is matched by its id, because list positions are local to this page. If no entry
    // has that id, the selection stays as it is.
    for (auto it = m_periods.constBegin(); it != m_periods.constEnd(); ++it) {
        if (it.value().id == period.id) {
            // Without the blocker, showing the server's own choice would trigger
            // switchDefaultForum and send it back as a change.
            const QSignalBlocker blocker(m_form.forumComboBox);
            m_form.forumComboBox->setCurrentIndex(int(it.key()));
            return;
        }
    }
}

void SubMeetingManage::switchDefaultForum(int position)
{
    // A combo box without a selection reports -1, which would turn into 4294967295 in the cast
    // below.
    if (position < 0) {
        return;
    }
    const auto it = m_periods.constFind(uint32_t(position));
    if (it != m_periods.constEnd()) {
        emit SigSwitchDefaultForum(it.value().id);
    }
}

void SubMeetingManage::SlotSetCurrenPeirodRet(uint32_t code)
{
    if (code == 0) {
        toast(this, tr("change default forum successfully"));
    }
}

// ---------------------------------------------------------------------------
// Room information and settings

void SubMeetingManage::getRoomInfoRet(uint32_t code, json reply)
{
    if (code != 0) {
        return;
    }
    // Starting from an empty object, a reply whose "room" is absent or of another type leaves
    // every stored value and box alone.
    json room = json::object();
    if (!JsonRead::get(reply, "room", room) || !room.is_object()) {
        return;
    }
    // Only values are assigned during the walk and no key is added or removed, so the iterator
    // stays valid. A member that is missing or null is skipped, which keeps the value known so
    // far.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const std::string key = it.key().toStdString();
        const auto member = room.find(key);
        if (member == room.end() || member->is_null()) {
            continue;
        }
        if (it.key() == kShowAgenda || it.key() == kRecord) {
            bool flag = false;
            if (readFlag(*member, &flag)) {
                it.value() = flag ? kFlagOn : kFlagOff;
                // setChecked raises no clicked signal, so showing the server's state does not send
                // a change.
                flagBox(it.key())->setChecked(flag);
            }
        } else if (it.key() == kAdminPass || it.key() == kRoomPass) {
            QString text;
            if (readPassword(*member, &text)) {
                it.value() = text;
            }
        }
        // The speaker focus follows the room record, not this answer.
    }
}

// Returns null for the password keys, which slotSetPswRet uses to tell whether there is a box to
// restore.
QCheckBox *SubMeetingManage::flagBox(const QString &key) const
{
    if (key == kShowAgenda) {
        return m_form.checkShowAgenda;
    }
    if (key == kSpeakFocus) {
        return m_form.checkSpeakFocus;
    }
    if (key == kRecord) {
        return m_form.checkRecPermission;
    }
    return nullptr;
}

void SubMeetingManage::changeFlag(const QString &key, QCheckBox *box)
{
    // By the time clicked arrives the box has already flipped, so isChecked is the wanted new
    // state. m_values is left alone until the server's answer comes in.
    emit sigSetRoomInfo(key, box->isChecked() ? kFlagOn : kFlagOff);
}

void SubMeetingManage::slotChangeShowAgenda()
{
    changeFlag(kShowAgenda, m_form.checkShowAgenda);
}

void SubMeetingManage::slotChangeSpeakFocus()
{
    changeFlag(kSpeakFocus, m_form.checkSpeakFocus);
}

void SubMeetingManage::slotChangeRecPermission()
{
    changeFlag(kRecord, m_form.checkRecPermission);
}

void SubMeetingManage::slotSetPswRet(uint32_t code, QString key, QString value)
{
    if (!m_values.contains(key)) {
        return;
    }
    QCheckBox *box = flagBox(key);
    if (code != 0) {
        // Refused: the old value stands, and a box shows it again.
        toast(this, QStringLiteral("error:%1").arg(code));
        if (box) {
            // value is the setting that was refused, so the box takes the opposite: a refused "1"
            // unchecks it, a refused "0" checks it. For a password there is no box, and its window
            // stays open for another try.
            box->setChecked(value != kFlagOn);
        }
        return;
    }

    // The new value is stored before the window closes and before any follow-up runs. Flag keys
    // have no window, so the lookup gives null for them.
    m_values.insert(key, value);
    if (QDialog *window = passwordWindow(key)) {
        window->close();
    }

    if (key == kShowAgenda) {
        // The period list is fetched again after an agenda change; its answer rebuilds the combo
        // box and then asks for the current period.
        emit sigChangedAgenda();
        emit sigRequestPeriods();
    } else if (key == kSpeakFocus) {
        if (IRoomService *room = roomService()) {
            // The call is queued, so updateRoom runs from the event loop of the service's own
            // thread and not inside this slot.
            QMetaObject::invokeMethod(room, &IRoomService::updateRoom, Qt::QueuedConnection);
        }
    } else if (key == kRecord) {
        const bool allowed = value == kFlagOn;
        if (IRoomService *room = roomService()) {
            room->setRecord(allowed);
        }
        // The room service's record is updated first, then the message goes to the whole room with
        // 1 for allowed and 0 for not allowed.
        emit sigChangeRecPermission(QStringLiteral("rec_permission"),
                                    json{{"ispublic", allowed ? 1 : 0}}, Room::ScopeRoom);
    } else if (key == kRoomPass) {
        if (IRoomService *room = roomService()) {
            room->setRoomPass(value);
        }
    }
}

// ---------------------------------------------------------------------------
// Password windows

void SubMeetingManage::openEditPanel(const QString &key)
{
    if (key != kRoomPass && key != kAdminPass) {
        return;
    }
    // A visible window is brought to the front, so each key has at most one on screen. A closed
    // one may linger until the event loop deletes it; it is not visible, so a fresh window is
    // built in its place.
    QDialog *open = passwordWindow(key);
    if (open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return;
    }

    PasswordWindow w;
    auto *window = new QDialog(this);
    w.window = window;
    window->setObjectName(QStringLiteral("setPwsWindow"));
    // Closing schedules the deletion rather than performing it at once, which is why entries use
    // guarded pointers and are removed from the map in the destroyed handler.
    window->setAttribute(Qt::WA_DeleteOnClose);
    setTranslucentWhereComposited(window);
    window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    window->setFixedSize(scaled(kPswWindowWidth), scaled(kPswWindowHeight));

    auto *inner = new Widget(window);
    inner->setObjectName(QStringLiteral("inner_setPsw"));
    inner->setFixedSize(scaled(kPswInnerWidth), scaled(kPswInnerHeight));
    // The window is a little larger than its rounded content.
    cutToBody(window, roundedRegion(inner->rect(), kPswCornerRadius));
    auto *grid = new QGridLayout(inner);
    // These margins are plain pixels, while the sizes around them are scaled. At scale 1 the
    // content is 265 high, leaving 205 inside the margins; the five grid rows take 30 + 10 + 50 +
    // 30 + 50 = 170, and the rest is left for spacing.
    grid->setContentsMargins(30, 30, 30, 30);

    auto *title = new QLabel(inner);
    title->setObjectName(QStringLiteral("label_setPsw"));
    title->setFixedHeight(scaled(30));
    w.title = title;
    grid->addWidget(title, 0, 0);

    auto *gap = new Widget(inner);
    gap->setFixedHeight(scaled(10));
    grid->addWidget(gap, 1, 0);

    auto *edit = new QLineEdit(inner);
    edit->setObjectName(QStringLiteral("edit_psw"));
    edit->setFixedHeight(scaled(50));
    // The join password is handed to participants; the administrator's is a
    // secret and is not shown while the host's screen may be shared.
    edit->setEchoMode(key == kAdminPass ? QLineEdit::Password : QLineEdit::Normal);
    // Prefilled with the last value the server reported or accepted, empty if none is known.
    edit->setText(m_values.value(key));
    w.edit = edit;
    grid->addWidget(edit, 2, 0);

    auto *gap2 = new Widget(inner);
    gap2->setFixedHeight(scaled(30));
    grid->addWidget(gap2, 3, 0);

    auto *buttons = new Widget(inner);
    buttons->setFixedHeight(scaled(50));
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *cancel = new QPushButton(buttons);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    cancel->setMinimumSize(scaled(100), scaled(40));
    cancel->setCursor(Qt::PointingHandCursor);
    auto *ok = new QPushButton(buttons);
    ok->setObjectName(QStringLiteral("btn_ok"));
    ok->setMinimumSize(scaled(100), scaled(40));
    ok->setCursor(Qt::PointingHandCursor);
    // As the default button, OK is also triggered by Enter while the cursor is in the edit field.
    ok->setDefault(true);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(ok);
    row->addStretch(1);
    w.cancel = cancel;
    w.ok = ok;
    grid->addWidget(buttons, 4, 0);

    auto *outer = new QHBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(inner, 0, Qt::AlignCenter);

    retranslatePasswordWindow(w);
    connect(cancel, &QPushButton::clicked, window, &QDialog::close);
    // The handler captures the key, not the edit, and slotButtonOk looks up the current entry when
    // the click comes.
    connect(ok, &QPushButton::clicked, this, [this, key] { slotButtonOk(key); });
    w.identity = window;
    m_pswWindows.insert(key, w);
    connect(window, &QObject::destroyed, this, [this, key](QObject *gone) {
        const auto it = m_pswWindows.constFind(key);
        // A window's deletion can come after a new one was stored under the same key. Comparing
        // identities keeps the newer entry: it goes only if its own window is the one being
        // destroyed, or is already gone.
        if (it != m_pswWindows.cend() && (it->window.isNull() || it->identity == gone)) {
            m_pswWindows.remove(key);
        }
    });

    // Shown without blocking, so the page stays usable and the join and administrator windows can
    // be open side by side.
    window->show();
    edit->setFocus();
}

void SubMeetingManage::slotButtonOk(const QString &key)
{
    // The entry is copied, and its guarded pointers still turn null if the widgets go away. The
    // tests below cover both a missing key and a deleted window.
    const PasswordWindow w = m_pswWindows.value(key);
    if (!w.window || !w.edit) {
        return;
    }
    const QString text = w.edit->text();
    switch (checkPassword(key, text)) {
    case PasswordCheck::Empty:
        // Messages appear over the password window, which stays open with the typed text so that
        // it can be corrected.
        toast(w.window, tr("Password Length Is 0"));
        return;
    case PasswordCheck::TooLong:
        toast(w.window, tr("Password Length Out of Range"));
        return;
    case PasswordCheck::BadFormat:
        toast(w.window, tr("Password Format Invaild"));
        return;
    case PasswordCheck::Ok:
        break;
    }
    // Sending does not close the window; slotSetPswRet does that when the server accepts, so a
    // refusal leaves the input in place.
    emit sigSetRoomInfo(key, text);
}

void SubMeetingManage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
    }
    // The base class receives every event, including the language change already handled above.
    SubSettingPanelBase::changeEvent(event);
}
