// The new-message popup and its card: which pushed messages fill the card,
// when the popup shows, and how long.

#include "fakeappcontext.h"
#include "fakeservices.h"

#include "screenshot.h"

#include "base/textutils.h"
#include "meeting/panels/chatmessagehtml.h"
#include "meeting/panels/chatmessagepromptwidget.h"
#include "meeting/panels/chatmsgcontentwidget.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

constexpr uint32_t kSelf = 7;
constexpr uint32_t kAnn = 3;
constexpr uint32_t kBob = 9;

// A topeer of 0 addresses everybody. The nickname travels in the message apart from the sender's
// id, so a message with id 0 can still name its sender.
Message message(int id, const QString &title, uint32_t topeer, uint32_t from,
                const QString &nickname)
{
    Message m;
    m.id = id;
    m.title = title;
    m.nickname = nickname;
    m.inputtime = QStringLiteral("10:05");
    m.topeer = topeer;
    m.peerid = from;
    return m;
}

// The sender line is HTML, so it goes through a QTextDocument and the checks compare only the text
// a reader sees, whatever markup surrounds the names.
QString visible(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

// One set of fake services lives for the whole run and init() puts it back to a known state. Each
// test creates its own popup inside a shown window, sends messages with push() and reads the
// popup's state directly afterwards.
class tst_ChatPrompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void whenShown_data();
    void whenShown();
    void displayTime();
    void closeButton();
    void longTextIsCut();
    void screenshots_data();
    void screenshots();

private:
    void push(const Message &m);

    std::unique_ptr<FakeServices> m_fakes;
};

void tst_ChatPrompt::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
}

void tst_ChatPrompt::cleanupTestCase()
{
    m_fakes.reset();
}

// Runs before each test and each data row, so a setting changed by one whenShown() row does not
// reach the next. The setting starts at "0", under which the popup may show.
void tst_ChatPrompt::init()
{
    m_fakes->resetFakes();
    m_fakes->context()->userConfig().setPromptNewMsg(QStringLiteral("0"));
    m_fakes->room()->setCurrentId(kSelf);
    m_fakes->room()->setPeer(kSelf, QStringLiteral("Self"));
    m_fakes->room()->setPeer(kAnn, QStringLiteral("Ann"));
    m_fakes->room()->setPeer(kBob, QStringLiteral("Bob"));
}

void tst_ChatPrompt::push(const Message &m)
{
    // The message is emitted through the kernel side of the fake service, then flush() finishes
    // the delivery. Callers look at the popup right after push() without waiting themselves, and
    // they pass a temporary message that lives only until push() returns.
    m_fakes->message()->emitOnKernel([&](FakeMessageService *s) { emit s->sigNewMessage(m); });
    m_fakes->flush();
}

void tst_ChatPrompt::whenShown_data()
{
    // The cells must have exactly the column's type, hence 0u and the uint32_t constants. String
    // literals are the exception, as Qt Test turns them into QString.
    QTest::addColumn<uint32_t>("topeer");
    QTest::addColumn<uint32_t>("from");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<QString>("setting");
    // The card's sender line afterwards ("" = untouched), and whether it shows.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("shown");

    QTest::newRow("to everybody") << 0u << kAnn << false << "0"
                                  << "Ann said to All users" << true;
    QTest::newRow("to me") << kSelf << kAnn << false << "0"
                           << "Ann said to Me" << true;
    // An empty line means the message is ignored altogether and the card keeps its placeholder
    // texts. That differs from the rows "panel open" and "switched off", where the card is filled
    // but the popup stays hidden.
    QTest::newRow("between two others") << kBob << kAnn << false << "0" << QString() << false;
    QTest::newRow("my own to everybody") << 0u << kSelf << false << "0" << QString() << false;
    // No peer is registered under id 0, so the name "Ann" can only come from the message's own
    // nickname.
    QTest::newRow("no sender id") << 0u << 0u << false << "0"
                                  << "Ann said to All users" << true;
    QTest::newRow("panel open") << 0u << kAnn << true << "0"
                                << "Ann said to All users" << false;
    QTest::newRow("switched off") << kSelf << kAnn << false << "1"
                                  << "Ann said to Me" << false;
    QTest::newRow("other setting value") << 0u << kAnn << false << "2"
                                         << "Ann said to All users" << true;
}

void tst_ChatPrompt::whenShown()
{
    QFETCH(uint32_t, topeer);
    QFETCH(uint32_t, from);
    QFETCH(bool, panelOpen);
    QFETCH(QString, setting);
    QFETCH(QString, line);
    QFETCH(bool, shown);
    m_fakes->context()->userConfig().setPromptNewMsg(setting);
    QWidget window;
    window.resize(800, 600);
    // The parent has to be shown first: isVisible() of a child is false as long as its window is
    // hidden.
    window.show();
    // The window owns the popup and deletes it when the test returns.
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    popup->setChatPanelOpen(panelOpen);
    QSignalSpy prompts(popup, &ChatMessagePromptWidget::SigchatMsgPrompt);

    // For a sender id of 0 the nickname is Ann's; otherwise it is looked up, so id 7 gives "Self".
    push(message(1, QStringLiteral("<b>hi</b> [em_1]"), topeer, from,
                 m_fakes->room()->getPeer(from == 0 ? kAnn : from).displayname));
    ChatMsgContentWidget *card = popup->card();
    QCOMPARE(visible(card->nickNameLabel()), line.isEmpty() ? QStringLiteral("NickName") : line);
    // Compared raw, unlike the sender line: the label must hold the title exactly as sent, with
    // its tags and its [em_1] code.
    QCOMPARE(card->contentLabel()->text(),
             line.isEmpty() ? QStringLiteral("Content") : QStringLiteral("<b>hi</b> [em_1]"));
    QCOMPARE(popup->isVisible(), shown);
    QCOMPARE(prompts.count(), shown ? 1 : 0);
    QCOMPARE(popup->isDisplayTimerActive(), shown);
    if (shown) {
        // Checked against the constant and then the constant against 3000, so that changing the
        // constant alone also fails here.
        QCOMPARE(popup->displayTimerInterval(), ChatMessagePromptWidget::kDisplayMs);
        QCOMPARE(ChatMessagePromptWidget::kDisplayMs, 3000);
        QVERIFY(card->isVisible());
    }
}

void tst_ChatPrompt::displayTime()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    // The limits of 500 and 800 ms below are chosen for this display time of 1000 ms.
    popup->setDisplayMs(1000);

    push(message(1, QStringLiteral("first"), 0, kAnn, QStringLiteral("Ann")));
    QVERIFY(popup->isVisible());
    // A second message late in the display time shows only itself and starts
    // the time again.
    QTRY_VERIFY(popup->displayTimeLeftMs() < 500);
    push(message(2, QStringLiteral("second"), 0, kBob, QStringLiteral("Bob")));
    QCOMPARE(popup->card()->contentLabel()->text(), QStringLiteral("second"));
    // Without a restart fewer than 500 ms would be left. A restarted timer has nearly 1000, so 800
    // allows about 200 ms for the message to arrive.
    QVERIFY(popup->displayTimeLeftMs() > 800);
    // Opening the chat panel now does not end the shown popup; its time does.
    popup->setChatPanelOpen(true);
    // In whenShown() the panel is opened before the message arrives, and there it keeps the popup
    // hidden. Opened afterwards, it leaves the running timer alone.
    QVERIFY(popup->isVisible());
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY(!popup->isDisplayTimerActive());
}

void tst_ChatPrompt::closeButton()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    push(message(1, QStringLiteral("first"), 0, kAnn, QStringLiteral("Ann")));
    QVERIFY(popup->isVisible());
    QTest::mouseClick(popup->card()->closeButton(), Qt::LeftButton);
    QVERIFY(!popup->isVisible());
    // Closing only hides the popup: the same object takes the next message and shows again.
    push(message(2, QStringLiteral("next"), kSelf, kAnn, QStringLiteral("Ann")));
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->card()->contentLabel()->text(), QStringLiteral("next"));
}

// The card shows a few lines: a text or a name too long to lay out quickly is
// cut and ends in "…".
void tst_ChatPrompt::longTextIsCut()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    // One character over the limit is the smallest name that is cut. The limit counts the
    // characters kept, so the result is that many plus the ellipsis.
    const QString name = QString(ChatMessageHtml::kMaxNameChars + 1, 'n');
    push(message(1, QString(4 * 1024 * 1024, 'w'), 0, kAnn, name));
    QVERIFY(popup->isVisible());
    const QChar ellipsis(0x2026);
    QCOMPARE(popup->card()->contentLabel()->text(),
             QString(ChatMsgContentWidget::kMaxShownChars, 'w') + ellipsis);
    QCOMPARE(visible(popup->card()->nickNameLabel()), QString(ChatMessageHtml::kMaxNameChars, 'n')
                                                          + ellipsis
                                                          + QStringLiteral(" said to All users"));
    // Lets the event loop run with the cut texts in the labels, for at most the default five
    // seconds.
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    // A text of exactly the limit stays whole and gets no ellipsis.
    push(message(2, QString(ChatMsgContentWidget::kMaxShownChars, 's'), 0, kAnn,
                 QStringLiteral("Ann")));
    QCOMPARE(popup->card()->contentLabel()->text(),
             QString(ChatMsgContentWidget::kMaxShownChars, 's'));
}

void tst_ChatPrompt::screenshots_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("line");
    QTest::newRow("en") << ":/talmire_en.qm"
                        << "Ann said to Me";
    QTest::newRow("zh") << ":/talmire_zh.qm"
                        << "Ann 对 我";
}

void tst_ChatPrompt::screenshots()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, line);
    QTranslator translator;
    QVERIFY(translator.load(catalogue));
    // Installed before the popup exists, so the texts it sets from then on come from this row's
    // catalogue.
    QCoreApplication::installTranslator(&translator);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    QWidget window;
    // Children inherit a window's style sheet, so this dark background applies to the popup too,
    // unless a rule of its own overrides it.
    window.setStyleSheet(QStringLiteral("background: rgb(20,20,24);"));
    window.resize(480, 150);
    window.show();
    auto *popup = new ChatMessagePromptWidget(&window);
    popup->hide();
    push(message(1, QStringLiteral("Could you share the agenda again, please?"), kSelf, kAnn,
                 QStringLiteral("Ann")));
    popup->move(40, 30);
    QVERIFY(popup->isVisible());
    QCOMPARE(visible(popup->card()->nickNameLabel()), line);
    // The row's name becomes part of the file name, as in "chatprompt_en", so the two languages do
    // not overwrite each other.
    saveScreenshot(&window, QStringLiteral("chatprompt_") + QLatin1String(QTest::currentDataTag()));
    qApp->setStyleSheet(QString());
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_ChatPrompt)

#include "tst_chatprompt.moc"
