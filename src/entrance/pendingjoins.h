#pragma once

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <cstdint>

// The joins a page has sent (its own, and those of the password prompt it
// opened) whose results are still to come, by the ticket each was asked with:
// the room service answers every join once, with its ticket, so a page acts
// only on answers to its own joins. Any success is a joined room, which needs
// its window; a failure is acted on only when it answers the latest join, the
// earlier ones belong to joins that a later one replaced.
class PendingJoins
{
public:
    enum class Kind { Quick, Prompt };
    enum class Result {
        NotOurs, // not a join of this page, or one already settled
        Joined,
        Stale,   // a failure of a join that a later one replaced
        Refused, // the latest join failed
    };

    // A ticket no other join of this run has; never 0, which is nobody's.
    static quint64 newTicket()
    {
        static std::atomic<quint64> last{0};
        return ++last;
    }

    // A new join of the page, the latest; returns its ticket.
    quint64 sent(Kind kind)
    {
        const quint64 ticket = newTicket();
        add(ticket, kind);
        return ticket;
    }
    // A join that was asked for with `ticket` (the prompt makes its own).
    void add(quint64 ticket, Kind kind)
    {
        m_tickets.append(ticket);
        m_last = ticket;
        m_lastKind = kind;
    }
    bool isPending() const { return !m_tickets.isEmpty(); }
    // What the latest join was: a refused prompt join is the prompt's to show.
    Kind lastKind() const { return m_lastKind; }
    QList<quint64> tickets() const { return m_tickets; }
    // The page goes: the room service gives up its joins still unanswered
    // (queued), so that none of them makes a membership no window shows.
    void giveUpAll();

    Result take(uint32_t code, quint64 ticket)
    {
        if (ticket == 0 || !m_tickets.removeOne(ticket)) {
            return Result::NotOurs;
        }
        if (code == 0) {
            // The others were replaced: their failures are nobody's now.
            m_tickets.clear();
            return Result::Joined;
        }
        return ticket == m_last ? Result::Refused : Result::Stale;
    }

private:
    QList<quint64> m_tickets;
    quint64 m_last = 0;
    Kind m_lastKind = Kind::Quick;
};
