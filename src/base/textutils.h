#pragma once

#include <QList>
#include <QSize>
#include <QString>

QString makeUuid();
int randomInt(int low, int high);
QString randomAlnumString(unsigned n);
int periodDurationSeconds(const QString &period);
QString brToNewline(QString text);

bool compareSizeByArea(const QSize &a, const QSize &b);
QList<QSize> GetVideoDevCapabilityList(const QString &cameraId);

// The style sheet carries size tokens ("BASE_SCALED_SIZE", …) where a pixel size
// belongs; each becomes floor(base × scale) followed by "px".
QString scaleStyleSheet(QString styleSheet, double scale);

// Replaces the values of secret keys, URL tokens and credential headers with
// "***" so that a text can be logged. A secret cut off at the end of the text
// (an unterminated JSON string or a query value) is masked too.
QString maskSecrets(const QString &text);

// Whether a JSON member or query item of this name holds a secret (the names
// maskSecrets masks; case-insensitive).
bool isSecretName(const QString &name);

// The longest text that textForLog passes on.
constexpr int kMaxLoggedTextChars = 4096;

// A text for the log: cut to maxChars (a cut text ends in "…"), then masked.
// Cutting first keeps a huge text from costing more than a line's work.
QString textForLog(const QString &text, int maxChars = kMaxLoggedTextChars);
