// The room commands: addressing and sender authority of an envelope, and the
// body readers on well-formed and malformed bodies.

#include "meeting/siglingcommands.h"

#include <QtTest>

namespace {

// The local user's id in each row. It appears as the number 7 in TO, and once as the text "7" to
// show that the two are told apart.
constexpr uint32_t kSelf = 7;

// One peer for each role, with the local user as a plain member. 99 is left out on purpose,
// because the stranger row needs a sender that the room doesn't hold.
QMap<uint32_t, PeerInfo> roomPeers()
{
    QMap<uint32_t, PeerInfo> peers;
    auto add = [&peers](uint32_t id, int role) {
        PeerInfo peer;
        peer.id = id;
        peer.role = role;
        peers.insert(id, peer);
    };
    add(kSelf, PeerInfo::kRoleMember);
    add(21, PeerInfo::kRoleHost);
    add(22, PeerInfo::kRoleCoHost);
    add(23, PeerInfo::kRoleMember);
    return peers;
}

} // namespace

class tst_SiglingCommands : public QObject
{
    Q_OBJECT

private slots:
    void authority_data();
    void authority();
    void malformedBodies_data();
    void malformedBodies();
    void wellFormedBodies();
};

void tst_SiglingCommands::authority_data()
{
    QTest::addColumn<json>("message");
    QTest::addColumn<bool>("addressed");
    QTest::addColumn<bool>("commands");

    const json body = json::object();
    QTest::newRow("host to me") << json{{"CMD", "x"}, {"FROM", 21}, {"TO", kSelf}, {"BODY", body}}
                                << true << true;
    QTest::newRow("co-host to the room")
        << json{{"CMD", "x"}, {"FROM", 22}, {"TO", "all"}, {"BODY", body}} << true << true;
    // 21 is the host and has the role to command, yet false is expected. mayCommand therefore
    // depends on the addressing as well as on the sender's role.
    QTest::newRow("host to another")
        << json{{"CMD", "x"}, {"FROM", 21}, {"TO", 23}, {"BODY", body}} << false << false;
    QTest::newRow("member to me") << json{{"CMD", "x"}, {"FROM", 23}, {"TO", kSelf}, {"BODY", body}}
                                  << true << false;
    // The envelope is still addressed to the user. Only the authority fails, since no peer 99
    // exists to take a role from.
    QTest::newRow("stranger to me")
        << json{{"CMD", "x"}, {"FROM", 99}, {"TO", kSelf}, {"BODY", body}} << true << false;
    QTest::newRow("no FROM") << json{{"CMD", "x"}, {"TO", kSelf}, {"BODY", body}} << true << false;
    // The text "21" spells the host's id, but a text sender is not converted to a number and so
    // gains no authority.
    QTest::newRow("text FROM") << json{{"CMD", "x"}, {"FROM", "21"}, {"TO", kSelf}, {"BODY", body}}
                               << true << false;
    // Read as unsigned 32-bit, -21 would wrap to 4294967275. The row also has no BODY, which must
    // not change the addressing.
    QTest::newRow("negative FROM")
        << json{{"CMD", "x"}, {"FROM", -21}, {"TO", "all"}} << true << false;
    // A missing TO is not read as "all": the envelope is addressed to nobody, even though it comes
    // from the host.
    QTest::newRow("no TO") << json{{"CMD", "x"}, {"FROM", 21}, {"BODY", body}} << false << false;
    // Among texts "all" addresses the room, while "7" does not match the numeric id 7.
    QTest::newRow("other text TO")
        << json{{"CMD", "x"}, {"FROM", 21}, {"TO", "7"}} << false << false;
    // Reading by key only works on an object, so this row makes sure that an array gives an
    // envelope that fails both checks and doesn't throw.
    QTest::newRow("not an object") << json::array({"x", 21}) << false << false;
}

void tst_SiglingCommands::authority()
{
    QFETCH(json, message);
    QFETCH(bool, addressed);
    QFETCH(bool, commands);
    // Both checks run on one envelope. The first needs only the user's id; the second also takes
    // the peers, to look up the sender's role.
    const SiglingEnvelope envelope = SiglingEnvelope::read(message);
    QCOMPARE(envelope.isAddressedTo(kSelf), addressed);
    QCOMPARE(envelope.mayCommand(roomPeers(), kSelf), commands);
}

void tst_SiglingCommands::malformedBodies_data()
{
    QTest::addColumn<json>("body");
    QTest::newRow("text") << json("request");
    QTest::newRow("array") << json::array({1, 2});
    QTest::newRow("null") << json();
    QTest::newRow("number") << json(1);
    // The type is a proper text here, so the device reader accepts this body. The fields that
    // should be numbers hold text, and the other four readers must refuse it.
    QTest::newRow("text where numbers belong")
        << json{{"type", "request"},    {"action", "3"},        {"ShareStatus", "1"},
                {"FocusStatus", "1"},   {"status", "1"},        {"streamId", "s-1-video"},
                {"ShareStreamId", "s"}, {"FocusStreamId", "s"}, {"ShareStyle", "2"}};
    // The status fields have the right type in this row, so a share update has to be refused for
    // its numeric stream id, not for its status.
    QTest::newRow("numbers where text belongs")
        << json{{"type", 1},          {"action", 1}, {"ShareStatus", 1}, {"ShareStreamId", 5},
                {"FocusStreamId", 5}, {"status", 1}, {"streamId", 5}};
}

// Every reader refuses the body; none throws.
void tst_SiglingCommands::malformedBodies()
{
    QFETCH(json, body);
    // Picks out the row whose type is still valid. The tag is compared by content, so renaming
    // that row means changing this text too.
    const bool textNumbers = QByteArray(QTest::currentDataTag()) == "text where numbers belong";
    // Checks both directions: the kind must be Request in that one row and must not be Request in
    // any other.
    QCOMPARE(SiglingBody::readDevice(body).kind == SiglingBody::DeviceMessage::Kind::Request,
             textNumbers);
    QVERIFY(!SiglingBody::readClarity(body).valid);
    QVERIFY(!SiglingBody::readShareUpdate(body).valid);
    QVERIFY(!SiglingBody::readLockFocus(body).valid);
    QVERIFY(!SiglingBody::readSubscribe(body).valid);
}

void tst_SiglingCommands::wellFormedBodies()
{
    using Kind = SiglingBody::DeviceMessage::Kind;
    // Most bodies here are built by the writer and read back, which proves that the two agree with
    // each other. The bodies spelled out as JSON also pin the key names.
    QCOMPARE(SiglingBody::readDevice(SiglingBody::deviceRequest()).kind, Kind::Request);
    QCOMPARE(SiglingBody::readDevice(SiglingBody::deviceAnswer(true)).kind, Kind::Accept);
    QCOMPARE(SiglingBody::readDevice(SiglingBody::deviceAnswer(false)).kind, Kind::Reject);
    // A response that carries no answer must be neither Accept nor Reject.
    QCOMPARE(SiglingBody::readDevice(json{{"type", "response"}}).kind, Kind::OtherResponse);

    const SiglingBody::Clarity clarity = SiglingBody::readClarity(SiglingBody::clarity(3));
    QVERIFY(clarity.valid);
    QCOMPARE(clarity.action, 3);

    // Absent keys take their defaults; a full share body reads every field.
    const SiglingBody::ShareUpdate bare = SiglingBody::readShareUpdate(json::object());
    QVERIFY(bare.valid);
    QCOMPARE(bare.status, 0);
    QCOMPARE(bare.style, -1);
    // StartTime is a text that is no time and ShareTitle is a number. Neither is compared below,
    // but they must not make the whole body invalid.
    const SiglingBody::ShareUpdate full
        = SiglingBody::readShareUpdate(json{{"ShareStatus", 1},
                                            {"ShareStreamId", "s-9-screenshare"},
                                            {"ShareStyle", 2},
                                            {"ShareSpeaker", "Ann"},
                                            {"ShareContentText", "Lesson"},
                                            {"ShareTime", 5},
                                            {"StartTime", "yesterday"},
                                            {"ShareTitle", 3}});
    QVERIFY(full.valid);
    QCOMPARE(full.status, 1);
    QCOMPARE(full.streamId, QStringLiteral("s-9-screenshare"));
    QCOMPARE(full.style, 2);
    QCOMPARE(full.speaker, QStringLiteral("Ann"));
    QCOMPARE(full.content, QStringLiteral("Lesson"));
    const SiglingBody::ShareUpdate end = SiglingBody::readShareUpdate(SiglingBody::shareEnd({}));
    QVERIFY(end.valid);
    QCOMPARE(end.status, 0);
    // The key has to hold an empty text. A JSON null would compare unequal to it.
    QCOMPARE(SiglingBody::shareEnd({})["ShareStreamId"], json(""));

    const SiglingBody::LockFocus lock = SiglingBody::readLockFocus(SiglingBody::lockFocus("s-1"));
    QVERIFY(lock.valid);
    QCOMPARE(lock.streamId, QStringLiteral("s-1"));
    // An empty id must survive the round trip as empty.
    QVERIFY(SiglingBody::readLockFocus(SiglingBody::lockFocus({})).streamId.isEmpty());

    const SiglingBody::Subscribe subscribe
        = SiglingBody::readSubscribe(SiglingBody::subscribe(1, 9, QStringLiteral("s-9-video")));
    QVERIFY(subscribe.valid);
    QCOMPARE(subscribe.status, 1);
    QCOMPARE(subscribe.streamId, QStringLiteral("s-9-video"));
}

QTEST_GUILESS_MAIN(tst_SiglingCommands)
#include "tst_siglingcommands.moc"
