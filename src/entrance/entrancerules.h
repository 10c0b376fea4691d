#pragma once

#include <QString>
#include <QStringList>

// The checks and clean-ups of the sign-in pages, kept apart from the widgets
// so that they can be tested as tables.
namespace EntranceRules {

// The URL scheme of start links ("talmirertc://join?roomid=…").
inline constexpr char kStartLinkScheme[] = "talmirertc";
// Room numbers of more digits than this belong to another meeting system.
constexpr int kMaxRoomDigits = 8;
// The recent-meetings history keeps this many rooms.
constexpr int kHistoryLimit = 20;

// The text without any white space, wherever it stood.
QString removeWhiteSpace(const QString &text);
// A cleaned room number longer than kMaxRoomDigits made of the digits 0 to 9
// only: such numbers are refused.
bool isForeignRoomNumber(const QString &cleaned);
// An 11-digit mobile number beginning with 1 whose second digit is not 0.
bool isValidMobile(const QString &mobile);
// 6 to 12 letters, digits or underscores.
bool isValidPassword(const QString &password);
// What the room service sends as the room password's digest: the MD5 of the
// text in lower-case hex; empty for an empty password.
QString roomPasswordDigest(const QString &password);

struct StartLink
{
    bool found = false;
    QString link; // the argument as given
    QString roomId;
    QString displayName;
    QString password;
};

// The first argument starting with the scheme (compared case-sensitively);
// later ones are not looked at. The query items are fully percent-decoded; for a
// repeated item the first counts; a missing one is empty.
StartLink findStartLink(const QStringList &arguments);
// An argument as it may be logged: a start link's password (and any user
// information or fragment) replaced, other secrets masked.
QString argumentForLog(const QString &argument);

// Puts the room at the front of the history (removing its older entry) and
// keeps at most `limit` rooms. The two lists are made parallel first: names
// missing at the end become empty, surplus names are dropped.
void addToHistory(QStringList &ids, QStringList &names, const QString &roomnum,
                  const QString &roomname, int limit = kHistoryLimit);

} // namespace EntranceRules
