/*
 * Helpers for random identifiers, time periods, video sizes, style sheets and log texts. The last
 * group works together: textForLog shortens a text and passes it to maskSecrets, which builds its
 * patterns from the same list of names as isSecretName. A name added to that list is therefore
 * masked in JSON and query text and recognised by isSecretName at once.
 */
#include "textutils.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <random>

QString makeUuid()
{
    // The text form comes wrapped in braces; without them 36 characters remain, hyphens included.
    QString id = QUuid::createUuid().toString();
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id;
}

// Both ends can be drawn, and low must not be greater than high. The engine is seeded anew on each
// call, so threads share no generator state.
int randomInt(int low, int high)
{
    std::random_device device;
    std::mt19937 engine(device());
    std::uniform_int_distribution<int> distribution(low, high);
    return distribution(engine);
}

QString randomAlnumString(unsigned n)
{
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    constexpr unsigned kMaxLength = 64;
    // Longer requests are cut without notice: asking for 100 characters gives 64.
    const unsigned length = std::min(n, kMaxLength);
    QString result;
    result.reserve(static_cast<int>(length));
    for (unsigned i = 0; i < length; ++i) {
        // Indexes 0 to 35 cover the 36 characters and leave out the terminating zero of the array.
        result.append(QLatin1Char(kAlphabet[randomInt(0, 35)]));
    }
    return result;
}

// Takes "hour:minute-hour:minute" and returns end minus start in seconds: "09:30-11:00" gives ((11
// - 9) * 60 + 0 - 30) * 60 = 5400. A text without the dash or without a colon on either side gives
// 0, and a part that is not a number counts as 0.
int periodDurationSeconds(const QString &period)
{
    if (!period.contains(QLatin1Char('-'))) {
        return 0;
    }
    const QStringList parts = period.split(QLatin1Char('-'));
    const QString start = parts.value(0);
    const QString end = parts.value(1);
    if (!start.contains(QLatin1Char(':')) || !end.contains(QLatin1Char(':'))) {
        return 0;
    }
    const QStringList s = start.split(QLatin1Char(':'));
    const QStringList e = end.split(QLatin1Char(':'));
    const int startHour = s.value(0).toInt();
    const int startMinute = s.value(1).toInt();
    const int endHour = e.value(0).toInt();
    const int endMinute = e.value(1).toInt();
    return ((endHour - startHour) * 60 + endMinute - startMinute) * 60;
}

QString brToNewline(QString text)
{
    const QString br = QStringLiteral("<br/>");
    // Only the exact spelling "<br/>" is replaced; "<br>" and "<br />" stay as they are.
    while (text.contains(br)) {
        text.replace(br, QStringLiteral("\n"));
    }
    return text;
}

// Puts the larger area first when used for sorting. Equal areas compare false both ways, as the
// sort requires.
bool compareSizeByArea(const QSize &a, const QSize &b)
{
    return a.width() * a.height() > b.width() * b.height();
}

QList<QSize> GetVideoDevCapabilityList(const QString &cameraId)
{
    Q_UNUSED(cameraId)
    const QList<QSize> originSizes = {{1920, 1080}, {1280, 720}, {960, 540}, {848, 480}, {640, 360},
                                      {480, 270},   {320, 180},  {240, 180}, {160, 90}};
    qDebug() << "GetVideoDevCapabilityList::originSizes" << originSizes;
    QList<QSize> result;
    for (const QSize &size : originSizes) {
        if (!result.contains(size)) {
            result.append(size);
        }
    }
    const QSize extra(720, 540);
    if (!result.contains(extra)) {
        result.append(extra);
    }
    // Moves the appended 720x540 (388800 pixels) to its place between 848x480 (407040) and 640x360
    // (230400).
    std::stable_sort(result.begin(), result.end(), compareSizeByArea);
    return result;
}

QString scaleStyleSheet(QString styleSheet, double scale)
{
    static const struct
    {
        const char *token;
        int base;
    } kTokens[] = {
        {"BASE_SCALED_SIZE", 14},   {"MEDIUM_SCALED_SIZE", 16},  {"LARGE_SCALED_SIZE", 18},
        {"SUPPER_SCALED_SIZE", 20}, {"TOP_SCALED_SIZE", 25},     {"MOST_SCALED_SIZE", 30},
        {"TITLE_SCALED_SIZE", 37},  {"SECTION_SCALED_SIZE", 50},
    };
    for (const auto &t : kTokens) {
        // Rounded down to whole pixels: base 14 at scale 1.25 is 17.5 and becomes "17px".
        const int px = static_cast<int>(std::floor(t.base * scale));
        styleSheet.replace(QLatin1String(t.token), QStringLiteral("%1px").arg(px),
                           Qt::CaseSensitive);
    }
    return styleSheet;
}

namespace {
// The "sign" of the access-token request is an MD5 over the application key,
// the secret and the time: enough to attack the secret offline or to replay
// the request.
const char kSecretNames[] = "password|password_confirmation|code|adminpass|md5psw|roompass|"
                            "auth_token|accesstoken|token|keySecret|secret|sign";
} // namespace

// The patterns are made once and never destroyed: threads that log (the
// kernel's, the task pool's) can still be at work while exit() destroys the
// static objects.
bool isSecretName(const QString &name)
{
    // Anchored at both ends, so the whole name must match: "Token" does, "token_id" does not.
    static const QRegularExpression &names
        = *new QRegularExpression(QStringLiteral("^(?:%1)$").arg(QLatin1String(kSecretNames)),
                                  QRegularExpression::CaseInsensitiveOption);
    return names.match(name).hasMatch();
}

QString maskSecrets(const QString &text)
{
    static const QLatin1String keys(kSecretNames);
    // "key": "value" in JSON text; the value may be cut off by the end of the text
    static const QRegularExpression &jsonString = *new QRegularExpression(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?$)").arg(keys),
        QRegularExpression::CaseInsensitiveOption);
    // "key": 1234 in JSON text
    static const QRegularExpression &jsonNumber = *new QRegularExpression(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)-?[0-9][0-9.eE+-]*").arg(keys),
        QRegularExpression::CaseInsensitiveOption);
    // key=value in URLs and form bodies
    static const QRegularExpression &query
        = *new QRegularExpression(QStringLiteral("([?&](?:%1)=)[^&#\\s\"]*").arg(keys),
                                  QRegularExpression::CaseInsensitiveOption);
    // Credential headers
    static const QRegularExpression &header = *new QRegularExpression(
        QStringLiteral("((?:Authorization|Access-Token)\"?\\s*[:=]\\s*\"?)[^\"\\r\\n,}]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = text;
    // The quotes are written anew, which also closes a value cut off by the end of the text:
    // "token": "ab becomes "token": "***".
    masked.replace(jsonString, QStringLiteral("\\1\"***\""));
    // A number turns into a quoted string, so the JSON stays well formed: "code": 1234 becomes
    // "code": "***".
    masked.replace(jsonNumber, QStringLiteral("\\1\"***\""));
    masked.replace(query, QStringLiteral("\\1***"));
    // Masks the scheme along with the credential: "Authorization: Bearer abc" becomes
    // "Authorization: ***". The value ends at a quote, comma, closing brace or line break.
    masked.replace(header, QStringLiteral("\\1***"));
    return masked;
}

QString textForLog(const QString &text, int maxChars)
{
    if (text.size() <= maxChars) {
        return maskSecrets(text);
    }
    // The ellipsis is added after masking, because a secret left open by the cut is matched to the
    // end of the text and would swallow it.
    return maskSecrets(text.left(maxChars)) + QStringLiteral("…");
}
