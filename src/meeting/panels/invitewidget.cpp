/*
 * Shows the room number, password and join link of the current meeting and copies them to the
 * clipboard as an invitation text. The constructor builds the form, fills it from the room
 * service's record and asks the admin service for the password, whose answer reaches
 * getRoomInfoRet later through the event loop. That handler stores the password and rebuilds the
 * link, so the dialog is usable before the answer and stays as it was if the request fails. Both
 * paths go through buildJoinLink, and the copied text is read back from the labels. Closing the
 * dialog deletes it.
 */
#include "meeting/panels/invitewidget.h"

#include "base/paths.h"
#include "config/clientsettings.h"
#include "kernel/ikernel.h"
#include "kernel/istorageservice.h"
#include "meeting/meetingscope.h"
#include "services/iadminservice.h"
#include "services/iroomservice.h"
#include "services/records.h"
#include "widgets/appcontext.h"
#include "widgets/messagepromptwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDebug>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Sizes before scaling: doDpiSize passes each through scaled() before it reaches a widget.
constexpr int kDialogWidth = 596;
constexpr int kDialogHeight = 350;
constexpr int kTitleHeight = 50;
constexpr int kCloseSide = 25;
constexpr int kCaptionHeight = 22;
constexpr int kNumberHeight = 21;
constexpr int kLinkHeight = 45;
constexpr int kBottomHeight = 60;
constexpr int kButtonWidth = 149;
constexpr int kButtonHeight = 40;
// The language value that selects the "/en/joinroom/" path in joinLink; every other value gets
// "/joinroom/". It is also the fallback when there is no AppContext.
constexpr int kLanguageEnglish = 1;

IKernel *kernel()
{
    return getKernel();
}

// Prefers the settings held by the storage service and loads them afresh only when the kernel or
// that service is absent, so the link can be built without either.
ClientSettings clientSettings()
{
    IStorageService *storage = kernel() ? kernel()->getInterface<IStorageService>() : nullptr;
    return storage ? storage->clientSettings() : ClientSettings::load();
}

int interfaceLanguage()
{
    AppContext *context = AppContext::instance();
    return context ? context->language() : kLanguageEnglish;
}

// Makes a label under the given object name. Plain text is forced because QLabel's default format
// detection would render a value that looks like markup instead of showing its characters.
QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Room numbers, passwords and links come from the server.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

InviteWidget::InviteWidget(QWidget *parent)
    : BaseShadowWidget(parent)
{
    // Queued signals copy their arguments through the meta-type system, so the types must be
    // registered before the connections below carry a json reply across threads.
    registerJsonMetaType();
    registerRecordMetaTypes();

    buildForm();
    layout()->addWidget(m_inner);
    // The form has to exist before doDpiSize, which dereferences the title, label and button
    // pointers set in buildForm.
    adjustSize();
    doDpiSize();

    setWindowFlags(Qt::FramelessWindowHint);
    // With this attribute the close button, the cancel button and the timer all end the object, so
    // whoever opened it must not keep a plain pointer past close().
    setAttribute(Qt::WA_DeleteOnClose);
    // It goes with the meeting it was opened in.
    MeetingScope::adopt(this);
    connect(m_btnClose, &QPushButton::clicked, this, &InviteWidget::close);
    connect(m_btnCancel, &QPushButton::clicked, this, &InviteWidget::close);
    connect(m_btnSure, &QPushButton::clicked, this, &InviteWidget::CopyInviteInfo);

    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kCloseDelayMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &InviteWidget::close);

    IKernel *k = kernel();
    m_roomService = k ? k->getInterface<IRoomService>() : nullptr;
    // Without a room service m_room keeps its initial value, and the later steps still run on
    // that.
    if (m_roomService) {
        m_room = m_roomService->getRoom();
    }

    if (IAdminService *admin = k ? k->getInterface<IAdminService>() : nullptr) {
        // The admin service lives on the kernel thread: both ways are queued.
        connect(this, &InviteWidget::sigRequestRoomInfo, admin, &IAdminService::getRoomPsw);
        connect(admin, &IAdminService::sigGetRoomPswRet, this, &InviteWidget::getRoomInfoRet);
    } else {
        qWarning() << "InviteWidget: no AdminService, the room password stays unknown";
    }
    // Must come after both connects, or the request would reach nobody. Because the answer is
    // queued, getRoomInfoRet cannot run before this constructor has returned.
    emit sigRequestRoomInfo();

    // First fill from the record at hand; a password that arrives later makes getRoomInfoRet build
    // the link again.
    setMeetingNumber(m_room.roomnum);
    buildJoinLink(m_room.roomnum);
}

InviteWidget::~InviteWidget() = default;

void InviteWidget::buildForm()
{
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("InviteWidgetInner"));
    m_inner->resize(596, 349);
    m_inner->setFont(QFont(QStringLiteral("Agency FB"), 14));

    auto *verticalLayout = new QVBoxLayout(m_inner);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_widgetTitle = new QWidget(m_inner);
    m_widgetTitle->setObjectName(QStringLiteral("widget_title"));
    auto *horizontalLayout = new QHBoxLayout(m_widgetTitle);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Equal expanding spacers on both sides centre the title in the width left over by the close
    // button.
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_labelInviteParticipants = makeLabel(m_widgetTitle, "label_inviteParticipants");
    m_labelInviteParticipants->setText(tr("Invite participants"));
    horizontalLayout->addWidget(m_labelInviteParticipants);
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnClose = new QPushButton(m_widgetTitle);
    m_btnClose->setObjectName(QStringLiteral("btn_close"));
    m_btnClose->setCursor(Qt::PointingHandCursor);
    m_btnClose->setStyleSheet(QStringLiteral("border-image:url(:/Resources/public/close.png);"));
    horizontalLayout->addWidget(m_btnClose);
    verticalLayout->addWidget(m_widgetTitle);

    auto *body = new QWidget(m_inner);
    body->setObjectName(QStringLiteral("widget_3"));
    auto *verticalLayout2 = new QVBoxLayout(body);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(50, 15, 50, 15);
    m_labelMeetingNum = makeLabel(body, "label_meetingNum");
    m_labelMeetingNum->setText(tr("meetingNum"));
    verticalLayout2->addWidget(m_labelMeetingNum);
    m_labelMeetNumber = makeLabel(body, "label_meetNumber");
    m_labelMeetNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verticalLayout2->addWidget(m_labelMeetNumber);
    m_labelRoomPsw = makeLabel(body, "label_roomPsw");
    m_labelRoomPsw->setText(tr("roomPsw"));
    verticalLayout2->addWidget(m_labelRoomPsw);
    m_labelPswNumber = makeLabel(body, "label_pswNumber");
    m_labelPswNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verticalLayout2->addWidget(m_labelPswNumber);
    // The only stretching item among the body's rows: it absorbs the height that the fixed rows
    // leave, including that of the two password rows while they are hidden.
    verticalLayout2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_labelMeetLink = makeLabel(body, "label_meetLink");
    m_labelMeetLink->setText(tr("Share links to invite attendees"));
    verticalLayout2->addWidget(m_labelMeetLink);
    m_labelMeetLinkAddress = makeLabel(body, "label_meetLinkAddress");
    m_labelMeetLinkAddress->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    // A long link wraps within the label's fixed height, and the top alignment keeps its first
    // line in view.
    m_labelMeetLinkAddress->setWordWrap(true);
    m_labelMeetLinkAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verticalLayout2->addWidget(m_labelMeetLinkAddress);
    verticalLayout->addWidget(body);

    m_widgetBottom = new QWidget(m_inner);
    m_widgetBottom->setObjectName(QStringLiteral("widget_bottom"));
    auto *horizontalLayout2 = new QHBoxLayout(m_widgetBottom);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(20);
    // Keeps the style's side margins but drops the vertical ones: at scale 1 the 60-high bar then
    // leaves 10 above and 10 below the 40-high buttons.
    const QMargins margins = horizontalLayout2->contentsMargins();
    horizontalLayout2->setContentsMargins(margins.left(), 0, margins.right(), 0);
    horizontalLayout2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnCancel = new QPushButton(m_widgetBottom);
    m_btnCancel->setObjectName(QStringLiteral("btn_cancle_inviteWidget"));
    m_btnCancel->setText(tr("cancle"));
    m_btnCancel->setCursor(Qt::PointingHandCursor);
    horizontalLayout2->addWidget(m_btnCancel);
    m_btnSure = new QPushButton(m_widgetBottom);
    m_btnSure->setObjectName(QStringLiteral("btn_sure_inviteWidget"));
    m_btnSure->setText(tr("Copy link info"));
    m_btnSure->setCursor(Qt::PointingHandCursor);
    horizontalLayout2->addWidget(m_btnSure);
    verticalLayout->addWidget(m_widgetBottom);
}

// Applies the fixed sizes and hides the password rows. It has to run before buildJoinLink, which
// shows those rows again once a password is known.
void InviteWidget::doDpiSize()
{
    setFixedSize(scaled(kDialogWidth), scaled(kDialogHeight));
    m_widgetTitle->setFixedHeight(scaled(kTitleHeight));
    m_btnClose->setFixedSize(scaled(kCloseSide), scaled(kCloseSide));
    m_labelMeetingNum->setFixedHeight(scaled(kCaptionHeight));
    m_labelMeetNumber->setFixedHeight(scaled(kNumberHeight));
    m_labelRoomPsw->setFixedHeight(scaled(kNumberHeight));
    m_labelPswNumber->setFixedHeight(scaled(kCaptionHeight));
    m_labelMeetLink->setFixedHeight(scaled(kCaptionHeight));
    m_labelMeetLinkAddress->setFixedHeight(scaled(kLinkHeight));
    m_widgetBottom->setFixedHeight(scaled(kBottomHeight));
    m_btnCancel->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
    m_btnSure->setFixedSize(scaled(kButtonWidth), scaled(kButtonHeight));
    m_labelRoomPsw->hide();
    m_labelPswNumber->hide();
}

void InviteWidget::setMeetingNumber(const QString &roomnum)
{
    m_labelMeetNumber->setText(roomnum);
}

// Builds the link from its arguments alone, without touching the dialog. Trailing slashes of the
// host are dropped because the path brings its own: "host//" becomes "host", then "/joinroom/"
// follows.
QString InviteWidget::joinLink(const QString &scheme, const QString &host, const QString &roomnum,
                               const QString &password, int language)
{
    QString base = scheme + QStringLiteral("://") + host;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QString path = language == kLanguageEnglish ? QStringLiteral("/en/joinroom/")
                                                      : QStringLiteral("/joinroom/");
    // Percent-encoding keeps the number a single path segment: "12 3" becomes "12%203" and a "/"
    // becomes "%2F".
    QString link = base + path + QString::fromLatin1(QUrl::toPercentEncoding(roomnum));
    // An empty password adds no query at all. Otherwise the link carries the MD5 digest of the
    // UTF-8 bytes as 32 hex digits, not the text shown in the dialog.
    if (!password.isEmpty()) {
        const QByteArray digest
            = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5);
        link += QStringLiteral("?password=") + QString::fromLatin1(digest.toHex());
    }
    return link;
}

// Called once from the constructor and again after each readable password reply. It reads the
// password from m_room, so that must be up to date first; settings and language are fetched anew
// on each call.
void InviteWidget::buildJoinLink(const QString &roomnum)
{
    if (!m_room.roompass.isEmpty()) {
        m_labelRoomPsw->show();
        m_labelPswNumber->show();
        m_labelPswNumber->setText(m_room.roompass);
    }
    const ClientSettings settings = clientSettings();
    m_labelMeetLinkAddress->setText(joinLink(settings.webScheme, settings.webHost, roomnum,
                                             m_room.roompass, interfaceLanguage()));
}

// Takes the password from reply["room"]["roompass"], given as a string or a number. Types are
// tested before each get(), which would throw on a mismatch. On false, for a missing key, null or
// another type, the output argument is left untouched; an empty string counts as found.
bool InviteWidget::readRoomPassword(const json &reply, QString &password)
{
    if (!reply.is_object()) {
        return false;
    }
    const auto room = reply.find("room");
    if (room == reply.end() || !room->is_object()) {
        return false;
    }
    const auto pass = room->find("roompass");
    if (pass == room->end()) {
        return false;
    }
    if (pass->is_string()) {
        password = QString::fromStdString(pass->get<std::string>());
        return true;
    }
    // Tested before the signed case because is_number_integer() is also true for unsigned values,
    // and one above the int64_t range would turn negative: 18446744073709551615 would read as -1.
    if (pass->is_number_unsigned()) {
        password = QString::number(pass->get<uint64_t>());
        return true;
    }
    if (pass->is_number_integer()) {
        password = QString::number(pass->get<int64_t>());
        return true;
    }
    if (pass->is_number_float()) {
        // dump() gives the number as JSON text, so 12.5 becomes "12.5" without a choice of
        // precision here.
        password = QString::fromStdString(pass->dump());
        return true;
    }
    return false;
}

// An error code or an unreadable reply leaves the dialog unchanged. Otherwise the password goes to
// the room service first, so that the record read back next can already include it.
void InviteWidget::getRoomInfoRet(uint32_t errcode, json reply)
{
    if (errcode != 0) {
        qDebug() << "InviteWidget::getRoomInfoRet errcode" << errcode;
        return;
    }
    QString password;
    if (!readRoomPassword(reply, password)) {
        return;
    }
    if (m_roomService) {
        m_roomService->setRoomPass(password);
        m_room = m_roomService->getRoom();
    }
    // The dialog shows what it learnt even if the record was replaced meanwhile.
    m_room.roompass = password;
    buildJoinLink(m_room.roomnum);
}

// Takes the link and number from the labels, so the copy matches what is on display. Empty entries
// become blank lines when joined, and the password line appears only when a password is known.
QString InviteWidget::inviteText() const
{
    QStringList lines;
    lines << tr("You are invited to attend the conference held in corvessa college");
    lines << tr("Meeting Name:") + m_room.roomname;
    lines << QString();
    lines << tr("Click the link to join");
    lines << m_labelMeetLinkAddress->text();
    lines << QString();
    lines << m_labelMeetingNum->text() + tr(":") + m_labelMeetNumber->text();
    if (!m_room.roompass.isEmpty()) {
        lines << tr("Meeting Psw:") + m_room.roompass;
    }
    return lines.join(QLatin1Char('\n'));
}

void InviteWidget::CopyInviteInfo()
{
    QApplication::clipboard()->setText(inviteText());

    // A repeated click closes the earlier prompt first, so that confirmations don't pile up.
    if (m_prompt) {
        m_prompt->close();
    }
    m_prompt = new MessagePromptWidget(this);
    m_prompt->setMessageVDuration(tr("Copy the invitation message successfully"),
                                  kConfirmDisplayMs);
    // Starting a running timer restarts it, so each further copy postpones the closing by the full
    // kCloseDelayMs.
    m_closeTimer.start();
}
