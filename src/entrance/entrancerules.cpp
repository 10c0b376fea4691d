/*
 * Cleans and checks what users type on the sign-in pages, reads start links from the program's
 * arguments and keeps the recent-rooms history in order. The functions hold no state beyond
 * patterns and a key built on first use, so each can be called alone and in any order.
 * findStartLink and argumentForLog use the same scheme test and password key, so both agree on
 * what a start link is.
 */
#include "entrancerules.h"

#include "base/textutils.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace EntranceRules {

namespace {

const QString &passwordKey()
{
    static const QString key = QStringLiteral("password");
    return key;
}

} // namespace

QString removeWhiteSpace(const QString &text)
{
    // Unicode white space too (no-break, ideographic), as typed on any keyboard.
    static const QRegularExpression space(QStringLiteral("\\s"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text;
    cleaned.remove(space);
    return cleaned;
}

// Short input leaves at once, so an empty text is not foreign. "12345678" gives false, "123456789"
// true, and "12345678a" false because of the letter.
bool isForeignRoomNumber(const QString &cleaned)
{
    if (cleaned.size() <= kMaxRoomDigits) {
        return false;
    }
    for (const QChar c : cleaned) {
        // Compared with the plain characters because QChar::isDigit would also accept the digits
        // of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool isValidMobile(const QString &mobile)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("1[1-9][0-9]{9}")));
    return pattern.match(mobile).hasMatch();
}

// The pattern must cover the whole text: "abc_12" passes, "abc12" is one character short.
bool isValidPassword(const QString &password)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-zA-Z_]{6,12}")));
    return pattern.match(password).hasMatch();
}

QString roomPasswordDigest(const QString &password)
{
    // The MD5 of an empty text is itself 32 hex digits, so without this a missing password would
    // look like a real one.
    if (password.isEmpty()) {
        return QString();
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

StartLink findStartLink(const QStringList &arguments)
{
    StartLink link;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String(kStartLinkScheme))) {
            continue;
        }
        link.found = true;
        link.link = argument;
        const QUrlQuery query(QUrl(argument, QUrl::TolerantMode));
        // Fully decoded: a pretty-decoded value keeps "%40" and its kin, and a
        // password would then be sent wrong.
        link.roomId = query.queryItemValue(QStringLiteral("roomid"), QUrl::FullyDecoded);
        link.displayName = query.queryItemValue(QStringLiteral("displayname"), QUrl::FullyDecoded);
        link.password = query.queryItemValue(passwordKey(), QUrl::FullyDecoded);
        break;
    }
    return link;
}

QString argumentForLog(const QString &argument)
{
    if (!argument.startsWith(QLatin1String(kStartLinkScheme))) {
        return maskSecrets(argument);
    }
    // Rebuilt from its parts rather than searched: an encoded key or value
    // would slip past a search of the text.
    QUrl url(argument, QUrl::TolerantMode);
    QUrlQuery query(url);
    // Decoding first lets a key written as "%70assword" be recognised as the password.
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto &item : items) {
        if (item.first.compare(passwordKey(), Qt::CaseInsensitive) == 0) {
            item.second = QStringLiteral("***");
        }
    }
    query.setQueryItems(items);
    url.setQuery(query);
    url.setUserInfo(QString());
    url.setFragment(QString());
    return maskSecrets(url.toString());
}

// With ids [A, B] and names [a], names is first filled up to [a, ""]; adding B named b then gives
// [B, A] and [b, a].
void addToHistory(QStringList &ids, QStringList &names, const QString &roomnum,
                  const QString &roomname, int limit)
{
    while (names.size() < ids.size()) {
        names.append(QString());
    }
    while (names.size() > ids.size()) {
        names.removeLast();
    }
    const int known = ids.indexOf(roomnum);
    if (known >= 0) {
        ids.removeAt(known);
        names.removeAt(known);
    }
    ids.prepend(roomnum);
    names.prepend(roomname);
    while (ids.size() > limit) {
        ids.removeLast();
        names.removeLast();
    }
}

} // namespace EntranceRules
