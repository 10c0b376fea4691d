/*
 * Numbers the meetings of one run of the program and files windows under the running one's number,
 * so that ending a meeting retires just its own windows that still exist.
 */
#include "meetingscope.h"

#include "widgets/windowretirer.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

struct Scopes
{
    MeetingScope::Token current = 0;
    MeetingScope::Token last = 0;
    QHash<MeetingScope::Token, QList<QPointer<QWidget>>> windows;
};

Scopes &scopes()
{
    static Scopes instance;
    return instance;
}

} // namespace

MeetingScope::Token MeetingScope::begin()
{
    Scopes &s = scopes();
    // Numbers start at 1 and are not reused within a run, which keeps 0 free for "no meeting".
    s.current = ++s.last;
    return s.current;
}

void MeetingScope::end(Token token)
{
    Scopes &s = scopes();
    if (token == 0) {
        return;
    }
    // Ending an older meeting leaves a newer one running: after two begin() calls, end(1) retires
    // the windows of 1 while current() stays 2.
    if (s.current == token) {
        s.current = 0;
    }
    // Taken before any window goes: a closing window may run code that comes here again.
    const QList<QPointer<QWidget>> windows = s.windows.take(token);
    for (const QPointer<QWidget> &window : windows) {
        if (window) {
            WindowRetirer::retire(window);
        }
    }
}

MeetingScope::Token MeetingScope::current()
{
    return scopes().current;
}

MeetingScope::Token MeetingScope::adopt(QWidget *window)
{
    Scopes &s = scopes();
    if (!window || s.current == 0) {
        return 0;
    }
    QList<QPointer<QWidget>> &list = s.windows[s.current];
    // Windows that went by themselves leave no trace behind.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const QPointer<QWidget> &w) { return w.isNull(); }),
               list.end());
    list.append(window);
    return s.current;
}

bool MeetingScope::isOver(Token token)
{
    return token != 0 && token != scopes().current;
}
