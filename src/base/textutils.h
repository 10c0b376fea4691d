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
// "***" so that a text can be logged.
QString maskSecrets(const QString &text);
