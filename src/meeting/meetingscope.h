#pragma once

#include <QtGlobal>

class QWidget;

// The meeting that runs now, and the windows opened for it. The meeting window
// begins a scope when it opens and ends it on every way out of the meeting
// (the user's leave, the host's end of the meeting or removal of the user,
// reconnecting given up); ending retires every window adopted into it. A
// window that acts for a meeting keeps the token it was adopted with and asks
// isOver() before it acts on the user's answer, so that an answer never
// reaches a later meeting.
//
// GUI thread only.
class MeetingScope
{
public:
    using Token = quint64;

    // A meeting begins; windows adopted from now on belong to it.
    static Token begin();
    // The meeting of token is over: its windows go (WindowRetirer). Nothing
    // for 0 or a meeting that has ended already.
    static void end(Token token);
    // The running meeting; 0 between meetings.
    static Token current();
    // The window belongs to the running meeting and goes when it ends.
    // Returns that meeting's token; outside a meeting 0, and nothing is
    // adopted.
    static Token adopt(QWidget *window);
    // Whether the meeting of token has ended or another has begun since. A
    // window opened outside any meeting (token 0) belongs to none: never over.
    static bool isOver(Token token);
};
