/*
 * Checks how the record types are filled from JSON, written back, registered as Qt meta-types and
 * copied between threads. The table test parses a base record, applies an update to the same
 * record and reads one field back as a QVariant, which is compared according to the type of the
 * expected value. Separate tests cover local room fields, the JSON round trips and the stream
 * operations of a peer. The last test sends each record by queued call to a Receiver on another
 * thread and reads the Receiver's list once that thread has ended. The meta-type names must be
 * registered before that, which initTestCase() does.
 */
#include "services/records.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

namespace {

// Flattens the streams to "id:type:appData" joined by spaces, so that one string comparison covers
// ids, order and contents. An empty appData leaves a trailing colon: stream A of type 2 without
// data reads "A:2:".
QString streamsText(const PeerInfo &peer)
{
    QStringList parts;
    for (auto it = peer.streams.cbegin(); it != peer.streams.cend(); ++it) {
        parts << QStringLiteral("%1:%2:%3").arg(it.key()).arg(it->streamType).arg(it->appData);
    }
    return parts.join(' ');
}

// Gives "key:id" for each speaker. The key is the position in the JSON array, so the text shows
// both the order of the speakers and any gap a skipped entry left behind.
QString speakersText(const Period &period)
{
    QStringList parts;
    for (auto it = period.speakers.cbegin(); it != period.speakers.cend(); ++it) {
        parts << QStringLiteral("%1:%2").arg(it.key()).arg(it->id);
    }
    return parts.join(' ');
}

// The lookup by name lets a table row pick its field with plain text. A name that is not in the
// map gives an invalid QVariant, which fill() reports as an unknown field. The other field readers
// below work the same way.
QVariant roomField(const Room &r, const QString &field)
{
    const QVariantMap v{
        {"id", r.id},
        {"roomname", r.roomname},
        {"focuspeer", r.focuspeer},
        {"focusstream", r.focusstream},
        {"canjoin", r.canjoin},
        {"videostyle", r.videostyle},
        {"roomlayout", r.roomlayout},
        {"shareusernamefontfamily", r.shareusernamefontfamily},
        {"shareusernamefontsize", r.shareusernamefontsize},
        {"sharesitefontfamily", r.sharesitefontfamily},
        {"sharesitefontsize", r.sharesitefontsize},
        {"fontcolor", r.fontcolor},
        {"sharedefaultlayout", r.sharedefaultlayout},
        {"shareresolution", r.shareresolution},
        {"roomtype", r.roomtype},
        {"speakerintro", r.speakerintro},
        {"useroombg", r.useroombg},
        {"virtualbg", r.virtualbg},
        {"pushstreamurl", r.pushstreamurl},
    };
    return v.value(field);
}

// The four permission flags are folded into one text, so a single row proves both the flags that
// changed and those that had to stay. A set flag prints as 1 and a cleared one as 0.
QVariant peerField(const PeerInfo &p, const QString &field)
{
    const QVariantMap v{
        {"id", p.id},
        {"displayname", p.displayname},
        {"role", p.role},
        {"flags", QStringLiteral("speak=%1 share=%2 words=%3 camera=%4")
                      .arg(p.canspeak)
                      .arg(p.canshare)
                      .arg(p.canwords)
                      .arg(p.cancamera)},
        {"appdata", p.appdata},
        {"streams", streamsText(p)},
    };
    return v.value(field);
}

QVariant streamField(const TmStreamInfo &s, const QString &field)
{
    const QVariantMap v{
        {"peerid", s.peerid},
        {"streamId", s.streamId},
        {"streamType", s.streamType},
        {"paused", s.paused},
        {"appData", s.appData},
    };
    return v.value(field);
}

// "ids" joins id and bizid, because parsing gives both the same value: a period with id 12 reads
// "12/12".
QVariant periodField(const Period &p, const QString &field)
{
    const QVariantMap v{
        {"ids", QStringLiteral("%1/%2").arg(p.id).arg(p.bizid)},
        {"title", p.title},
        {"inprogress", p.inprogress},
        {"speakers", speakersText(p)},
    };
    return v.value(field);
}

QVariant speakerField(const Speaker &s, const QString &field)
{
    const QVariantMap v{
        {"id", s.id},
        {"starttime", s.starttime},
        {"disabled", s.disabled},
        {"speakerintro", s.speakerintro},
        {"displaystyle", s.displaystyle},
    };
    return v.value(field);
}

QVariant messageField(const Message &m, const QString &field)
{
    const QVariantMap v{
        {"id", m.id},
        {"title", m.title},
        {"topeer", m.topeer},
        {"peerid", m.peerid},
    };
    return v.value(field);
}

// The order of the list matters to the rows: appintro, platform, version, file. A text that was
// not accepted shows as an empty entry in its place, so the others do not shift.
QVariant versionField(const TmVerison &t, const QString &field)
{
    const QVariantMap v{
        {"updatetype", t.updatetype},
        {"texts", QStringList{t.appintro, t.platform, t.version, t.file}},
    };
    return v.value(field);
}

QVariant userField(const TmUser &u, const QString &field)
{
    const QVariantMap v{
        {"texts", QStringList{u.realname, u.mobile, u.hospitalname, u.officename, u.email}},
    };
    return v.value(field);
}

// A fresh record from `base`, then `update` applied in place (unless null), then
// one field read back.
QVariant fillAndRead(const QString &kind, const json &base, const json &update, const QString &field)
{
    // The record is taken by value, so the in-place update works on a copy of its own. Being
    // generic, the lambda serves all record types; the reader passed with it has to accept the
    // same type.
    auto apply = [&](auto record, auto read) {
        // Only a JSON null means "no update". An empty object still goes through fromJson(), and
        // that matters: a missing "useroombg" resets the flag, which a skipped update would not
        // do.
        if (!update.is_null()) {
            record.fromJson(update);
        }
        return read(record, field);
    };
    if (kind == "room") {
        return apply(Room::parse(base), roomField);
    }
    if (kind == "peer") {
        return apply(PeerInfo::parse(base), peerField);
    }
    if (kind == "stream") {
        return apply(TmStreamInfo::parse(base), streamField);
    }
    if (kind == "period") {
        return apply(Period::parse(base), periodField);
    }
    if (kind == "speaker") {
        return apply(Speaker::parse(base), speakerField);
    }
    if (kind == "message") {
        return apply(Message::parse(base), messageField);
    }
    if (kind == "version") {
        return apply(TmVerison::parse(base), versionField);
    }
    if (kind == "user") {
        return apply(TmUser::parse(base), userField);
    }
    // An unknown kind ends as an invalid value too, so a typing error in the table fails its row
    // instead of passing unnoticed.
    return QVariant();
}

// Builds a complete stream entry with a fixed peerid of 5. Rows that need an entry with keys
// missing write the JSON out by hand.
json streamObject(const char *id, int type, const char *appData = "")
{
    return json{{"peerid", 5}, {"streamId", id}, {"streamType", type}, {"appData", appData}};
}

} // namespace

// Lives on another thread; takes each record through a queued call.
class Receiver : public QObject
{
    Q_OBJECT

public:
    // Filled by the slots on the receiver's thread without a lock. The test may read it only after
    // that thread has finished.
    QVariantList received;

public slots:
    // Each slot wraps its argument in a QVariant of the same type, so the test can take it out
    // again with value<T>(). Queued calls to one object run in the order they were posted, so the
    // index in the list is the order of the calls.
    void takeRoom(Room v) { received << QVariant::fromValue(v); }
    void takeScope(Room::Scope v) { received << QVariant::fromValue(v); }
    void takeVedioStyle(Room::VedioStyle v) { received << QVariant::fromValue(v); }
    void takePeer(PeerInfo v) { received << QVariant::fromValue(v); }
    void takePeriod(Period v) { received << QVariant::fromValue(v); }
    // The parameter type is spelled out here, and the caller has to name it in the same way. A
    // queued call looks the slot up by this text and would not find it under the alias PeriodMap.
    void takePeriods(QMap<uint32_t, Period> v) { received << QVariant::fromValue(v); }
    void takeSpeaker(Speaker v) { received << QVariant::fromValue(v); }
    void takeStream(TmStreamInfo v) { received << QVariant::fromValue(v); }
    void takeStreamEvent(TmStreamInfo::StreamEvent v) { received << QVariant::fromValue(v); }
    void takeMessage(Message v) { received << QVariant::fromValue(v); }
    void takeMessages(QList<Message> v) { received << QVariant::fromValue(v); }
    void takeUser(TmUser v) { received << QVariant::fromValue(v); }
    // Only the pointer is stored, so the user it points to has to live until the test has compared
    // it.
    void takeUserPointer(TmUser *v) { received << QVariant::fromValue(v); }
    void takeVersion(TmVerison v) { received << QVariant::fromValue(v); }
    void takeRunTimeEnv(TmRunTimeEnv v) { received << QVariant::fromValue(v); }
};

class tst_Records : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fill_data();
    void fill();
    void roomLocalFieldsSurviveFill();
    void streamToJson();
    void speakerRoundTrip();
    void peerStreamOperations();

    void metaTypeNames_data();
    void metaTypeNames();
    void recordsCrossThreads();
};

void tst_Records::initTestCase()
{
    // Qt Test runs this function before the tests. A queued call can copy its arguments only if
    // their types are known to the meta-type system.
    registerRecordMetaTypes();
    registerRecordMetaTypes(); // twice is harmless
}

// Each row names a record kind, a base to parse, an update and the field to look at. Most rows
// come in groups that set absent, null, empty and wrongly typed input against each other, because
// the records treat these cases differently from field to field.
void tst_Records::fill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<json>("base");
    QTest::addColumn<json>("update");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const json none; // no in-place update
    // Turns the literals into QString, since the type streamed into a row must match its column.
    // The type of `expected` counts as well: it selects the comparison in fill(), so a flag is
    // written as false and not as 0.
    auto row = [](const char *name, const char *kind, const json &base, const json &update,
                  const char *field, const QVariant &expected) {
        QTest::newRow(name) << QString(kind) << base << update << QString(field) << expected;
    };

    // Room: defaults of a fresh record.
    row("room fresh id absent", "room", json::object(), none, "id", 0u);
    row("room fresh id", "room", {{"id", 77}}, none, "id", 77u);
    row("room default font", "room", json::object(), none, "shareusernamefontfamily",
        QStringLiteral("思源黑体CN Heavy"));
    row("room default site font", "room", json::object(), none, "sharesitefontfamily",
        QStringLiteral("思源黑体CN Bold"));
    row("room default font size", "room", json::object(), none, "shareusernamefontsize", 36);
    row("room default site size", "room", json::object(), none, "sharesitefontsize", 28);
    row("room default colour", "room", json::object(), none, "fontcolor", "#636165");
    row("room default share layout", "room", json::object(), none, "sharedefaultlayout", 3);
    row("room default resolution", "room", json::object(), none, "shareresolution", 1);
    // Room: in-place updates.
    const json focused = {{"id", 7}, {"roomname", "R"}, {"focusstream", "s1"}, {"focuspeer", 3}};
    // These three rows fix the rule for focusstream: a missing key and a null keep "s1", while an
    // empty string is a real value and clears it.
    row("focusstream absent keeps", "room", focused, {{"roomname", "x"}}, "focusstream", "s1");
    row("focusstream empty clears", "room", focused, {{"focusstream", ""}}, "focusstream", "");
    row("focusstream null keeps", "room", focused, {{"focusstream", nullptr}}, "focusstream",
        "s1");
    // The room takes its id when it is parsed, and an update never changes it: 7 stays although
    // the update carries 9. A message behaves differently, as its id follows an in-place update.
    row("in-place id untouched", "room", focused, {{"id", 9}}, "id", 7u);
    // A braced list holding one text becomes a JSON array with one entry. An empty array is
    // ignored for speakerintro, so the old list survives.
    row("speakerintro [] keeps", "room", {{"speakerintro", {"title"}}},
        {{"speakerintro", json::array()}}, "speakerintro", QStringList{"title"});
    // A list with entries replaces the old one and does not add to it. Entries that are not text
    // are dropped and the rest keep their order, so "unit", 5, "title" leaves "unit" and "title".
    row("speakerintro refilled", "room", {{"speakerintro", {"title"}}},
        {{"speakerintro", {"unit", 5, "title"}}}, "speakerintro", QStringList({"unit", "title"}));
    // The opposite of speakerintro: here an empty array does clear the list. A missing key or a
    // plain text leaves it alone, as the next rows show.
    row("virtualbg [] clears", "room", {{"virtualbg", {"a", "b"}}}, {{"virtualbg", json::array()}},
        "virtualbg", QStringList());
    row("virtualbg absent keeps", "room", {{"virtualbg", {"a"}}}, json::object(), "virtualbg",
        QStringList{"a"});
    row("virtualbg text keeps", "room", {{"virtualbg", {"a"}}}, {{"virtualbg", "b"}}, "virtualbg",
        QStringList{"a"});
    // The exception among the room's fields: an object without this key sets the flag back to
    // false. A null or a text in its place keeps it, so a partial update that should preserve the
    // flag has to carry the key.
    row("useroombg absent is false", "room", {{"useroombg", 1}}, json::object(), "useroombg",
        false);
    row("useroombg default", "room", json::object(), none, "useroombg", false);
    row("useroombg number", "room", json::object(), {{"useroombg", 1}}, "useroombg", true);
    row("useroombg true", "room", json::object(), {{"useroombg", true}}, "useroombg", true);
    row("useroombg 0", "room", {{"useroombg", 1}}, {{"useroombg", 0}}, "useroombg", false);
    row("useroombg null keeps", "room", {{"useroombg", 1}}, {{"useroombg", nullptr}}, "useroombg",
        true);
    row("useroombg text keeps", "room", {{"useroombg", 1}}, {{"useroombg", "no"}}, "useroombg",
        true);
    // Room: wrong types leave the field.
    row("roomname number keeps", "room", focused, {{"roomname", 5}}, "roomname", "R");
    row("focuspeer text keeps", "room", focused, {{"focuspeer", "12"}}, "focuspeer", 3u);
    // canjoin takes a JSON boolean and nothing else, so the number 1 is ignored, whereas useroombg
    // accepts it.
    row("canjoin number keeps", "room", json::object(), {{"canjoin", 1}}, "canjoin", false);
    row("canjoin bool", "room", json::object(), {{"canjoin", true}}, "canjoin", true);
    // The room's integers are lenient about numbers: true is read as 1 and 1.0 as 1. Texts and
    // objects are refused and leave the old value.
    row("integer from bool", "room", json::object(), {{"shareusernamefontsize", true}},
        "shareusernamefontsize", 1);
    row("integer from float", "room", json::object(), {{"videostyle", 1.0}}, "videostyle", 1);
    row("integer object keeps", "room", {{"roomtype", 2}}, {{"roomtype", {{"a", 1}}}}, "roomtype",
        2);
    // An update that is not a JSON object is ignored as a whole, without an exception, and the
    // room keeps its name.
    row("not an object", "room", focused, json::array({1, 2}), "roomname", "R");

    // Peer.
    row("peer default flags", "peer", json::object(), none, "flags",
        "speak=0 share=0 words=1 camera=1");
    // Any number other than 0 sets a flag, so 2 for canspeak reads back as 1. Numbers and booleans
    // may be mixed in one update.
    row("peer flags numbers", "peer", json::object(),
        {{"canwords", 0}, {"cancamera", false}, {"canspeak", 2}, {"canshare", true}}, "flags",
        "speak=1 share=1 words=0 camera=0");
    row("peer flag text keeps", "peer", json::object(), {{"canspeak", "1"}, {"canwords", nullptr}},
        "flags", "speak=0 share=0 words=1 camera=1");
    row("peer role", "peer", json::object(), {{"role", 2}}, "role", 2);
    row("peer role text keeps", "peer", {{"role", 1}}, {{"role", "host"}}, "role", 1);
    row("peer id text keeps", "peer", {{"id", 4}}, {{"id", "5"}}, "id", 4u);
    // The starting point for the stream rows: B with type 1 and data "b", and C with type 0 and no
    // data.
    const json peerBC = {{"id", 5},
                         {"appdata", "x"},
                         {"streams", {streamObject("B", 1, "b"), streamObject("C", 0)}}};
    // The list in the update decides which streams exist, but a stream already known keeps its
    // record. A is added and C is dropped because it is not listed. B stays at type 1 with "b"
    // although the update says 0 and "changed", which gives "A:2: B:1:b".
    row("streams merged", "peer", peerBC,
        {{"streams", {streamObject("A", 2), streamObject("B", 0, "changed")}}}, "streams",
        "A:2: B:1:b");
    row("streams [] clears", "peer", peerBC, {{"streams", json::array()}}, "streams", "");
    // For streams a null counts as an empty list and clears them, unlike most null rows here. A
    // missing key or a text keeps them.
    row("streams null clears", "peer", peerBC, {{"streams", nullptr}}, "streams", "");
    row("streams absent keeps", "peer", peerBC, {{"displayname", "n"}}, "streams", "B:1:b C:0:");
    row("streams text keeps", "peer", peerBC, {{"streams", "A"}}, "streams", "B:1:b C:0:");
    // Entries with a missing or null streamId are passed over, but the list as a whole still
    // counts. B is named and stays, and C is not named and goes.
    row("stream without id skipped", "peer", peerBC,
        {{"streams", {json{{"streamType", 1}}, streamObject("B", 1), json{{"streamId", nullptr}}}}},
        "streams", "B:1:b");
    row("appdata empty", "peer", peerBC, {{"appdata", ""}}, "appdata", "");
    row("appdata null keeps", "peer", peerBC, {{"appdata", nullptr}}, "appdata", "x");
    row("appdata number keeps", "peer", peerBC, {{"appdata", 3}}, "appdata", "x");

    // Stream.
    row("paused number", "stream", json::object(), {{"paused", 1}}, "paused", true);
    row("paused text keeps", "stream", {{"paused", true}}, {{"paused", "false"}}, "paused", true);
    row("peerid float", "stream", json::object(), {{"peerid", 3.0}}, "peerid", 3u);
    // appData holds text. An object in its place is not turned into a string but ignored, so "{}"
    // remains.
    row("appData object keeps", "stream", {{"appData", "{}"}}, {{"appData", {{"a", 1}}}},
        "appData", "{}");
    // Keys the update does not carry keep their values: only paused is sent, and the type remains
    // 1 instead of falling back to 0.
    row("stream partial update", "stream", streamObject("A", 1, "d"), {{"paused", true}},
        "streamType", 1);

    // Period.
    const json threeSpeakers = {{"id", 12},
                                {"speakers", {{{"id", 30}}, {{"id", 10}}, {{"id", 20}}}}};
    row("speakers by position", "period", threeSpeakers, none, "speakers", "0:30 1:10 2:20");
    row("bizid is id", "period", threeSpeakers, none, "ids", "12/12");
    // For a period an empty speaker list keeps the old speakers, whereas an empty stream list
    // clears the streams of a peer.
    row("speakers [] keeps", "period", threeSpeakers, {{"speakers", json::array()}}, "speakers",
        "0:30 1:10 2:20");
    // A list with entries replaces all speakers: after three of them only "0:1" is left. The extra
    // pair of braces matters, because it makes an array that holds one object.
    row("speakers replaced", "period", threeSpeakers, {{"speakers", {{{"id", 1}}}}}, "speakers",
        "0:1");
    // A skipped entry still uses up its position. The text "oops" sits at 0 and is dropped, so
    // speaker 2 stays at key 1 instead of moving up.
    row("speakers skip bad entry", "period", threeSpeakers,
        {{"speakers", {"oops", {{"id", 2}}}}}, "speakers", "1:2");
    // With one pair of braces fewer the value is a JSON object instead of an array, and the
    // speakers stay as they were.
    row("speakers object keeps", "period", threeSpeakers, {{"speakers", {{"id", 1}}}}, "speakers",
        "0:30 1:10 2:20");
    row("inprogress number keeps", "period", json::object(), {{"inprogress", 1}}, "inprogress",
        false);
    // A refused id leaves bizid alone as well, so the two stay equal.
    row("period id text keeps", "period", threeSpeakers, {{"id", "x"}}, "ids", "12/12");

    // Speaker.
    row("starttime", "speaker", json::object(), {{"starttime", 1700}}, "starttime", 1700);
    row("starttime null keeps", "speaker", {{"starttime", 5}}, {{"starttime", nullptr}},
        "starttime", 5);
    row("starttime text keeps", "speaker", {{"starttime", 5}}, {{"starttime", "9"}}, "starttime",
        5);
    row("disabled", "speaker", json::object(), {{"disabled", 1}}, "disabled", 1);
    row("speaker intro [] keeps", "speaker", {{"speakerintro", {"unit"}}},
        {{"speakerintro", json::array()}}, "speakerintro", QStringList{"unit"});

    // Message: integers only from JSON integers, texts only from strings.
    row("message id", "message", json::object(), {{"id", 5}}, "id", 5);
    row("message id text keeps", "message", {{"id", 4}}, {{"id", "5"}}, "id", 4);
    // Messages are stricter than streams and rooms: 1.5 is no integer and the id stays 4. In the
    // next row true is refused too, although a room reads true as 1.
    row("message id float keeps", "message", {{"id", 4}}, {{"id", 1.5}}, "id", 4);
    row("message topeer bool keeps", "message", {{"topeer", 8}}, {{"topeer", true}}, "topeer",
        8u);
    row("message peerid", "message", json::object(), {{"peerid", 12}}, "peerid", 12u);
    row("message peerid text keeps", "message", {{"peerid", 3}}, {{"peerid", "12"}}, "peerid",
        3u);
    row("message title number keeps", "message", {{"title", "hi"}}, {{"title", 3}}, "title", "hi");
    row("message title empty", "message", {{"title", "hi"}}, {{"title", ""}}, "title", "");

    // Update and account.
    row("version defaults", "version", json::object(), none, "updatetype", 3);
    row("version type", "version", {{"updatetype", 1}}, none, "updatetype", 1);
    // A null does not overwrite the default, so the result is 3, the same as for a missing key.
    row("version type null", "version", {{"updatetype", nullptr}}, none, "updatetype", 3);
    // The platform arrives as a number and is not converted to text, so its place in the list
    // stays empty.
    row("version texts", "version",
        {{"appintro", "i"}, {"platform", 4}, {"version", "2.0"}, {"file", "f"}}, none, "texts",
        QStringList({"i", "", "2.0", "f"}));
    // mobile is refused because it is a number, and the hospital and office names are absent. That
    // makes three empty entries between "a" and "e".
    row("user texts", "user", {{"realname", "a"}, {"mobile", 5}, {"email", "e"}}, none, "texts",
        QStringList({"a", "", "", "", "e"}));
}

void tst_Records::fill()
{
    QFETCH(QString, kind);
    QFETCH(json, base);
    QFETCH(json, update);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    const QVariant actual = fillAndRead(kind, base, update, field);
    // An invalid value means that the row named a kind or a field the helpers do not know. Without
    // this check such a row could pass by comparing empty values.
    QVERIFY2(actual.isValid(), "unknown field");
    // Both sides are widened to signed 64 bits, so an unsigned id and a plain int can be compared
    // without sharing a type, and a uint32_t fits without changing sign.
    if (expected.userType() == QMetaType::UInt || expected.userType() == QMetaType::Int) {
        QCOMPARE(actual.toLongLong(), expected.toLongLong());
    } else if (expected.userType() == QMetaType::QStringList) {
        QCOMPARE(actual.toStringList(), expected.toStringList());
    } else if (expected.userType() == QMetaType::Bool) {
        QCOMPARE(actual.toBool(), expected.toBool());
    } else {
        // Texts end up here, including those given as plain literals, because QVariant stores a
        // literal as a QString.
        QCOMPARE(actual.toString(), expected.toString());
    }
}

// The close flags and the password belong to the local client. The update carries a contrary value
// for each of them, and none may get through.
void tst_Records::roomLocalFieldsSurviveFill()
{
    Room room = Room::parse({{"id", 3}});
    room.closeMicrophone = true;
    room.closeCamera = true;
    room.roompass = "pw";
    room.fromJson({{"id", 4},
                   {"closeMicrophone", false},
                   {"closeCamera", false},
                   {"roompass", "other"},
                   {"roomname", "n"}});
    QCOMPARE(room.id, 3u);
    QVERIFY(room.closeMicrophone);
    QVERIFY(room.closeCamera);
    QCOMPARE(room.roompass, QString("pw"));
    // The changed name proves that the update was applied at all. Without it the checks above
    // would also pass if fromJson() did nothing.
    QCOMPARE(room.roomname, QString("n"));

    // A fresh room starts with both close flags off and an empty password.
    const Room fresh = Room::parse({{"roompass", "x"}});
    QVERIFY(!fresh.closeMicrophone);
    QVERIFY(!fresh.closeCamera);
    QCOMPARE(fresh.roompass, QString(""));
}

void tst_Records::streamToJson()
{
    TmStreamInfo info;
    // Larger than the biggest signed 32-bit number, 2147483647, so a detour through a signed int
    // would come out negative here.
    info.peerid = 4000000000u;
    info.streamId = "s-windows-screenshare-1042";
    info.streamType = 2;
    info.paused = true;
    // The data is JSON itself but has to travel as one string. If it were nested as an object,
    // reading it back would ignore it.
    info.appData = R"({"speaker":{"id":1}})";
    const json j = info.toJson();
    // One key for each member set above. A new member in the JSON makes this fail, as a reminder
    // to extend the test.
    QCOMPARE(j.size(), size_t(5));
    QVERIFY(j["peerid"].is_number_unsigned());
    QCOMPARE(j["peerid"].get<uint64_t>(), uint64_t(4000000000u));
    QVERIFY(j["streamId"].is_string());
    QVERIFY(j["streamType"].is_number_integer());
    QVERIFY(j["paused"].is_boolean());
    QVERIFY(j["appData"].is_string());
    // Both ways of reading have to give back an equal record, the static parse() and the free
    // function.
    QCOMPARE(TmStreamInfo::parse(j), info);
    QCOMPARE(streamInfoFromJson(j), info);
}

void tst_Records::speakerRoundTrip()
{
    Speaker speaker;
    speaker.id = 9;
    speaker.title = "Talk 标题";
    speaker.titleen = "Talk";
    speaker.speakers = "A, B";
    speaker.speaktime = "10:00";
    speaker.description = "d";
    speaker.speakersen = "A";
    speaker.displaystyle = 2;
    speaker.unit = "U";
    speaker.speakerintro = QStringList({"title", "unit"});
    speaker.starttime = 1234;
    speaker.disabled = 1;

    const json j = speaker.toJson();
    // disabled is read from JSON but not written. Twelve members are set above, so eleven keys
    // remain.
    QVERIFY(!j.contains("disabled"));
    QCOMPARE(j.size(), size_t(11));
    QVERIFY(j["speakerintro"].is_array());

    Speaker read;
    // A value that occurs neither in the source nor as a default. It shows that reading JSON
    // without the key leaves the member alone.
    read.disabled = 7;
    read.fromJson(j);
    QCOMPARE(read.disabled, 7);
    // The one member the JSON cannot carry is lined up by hand, so that the comparison of whole
    // records covers all the others.
    read.disabled = speaker.disabled;
    QCOMPARE(read, speaker);

    // json::get<Speaker> gives a fresh speaker.
    Speaker viaGet = j.get<Speaker>();
    QCOMPARE(viaGet.disabled, 0);
    viaGet.disabled = 1;
    QCOMPARE(viaGet, speaker);

    // An empty intro list is written as an empty array.
    QVERIFY(Speaker().toJson()["speakerintro"].is_array());
}

void tst_Records::peerStreamOperations()
{
    PeerInfo peer = PeerInfo::parse({{"id", 5}, {"streams", {streamObject("A", 1, "kept")}}});

    // Adding a known id keeps the stored record but returns the parsed one.
    const TmStreamInfo parsed = peer.addStream(streamObject("A", 2, "new"));
    // The return value describes what the message said, while the peer holds what is in force.
    // Code that needs the current state has to look it up in peer.streams.
    QCOMPARE(parsed.appData, QString("new"));
    QCOMPARE(peer.streams.value("A").appData, QString("kept"));
    peer.addStream(streamObject("B", 0));
    QCOMPARE(peer.streams.keys(), QStringList({"A", "B"}));
    // No id, no entry.
    peer.addStream({{"streamType", 1}});
    QCOMPARE(peer.streams.size(), 2);

    // An update changes only the keys it carries.
    const TmStreamInfo update = peer.updateStream({{"streamId", "A"}, {"paused", true}});
    // The returned record is again built from the message alone, so its type is the default 0,
    // while the stored stream keeps type 1 and its data.
    QCOMPARE(update.streamType, 0);
    QCOMPARE(peer.streams.value("A").streamType, 1);
    QCOMPARE(peer.streams.value("A").paused, true);
    QCOMPARE(peer.streams.value("A").appData, QString("kept"));
    // An update for an unknown id does not create a stream: B and A remain, and Z is not added.
    peer.updateStream({{"streamId", "Z"}, {"paused", true}});
    QCOMPARE(peer.streams.size(), 2);

    // The id is enough to remove a stream. What comes back is parsed from the message and is not
    // the entry taken out, so its appData is empty although the stored one held "kept".
    const TmStreamInfo removed = peer.removeStream({{"streamId", "A"}});
    QCOMPARE(removed.appData, QString());
    QCOMPARE(peer.streams.keys(), QStringList({"B"}));
}

// Pairs each name, as text, with the id the compiler finds for the type. Both have to agree,
// because a queued call searches by the text.
void tst_Records::metaTypeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("id");

    QTest::newRow("Room") << QByteArray("Room") << qMetaTypeId<Room>();
    QTest::newRow("Room::Scope") << QByteArray("Room::Scope") << qMetaTypeId<Room::Scope>();
    QTest::newRow("Room::VedioStyle")
        << QByteArray("Room::VedioStyle") << qMetaTypeId<Room::VedioStyle>();
    QTest::newRow("PeerInfo") << QByteArray("PeerInfo") << qMetaTypeId<PeerInfo>();
    QTest::newRow("Period") << QByteArray("Period") << qMetaTypeId<Period>();
    QTest::newRow("QMap<uint32_t, Period>")
        << QByteArray("QMap<uint32_t, Period>") << qMetaTypeId<PeriodMap>();
    QTest::newRow("Speaker") << QByteArray("Speaker") << qMetaTypeId<Speaker>();
    QTest::newRow("TmStreamInfo") << QByteArray("TmStreamInfo") << qMetaTypeId<TmStreamInfo>();
    QTest::newRow("TmStreamInfo::StreamEvent")
        << QByteArray("TmStreamInfo::StreamEvent") << qMetaTypeId<TmStreamInfo::StreamEvent>();
    QTest::newRow("Message") << QByteArray("Message") << qMetaTypeId<Message>();
    QTest::newRow("QList<Message>") << QByteArray("QList<Message>") << qMetaTypeId<MessageList>();
    QTest::newRow("TmUser") << QByteArray("TmUser") << qMetaTypeId<TmUser>();
    QTest::newRow("TmUser*") << QByteArray("TmUser*") << qMetaTypeId<TmUser *>();
    QTest::newRow("TmVerison") << QByteArray("TmVerison") << qMetaTypeId<TmVerison>();
    QTest::newRow("TmRunTimeEnv") << QByteArray("TmRunTimeEnv") << qMetaTypeId<TmRunTimeEnv>();
}

// The lookup by text gives 0 for a name that is not registered, which no declared type has as its
// id. A missing or misspelt registration therefore fails the row of that type.
void tst_Records::metaTypeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, id);
    QCOMPARE(QMetaType::type(name.constData()), id);
}

void tst_Records::recordsCrossThreads()
{
    QThread thread;
    Receiver receiver;
    // Slots called through the queue now run on the other thread. Calls posted before its event
    // loop is running wait in the queue and are not lost.
    receiver.moveToThread(&thread);
    thread.start();

    Room room = Room::parse({{"id", 3}, {"roomname", "R"}, {"virtualbg", {"a"}}});
    // Set by hand, since filling from JSON ignores this field. The comparison at the end then
    // shows that the copy between threads carries it as well.
    room.closeCamera = true;
    const PeerInfo peer =
        PeerInfo::parse({{"id", 5}, {"displayname", "P"}, {"streams", {streamObject("A", 1)}}});
    const Period period =
        Period::parse({{"id", 2}, {"title", "T"}, {"speakers", {{{"id", 8}, {"unit", "U"}}}}});
    const PeriodMap periods{{2u, period}};
    const Speaker speaker = Speaker::parse({{"id", 8}, {"speakerintro", {"title"}}});
    const TmStreamInfo stream = TmStreamInfo::parse(streamObject("A", 1, "{}"));
    const Message message = Message::parse({{"id", 1}, {"title", "hi"}, {"topeer", 5}});
    const MessageList messages{message, Message::parse({{"id", 2}})};
    TmUser user = TmUser::parse({{"realname", "R"}, {"email", "e"}});
    const TmVerison version = TmVerison::parse({{"version", "2.0"}});
    const TmRunTimeEnv env{"host", "maker", "model"};

    // Each call names its argument type; a queued call finds it by that name.
    auto call = [&](const char *method, QGenericArgument arg) {
        // A failed check inside the lambda leaves only the lambda and the test goes on. The count
        // of received values further down then fails as well.
        QVERIFY2(QMetaObject::invokeMethod(&receiver, method, Qt::QueuedConnection, arg), method);
    };
    call("takeRoom", Q_ARG(Room, room));
    call("takeScope", Q_ARG(Room::Scope, Room::ScopePeer));
    call("takeVedioStyle", Q_ARG(Room::VedioStyle, Room::VedioMargins));
    call("takePeer", Q_ARG(PeerInfo, peer));
    call("takePeriod", Q_ARG(Period, period));
    // Q_ARG is a macro and would split this type at its comma, so the argument is built directly.
    // The name has to be the one used in the slot.
    call("takePeriods", QArgument<PeriodMap>("QMap<uint32_t, Period>", periods));
    call("takeSpeaker", Q_ARG(Speaker, speaker));
    call("takeStream", Q_ARG(TmStreamInfo, stream));
    call("takeStreamEvent", Q_ARG(TmStreamInfo::StreamEvent, TmStreamInfo::StreamClosed));
    call("takeMessage", Q_ARG(Message, message));
    // The name is written out here too: Q_ARG with the alias would pass "MessageList", which does
    // not match the slot's signature.
    call("takeMessages", QArgument<MessageList>("QList<Message>", messages));
    call("takeUser", Q_ARG(TmUser, user));
    // Only the address is copied into the queued call. The user is a local variable that outlives
    // the other thread, so the pointer is still valid when it is compared.
    call("takeUserPointer", QArgument<TmUser *>("TmUser*", &user));
    call("takeVersion", Q_ARG(TmVerison, version));
    call("takeRunTimeEnv", Q_ARG(TmRunTimeEnv, env));

    // The receiver's list is read only after its thread has stopped.
    QVERIFY(QMetaObject::invokeMethod(
        &receiver, [&thread] { thread.quit(); }, Qt::QueuedConnection));
    // Waits at most ten seconds. Once the thread has finished, its writes are visible here and the
    // list can be read without a lock.
    QVERIFY(thread.wait(10000));

    const QVariantList &r = receiver.received;
    // One entry per slot. The indexes below follow the order of the calls above, so a new call
    // belongs at the end or shifts all that follow it.
    QCOMPARE(r.size(), 15);
    QCOMPARE(r.at(0).value<Room>(), room);
    QCOMPARE(r.at(1).value<Room::Scope>(), Room::ScopePeer);
    QCOMPARE(r.at(2).value<Room::VedioStyle>(), Room::VedioMargins);
    QCOMPARE(r.at(3).value<PeerInfo>(), peer);
    QCOMPARE(r.at(4).value<Period>(), period);
    QCOMPARE(r.at(5).value<PeriodMap>(), periods);
    QCOMPARE(r.at(6).value<Speaker>(), speaker);
    QCOMPARE(r.at(7).value<TmStreamInfo>(), stream);
    QCOMPARE(r.at(8).value<TmStreamInfo::StreamEvent>(), TmStreamInfo::StreamClosed);
    QCOMPARE(r.at(9).value<Message>(), message);
    QCOMPARE(r.at(10).value<MessageList>(), messages);
    QCOMPARE(r.at(11).value<TmUser>(), user);
    // Compares addresses, not contents: the very same object has to come back.
    QCOMPARE(r.at(12).value<TmUser *>(), &user);
    QCOMPARE(r.at(13).value<TmVerison>(), version);
    QCOMPARE(r.at(14).value<TmRunTimeEnv>(), env);
}

// The test needs an event loop but no windows, so it runs on a QCoreApplication.
QTEST_GUILESS_MAIN(tst_Records)

#include "tst_records.moc"
