/*
 * Runs the chat panel between the message service, the room service and the form. Incoming
 * messages pass queueEntry, which drops known ids and resolves the addressee, wait in m_pending,
 * and are put into m_messages by appendQueued in id order. Outgoing text goes from the event
 * filter through sendInteractive to sigSendMsg, and comes back through onSendRefused if the server
 * does not take it. The recipient model follows participants joining, leaving and being renamed,
 * with "All users" as its first row. Everything here runs on the panel's own thread; the service
 * is reached by queued signals.
 */
#include "chatmessagewidget.h"

#include "chatlistview.h"
#include "chatmessagehtml.h"
#include "cmsgitemdelegate.h"
#include "customcolorplaceholdertextedit.h"

#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/imessageservice.h"
#include "services/iroomservice.h"
#include "widgets/translucentwindow.h"
#include "widgets/stoast.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr char kContext[] = "ChatMessageWidget";
constexpr char kTypeProperty[] = "type";
// An action without the "type" property also reads as 0, because toInt() of an invalid QVariant is
// 0. A further menu action therefore needs a type of its own other than 0.
constexpr int kCloseWindow = 0;
constexpr int kInnerMargin = 10;
constexpr int kInputPointSize = 10;
const QColor kInputColor(179, 179, 179, 255);
const QColor kEntryColor(255, 255, 255, 255);
constexpr int kSpacerWidth = 45;
constexpr int kSpacerHeight = 20;

const char kScrollBarStyle[] = "QScrollBar:vertical{width:15px;background:rgb(39,41,43);"
                               "padding-bottom:9px;background-position: right;}"
                               "QScrollBar::handle:vertical{width:15px;background:gray;}"
                               "QScrollBar::add-line:vertical{height:0px;width:0px;"
                               "subcontrol-position:bottom;}"
                               "QScrollBar::sub-line:vertical{height:0px;width:0px;"
                               "subcontrol-position:top;}";
} // namespace

ChatMessageWidget::ChatMessageWidget(QWidget *parent)
    : ChatMessageWidget(getKernel(), parent)
{
}

ChatMessageWidget::ChatMessageWidget(IKernel *kernel, QWidget *parent)
    : Widget(parent)
    , m_kernel(kernel)
{
    // Without a kernel both service pointers stay null, and the rest of the class checks them
    // before use: the form still works, with "All users" as the only recipient to start with.
    if (m_kernel) {
        m_messageService = m_kernel->getInterface<IMessageService>();
        m_roomService = m_kernel->getInterface<IRoomService>();
    }
    buildForm();

    QTextCharFormat typing;
    typing.setFontPointSize(kInputPointSize);
    typing.setForeground(kInputColor);
    typing.setFontFamily(QStringLiteral("Microsoft YaHei"));
    m_input->setCurrentCharFormat(typing);
    m_input->setPlaceholderText(tr("enter message..."));

    connect(m_menuButton, &QToolButton::clicked, this,
            &ChatMessageWidget::chatMessageWidgetMenuShow);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_input, &QTextEdit::textChanged, this, &ChatMessageWidget::sendTextEditStatusUpdate);
    m_input->installEventFilter(this);
    connectServices();

    // The history is asked for as soon as the panel exists.
    emit sigGetMsgs();

    // The model can be made after the request above because the answer is queued: it cannot reach
    // onMsgHistory before control is back in the event loop.
    m_messages = new QStandardItemModel(0, 1, this);
    m_view->setModel(m_messages);
    m_view->setWordWrap(true);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // setItemDelegate does not take ownership; the view as parent is what frees the delegate.
    m_view->setItemDelegate(new CMsgItemDelegate(m_view));

    if (m_roomService) {
        connect(m_roomService, &IRoomService::sigPeerJoin, this, &ChatMessageWidget::_appToModel);
        connect(m_roomService, &IRoomService::sigPeerLeave, this, &ChatMessageWidget::_delToModel);
        connect(m_roomService, &IRoomService::sigPeerUpdate, this,
                &ChatMessageWidget::_updateToModel);
    }
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    m_recipients = new QStandardItemModel(this);
    m_peerList->setModel(m_recipients);
    m_chatType->hide();
    // "All users" goes in first and so holds row 0, with id 0. The "(Private)" label relies on
    // this: it is shown for an index above 0.
    PeerInfo everybody;
    everybody.id = 0;
    everybody.displayname = tr("All users");
    _appToModel(everybody);
    for (const PeerInfo &peer : peers) {
        _appToModel(peer);
    }
    // No row chosen (-1: the private recipient left) is not private either.
    connect(m_peerList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_chatType->setVisible(index > 0); });

    m_view->setStyleSheet(QString::fromLatin1(kScrollBarStyle));

    // A single shot of 0 ms fires at the next turn of the event loop. appendQueued starts it again
    // itself while entries are left, so it never runs idle.
    m_appendTimer.setSingleShot(true);
    m_appendTimer.setInterval(0);
    connect(&m_appendTimer, &QTimer::timeout, this, [this] { appendQueued(false); });

    // Comes last, as it needs the message model for the entries and the timer already connected to
    // appendQueued.
    showKeptMessages();
}

ChatMessageWidget::~ChatMessageWidget()
{
    // On its way out the panel's window takes the focus from the input, which
    // puts its hint back and so changes its text; by then this object is a
    // chat panel no more, and nothing of the form may reach it.
    disconnect(m_input, nullptr, this, nullptr);
    disconnect(m_peerList, nullptr, this, nullptr);
    m_input->removeEventFilter(this);

    // The entries go out run by run (see m_runs), with no view to follow them.
    m_view->setModel(nullptr);
    QStandardItem *root = m_messages->invisibleRootItem();
    // Taken in reverse, each run lies again at the row it went in at, because whatever was put in
    // later is already gone. Pushes recorded as (0, 10) and a history put above them as (0, 50) go
    // out as the first 50 rows, then the 10 that are left.
    for (auto run = m_runs.crbegin(); run != m_runs.crend(); ++run) {
        if (run->first + run->second > m_messages->rowCount()) {
            // Rows taken out from outside: the rest is left to the model.
            break;
        }
        root->removeRows(run->first, run->second);
    }
}

// Defined here because the header only forward-declares ChatListView, and the conversion to
// QListView needs its full definition.
QListView *ChatMessageWidget::messageView() const
{
    return m_view;
}

void ChatMessageWidget::buildForm()
{
    setObjectName(QStringLiteral("ChatMessageWidget"));
    setFixedWidth(scaled(kDesignWidth));

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("ChatMessageWidgetInner"));
    m_inner->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_inner);
    auto *layout = new QVBoxLayout(m_inner);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);

    auto *title = new QWidget(m_inner);
    title->setObjectName(QStringLiteral("operatingWidget"));
    title->setFixedHeight(scaled(kTitleHeight));
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setObjectName(QStringLiteral("horizontalLayout"));
    titleLayout->setContentsMargins(0, 0, 0, 0);
    const QSize buttonSize(scaled(kTitleButtonSize), scaled(kTitleButtonSize));
    m_menuButton = new QToolButton(title);
    m_menuButton->setObjectName(QStringLiteral("menu_btn_chatMessage"));
    m_menuButton->setFixedSize(buttonSize);
    m_menuButton->setIcon(QIcon(QStringLiteral(":/Resources/main/menu.png")));
    titleLayout->addWidget(m_menuButton);
    m_title = new QLabel(tr("ChatMessageTitle"), title);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_title, 1);
    m_closeButton = new QPushButton(title);
    m_closeButton->setObjectName(QStringLiteral("close_btn_chatMessage"));
    m_closeButton->setFixedSize(buttonSize);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    // The panel starts docked, with the menu button; setFloatMode swaps the two buttons so that
    // one of them shows at a time.
    m_closeButton->hide();
    titleLayout->addWidget(m_closeButton);
    layout->addWidget(title);

    m_view = new ChatListView(m_inner);
    m_view->setObjectName(QStringLiteral("interactiveWidget"));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An entry can be taller than the view. Scrolling by whole items would jump over parts of it.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(m_view, 1);

    auto *line = new QFrame(m_inner);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);

    auto *tool = new QWidget(m_inner);
    tool->setObjectName(QStringLiteral("widget_tool"));
    tool->setFixedHeight(scaled(kRecipientRowHeight));
    auto *toolLayout = new QHBoxLayout(tool);
    toolLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Only the top and bottom margins are dropped, since the row has a fixed height; left and
    // right keep what the style gives.
    const QMargins margins = toolLayout->contentsMargins();
    toolLayout->setContentsMargins(margins.left(), 0, margins.right(), 0);
    m_sendTo = new QLabel(tr("SendTo:"), tool);
    m_sendTo->setObjectName(QStringLiteral("label_send_to"));
    toolLayout->addWidget(m_sendTo);
    m_peerList = new QComboBox(tool);
    m_peerList->setObjectName(QStringLiteral("comboBox_peerList"));
    m_peerList->setFixedHeight(scaled(kComboHeight));
    m_peerList->setMinimumWidth(scaled(kComboMinWidth));
    toolLayout->addWidget(m_peerList);
    m_chatType = new QLabel(tr("(Private)"), tool);
    m_chatType->setObjectName(QStringLiteral("label_chat_type"));
    toolLayout->addWidget(m_chatType);
    toolLayout->addSpacerItem(
        new QSpacerItem(kSpacerWidth, kSpacerHeight, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(tool);

    auto *send = new QWidget(m_inner);
    send->setObjectName(QStringLiteral("widget_send"));
    send->setFixedHeight(scaled(kInputHeight));
    auto *sendLayout = new QHBoxLayout(send);
    sendLayout->setObjectName(QStringLiteral("horizontalLayout_9"));
    sendLayout->setSpacing(0);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    m_input = new CustomColorPlaceholderTextEdit(send);
    m_input->setObjectName(QStringLiteral("textEdit_chat"));
    m_input->setFixedWidth(scaled(kInputWidth));
    // Pasted markup arrives as its text.
    m_input->setAcceptRichText(false);
    sendLayout->addWidget(m_input);
    layout->addWidget(send);
}

void ChatMessageWidget::connectServices()
{
    if (!m_messageService) {
        return;
    }
    // The service lives on the kernel thread: these connections are queued.
    connect(this, &ChatMessageWidget::sigSendMsg, m_messageService, &IMessageService::sendTo);
    connect(m_messageService, &IMessageService::sigMessageInit, this,
            &ChatMessageWidget::onMsgHistory);
    connect(this, &ChatMessageWidget::sigGetMsgs, m_messageService, &IMessageService::getHistory);
    connect(m_messageService, &IMessageService::sigNewMessage, this,
            &ChatMessageWidget::recvMessage);
    connect(m_messageService, &IMessageService::sigSendMessageRefused, this,
            &ChatMessageWidget::onSendRefused);
}

// What the service took before this panel listened reaches it by no signal,
// and the history asked for may never come (a refused or failed request): the
// panel starts from the service's copy. It reads after connecting, so a
// message taken meanwhile comes both ways and is shown once.
void ChatMessageWidget::showKeptMessages()
{
    if (m_messageService) {
        // Code 0 marks the copy as a successful history. An empty copy queues nothing and only
        // leads to a scroll to the bottom.
        onMsgHistory(0, m_messageService->messages());
    }
}

void ChatMessageWidget::setFloatMode(bool floating)
{
    m_detached = floating;
    m_closeButton->setVisible(floating);
    m_menuButton->setVisible(!floating);
}

void ChatMessageWidget::enableSendMessage(bool on)
{
    // The box is emptied both when chat is closed and when it is opened again, so a draft does not
    // survive either change. The disabled input is also the sign by which onSendRefused knows that
    // chat is closed.
    m_input->clear();
    m_input->setPlaceholderText(on ? tr("enter message...")
                                   : tr("The host has closed member text discussion"));
    m_input->setEnabled(on);
}

void ChatMessageWidget::sendInteractive()
{
    // A box that shows its hint holds nothing typed.
    if (m_input->isShowingPlaceholder()) {
        return;
    }
    const QString text = m_input->toPlainText();
    if (text.isEmpty()) {
        return;
    }
    if (m_peerList->currentIndex() < 0) {
        // The private recipient left: the text waits until the user chooses.
        SToast::instance()->setMessageVDuration(this, m_peerList->placeholderText());
        return;
    }
    // The id is read from the row's data because rows move up when a participant leaves. Row 0
    // gives 0, which enqueue reads as a message to everybody.
    const uint32_t topeer = m_peerList->currentData(kPeerIdRole).toUInt();
    emit sigSendMsg(text, topeer);
    // The box is emptied without waiting for the server; a refusal brings the text back through
    // onSendRefused.
    m_input->clear();
}

void ChatMessageWidget::onSendRefused(uint32_t errcode, QString text, uint32_t topeer)
{
    Q_UNUSED(topeer)
    qWarning() << "ChatMessageWidget: the server refused a message, code" << errcode;
    // The text comes back unless chat was closed meanwhile (which empties the box).
    if (m_input->isEnabled()) {
        const QString typed = m_input->isShowingPlaceholder() ? QString() : m_input->toPlainText();
        // The refused text goes above what was typed since: "a" refused while "b" is in the box
        // gives "a", a line feed and "b". A hint in the box does not count as typed.
        m_input->setPlainText(typed.isEmpty() ? text : text + QLatin1Char('\n') + typed);
        m_input->moveCursor(QTextCursor::End);
    }
    SToast::instance()->setMessageVDuration(this, tr("The message could not be sent"));
}

// Messages are taken in as they come (addressee, order, the unread count) and
// added to the list at the next turn of the event loop, many at a time: a
// burst then costs the list one insertion and one scroll per slice instead of
// one per message.
void ChatMessageWidget::onMsgHistory(uint32_t errcode, QList<Message> msgs)
{
    // A failed request adds no entries, but the list is still scrolled to the bottom below.
    if (errcode == 0 && !msgs.isEmpty()) {
        // The own id and the participants are fetched once for the whole batch, not for each
        // message.
        const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
        const QMap<uint32_t, PeerInfo> peers
            = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
        for (const Message &msg : msgs) {
            queueEntry(msg, self, peers);
        }
    }
    m_scrollPending = true;
    scheduleAppend();
}

void ChatMessageWidget::recvMessage(Message msg)
{
    // A message shown already (the history brought it) is no news.
    if (m_shownIds.contains(msg.id)) {
        return;
    }
    emit sigReceiveMsgs();
    const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    queueEntry(msg, self, peers);
    m_scrollPending = true;
    scheduleAppend();
}

// Adds the entry before it returns instead of at the next turn. appendQueued(true) empties the
// whole queue, so messages that were waiting go in with it. It does not ask for a scroll; one
// already asked for is carried out.
void ChatMessageWidget::appendMessage(Message msg)
{
    const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    if (queueEntry(msg, self, peers)) {
        appendQueued(true);
    }
}

void ChatMessageWidget::insertForTesting(const QList<Message> &msgs)
{
    const uint32_t self = m_roomService ? m_roomService->getCurrentId() : 0;
    const QMap<uint32_t, PeerInfo> peers
        = m_roomService ? m_roomService->getPeers() : QMap<uint32_t, PeerInfo>();
    for (const Message &msg : msgs) {
        // Goes past the check against m_shownIds, so an id that is already listed reaches
        // appendQueued and has to be dropped there.
        enqueue(msg, self, peers);
    }
    appendQueued(true);
}

bool ChatMessageWidget::queueEntry(const Message &msg, uint32_t self,
                                   const QMap<uint32_t, PeerInfo> &peers)
{
    return !m_shownIds.contains(msg.id) && enqueue(msg, self, peers);
}

bool ChatMessageWidget::enqueue(const Message &msg, uint32_t self,
                                const QMap<uint32_t, PeerInfo> &peers)
{
    QString addressee;
    // Tested before the own id, because self is 0 when there is no room service: a message to
    // everybody must not be labelled as one to "Me".
    if (msg.topeer == 0) {
        addressee = tr("All users");
    } else if (msg.topeer == self) {
        addressee = tr("Me");
    } else if (peers.contains(msg.topeer)) {
        addressee = peers.value(msg.topeer).displayname;
    } else {
        // The id is not recorded here, so a later history can still bring this message once its
        // addressee is known.
        return false;
    }
    // The name is stored with the message because the participant may have left by the time the
    // entry is built.
    m_pending.push_back({msg, addressee});
    // Recorded when queued, not when listed: a message that comes by push and by history before
    // the next append is queued once.
    m_shownIds.insert(msg.id);
    return true;
}

void ChatMessageWidget::scheduleAppend()
{
    // A timer that is already running will take this entry along with the others.
    if (!m_appendTimer.isActive()) {
        m_appendTimer.start();
    }
}

QString ChatMessageWidget::entryHtml(const PendingEntry &entry) const
{
    const Message &msg = entry.message;
    // Names and the time are cut at 100 characters and end in an ellipsis; the message text gets a
    // line of its own instead, which says how much is shown.
    const auto name = [](const QString &text) {
        bool cut = false;
        const QString shown
            = ChatMessageHtml::shownPart(text, ChatMessageHtml::kMaxNameChars, &cut);
        return cut ? shown + QChar(0x2026) : shown;
    };
    bool cut = false;
    // The raw text is cut before build escapes it, so the limit counts the characters of the
    // message and not those of the markup.
    ChatMessageHtml::Entry html{
        name(msg.nickname), name(entry.addressee), name(msg.inputtime),
        ChatMessageHtml::shownPart(msg.title, ChatMessageHtml::kMaxTextChars, &cut)};
    if (cut) {
        const QLocale locale;
        // Takes the real length of the shown part, not the limit: of 2500 characters 2000 are
        // shown, or 1999 if the cut would split a surrogate pair.
        html.cutMark
            = tr("Message too long: the first %1 of its %2 characters are shown")
                  .arg(locale.toString(html.title.size()), locale.toString(msg.title.size()));
    }
    // The formats are declared in ChatMessageHtml but are looked up in this class's translation
    // context, the one tr() uses here, so their translations must stand there.
    const ChatMessageHtml::Formats formats{
        QCoreApplication::translate(kContext, ChatMessageHtml::kSenderFormat),
        QCoreApplication::translate(kContext, ChatMessageHtml::kTimeFormat),
        QCoreApplication::translate(kContext, ChatMessageHtml::kTextFormat)};
    return ChatMessageHtml::build(html, dpiScale(), formats);
}

// The row must exist: item() returns null for one that does not.
int ChatMessageWidget::idOfRow(int row) const
{
    return m_messages->item(row)->data(kMessageIdRole).toInt();
}

int ChatMessageWidget::rowForId(int id) const
{
    const int rows = m_messages->rowCount();
    // The usual case of a newer message is settled by one look at the last row. It also guarantees
    // the search below a row whose id is not smaller than the one sought.
    if (rows == 0 || idOfRow(rows - 1) < id) {
        return rows;
    }
    int low = 0;
    int high = rows - 1;
    // Finds the first row whose id is not below the given one. For 25 in 10, 20, 30, 40 it looks
    // at row 1 (20, too small), then at row 2 (30), and returns 2. An id that is listed gives its
    // own row.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (idOfRow(middle) < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void ChatMessageWidget::appendQueued(bool all)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, QStandardItem *>> items;
    // The clock limits the building of the entries; sorting and insertion come on top. With `all`
    // set the time is ignored and the queue is emptied.
    while (!m_pending.empty() && (all || clock.elapsed() < kAppendSliceMs)) {
        auto *item = new QStandardItem(entryHtml(m_pending.front()));
        const int id = m_pending.front().message.id;
        m_pending.pop_front();
        item->setData(id, kMessageIdRole);
        item->setTextAlignment(Qt::AlignLeft);
        item->setForeground(QBrush(kEntryColor));
        item->setEnabled(false);
        item->setSelectable(false);
        item->setEditable(false);
        items.emplace_back(id, item);
    }
    // Messages come in id order as a rule; a history that comes after pushes
    // brings older ones, which go above them. Entries that go to one place go
    // in together: one insertion per slice when the history or the pushes
    // come alone.
    const auto byId = [](const auto &a, const auto &b) { return a.first < b.first; };
    if (!std::is_sorted(items.begin(), items.end(), byId)) {
        // Stable, so that of two entries with the same id the one that came first stands first and
        // is the one kept below.
        std::stable_sort(items.begin(), items.end(), byId);
    }
    QStandardItem *root = m_messages->invisibleRootItem();
    // Each pass puts one run of neighbouring ids in. With 10 and 20 listed and 5, 7, 15, 20, 25 in
    // hand, 5 and 7 go in at row 0, 15 at row 3, 20 is dropped and 25 is appended. The row is
    // looked up anew in each pass because the insertion before it moved the rows.
    for (size_t first = 0; first < items.size();) {
        const int row = rowForId(items[first].first);
        const bool atEnd = row == m_messages->rowCount();
        // The 0 at the end of the list is only a filler: atEnd is tested before nextId wherever it
        // is used.
        const int nextId = atEnd ? 0 : idOfRow(row);
        if (!atEnd && nextId == items[first].first) {
            // One row per id. Dropping it here also keeps every pass taking
            // at least one entry.
            delete items[first].second;
            ++first;
            continue;
        }
        QList<QStandardItem *> run;
        size_t last = first;
        for (; last < items.size() && (atEnd || items[last].first < nextId); ++last) {
            // Compares the ids kept in the pairs, not the items, so it still holds when the entry
            // before was itself a duplicate and is already deleted.
            if (last > first && items[last].first == items[last - 1].first) {
                // The same id twice in one slice: one row.
                delete items[last].second;
                continue;
            }
            run << items[last].second;
        }
        if (atEnd) {
            root->appendRows(run);
        } else {
            root->insertRows(row, run);
        }
        // Only the latest run may grow, as the destructor relies on the order of insertion. After
        // (0, 50), five entries at row 50 make it (0, 55), so messages that come in order stay a
        // single run.
        if (!m_runs.empty() && m_runs.back().first + m_runs.back().second == row) {
            m_runs.back().second += run.size();
        } else {
            m_runs.emplace_back(row, run.size());
        }
        first = last;
    }
    // Done once per slice. The flag stays set until the queue is empty, so the view follows a long
    // burst to its end.
    if (m_scrollPending) {
        m_view->scrollToBottom();
    }
    if (!m_pending.empty()) {
        // The rest waits for another turn, which lets input and painting through between slices.
        m_appendTimer.start();
        return;
    }
    m_scrollPending = false;
}

int ChatMessageWidget::recipientRow(uint32_t id) const
{
    for (int row = 0; row < m_recipients->rowCount(); ++row) {
        if (m_recipients->item(row)->data(kPeerIdRole).toUInt() == id) {
            return row;
        }
    }
    return -1;
}

void ChatMessageWidget::_appToModel(PeerInfo info)
{
    // The own user is no recipient. Id 0 is let through without asking, as it stands for "All
    // users".
    if (m_roomService && info.id != 0 && info.id == m_roomService->getCurrentId()) {
        return;
    }
    auto *item = new QStandardItem(info.displayname);
    item->setData(info.id, kPeerIdRole);
    m_recipients->appendRow(item);
}

void ChatMessageWidget::_delToModel(PeerInfo info)
{
    // Id 0 is not looked up, so the "All users" row cannot be removed.
    const int row = info.id == 0 ? -1 : recipientRow(info.id);
    if (row < 0) {
        return;
    }
    // Both the choice and the name have to be read before the row goes: removing it deletes the
    // item and may move the box's index.
    const bool chosen = row == m_peerList->currentIndex();
    const QString name = m_recipients->item(row)->text();
    m_recipients->removeRow(row);
    if (chosen) {
        // The box would move on to somebody else, who would then get the
        // private text: nobody is chosen until the user chooses again.
        m_peerList->setPlaceholderText(tr("%1 has left, choose who to send to").arg(name));
        // The change to -1 also hides the "(Private)" label, and sendInteractive sends nothing
        // while it lasts.
        m_peerList->setCurrentIndex(-1);
    }
}

void ChatMessageWidget::_updateToModel(PeerInfo info)
{
    // A renamed participant keeps the row, and with it the user's choice; names in entries already
    // listed stay as they were. An unknown id, such as the own one, changes nothing.
    const int row = info.id == 0 ? -1 : recipientRow(info.id);
    if (row >= 0) {
        m_recipients->item(row)->setText(info.displayname);
    }
}

void ChatMessageWidget::sendTextEditStatusUpdate()
{
    // Clearing a QTextEdit can reset its current character format. Setting size and colour again
    // while it is empty keeps the next typed text looking like the first.
    if (m_input->toPlainText().isEmpty()) {
        m_input->setFontPointSize(kInputPointSize);
        m_input->setTextColor(kInputColor);
    }
}

bool ChatMessageWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                m_input->textCursor().insertText(QStringLiteral("\n"));
            } else {
                sendInteractive();
            }
            // The key stops here. Passed on, the editor would add a line break of its own after
            // the text was sent or the new line put in.
            return true;
        }
    }
    return Widget::eventFilter(watched, event);
}

QMenu *ChatMessageWidget::buildWindowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ChatMessageWidgetMenu"));
    menu->setFixedWidth(scaled(kMenuWidth));
    setTranslucentWhereComposited(menu);
    // The menu deletes itself when it closes, so a new one is built for each opening and no
    // pointer to it may be kept.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint
                         | Qt::NoDropShadowWindowHint);
    QAction *close = menu->addAction(tr("Close Window"));
    close->setProperty(kTypeProperty, kCloseWindow);
    connect(menu, &QMenu::triggered, this, &ChatMessageWidget::OnChatMessageWidgetSettingMenu);
    return menu;
}

void ChatMessageWidget::chatMessageWidgetMenuShow()
{
    QMenu *menu = buildWindowMenu();
    // No loop of its own: the meeting may end while it is open, and the menu
    // goes with the panel.
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void ChatMessageWidget::OnChatMessageWidgetSettingMenu(QAction *action)
{
    if (action && action->property(kTypeProperty).toInt() == kCloseWindow) {
        qDebug("close");
        // The panel only reports the wish to close and leaves the rest to whoever listens, unlike
        // the close button, which hides it directly.
        emit sigWidgetClose(this);
    }
}
