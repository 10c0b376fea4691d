/*
 * Checks the application's base helpers with Qt Test: event ids and classes, style sheet scaling,
 * text helpers, folders, and the reading, limiting, skimming and logging of JSON. A slot whose
 * name ends in _data fills a table, and the slot of the same name without the ending then runs
 * once per row, taking its columns by name with QFETCH. Slots run in the order they are declared,
 * after initTestCase. The JSON limits are checked twice from one table: serverJson builds the
 * value, and jsonSkim goes over the same texts without building and must reach the same verdict.
 */
#include "base/events.h"
#include "base/jsonskim.h"
#include "base/jsonutil.h"
#include "base/paths.h"
#include "base/textutils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <cmath>

// Several slots share their name with the free function they test. Inside the class the slot's
// name hides the function, so those calls are written with a leading "::"; without it, dpiScale()
// in the test would name the test itself.
class tst_Base : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this name and calls it once, before the first test.
    void initTestCase();

    void eventIds();
    void eventClasses();

    void styleSheetTokens_data();
    void styleSheetTokens();
    void dpiScale();

    void periodDuration_data();
    void periodDuration();
    void randomStrings();
    void uuid();
    void brToNewline_data();
    void brToNewline();
    void capabilityList();
    void maskSecrets_data();
    void maskSecrets();

    void paths();

    void jsonRead_data();
    void jsonRead();
    void jsonFlagsAndLists();
    void serverJson_data();
    void serverJson();
    void jsonSkim_data();
    void jsonSkim();
    void jsonSkimMembers();
    void deferredJson();
    void jsonForLog_data();
    void jsonForLog();
    void jsonNumberRange_data();
    void jsonNumberRange();
};

void tst_Base::initTestCase()
{
    // Qt derives per-application folders from the names set on the application, so this comes
    // before any test that asks for a path.
    setApplicationIdentity();
}

// The ids are compared with literal numbers, so reordering or inserting an id shows up here as a
// changed value.
void tst_Base::eventIds()
{
    const QList<QPair<int, int>> ids = {
        {EventType::SysPush, 1001},   {EventType::AccessTokenReady, 1002},
        {EventType::RoomJoined, 1005}, {EventType::RoomLeft, 1006},
        {EventType::LoggedIn, 1007},   {EventType::LoggedOut, 1008},
        {EventType::Sigling, 1009},    {EventType::AccessTokenFailed, 1010},
        {EventType::Media, 1011},      {EventType::AllReset, 1999},
    };
    // Collects the ids to catch two types sharing one number, and serves again below for the
    // registration check.
    QSet<int> seen;
    for (const auto &id : ids) {
        QCOMPARE(id.first, id.second);
        QVERIFY(!seen.contains(id.first));
        seen.insert(id.first);
    }
    // A later registration never hands out one of ours again.
    const int other = QEvent::registerEventType(1001);
    // The hint 1001 is SysPush's id and lies within Qt's range for user events (1000 to 65535). Qt
    // grants a hint that is still free, so getting a number outside the set shows that ours were
    // registered and not merely written down as constants.
    QVERIFY(!seen.contains(other));
}

void tst_Base::eventClasses()
{
    // The nested object makes the comparison below cover the whole tree the event carries, not
    // just its top level.
    const json body = {{"type", "MEMBER_IN"}, {"peer", {{"id", 7}}}};
    SysPushEvent push(body);
    QCOMPARE(int(push.type()), SysPushEvent::eventType());
    QCOMPARE(push.data(), body);
    QCOMPARE(int(SiglingEvent(json::object()).type()), EventType::Sigling);
    QCOMPARE(int(MediaEvent(json::object()).type()), EventType::Media);

    BizEvent joined(EventType::RoomJoined, 1004);
    QCOMPARE(int(joined.type()), EventType::RoomJoined);
    QCOMPARE(joined.payload, intptr_t(1004));
    // Without a second argument the payload is 0, so a receiver cannot tell a missing payload from
    // an explicit 0.
    QCOMPARE(BizEvent(EventType::AccessTokenReady).payload, intptr_t(0));
    QCOMPARE(int(AllResetEvent(EventType::AllReset).type()), 1999);
}

// The expected sizes stand in the same order as the tokens in the test's sheet. Scaled sizes are
// cut to whole pixels, not rounded: at 1.5, 25 gives 37.5 and becomes 37px, and 37 gives 55.5 and
// becomes 55px.
void tst_Base::styleSheetTokens_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("expected");
    const QString order = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8");
    QTest::newRow("96 dpi") << 1.0
                            << order.arg("14px", "16px", "18px", "20px", "25px", "30px", "37px",
                                         "50px");
    QTest::newRow("144 dpi") << 1.5
                             << order.arg("21px", "24px", "27px", "30px", "37px", "45px", "55px",
                                          "75px");
}

void tst_Base::styleSheetTokens()
{
    QFETCH(double, scale);
    QFETCH(QString, expected);
    const QString sheet = QStringLiteral(
        "BASE_SCALED_SIZE MEDIUM_SCALED_SIZE LARGE_SCALED_SIZE SUPPER_SCALED_SIZE "
        "TOP_SCALED_SIZE MOST_SCALED_SIZE TITLE_SCALED_SIZE SECTION_SCALED_SIZE");
    QCOMPARE(scaleStyleSheet(sheet, scale), expected);
    // Every occurrence is replaced, and the replacement is case-sensitive.
    QCOMPARE(scaleStyleSheet(QStringLiteral("font-size:BASE_SCALED_SIZE;x:BASE_SCALED_SIZE;"
                                            "base_scaled_size"),
                             1.0),
             QStringLiteral("font-size:14px;x:14px;base_scaled_size"));
}

void tst_Base::dpiScale()
{
    // The scale is relative to 96 dpi: 120 / 96 = 1.25. A 14 pixel size then gives 17.5, which the
    // int conversion cuts to 17. A dpi of 0 falls back to 1.0, so that sizes do not collapse to
    // nothing.
    QCOMPARE(dpiScaleForLogicalDpi(120), 1.25);
    QCOMPARE(int(14 * dpiScaleForLogicalDpi(120)), 17);
    QCOMPARE(dpiScaleForLogicalDpi(0), 1.0);
    // The order of these lines matters: the first reading shows the value in force before the
    // screen is looked at, and the reading after initScreenDpi shows the measured one. Both are
    // 1.0 because 96 / 96 is 1, so the test depends on the font dpi set in its environment.
    QCOMPARE(::dpiScale(), 1.0); // before initScreenDpi
    initScreenDpi();             // QT_FONT_DPI=96 in the test environment
    QCOMPARE(::dpiScale(), 1.0);
    QVERIFY(QDir(allUserDataPath()).exists());
}

// Well-formed text gives end minus start: 08:30 to 10:00 is 90 minutes, or 5400 seconds. An end
// before the start gives a negative number and is not taken as the next day, so callers have to
// expect one. A missing dash or colon gives 0, but a part that is not a number counts as 0 while
// the rest still counts: "aa:30" is read as 00:30, which leaves 570 minutes, or 34200 seconds.
void tst_Base::periodDuration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("normal") << "08:30-10:00" << 5400;
    QTest::newRow("no dash") << "08:30" << 0;
    QTest::newRow("end without colon") << "08:30-10" << 0;
    QTest::newRow("backwards") << "10:00-08:30" << -5400;
    QTest::newRow("not a number") << "aa:30-10:00" << (10 * 60 - 30) * 60;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("dash only") << "-" << 0;
}

void tst_Base::periodDuration()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(periodDurationSeconds(text), seconds);
}

void tst_Base::randomStrings()
{
    // The length is capped: asking for 100 characters gives 64, so a caller cannot count on the
    // length it asked for beyond that. Asking for 0 gives an empty string.
    QCOMPARE(randomAlnumString(100).size(), 64);
    QCOMPARE(randomAlnumString(0), QString());
    const QString id = randomAlnumString(16);
    QCOMPARE(id.size(), 16);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-z]{16}$")).match(id).hasMatch());
    // The values are random, so the range is tried 200 times; this shows that no draw left it, not
    // that both ends come up.
    for (int i = 0; i < 200; ++i) {
        const int v = randomInt(3, 5);
        QVERIFY(v >= 3 && v <= 5);
    }
    // Equal bounds must give that number, which a range leaving out its upper end could not do.
    QCOMPARE(randomInt(7, 7), 7);
}

// 36 characters are 32 hexadecimal digits and 4 dashes. QUuid's default text adds braces and would
// be 38 long, so the size and the brace check both guard the bare form. The pattern also demands
// lower case.
void tst_Base::uuid()
{
    const QString id = makeUuid();
    QCOMPARE(id.size(), 36);
    QVERIFY(!id.contains('{') && !id.contains('}'));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(id).hasMatch());
    QVERIFY(makeUuid() != id);
}

// The match is exact: "<BR/>" stays as it is. Neighbouring breaks are not merged, so two of them
// give two newlines.
void tst_Base::brToNewline_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("two") << "a<br/>b<br/>" << "a\nb\n";
    QTest::newRow("none") << "plain" << "plain";
    QTest::newRow("case-sensitive") << "a<BR/>b" << "a<BR/>b";
    QTest::newRow("adjacent") << "<br/><br/>" << "\n\n";
}

void tst_Base::brToNewline()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::brToNewline(input), output);
}

// The list does not depend on the device: a named camera and an empty id give the same sizes.
// QList compares element by element, so the order, from the largest size down, is part of what is
// checked.
void tst_Base::capabilityList()
{
    const QList<QSize> expected = {{1920, 1080}, {1280, 720}, {960, 540}, {848, 480},
                                   {720, 540},   {640, 360},  {480, 270}, {320, 180},
                                   {240, 180},   {160, 90}};
    QCOMPARE(GetVideoDevCapabilityList(QStringLiteral("cam-1")), expected);
    QCOMPARE(GetVideoDevCapabilityList(QString()), expected);
}

// Names stay and values become ***. In the first row the value holds an escaped quote, which must
// not be taken for its end, or "et" would remain in the output. A bare number turns into a quoted
// "***", which keeps the text valid JSON. In a URL the value ends at the next "&", so the
// parameters after it survive.
void tst_Base::maskSecrets_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("json password")
        << R"({"mobile":"138","password":"s3cr\"et"})" << R"({"mobile":"138","password":"***"})";
    QTest::newRow("json code number") << R"({"code":123456})" << R"({"code":"***"})";
    QTest::newRow("url token") << "wss://h:8080/?token=abc.def&x=1"
                               << "wss://h:8080/?token=***&x=1";
    QTest::newRow("start link password")
        << "talmirertc://join?roomid=1&password=pw&displayname=a"
        << "talmirertc://join?roomid=1&password=***&displayname=a";
    QTest::newRow("header") << "Authorization: Bearer abc" << "Authorization: ***";
    QTest::newRow("header json") << R"({"Access-Token":"zz"})" << R"({"Access-Token":"***"})";
    QTest::newRow("nothing secret") << R"({"roomnum":"123"})" << R"({"roomnum":"123"})";
    QTest::newRow("token request sign")
        << "api/accesstoken?appkey=K1&timestamp=1600000000&sign=0123abcd"
        << "api/accesstoken?appkey=K1&timestamp=1600000000&sign=***";
    // Text may be cut in the middle of a value. The unclosed value is masked up to the end and
    // gets a closing quote, but the missing brace is not added.
    QTest::newRow("secret cut off by the end") << R"({"roomnum":"1","password":"s3cr)"
                                               << R"({"roomnum":"1","password":"***")";
}

void tst_Base::maskSecrets()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::maskSecrets(input), output);
}

void tst_Base::paths()
{
    // The other data folders below are checked relative to this one, so the test does not depend
    // on the user's home.
    const QString data = writableDataPath();
    QVERIFY(data.endsWith(QStringLiteral("talmire/talmire")));
    QCOMPARE(allUserDataPath(), data + "/alluser/");
    QCOMPARE(logPath(), data + "/alluser/log/");
    // The log folder must exist once its path has been asked for, as must the dump folder further
    // down.
    QVERIFY(QDir(logPath()).exists());
    QCOMPARE(virtualBackgroundPath(), data + "/VirtualBg/");
    const QString dumps = makeProductDataPath(QStringLiteral("CrashReporter"));
    // absolutePath() drops the last part of the data folder, so for <base>/talmire/talmire the
    // dumps go to <base>/talmire/CrashReporter/talmire, beside the data folder and not inside it.
    QCOMPARE(dumps, QFileInfo(data).absolutePath() + "/CrashReporter/talmire");
    QVERIFY(QDir(dumps).exists());
    QVERIFY(allUserDocumentsPath().endsWith(QStringLiteral("/talmire/alluser/")));
    QVERIFY(!resourcesPath().isEmpty());
}

// The number column holds 5 wherever nothing is assigned, because the test starts its variable at
// 5. An empty string counts as given, unlike null. A boolean is taken as a number (true gives 1)
// and a fraction is cut (3.9 gives 3), but a number written as a string is refused. A root that is
// not an object is treated like a missing member and does not throw.
void tst_Base::jsonRead_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("textAssigned");
    QTest::addColumn<bool>("numberAssigned");
    QTest::addColumn<int>("number");
    QTest::newRow("absent") << "{}" << false << false << 5;
    QTest::newRow("null") << R"({"t":null,"n":null})" << false << false << 5;
    QTest::newRow("wrong types") << R"({"t":12,"n":"12"})" << false << false << 5;
    QTest::newRow("empty containers") << R"({"t":[],"n":{}})" << false << false << 5;
    QTest::newRow("given") << R"({"t":"x","n":12})" << true << true << 12;
    QTest::newRow("bool as number") << R"({"t":"","n":true})" << true << true << 1;
    QTest::newRow("float as number") << R"({"t":"y","n":3.9})" << true << true << 3;
    QTest::newRow("not an object") << "[1,2]" << false << false << 5;
}

void tst_Base::jsonRead()
{
    QFETCH(QString, object);
    QFETCH(bool, textAssigned);
    QFETCH(bool, numberAssigned);
    QFETCH(int, number);
    const json j = json::parse(object.toStdString());
    // The starting values stand for a caller's defaults: get() reports whether it assigned, and
    // must leave the variable alone when it did not.
    QString text = QStringLiteral("keep");
    int n = 5;
    QCOMPARE(JsonRead::get(j, "t", text), textAssigned);
    QCOMPARE(JsonRead::get(j, "n", n), numberAssigned);
    QCOMPARE(n, number);
    if (!textAssigned) {
        QCOMPARE(text, QStringLiteral("keep"));
    }
}

void tst_Base::jsonFlagsAndLists()
{
    const json j = json::parse(
        R"({"b":1,"s":true,"z":0,"w":"1","list":["a",2,"b"],"u":4294967295,"name":"中文"})");
    bool b = false;
    QVERIFY(!JsonRead::get(j, "b", b)); // a plain boolean needs a JSON boolean
    // getFlag() takes a JSON boolean or a number, but not the string "1". The order of the calls
    // matters: b is true before "z" is read, so finding it false afterwards shows that the 0 was
    // really written.
    QVERIFY(JsonRead::getFlag(j, "b", b) && b);
    QVERIFY(JsonRead::getFlag(j, "s", b) && b);
    QVERIFY(JsonRead::getFlag(j, "z", b) && !b);
    QVERIFY(!JsonRead::getFlag(j, "w", b));
    QStringList list;
    // An element that is not a string is left out and does not spoil the list: ["a",2,"b"] gives
    // two entries.
    QVERIFY(JsonRead::get(j, "list", list));
    QCOMPARE(list, QStringList({"a", "b"}));
    // This is the largest uint32_t; reading it by way of a signed int would lose it.
    QCOMPARE(JsonRead::value<uint32_t>(j, "u", 0), 4294967295u);
    QCOMPARE(JsonRead::text(j, "name"), QStringLiteral("中文"));
    QCOMPARE(JsonRead::text(j, "missing", QStringLiteral("d")), QStringLiteral("d"));
    // The type has to be known to Qt by its name "json" before it can be looked up that way, as
    // queued signals do with their arguments.
    registerJsonMetaType();
    QVERIFY(QMetaType::type("json") != QMetaType::UnknownType);
    const QVariant v = QVariant::fromValue(j);
    QCOMPARE(v.value<json>(), j);
}

void tst_Base::serverJson_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("refusal");
    // nested(3) gives "[[[]]]", while objects(2) gives {"a":{"a":1}}. Both are valid JSON at any
    // depth, so depth alone can be the reason for a refusal.
    auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    auto objects = [](int depth) {
        QByteArray text;
        for (int i = 0; i < depth; ++i) {
            text += "{\"a\":";
        }
        return text + "1" + QByteArray(depth, '}');
    };
    QTest::newRow("flat") << QByteArray(R"({"a":[1,2,{"b":null}]})") << int(JsonRefusal::None);
    QTest::newRow("64 levels") << nested(kMaxServerJsonDepth) << int(JsonRefusal::None);
    QTest::newRow("65 levels") << nested(kMaxServerJsonDepth + 1) << int(JsonRefusal::TooDeep);
    QTest::newRow("65 object levels")
        << objects(kMaxServerJsonDepth + 1) << int(JsonRefusal::TooDeep);
    // Parsing that goes one call deeper per level could run out of stack here, so the refusal has
    // to come at the limit and not after the whole text is read.
    QTest::newRow("100,000 levels") << nested(100000) << int(JsonRefusal::TooDeep);
    // The text is both too deep and unfinished. Too deep is expected, because the limit is passed
    // long before the missing brackets can be noticed.
    QTest::newRow("deep and unterminated") << QByteArray(100000, '[') << int(JsonRefusal::TooDeep);
    // The two quotes come on top of the limit, so the text is two bytes too long but otherwise
    // valid JSON.
    QTest::newRow("too large") << '"' + QByteArray(kMaxServerJsonBytes, 'a') + '"'
                               << int(JsonRefusal::TooLarge);
    QTest::newRow("not JSON") << QByteArray("{\"a\":") << int(JsonRefusal::Syntax);
    QTest::newRow("empty") << QByteArray() << int(JsonRefusal::Syntax);
    QTest::newRow("text after the value") << QByteArray("{\"a\":1} 2") << int(JsonRefusal::Syntax);
    // The brackets reach the permitted depth without passing it, so the stray x is what gets
    // reported.
    QTest::newRow("syntax error inside a deep value")
        << QByteArray(kMaxServerJsonDepth, '[') + "x" << int(JsonRefusal::Syntax);
    QTest::newRow("values of every kind")
        << QByteArray(R"([{"s":"\u00e9","i":-3,"u":18446744073709551615,"f":1.5e3,"t":true,"n":null},[]])")
        << int(JsonRefusal::None);
}

void tst_Base::serverJson()
{
    QFETCH(QByteArray, text);
    QFETCH(int, refusal);
    // Starts with old content, so that a refusal must be seen to replace it with null. A caller
    // that ignores the result then cannot go on with the previous value.
    json value = json{{"old", 1}};
    QString why;
    QCOMPARE(int(parseServerJson(text, value, &why)), refusal);
    if (refusal == int(JsonRefusal::None)) {
        QCOMPARE(value, json::parse(text.toStdString()));
        QVERIFY(why.isEmpty());
    } else {
        QVERIFY(value.is_null());
        QVERIFY(!why.isEmpty());
    }
}

// The skimmer must accept and refuse exactly what building accepts and refuses,
// so the rows of serverJson are run again, with grammar corners of its own.
void tst_Base::jsonSkim_data()
{
    // This also declares the two columns, so they are not added again here.
    serverJson_data();
    // Covers number forms, broken literals, escapes, lone and paired surrogates, stray commas and
    // white space. The nines test magnitude and not length: a double ends near 1.8e308, so 300
    // digits fit and 400 do not.
    const QList<QByteArray> texts = {
        "0", "-0", "01", "1.", ".5", "-", "+1", "1e", "1e+", "1E-2", "-12.5e+3", "1e400",
        "-1e400", "1e-400", QByteArray(400, '9'), QByteArray(300, '9'), "tru", "true ", "nul",
        "nullx", "\"\\x\"", "\"\\u12\"", "\"\\u00e9\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"\\ud800\"",
        "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\ud83d\\ude00\"", "\"a\tb\"", "\"open",
        "[1,]", "[,1]", "{\"a\":1,}", "{,}", "{\"a\" 1}", "{1:2}", "{\"a\":1 \"b\":2}",
        " \t\n\r{ \"a\" : [ 1 , { } ] } \r\n", "[]", "{}", "\"\"", "[[[]]]x", "]"};
    for (const QByteArray &text : texts) {
        json value;
        // The verdict is taken from the building parser and not written by hand, so the skimmer is
        // held to what that parser really does, even in corners where the choice is debatable.
        const JsonRefusal expected = parseServerJson(text, value);
        QByteArray name = text.left(40);
        // Control characters would garble the row's name in the test output. The cast is needed
        // where char is signed: UTF-8 bytes from 0x80 up would be negative there and be replaced
        // as well.
        std::replace_if(name.begin(), name.end(), [](char c) { return uchar(c) < 0x20; }, '.');
        QTest::addRow("%s", name.constData()) << text << int(expected);
    }
    // Three UTF-8 bytes per character: short in characters, too long in bytes.
    QByteArray wide = "\"";
    // Dividing by 3 and adding 1 passes the limit whatever the remainder: a limit of 100 would
    // give 34 characters, or 102 bytes. In UTF-16 that is 34 units, so a skimmer that compared the
    // string's size with the limit would let it through.
    for (int i = 0; i < kMaxServerJsonBytes / 3 + 1; ++i) {
        wide += "\xe4\xb8\xad";
    }
    QTest::newRow("too large in UTF-8 only") << wide + "\"" << int(JsonRefusal::TooLarge);
}

void tst_Base::jsonSkim()
{
    QFETCH(QByteArray, text);
    QFETCH(int, refusal);
    // The skimmer reads UTF-16, while the table holds UTF-8 as the building parser takes it.
    const QString utf16 = QString::fromUtf8(text);
    JsonSkim skim;
    QString why;
    QCOMPARE(int(skim.skim(utf16, &why)), refusal);
    // A reason is given exactly when the text is refused.
    QCOMPARE(why.isEmpty(), refusal == int(JsonRefusal::None));
}

void tst_Base::jsonSkimMembers()
{
    const QString text = QStringLiteral(
        R"( { "meta" : {"type":"notice", "request_id":"r\u0031", "deep":{"x":1}},)"
        R"("list":[{"inArray":1}], "body":1, "b\u006fdy":2, "body" : {"type":"中文"} } )");
    JsonSkim skim;
    QCOMPARE(int(skim.skim(text)), int(JsonRefusal::None));
    QVERIFY(skim.rootIsObject());
    QVERIFY(skim.escapedKeys());

    // find() takes the index of the parent, with -1 for the root, and returns the member's index
    // or -1 when there is none.
    const int meta = skim.find(-1, QLatin1String("meta"));
    QVERIFY(meta >= 0);
    QCOMPARE(int(skim.member(meta).kind), int(JsonSkim::Kind::Object));
    QStringView type;
    QVERIFY(skim.plainString(skim.find(meta, QLatin1String("type")), type));
    QCOMPARE(type.toString(), QStringLiteral("notice"));
    // An escaped value cannot be read from the text as it stands.
    QVERIFY(!skim.plainString(skim.find(meta, QLatin1String("request_id")), type));
    // Only two levels are recorded, and nothing inside arrays.
    QCOMPARE(skim.find(skim.find(meta, QLatin1String("deep")), QLatin1String("x")), -1);
    // The array itself is recorded as a member of the root, but its contents are not, so a name
    // inside it is not found.
    QCOMPARE(skim.find(skim.find(-1, QLatin1String("list")), QLatin1String("inArray")), -1);
    // The last of repeated names wins, as when the text is built.
    const int body = skim.find(-1, QLatin1String("body"));
    // "body" occurs as 1, as 2 under its escaped spelling, and as an object; value() gives the
    // source text of the last one.
    QCOMPARE(skim.value(body).toString(), QStringLiteral(R"({"type":"中文"})"));
    QVERIFY(skim.plainString(skim.find(body, QLatin1String("type")), type));
    QCOMPARE(type.toString(), QStringLiteral("中文"));
    // "meta" exists in the root but not in body: the search stays among the given parent's own
    // members.
    QCOMPARE(skim.find(body, QLatin1String("meta")), -1);

    // The same skimmer is used again on purpose: the members of the previous text must be gone,
    // and the "meta" inside the array must not count as the root's.
    QCOMPARE(int(skim.skim(QStringLiteral("[{\"meta\":1}]"))), int(JsonRefusal::None));
    QVERIFY(!skim.rootIsObject());
    QCOMPARE(skim.find(-1, QLatin1String("meta")), -1);
}

void tst_Base::deferredJson()
{
    const QString text = QStringLiteral(R"({"body":{"a":[1,"é"]},"bad":1e400})");
    // The two numbers are the start and the end, end excluded, counted in UTF-16 units: the
    // object's brace is at 8 and its closing one at 20. The é is one unit here but two bytes in
    // UTF-8, so byte offsets would be wrong.
    const DeferredJson body(text, 8, 21);
    QVERIFY(!body.built());
    QCOMPARE(body.value(), json::parse(R"({"a":[1,"é"]})"));
    QVERIFY(body.built());
    // Equal addresses show that the value is built once and kept, not built anew at each call.
    QCOMPARE(&body.value(), &body.value());

    const DeferredJson bad(text, 28, 33);
    // This has to come before value() is called, and the test fails if the warning does not
    // appear. The range 28 to 33 is exactly 1e400, which no double can hold, so the value becomes
    // null.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JSON value dropped: ")));
    QVERIFY(bad.value().is_null());
    QCOMPARE(DeferredJson(json{{"k", 1}}).value(), (json{{"k", 1}}));
    QVERIFY(DeferredJson().value().is_null());
}

void tst_Base::jsonForLog_data()
{
    QTest::addColumn<json>("value");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("expected");
    QTest::newRow("compact") << json::parse(R"({"a":[1,2],"b":"x"})") << 100
                             << R"({"a":[1,2],"b":"x"})";
    // Names are matched without regard to case ("Token"), and a secret member is replaced whole,
    // whether it is a string, a number or an object. The members come out in alphabetical order
    // because the JSON library keeps objects sorted, which is why "code" leads.
    QTest::newRow("secret members")
        << json::parse(R"({"password":"p","peer":{"Token":"t","sign":{"x":1}},"code":12})") << 100
        << R"({"code":"***","password":"***","peer":{"Token":"***","sign":"***"}})";
    QTest::newRow("token in a text")
        << json{{"url", "wss://h/?token=abc&x=1"}} << 100 << R"({"url":"wss://h/?token=***&x=1"})";
    // The limit counts the characters before the ellipsis: {"text":" takes 9 of the 20, which
    // leaves room for 11 letters.
    QTest::newRow("cut") << json{{"text", std::string(50, 'a')}} << 20
                         << R"({"text":"aaaaaaaaaaa…)";
    QTest::newRow("cut in a deep array") << json::parse(std::string(60, '[') + std::string(60, ']'))
                                         << 10 << QString(10, '[') + QStringLiteral("…");
    // Five characters at a limit of five: nothing is cut, so no ellipsis is added.
    QTest::newRow("exactly fits") << json{1, 2} << 5 << "[1,2]";
}

void tst_Base::jsonForLog()
{
    QFETCH(json, value);
    QFETCH(int, maxChars);
    QFETCH(QString, expected);
    QCOMPARE(::jsonForLog(value, maxChars), expected);

    // A huge value costs no more than the line it gives.
    const json huge = json::array({std::string(20 * 1024 * 1024, 'z')});
    // Started after the 20 MiB value is built, so that only the logging is timed. The expected
    // size is the 64 characters plus the ellipsis.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::jsonForLog(huge, 64).size(), 64 + 1);
    QVERIFY(clock.elapsed() < 1000);
}

void tst_Base::jsonNumberRange_data()
{
    // Whether each kind of field takes the number; a number it cannot hold
    // leaves the field as it was, like a value of the wrong type.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("toInt");
    QTest::addColumn<bool>("toUint32");
    QTest::addColumn<bool>("toInt64");
    QTest::addColumn<bool>("toUint64");
    QTest::addColumn<bool>("toDouble");
    QTest::newRow("1e300") << "1e300" << false << false << false << false << true;
    QTest::newRow("-1e300") << "-1e300" << false << false << false << false << true;
    // 1e19 lies between the largest int64_t (about 9.22e18) and the largest uint64_t (about
    // 1.84e19), so of the integer fields only the unsigned 64-bit one takes it.
    QTest::newRow("1e19") << "1e19" << false << false << false << true << true;
    QTest::newRow("2^31") << "2147483648" << false << true << true << true << true;
    // Written with a fraction the number is parsed as a double, yet it must be judged by its
    // value, just as in the row before.
    QTest::newRow("2^31 as float") << "2147483648.0" << false << true << true << true << true;
    QTest::newRow("int max") << "2147483647" << true << true << true << true << true;
    QTest::newRow("int min") << "-2147483648" << true << false << true << false << true;
    QTest::newRow("below int min") << "-2147483649" << false << false << true << false << true;
    QTest::newRow("2^32") << "4294967296" << false << false << true << true << true;
    QTest::newRow("uint64 max") << "18446744073709551615" << false << false << false << true
                                << true;
    // A negative number is refused by the unsigned fields and does not wrap round to a huge one.
    QTest::newRow("-1") << "-1" << true << false << true << false << true;
    // The fraction is cut before the range is judged: -0.5 becomes 0, which the unsigned fields
    // can hold.
    QTest::newRow("-0.5 truncates to 0") << "-0.5" << true << true << true << true << true;
}

void tst_Base::jsonNumberRange()
{
    QFETCH(QString, number);
    QFETCH(bool, toInt);
    QFETCH(bool, toUint32);
    QFETCH(bool, toInt64);
    QFETCH(bool, toUint64);
    QFETCH(bool, toDouble);
    // The number is pasted in as text so that its spelling, whole or with a fraction or exponent,
    // decides how the parser stores it.
    const json j = json::parse(QStringLiteral("{\"n\":%1}").arg(number).toStdString());
    // No row of the table gives 7, so finding it afterwards means that the field was left alone.
    int i = 7;
    uint32_t u = 7;
    int64_t l = 7;
    uint64_t ul = 7;
    double d = 7.0;
    QCOMPARE(JsonRead::get(j, "n", i), toInt);
    QCOMPARE(JsonRead::get(j, "n", u), toUint32);
    QCOMPARE(JsonRead::get(j, "n", l), toInt64);
    QCOMPARE(JsonRead::get(j, "n", ul), toUint64);
    QCOMPARE(JsonRead::get(j, "n", d), toDouble);
    if (!toInt) {
        QCOMPARE(i, 7);
    }
    if (!toUint32) {
        QCOMPARE(u, 7u);
    }
    if (!toInt64) {
        QCOMPARE(l, int64_t(7));
    }
    if (!toUint64) {
        QCOMPARE(ul, uint64_t(7));
    }
    // value() gives its fallback where get() refuses. The double is converted to int only in rows
    // that fit, because converting something like 1e300 would be undefined.
    QCOMPARE(JsonRead::value<int>(j, "n", -3), toInt ? int(std::trunc(j["n"].get<double>())) : -3);
}

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included after it because a class with Q_OBJECT defined in a source file needs its generated
// code in the same unit.
QTEST_MAIN(tst_Base)
#include "tst_base.moc"
