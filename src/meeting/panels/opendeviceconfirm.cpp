/*
 * Builds the prompt and turns whichever way it ends into at most one answer. The three buttons go
 * through answerAndClose, and a close from elsewhere arrives in closeEvent; both lead to respond,
 * where m_answered lets only the first call through. That call checks that the meeting still runs,
 * sends the reply to the peer named in the request, and then emits sigAccept or sigReject locally.
 * A derived class supplies the wording through setTexts after the base constructor has built the
 * form.
 */
#include "meeting/panels/opendeviceconfirm.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/isiglingservice.h"
#include "services/records.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>

namespace {

// Sizes before scaling; the constructor passes each through scaled().
constexpr int kPromptWidth = 516;
constexpr int kPromptHeight = 136;
constexpr int kCloseButtonSide = 20;
constexpr int kAnswerButtonWidth = 75;
constexpr int kAnswerButtonHeight = 26;
constexpr int kRowHeight = 40;

// The asker's peer id: "FROM" must be an integer that fits an unsigned 32-bit id.
bool readAsker(const json &request, uint32_t &asker)
{
    // find() gives end() for a missing key and also when request is not a JSON object, so neither
    // case needs its own check.
    const auto from = request.find("FROM");
    if (from == request.end() || !from->is_number_integer()) {
        return false;
    }
    // The JSON library stores integers as signed or unsigned, and is_number_integer accepts both,
    // so each kind is range-checked in its own type. Without the check 4294967296 would be cut to
    // id 0.
    if (from->is_number_unsigned()) {
        const auto value = from->get<uint64_t>();
        if (value > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        asker = uint32_t(value);
        return true;
    }
    // A signed value can be negative: -1 would otherwise turn into id 4294967295. asker is written
    // only on success.
    const auto value = from->get<int64_t>();
    if (value < 0 || value > int64_t(std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    asker = uint32_t(value);
    return true;
}

} // namespace

OpenDeviceConfirm::OpenDeviceConfirm(const json &request, const QString &innerName, QWidget *parent)
    : BaseShadowWidget(parent)
    , m_request(request)
{
    // Registration comes before the connect below, because a signal queued to another thread has
    // its arguments copied by Qt, which must know their types.
    registerJsonMetaType();
    registerRecordMetaTypes();
    buildForm(innerName);

    // These calls need the widgets from buildForm, and they overwrite the minimum and maximum
    // sizes set there.
    setFixedSize(scaled(kPromptWidth), scaled(kPromptHeight));
    m_btnClose->setFixedSize(scaled(kCloseButtonSide), scaled(kCloseButtonSide));
    m_btnAccept->setFixedSize(scaled(kAnswerButtonWidth), scaled(kAnswerButtonHeight));
    m_btnReject->setFixedSize(scaled(kAnswerButtonWidth), scaled(kAnswerButtonHeight));
    m_titleWidget->setFixedHeight(scaled(kRowHeight));
    m_buttonRow->setFixedHeight(scaled(kRowHeight));

    // Replaces the flags set so far rather than adding to them.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // The token ties the prompt to the current meeting; respond and isPending compare against it
    // later.
    m_meeting = MeetingScope::adopt(this);

    connect(m_btnAccept, &QPushButton::clicked, this, [this] { answerAndClose(Answer::Accept); });
    connect(m_btnReject, &QPushButton::clicked, this, [this] { answerAndClose(Answer::Reject); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { answerAndClose(Answer::Reject); });

    IKernel *kernel = getKernel();
    if (ISiglingService *sigling = kernel ? kernel->getInterface<ISiglingService>() : nullptr) {
        // The service lives on the kernel thread: the answer is queued there.
        connect(this, &OpenDeviceConfirm::sigSendSigling, sigling, &ISiglingService::sendSiglingTo);
    } else {
        // The prompt stays usable in this case: respond still marks it answered and emits
        // sigAccept or sigReject.
        qWarning() << "OpenDeviceConfirm: no SiglingService, answers cannot be sent";
    }
}

// Sends nothing: a prompt destroyed without being closed gives no answer.
OpenDeviceConfirm::~OpenDeviceConfirm() = default;

// Creates the widgets without any wording; setTexts fills that in. The spacers push the close
// button and the answer buttons to the right.
void OpenDeviceConfirm::buildForm(const QString &innerName)
{
    m_inner = new QWidget(this);
    m_inner->setObjectName(innerName);
    m_inner->resize(493, 116);

    auto *verticalLayout = new QVBoxLayout(m_inner);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(11, 0, 11, 0);

    m_titleWidget = new QWidget(m_inner);
    m_titleWidget->setObjectName(QStringLiteral("title_wdiget"));
    auto *horizontalLayout2 = new QHBoxLayout(m_titleWidget);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(0);
    horizontalLayout2->setContentsMargins(0, 11, 0, 11);
    horizontalLayout2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnClose = new QPushButton(m_titleWidget);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setMinimumSize(20, 20);
    m_btnClose->setMaximumSize(20, 20);
    m_btnClose->setCursor(Qt::PointingHandCursor);
    horizontalLayout2->addWidget(m_btnClose);
    verticalLayout->addWidget(m_titleWidget);

    m_label = new QLabel(m_inner);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(m_label);

    m_buttonRow = new QWidget(m_inner);
    m_buttonRow->setObjectName(QStringLiteral("horizontalWidget"));
    m_buttonRow->setMinimumHeight(40);
    m_buttonRow->setMaximumHeight(40);
    auto *horizontalLayout = new QHBoxLayout(m_buttonRow);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnAccept = new QPushButton(m_buttonRow);
    m_btnAccept->setObjectName(QStringLiteral("btnAccept"));
    m_btnAccept->setCursor(Qt::PointingHandCursor);
    horizontalLayout->addWidget(m_btnAccept);
    m_btnReject = new QPushButton(m_buttonRow);
    m_btnReject->setObjectName(QStringLiteral("btnReject"));
    m_btnReject->setCursor(Qt::PointingHandCursor);
    horizontalLayout->addWidget(m_btnReject);
    verticalLayout->addWidget(m_buttonRow);

    layout()->addWidget(m_inner);
}

// Uses the label and buttons directly, so it has to follow buildForm, which holds for a call from
// a derived constructor's body.
void OpenDeviceConfirm::setTexts(const QString &title, const QString &text, const QString &accept,
                                 const QString &reject)
{
    setWindowTitle(title);
    m_label->setText(text);
    m_btnAccept->setText(accept);
    m_btnReject->setText(reject);
}

void OpenDeviceConfirm::respond(Answer answer)
{
    if (m_answered) {
        return;
    }
    // Set before any signal goes out, so a slot that closes the prompt re-enters through
    // closeEvent and returns at the check above. It is also set when the meeting is over, which
    // keeps the following close from repeating this path.
    m_answered = true;
    if (MeetingScope::isOver(m_meeting)) {
        // Neither the host who asked nor one of a later meeting gets this
        // answer, and nothing is turned on.
        qInfo() << "OpenDeviceConfirm: the meeting of the request is over, no answer";
        return;
    }
    const bool accept = answer == Answer::Accept;
    uint32_t asker = 0;
    // For example, a request with CMD "require_camera" and FROM 7, when accepted, sends
    // "require_camera" with type "response" and action "accept" to peer 7 alone.
    if (readAsker(m_request, asker)) {
        const QString cmd = JsonRead::text(m_request, "CMD");
        const json body = {{"type", "response"}, {"action", accept ? "accept" : "reject"}};
        emit sigSendSigling(cmd, body, asker, Room::ScopePeer);
    } else {
        qWarning() << "OpenDeviceConfirm::respond: the request names no asker, no answer sent";
    }
    // The local signal does not depend on the reply: it is emitted even if the request named no
    // usable asker.
    if (accept) {
        emit sigAccept();
    } else {
        emit sigReject();
    }
}

void OpenDeviceConfirm::answerAndClose(Answer answer)
{
    // The answer must come before close(), because closeEvent answers Reject to anything still
    // open and would turn an Accept into a rejection.
    respond(answer);
    close();
}

void OpenDeviceConfirm::closeEvent(QCloseEvent *event)
{
    // Has no effect after a button click: Accept sets m_answered first, so this Reject is dropped.
    respond(Answer::Reject);
    BaseShadowWidget::closeEvent(event);
}
