/*
 * Pins the wire format of ShareCommand in both directions, and the text-to-number parsing of
 * window ids. Fixed byte strings are compared with what encode writes and are then read back,
 * while damaged records are built field by field with be32 and frameHeader. Most records reach the
 * reader through the local decode helper, which hands over a heap copy of their exact size. Damage
 * has two outcomes: a broken frame or target makes decode fail, a broken window list still
 * decodes, but as an empty list. QtTest runs a _data function before the test of the same name,
 * which then runs once per row.
 */
#include "screenshare/sharecommand.h"

#include <QDataStream>
#include <QtTest>

#include <cstring>
#include <memory>

// QTest::addColumn and QFETCH carry values as QVariant, so the type must be registered before
// goldenBytes_data can use it as a column.
Q_DECLARE_METATYPE(ShareCommand)

namespace {

// The record's bytes in a buffer of exactly their size, so that a read past
// the end is a heap overflow that AddressSanitizer reports.
struct ExactBuffer
{
    explicit ExactBuffer(const QByteArray &bytes)
        : size(bytes.size())
        , data(new char[size_t(qMax(1, bytes.size()))])
    {
        std::memcpy(data.get(), bytes.constData(), size_t(bytes.size()));
    }
    qint64 size;
    std::unique_ptr<char[]> data;
};

bool decode(const QByteArray &bytes, ShareCommand *command, QString *error = nullptr)
{
    ExactBuffer buffer(bytes);
    return ShareCommand::decode(buffer.data.get(), buffer.size, command, error);
}

// Takes 64 bits so that callers can pass negative numbers as well as values up to 0xffffffff; the
// cast keeps the low 32 bits, so be32(-1) gives ffffffff. QDataStream writes big-endian by
// default.
QByteArray be32(qint64 value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(value);
    return bytes;
}

// Six words, 24 bytes, with the pixel bytes to be appended by the caller. The arguments are not
// checked against each other, which lets a row break one relation at a time.
QByteArray frameHeader(qint64 width, qint64 height, qint64 stride, qint64 count)
{
    return be32(9) + be32(width) + be32(height) + be32(stride) + be32(0) + be32(count);
}

} // namespace

class TestShareCommand : public QObject
{
    Q_OBJECT

private slots:
    void goldenBytes_data();
    void goldenBytes();
    void hostileRecords_data();
    void hostileRecords();
    void brokenListsBecomeEmpty_data();
    void brokenListsBecomeEmpty();
    void unknownIdIsReadAsItIs();
    void decodeStaysInsideTheBytesGiven();
    void windowIds_data();
    void windowIds();
};

// Written by the client, read by the helper: the same bytes on both sides,
// and the ones a default QDataStream makes.
void TestShareCommand::goldenBytes_data()
{
    QTest::addColumn<ShareCommand>("command");
    QTest::addColumn<QByteArray>("golden");

    QTest::newRow("Stop") << ShareCommand::stop() << QByteArray::fromHex("00000001");
    // The length word counts bytes of UTF-16, not characters: the six characters of HDMI-1 take 12
    // bytes, 0000000c.
    QTest::newRow("ShareTarget screen") << ShareCommand::shareTarget(0, QStringLiteral("HDMI-1"))
                                        << QByteArray::fromHex("00000002"
                                                               "00000000"
                                                               "0000000c"
                                                               "00480044004d0049002d0031");
    QTest::newRow("ShareTarget window") << ShareCommand::shareTarget(1, QStringLiteral("4711"))
                                        << QByteArray::fromHex("00000002"
                                                               "00000001"
                                                               "00000008"
                                                               "0034003700310031");
    // A null QString is written as the length ffffffff with no data after it, unlike an empty one,
    // whose length is 0.
    QTest::newRow("ShareTarget empty id") << ShareCommand::shareTarget(0, QString())
                                          << QByteArray::fromHex("00000002"
                                                                 "00000000"
                                                                 "ffffffff");
    QTest::newRow("ExcludedWindows empty") << ShareCommand::excludedWindows({})
                                           << QByteArray::fromHex("00000003"
                                                                  "00000000");
    // The second id is 2^32, one past what 32 bits hold; ids travel as text, so its ten digits
    // take 20 bytes, 00000014.
    QTest::newRow("ExcludedWindows two")
        << ShareCommand::excludedWindows({QStringLiteral("12"), QStringLiteral("4294967296")})
        << QByteArray::fromHex("00000003"
                               "00000002"
                               "00000004"
                               "00310032"
                               "00000014"
                               "0034003200390034003900360037003200390036");
    QTest::newRow("Frame 2x1") << ShareCommand::frame(2, 1, 8,
                                                      QByteArray::fromHex("0102030405060708"))
                               << QByteArray::fromHex("00000009"
                                                      "00000002"
                                                      "00000001"
                                                      "00000008"
                                                      "00000000"
                                                      "00000008"
                                                      "0102030405060708");
}

void TestShareCommand::goldenBytes()
{
    QFETCH(ShareCommand, command);
    QFETCH(QByteArray, golden);

    QCOMPARE(command.encode().toHex(), golden.toHex());

    ShareCommand read;
    QString error;
    QVERIFY2(decode(golden, &read, &error), qPrintable(error));
    QCOMPARE(read.id, command.id);
    QCOMPARE(read.targetType, command.targetType);
    QCOMPARE(read.targetId, command.targetId);
    // QString's comparison treats null and empty as equal, so the line above would not notice a
    // null id coming back as merely empty.
    QCOMPARE(read.targetId.isNull(), command.targetId.isNull());
    QCOMPARE(read.windowIds, command.windowIds);
    QCOMPARE(read.width, command.width);
    QCOMPARE(read.height, command.height);
    QCOMPARE(read.stride, command.stride);
    QCOMPARE(read.pixels, command.pixels);

    // Bytes left behind by an earlier, longer record are never read.
    QVERIFY(decode(golden + QByteArray(64, char(0x7f)), &read));
    QCOMPARE(read.id, command.id);
    QCOMPARE(read.pixels, command.pixels);
}

void TestShareCommand::hostileRecords_data()
{
    QTest::addColumn<QByteArray>("record");

    const QByteArray pixels(64, char(0x11));
    QTest::newRow("no id") << QByteArray::fromHex("0000");
    // Eighteen bytes end in the middle of the fifth word, before the count.
    QTest::newRow("frame header cut off") << frameHeader(4, 4, 16, 64).left(18);
    QTest::newRow("frame with negative count") << frameHeader(4, 4, 16, -1) + pixels;
    QTest::newRow("frame count beyond the record") << frameHeader(4, 4, 16, 65) + pixels;
    QTest::newRow("frame count beyond any segment") << frameHeader(4, 4, 16, 0x7fffffff) + pixels;
    // Five rows of 16 bytes need 80, but the count promises 64.
    QTest::newRow("stride x height beyond the count") << frameHeader(4, 5, 16, 64) + pixels;
    // In 32 bits this product wraps to 0x80000004, which is negative when signed and would pass as
    // less than 64. Width 1 and a stride divisible by 4 keep the other checks from refusing the
    // record first.
    QTest::newRow("stride x height overflowing 32 bits")
        << frameHeader(1, 0x7fffffff, 0x7ffffffc, 64) + pixels;
    QTest::newRow("stride narrower than the picture") << frameHeader(5, 4, 16, 64) + pixels;
    // A stride of 14 covers three pixels of 4 bytes, and 14 x 4 = 56 fits in 64, so divisibility
    // by 4 is the sole rule broken.
    QTest::newRow("stride not whole pixels") << frameHeader(3, 4, 14, 64) + pixels;
    QTest::newRow("negative stride") << frameHeader(4, 4, -16, 64) + pixels;
    QTest::newRow("negative width") << frameHeader(-4, 4, 16, 64) + pixels;
    QTest::newRow("zero height") << frameHeader(4, 0, 16, 64) + pixels;
    QTest::newRow("target id beyond the record")
        << be32(2) + be32(1) + be32(400) + QByteArray::fromHex("0034");
    // Four bytes follow, so the length 3 fits the record and is refused for being odd.
    QTest::newRow("target id of odd length") << be32(2) + be32(1) + be32(3) + QByteArray(4, 'x');
    // The length is even and one below the null marker ffffffff, so neither the odd-length rule
    // nor the null case catches it.
    QTest::newRow("target id of 4 GiB - 2") << be32(2) + be32(1) + be32(0xfffffffe);
    QTest::newRow("target type cut off") << be32(2) + QByteArray(2, 0);
}

void TestShareCommand::hostileRecords()
{
    QFETCH(QByteArray, record);
    ShareCommand command;
    // A value none of these records carries, so the check after decode shows that the id was left
    // untouched.
    command.id = 77;
    QString error;
    QVERIFY(!decode(record, &command, &error));
    QVERIFY(!error.isEmpty());
    // Nothing of a refused record comes out.
    QCOMPARE(command.id, 77);
    QVERIFY(command.pixels.isEmpty());
}

// As Qt's own list reader: a list that cannot be read is an empty list, and
// nothing is reserved for a count the bytes cannot hold.
void TestShareCommand::brokenListsBecomeEmpty_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("count cut off") << be32(3) + QByteArray(2, 0);
    QTest::newRow("count of 4 billion") << be32(3) + be32(0xfffffff0) + be32(2) + be32(0x310032);
    // The first string, "1", is sound; it must be dropped too, not returned as a partial list.
    QTest::newRow("second string beyond the record")
        << be32(3) + be32(2) + be32(2) + QByteArray::fromHex("0031") + be32(9000);
    QTest::newRow("string of odd length") << be32(3) + be32(1) + be32(1) + QByteArray(2, 'x');
}

void TestShareCommand::brokenListsBecomeEmpty()
{
    QFETCH(QByteArray, record);
    ShareCommand command;
    QVERIFY(decode(record, &command));
    QVERIFY(command.is(ShareCommandId::ExcludedWindows));
    QVERIFY(command.windowIds.isEmpty());
}

void TestShareCommand::unknownIdIsReadAsItIs()
{
    ShareCommand command;
    // The word after an unknown id is not interpreted, so even ffffffff there does not make decode
    // fail.
    QVERIFY(decode(be32(42) + be32(0xffffffff), &command));
    QCOMPARE(command.id, 42);
    // The id is signed: fffffffd comes back as -3.
    QVERIFY(decode(be32(-3), &command));
    QCOMPARE(command.id, -3);
}

// A record whose fields run to the very end of the bytes given, and the same
// bytes one short: the reader stops at the edge either way.
void TestShareCommand::decodeStaysInsideTheBytesGiven()
{
    const QByteArray full = ShareCommand::frame(3, 2, 12, QByteArray(24, char(0x5a))).encode();
    ShareCommand command;
    QVERIFY(decode(full, &command));
    QCOMPARE(command.pixels.size(), 24);
    // The record has 48 bytes. Cuts 1 to 24 leave the header whole but too few pixels, 25 to 44
    // cut into the header, and 45 to 47 into the id itself.
    for (int cut = 1; cut < full.size(); ++cut) {
        QVERIFY2(!decode(full.left(full.size() - cut), &command), qPrintable(QString::number(cut)));
    }
    // These two calls go around the decode helper, which cannot express a null pointer or a
    // negative size.
    QVERIFY(!ShareCommand::decode(nullptr, 100, &command));
    QVERIFY(!ShareCommand::decode(full.constData(), -5, &command));
}

void TestShareCommand::windowIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("id");

    QTest::newRow("x11 id") << QStringLiteral("77594625") << true << quint64(77594625);
    // This is 2^64 - 1; the next row is one more and must fail instead of wrapping to 0.
    QTest::newRow("largest") << QStringLiteral("18446744073709551615") << true
                             << quint64(18446744073709551615ull);
    QTest::newRow("beyond 64 bits")
        << QStringLiteral("18446744073709551616") << false << quint64(0);
    QTest::newRow("zero is no window") << QStringLiteral("0") << false << quint64(0);
    QTest::newRow("empty") << QString() << false << quint64(0);
    QTest::newRow("screen name") << QStringLiteral("HDMI-1") << false << quint64(0);
    QTest::newRow("negative") << QStringLiteral("-5") << false << quint64(0);
    QTest::newRow("plus sign") << QStringLiteral("+5") << false << quint64(0);
    // QString's own number conversion ignores surrounding blanks, so relying on it alone would
    // accept this text.
    QTest::newRow("blank") << QStringLiteral(" 5") << false << quint64(0);
    QTest::newRow("hex") << QStringLiteral("0x10") << false << quint64(0);
}

void TestShareCommand::windowIds()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint64, id);
    // Refused rows expect 0 as well, so the last comparison holds whether parseWindowId leaves the
    // output alone or clears it.
    quint64 parsed = 0;
    QCOMPARE(parseWindowId(text, &parsed), valid);
    QCOMPARE(parsed, id);
}

// Runs the tests without creating an application object, so a test added here cannot count on an
// event loop.
QTEST_APPLESS_MAIN(TestShareCommand)
#include "tst_sharecommand.moc"
