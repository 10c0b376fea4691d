/*
 * Passes q on both as the QObject parent and as q_ptr.
 */
#include "screencapturesettingsprivate.h"

#include "screencapturesettings.h"

ScreenCaptureSettingsPrivate::ScreenCaptureSettingsPrivate(ScreenCaptureSettings *q)
    : QObject(q)
    , q_ptr(q)
{
}
