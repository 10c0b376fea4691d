// The checks of the sign-in pages as tables: cleaning of the quick-join
// entries, the start link, the mobile and password patterns and the history.
#include "entrance/entrancerules.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace EntranceRules;

class tst_EntranceRules : public QObject
{
    Q_OBJECT

private slots:
    void cleaning_data();
    void cleaning();
    void startLink_data();
    void startLink();
    void startLinkForLog_data();
    void startLinkForLog();
    void mobile_data();
    void mobile();
    void password_data();
    void password();
    void digest();
    void history_data();
    void history();
};

void tst_EntranceRules::cleaning_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<bool>("refused");

    QTest::newRow("spaces inside digits") << "1234 5678 9"
                                          << "123456789" << true;
    QTest::newRow("eight digits") << "12345678"
                                  << "12345678" << false;
    QTest::newRow("nine digits") << "123456789"
                                 << "123456789" << true;
    QTest::newRow("nine, one a letter") << "12345678a"
                                        << "12345678a" << false;
    QTest::newRow("name with spaces") << "  Ann  Lee "
                                      << "AnnLee" << false;
    QTest::newRow("spaces only") << "   "
                                 << "" << false;
    QTest::newRow("tab and newline") << "12\t34\n56"
                                     << "123456" << false;
    QTest::newRow("no-break and ideographic space")
        << QString::fromUtf8("12\u00a034\u300056") << "123456" << false;
    QTest::newRow("full-width digits are no digits")
        << QString::fromUtf8("１２３４５６７８９") << QString::fromUtf8("１２３４５６７８９")
        << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_EntranceRules::cleaning()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    QFETCH(bool, refused);
    QCOMPARE(removeWhiteSpace(typed), cleaned);
    QCOMPARE(isForeignRoomNumber(removeWhiteSpace(typed)), refused);
}

void tst_EntranceRules::startLink_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");

    const QString program = QStringLiteral("/opt/talmire/talmire");
    QTest::newRow("room and name")
        << QStringList{program, "talmirertc://join?roomid=123&displayname=guest"} << true << "123"
        << "guest"
        << "";
    QTest::newRow("room only") << QStringList{program, "talmirertc://join?roomid=123"} << true
                               << "123"
                               << ""
                               << "";
    QTest::newRow("first link wins")
        << QStringList{program, "talmirertc://join?roomid=1&displayname=a",
                       "talmirertc://join?roomid=2&displayname=b"}
        << true << "1"
        << "a"
        << "";
    QTest::newRow("upper-case scheme ignored")
        << QStringList{program, "TALMIRERTC://join?roomid=1&displayname=a"} << false << ""
        << ""
        << "";
    QTest::newRow("upper-case before a real one")
        << QStringList{program, "Talmirertc://join?roomid=1&displayname=a",
                       "talmirertc://join?roomid=2&displayname=b"}
        << true << "2"
        << "b"
        << "";
    QTest::newRow("percent-decoded")
        << QStringList{program, "talmirertc://join?roomid=12%2034&displayname=%E5%BC%A0%20San"}
        << true << "12 34" << QString::fromUtf8("张 San") << "";
    QTest::newRow("reserved characters decoded")
        << QStringList{program, "talmirertc://join?roomid=7&displayname=A%26B%3D%23&password=%25x"}
        << true << "7"
        << "A&B=#"
        << "%x";
    QTest::newRow("repeated item: first counts")
        << QStringList{program, "talmirertc://join?roomid=7&roomid=8&displayname=x"} << true << "7"
        << "x"
        << "";
    QTest::newRow("password")
        << QStringList{program, "talmirertc://join?roomid=7&displayname=x&password=p%40ss"} << true
        << "7"
        << "x"
        << "p@ss";
    QTest::newRow("the program path counts too")
        << QStringList{"talmirertc://join?roomid=5&displayname=z"} << true << "5"
        << "z"
        << "";
    QTest::newRow("no link") << QStringList{program, "--verbose"} << false << ""
                             << ""
                             << "";
    QTest::newRow("other scheme") << QStringList{program, "https://join?roomid=1&displayname=a"}
                                  << false << ""
                                  << ""
                                  << "";
}

void tst_EntranceRules::startLink()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, found);
    QFETCH(QString, room);
    QFETCH(QString, name);
    QFETCH(QString, password);
    const StartLink link = findStartLink(arguments);
    QCOMPARE(link.found, found);
    QCOMPARE(link.roomId, room);
    QCOMPARE(link.displayName, name);
    QCOMPARE(link.password, password);
}

void tst_EntranceRules::startLinkForLog_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plain") << "talmirertc://join?roomid=7&displayname=x&password=Sesame42"
                           << "Sesame42"
                           << "roomid=7";
    QTest::newRow("percent-encoded value") << "talmirertc://join?password=%53esame42&roomid=7"
                                           << "esame42"
                                           << "roomid=7";
    QTest::newRow("percent-encoded key") << "talmirertc://join?roomid=7&pass%77ord=Sesame42"
                                         << "Sesame42"
                                         << "roomid=7";
    QTest::newRow("repeated") << "talmirertc://join?password=one1&password=two2"
                              << "two2"
                              << "join";
    QTest::newRow("user information") << "talmirertc://me:Sesame42@join?roomid=7"
                                      << "Sesame42"
                                      << "roomid=7";
    QTest::newRow("other argument") << "--url=https://h/x?password=Sesame42"
                                    << "Sesame42"
                                    << "--url";
}

void tst_EntranceRules::startLinkForLog()
{
    QFETCH(QString, argument);
    QFETCH(QString, secret);
    QFETCH(QString, kept);
    const QString logged = argumentForLog(argument);
    QVERIFY2(!logged.contains(secret), qPrintable(logged));
    QVERIFY2(logged.contains(kept), qPrintable(logged));
}

void tst_EntranceRules::mobile_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<bool>("valid");

    QTest::newRow("seeded") << "13800000000" << true;
    QTest::newRow("second digit 1") << "11000000000" << true;
    QTest::newRow("second digit 9") << "19999999999" << true;
    QTest::newRow("second digit 0") << "10800000000" << false;
    QTest::newRow("first digit 2") << "23800000000" << false;
    QTest::newRow("ten digits") << "1380000000" << false;
    QTest::newRow("twelve digits") << "138000000000" << false;
    QTest::newRow("leading space") << " 13800000000" << false;
    QTest::newRow("trailing newline") << "13800000000\n" << false;
    QTest::newRow("plus sign") << "+13800000000" << false;
    QTest::newRow("letter") << "1380000000a" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_EntranceRules::mobile()
{
    QFETCH(QString, mobile);
    QFETCH(bool, valid);
    QCOMPARE(isValidMobile(mobile), valid);
}

void tst_EntranceRules::password_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("valid");

    QTest::newRow("5 characters") << "abc12" << false;
    QTest::newRow("6 characters") << "abc123" << true;
    QTest::newRow("12 characters") << "abcdefABC_12" << true;
    QTest::newRow("13 characters") << "abcdefABC_123" << false;
    QTest::newRow("underscores only") << "______" << true;
    QTest::newRow("hyphen") << "abc-123" << false;
    QTest::newRow("space") << "abc 123" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("abcdé1") << false;
    QTest::newRow("empty") << "" << false;
}

void tst_EntranceRules::password()
{
    QFETCH(QString, password);
    QFETCH(bool, valid);
    QCOMPARE(isValidPassword(password), valid);
}

void tst_EntranceRules::digest()
{
    QCOMPARE(roomPasswordDigest(QString()), QString());
    QCOMPARE(
        roomPasswordDigest(QStringLiteral("secret")),
        QString::fromLatin1(QCryptographicHash::hash("secret", QCryptographicHash::Md5).toHex()));
}

void tst_EntranceRules::history_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("idsAfter");
    QTest::addColumn<QStringList>("namesAfter");

    QTest::newRow("new room to the front")
        << QStringList{"1", "2"} << QStringList{"A", "B"} << 20 << QStringList{"9", "1", "2"}
        << QStringList{"Nine", "A", "B"};
    QTest::newRow("known room moves to the front, renamed")
        << QStringList{"1", "9", "2"} << QStringList{"A", "Old", "B"} << 20
        << QStringList{"9", "1", "2"} << QStringList{"Nine", "A", "B"};
    QTest::newRow("bounded") << QStringList{"1", "2", "3"} << QStringList{"A", "B", "C"} << 3
                             << QStringList{"9", "1", "2"} << QStringList{"Nine", "A", "B"};
    QTest::newRow("names shorter") << QStringList{"1", "2"} << QStringList{"A"} << 20
                                   << QStringList{"9", "1", "2"} << QStringList{"Nine", "A", ""};
    QTest::newRow("names longer, known room last")
        << QStringList{"1", "9"} << QStringList{"A", "B", "C"} << 20 << QStringList{"9", "1"}
        << QStringList{"Nine", "A"};
    QTest::newRow("empty") << QStringList{} << QStringList{} << 20 << QStringList{"9"}
                           << QStringList{"Nine"};
}

void tst_EntranceRules::history()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    QFETCH(int, limit);
    QFETCH(QStringList, idsAfter);
    QFETCH(QStringList, namesAfter);
    addToHistory(ids, names, QStringLiteral("9"), QStringLiteral("Nine"), limit);
    QCOMPARE(ids, idsAfter);
    QCOMPARE(names, namesAfter);
}

QTEST_APPLESS_MAIN(tst_EntranceRules)

#include "tst_entrancerules.moc"
