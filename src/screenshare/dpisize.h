#pragma once

#include "base/paths.h"

#include <QPoint>
#include <QSize>
#include <QtGlobal>

// Fixed sizes of the share windows times the DPI scale factor: a pair rounded
// to the nearest integers (a single length is cut, as scaled() does).
inline QSize dpiSize(int width, int height)
{
    return QSize(qRound(width * dpiScale()), qRound(height * dpiScale()));
}

inline QPoint dpiPoint(int x, int y)
{
    return QPoint(qRound(x * dpiScale()), qRound(y * dpiScale()));
}
