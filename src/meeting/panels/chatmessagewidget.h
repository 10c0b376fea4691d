#pragma once

#include "meeting/panels/customcolorplaceholdertextedit.h"
#include "services/message.h"
#include "services/peerinfo.h"
#include "widgets/widget.h"

#include <QMap>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class ChatListView;
class IKernel;
class IMessageService;
class IRoomService;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QToolButton;

// The meeting's chat panel, docked in the meeting window's right-hand panel or
// torn off into a window of its own: the list of chat entries (history and
// pushed messages, each message once by its id, in id order whatever order
// they come in), the choice of recipient
// (everybody or one participant) and the input, where Return sends and
// Shift+Return starts a new line.
class ChatMessageWidget : public Widget
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 280;
    static constexpr int kTitleHeight = 36;
    static constexpr int kTitleButtonSize = 16;
    static constexpr int kRecipientRowHeight = 30;
    static constexpr int kComboHeight = 20;
    static constexpr int kComboMinWidth = 100;
    static constexpr int kInputHeight = 60;
    static constexpr int kInputWidth = 260;
    static constexpr int kMenuWidth = 120;
    // The participant id of a recipient row.
    static constexpr int kPeerIdRole = Qt::UserRole + 1;
    // The message id of an entry: the list is in ascending id order.
    static constexpr int kMessageIdRole = Qt::UserRole + 2;
    // Entries are added in slices of this much work, so that a burst of
    // thousands of messages leaves the window answering in between.
    static constexpr int kAppendSliceMs = 8;

    // Reaches the services of the process kernel.
    explicit ChatMessageWidget(QWidget *parent = nullptr);
    // Reaches the services of `kernel` (a client of its own, in tests).
    ChatMessageWidget(IKernel *kernel, QWidget *parent);
    ~ChatMessageWidget() override;

    void setFloatMode(bool floating) override;
    bool isDetached() const { return m_detached; }

    void appendMessage(Message msg);

    CustomColorPlaceholderTextEdit *input() const { return m_input; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *menuButton() const { return m_menuButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    QListView *messageView() const;
    // Messages taken in and not yet in the list (shown at the next turns of
    // the event loop).
    int pendingEntries() const { return int(m_pending.size()); }
    QStandardItemModel *messageModel() const { return m_messages; }
    QComboBox *recipientBox() const { return m_peerList; }
    QStandardItemModel *recipientModel() const { return m_recipients; }
    QLabel *privateLabel() const { return m_chatType; }
    // The window menu as it opens now (tests trigger its action).
    QMenu *buildWindowMenu();
    // Puts entries for these messages into the list at once, whether their
    // ids are listed already or not: the insertion holds for any ids, not only
    // for those that queueEntry lets through.
    void insertForTesting(const QList<Message> &msgs);

signals:
    void sigSendMsg(QString text, uint32_t topeer);
    void sigGetMsgs();
    void sigWidgetClose(ChatMessageWidget *widget);
    void sigReceiveMsgs();

public slots:
    void enableSendMessage(bool on);
    void sendInteractive();
    void onMsgHistory(uint32_t errcode, QList<Message> msgs);
    void recvMessage(Message msg);
    // The server did not take a sent text: it goes back into the input.
    void onSendRefused(uint32_t errcode, QString text, uint32_t topeer);
    void chatMessageWidgetMenuShow();
    void OnChatMessageWidgetSettingMenu(QAction *action);
    void sendTextEditStatusUpdate();
    void _appToModel(PeerInfo info);
    void _delToModel(PeerInfo info);
    void _updateToModel(PeerInfo info);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void connectServices();
    // Takes in the messages the service keeps now.
    void showKeptMessages();
    struct PendingEntry
    {
        Message message;
        QString addressee;
    };

    // Queues the entry unless its id is listed already or its addressee is
    // unknown (resolved now, as the message arrives); true when queued.
    bool queueEntry(const Message &msg, uint32_t self, const QMap<uint32_t, PeerInfo> &peers);
    // Queues the entry unless its addressee is unknown, listed or not.
    bool enqueue(const Message &msg, uint32_t self, const QMap<uint32_t, PeerInfo> &peers);
    // Adds queued entries to the list, all of them or a slice's worth, each at
    // its place by id (one whose id is listed already is dropped), and scrolls
    // to the bottom when asked to.
    void appendQueued(bool all);
    // The row before which an entry with this id goes.
    int rowForId(int id) const;
    int idOfRow(int row) const;
    void scheduleAppend();
    QString entryHtml(const PendingEntry &entry) const;
    int recipientRow(uint32_t id) const;

    IKernel *m_kernel = nullptr;
    IMessageService *m_messageService = nullptr;
    IRoomService *m_roomService = nullptr;

    QWidget *m_inner = nullptr;
    QToolButton *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_closeButton = nullptr;
    ChatListView *m_view = nullptr;
    QLabel *m_sendTo = nullptr;
    QComboBox *m_peerList = nullptr;
    QLabel *m_chatType = nullptr;
    CustomColorPlaceholderTextEdit *m_input = nullptr;

    QStandardItemModel *m_messages = nullptr;
    QStandardItemModel *m_recipients = nullptr;
    // The ids of the messages shown or queued: a history that comes again
    // after a rejoin adds only what is new.
    QSet<int> m_shownIds;
    // Where each run of entries went into the list (first row, rows), runs
    // that continue one another joined. QStandardItem finds an item's row by
    // searching outwards from the row it went in at: an entry that n older
    // ones went above costs n steps when it is removed, which for a history
    // put above thousands of pushes makes closing the panel quadratic. The
    // panel's end takes the runs out last first, each from where it went in.
    std::vector<std::pair<int, int>> m_runs;
    std::deque<PendingEntry> m_pending;
    bool m_scrollPending = false;
    QTimer m_appendTimer;
    bool m_detached = false;
};
