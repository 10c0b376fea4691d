#pragma once

#include <cstdint>

// The joins a page has sent (its own, and those of the password prompt it
// opened) whose results are still to come. sigJoinRet carries no request id,
// so results are told apart only by count: any success is a joined room,
// which needs its window whoever asked; a failure is acted on only when it is
// the last result outstanding, the earlier ones belong to joins that a later
// one replaced. The count holds because the room service answers every join
// once, also one it replaced or dropped before its request went out.
class PendingJoins
{
public:
    enum class Kind { Quick, Prompt };
    enum class Result {
        NotOurs, // nothing of the page is outstanding
        Joined,
        Stale,   // a failure of a join that a later one replaced
        Refused, // the latest join failed
    };

    void sent(Kind kind)
    {
        ++m_count;
        m_last = kind;
    }
    bool isPending() const { return m_count > 0; }
    // What the latest join was: a refused prompt join is the prompt's to show.
    Kind lastKind() const { return m_last; }

    Result take(uint32_t code)
    {
        if (m_count == 0) {
            return Result::NotOurs;
        }
        --m_count;
        if (code == 0) {
            m_count = 0;
            return Result::Joined;
        }
        return m_count > 0 ? Result::Stale : Result::Refused;
    }

private:
    int m_count = 0;
    Kind m_last = Kind::Quick;
};
