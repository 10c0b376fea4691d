// The chat entry's rich text: the exact entry, the font sizes at each DPI
// scale, emoticons, and texts from other people that hold markup.

#include "meeting/panels/chatmessagehtml.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QtTest>

namespace {

// The title comes first since it is what the tests vary most; the names have defaults and the time
// is fixed, so expected strings can spell out "10:05". The cut mark is not given here and keeps
// its default; cutMark() sets it afterwards.
ChatMessageHtml::Entry entry(const QString &title, const QString &nickname = QStringLiteral("Ann"),
                             const QString &addressee = QStringLiteral("All users"))
{
    return {nickname, addressee, QStringLiteral("10:05"), title};
}

// The default scale of 1.0 gives the base sizes, 14 and 12 pixels, that goldenEntry() spells out.
QString build(const ChatMessageHtml::Entry &e, double scale = 1.0)
{
    return ChatMessageHtml::build(e, scale, ChatMessageHtml::sourceFormats());
}

// The entry as a reader sees it: one string per line.
QStringList visibleLines(const QString &html)
{
    // Parsing the markup with Qt's own rich text engine shows what survives escaping: a tag that
    // got through would vanish from the plain text instead of standing there as typed.
    QTextDocument document;
    document.setHtml(html);
    QString text = document.toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Empty parts are kept. The entry ends in <br>, so the list ends in an empty string, which the
    // expected lists below include.
    return text.split(QLatin1Char('\n'));
}

// Collects the source of the images in document order, by walking the text fragments of each
// block. The name is the src as the markup gives it, so no image has to exist or load.
QStringList imageNames(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                names << format.toImageFormat().name();
            }
        }
    }
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus "_data" fills the
// table that the other reads, one run per row. The tests share no state: each builds its own
// entry.
class tst_ChatMessageHtml : public QObject
{
    Q_OBJECT

private slots:
    void goldenEntry();
    void fontSizes_data();
    void fontSizes();
    void hostileTexts_data();
    void hostileTexts();
    void emoticons_data();
    void emoticons();
    void emoticonResource_data();
    void emoticonResource();
    void lineFeedsBreakLines();
    void shownPart_data();
    void shownPart();
    void cutMark();
};

// Pins the markup to the character, so a change in tags, colours or order fails here first. The
// title "hi <b>" must come out as "hi &lt;b&gt;".
void tst_ChatMessageHtml::goldenEntry()
{
    QCOMPARE(build(entry(QStringLiteral("hi <b>"))),
             QStringLiteral("<font style=\"font-size:14px\">Ann said to <font "
                            "style=\"font-size:14px\" color=\"#3D95FF\">All users</font></font>"
                            "<br><font style=\"font-size:12px\" color=\"#999999\">10:05</font>"
                            "<br><font style=\"font-size:14px\" color=\"white\">hi &lt;b&gt;"
                            "</font><br>"));
}

void tst_ChatMessageHtml::fontSizes_data()
{
    QTest::addColumn<double>("scale");
    // Sender, addressee, time, text.
    QTest::addColumn<QStringList>("sizes");
    QTest::newRow("1.0") << 1.0 << QStringList{"14", "14", "12", "14"};
    // Sizes are cut to whole pixels, not rounded: 14 × 1.25 = 17.5 gives 17, and at 1.75 the 24.5
    // gives 24. The time's 12 × 1.25 is exactly 15.
    QTest::newRow("1.25") << 1.25 << QStringList{"17", "17", "15", "17"};
    QTest::newRow("1.5") << 1.5 << QStringList{"21", "21", "18", "21"};
    QTest::newRow("1.75") << 1.75 << QStringList{"24", "24", "21", "24"};
    QTest::newRow("2.0") << 2.0 << QStringList{"28", "28", "24", "28"};
}

void tst_ChatMessageHtml::fontSizes()
{
    QFETCH(double, scale);
    QFETCH(QStringList, sizes);
    static const QRegularExpression size(QStringLiteral("font-size:(\\d+)px"));
    QStringList found;
    auto it = size.globalMatch(build(entry(QStringLiteral("x")), scale));
    while (it.hasNext()) {
        found << it.next().captured(1);
    }
    // Comparing whole lists also pins the number of sizes: a font tag without a size, or one too
    // many, fails.
    QCOMPARE(found, sizes);
}

void tst_ChatMessageHtml::hostileTexts_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("addressee");
    QTest::addColumn<QString>("title");

    const QString ann = QStringLiteral("Ann");
    const QString all = QStringLiteral("All users");
    QTest::newRow("bold") << ann << all << QStringLiteral("<b>bold</b> move");
    QTest::newRow("image") << ann << all << QStringLiteral("<img src=\"http://x/y.png\">");
    QTest::newRow("image, emoticon path")
        << ann << all << QStringLiteral("<img src=../Resources/emotions/3.gif>");
    // The ampersand has to be escaped as well: otherwise "&amp;" would show as "&" and "&#65;" as
    // "A".
    QTest::newRow("entity stays as typed") << ann << all << QStringLiteral("&amp; &lt; &#65;");
    QTest::newRow("script") << ann << all << QStringLiteral("<script>alert(1)</script>");
    QTest::newRow("quotes and ampersand") << ann << all << QStringLiteral("say \"a\" & 'b'");
    QTest::newRow("link") << ann << all << QStringLiteral("<a href='http://x'>click</a>");
    QTest::newRow("style closing the line") << ann << all << QStringLiteral("</font><h1>big</h1>");
    QTest::newRow("markup in the sender")
        << QStringLiteral("<b>Ann</b> &amp;") << all << QStringLiteral("hi");
    QTest::newRow("markup in the addressee")
        << ann << QStringLiteral("<i>Bob</i><img src=x>") << QStringLiteral("hi");
    // Names holding place marks must not be filled in again. With chained arg() calls, a sender
    // "%2 %3" put in first would have its own marks replaced by the next values; the line expected
    // is "%2 %3 said to %1".
    QTest::newRow("format marks in names")
        << QStringLiteral("%2 %3") << QStringLiteral("%1") << QStringLiteral("%1");
}

void tst_ChatMessageHtml::hostileTexts()
{
    QFETCH(QString, nickname);
    QFETCH(QString, addressee);
    QFETCH(QString, title);
    const QString html = build(entry(title, nickname, addressee));
    QCOMPARE(visibleLines(html), (QStringList{nickname + QStringLiteral(" said to ") + addressee,
                                              QStringLiteral("10:05"), title, QString()}));
    // Typed image tags yield no image, even when they name the emoticon folder.
    QVERIFY(imageNames(html).isEmpty());
}

void tst_ChatMessageHtml::emoticons_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QString>("visible");
    // An image counts as this one character in a document's plain text.
    const QChar object(QChar::ObjectReplacementCharacter);
    QTest::newRow("one") << QStringLiteral("[em_12]") << QStringList{"../Resources/emotions/12.gif"}
                         << QString(object);
    QTest::newRow("twice") << QStringLiteral(
        "[em_3][em_3]") << QStringList{"../Resources/emotions/3.gif", "../Resources/emotions/3.gif"}
                           << QString(object) + object;
    // A code without digits is still turned into an image, with an empty number in its path;
    // emoticonResource() then finds no resource for that path.
    QTest::newRow("no digits") << QStringLiteral("a[em_]")
                               << QStringList{"../Resources/emotions/.gif"}
                               << QStringLiteral("a") + object;
    QTest::newRow("upper case is text")
        << QStringLiteral("[EM_3]") << QStringList() << QStringLiteral("[EM_3]");
    QTest::newRow("letters are text")
        << QStringLiteral("[em_x1]") << QStringList() << QStringLiteral("[em_x1]");
    QTest::newRow("after markup") << QStringLiteral("<b>[em_8]</b>")
                                  << QStringList{"../Resources/emotions/8.gif"}
                                  << QStringLiteral("<b>") + object + QStringLiteral("</b>");
}

void tst_ChatMessageHtml::emoticons()
{
    QFETCH(QString, title);
    QFETCH(QStringList, images);
    QFETCH(QString, visible);
    const QString html = build(entry(title));
    QCOMPARE(imageNames(html), images);
    QCOMPARE(visibleLines(html).value(2), visible);
}

void tst_ChatMessageHtml::emoticonResource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("resource");
    // The markup's relative .gif path maps to a .png among the program's resources. The rows
    // expecting an empty string are sources that must map to nothing.
    QTest::newRow("number") << "../Resources/emotions/3.gif"
                            << ":/Resources/emotions/3.png";
    QTest::newRow("two digits") << "../Resources/emotions/11.gif"
                                << ":/Resources/emotions/11.png";
    QTest::newRow("no digits") << "../Resources/emotions/.gif" << QString();
    QTest::newRow("path inside") << "../Resources/emotions/../../etc/x.gif" << QString();
    QTest::newRow("other folder") << "../Resources/main/3.gif" << QString();
    QTest::newRow("web address") << "http://x/Resources/emotions/3.gif" << QString();
    QTest::newRow("other type") << "../Resources/emotions/3.png" << QString();
}

void tst_ChatMessageHtml::emoticonResource()
{
    QFETCH(QString, source);
    QFETCH(QString, resource);
    QCOMPARE(ChatMessageHtml::emoticonResource(source), resource);
}

void tst_ChatMessageHtml::lineFeedsBreakLines()
{
    const QString html = build(entry(QStringLiteral("first\nsecond <i>")));
    QVERIFY(html.contains(QStringLiteral("first<br>second &lt;i&gt;")));
    // A raw line feed left in the markup would be shown as a space.
    QVERIFY(!html.contains(QLatin1Char('\n')));
    QCOMPARE(visibleLines(html).mid(2),
             (QStringList{QStringLiteral("first"), QStringLiteral("second <i>"), QString()}));
}

void tst_ChatMessageHtml::shownPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("cut");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("shorter") << "abc" << 5 << "abc" << false;
    QTest::newRow("at the limit") << "abcde" << 5 << "abcde" << false;
    QTest::newRow("longer") << "abcdef" << 5 << "abcde" << true;
    // Six units with a limit of 5 would split the pair, so the result stops at 4, one short of the
    // limit.
    QTest::newRow("pair across the limit") << "abcd" + smile << 5 << "abcd" << true;
    // Here the pair ends exactly at the limit of 4 and stays whole; only "cd" is dropped.
    QTest::newRow("pair before the limit") << "ab" + smile + "cd" << 4 << "ab" + smile << true;
    QTest::newRow("empty") << "" << 5 << "" << false;
}

void tst_ChatMessageHtml::shownPart()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QFETCH(QString, shown);
    QFETCH(bool, cut);
    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails.
    bool wasCut = !cut;
    QCOMPARE(ChatMessageHtml::shownPart(text, maxChars, &wasCut), shown);
    QCOMPARE(wasCut, cut);
}

// A cut text ends in "…" and the mark follows on a line of its own, in the
// time's grey; markup in the mark shows as typed.
void tst_ChatMessageHtml::cutMark()
{
    ChatMessageHtml::Entry e = entry(QStringLiteral("the beginning <b>"));
    // The mark alone brings the "…": this title is short and shown in full, so build() does no
    // shortening here.
    e.cutMark = QStringLiteral("cut <i>here</i>");
    const QString html = build(e);
    QCOMPARE(visibleLines(html), (QStringList{"Ann said to All users", "10:05",
                                              QStringLiteral("the beginning <b>") + QChar(0x2026),
                                              "cut <i>here</i>", QString()}));
    QVERIFY(html.contains(QStringLiteral("<font color=\"#999999\">cut &lt;i&gt;here")));
    // Without a mark no "…" is added.
    QVERIFY(!build(entry(QStringLiteral("whole"))).contains(QChar(0x2026)));
}

QTEST_MAIN(tst_ChatMessageHtml)

#include "tst_chatmessagehtml.moc"
