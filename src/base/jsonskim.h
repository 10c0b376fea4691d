#pragma once

#include "jsonutil.h"

#include <QString>
#include <QStringView>

#include <vector>

// Checks JSON text from outside without building it: the whole grammar, the
// size and depth limits of parseServerJson, and where the members of the root
// object and of the objects directly inside it stand. The envelope of a server
// message is read from those positions; its body is built only when somebody
// asks for it (DeferredJson).
class JsonSkim
{
public:
    enum class Kind : char { Object, Array, String, Number, True, False, Null };

    // Positions are in UTF-16 units of the skimmed text.
    struct Member
    {
        int parent = -1; // the member whose object value holds this one; -1: the root's
        int keyBegin = 0;
        int keyEnd = 0; // the key without its quotes
        int valueBegin = 0;
        int valueEnd = 0; // the whole value, a string's quotes included
        Kind kind = Kind::Null;
        bool keyEscaped = false;
        bool valueEscaped = false; // a string value holding escapes
    };

    // The member list is kept between calls, so that skimming a stream of
    // messages allocates nothing once it has grown.
    JsonRefusal skim(const QString &text, QString *why = nullptr,
                     int maxDepth = kMaxServerJsonDepth, qint64 maxBytes = kMaxServerJsonBytes);

    bool rootIsObject() const { return m_rootIsObject; }
    // Whether some recorded member's key holds an escape: it cannot be matched
    // by its raw text.
    bool escapedKeys() const { return m_escapedKeys; }

    // The last member named `key` directly under `parent` (-1: the root), or -1;
    // later members win, as when the text is built.
    int find(int parent, QLatin1String key) const;
    const Member &member(int index) const { return m_members[std::size_t(index)]; }

    // The value of a member in the skimmed text.
    QStringView value(int index) const;
    // A string value without its quotes; false when it is not a string or holds
    // escapes.
    bool plainString(int index, QStringView &text) const;

private:
    const QString *m_text = nullptr;
    std::vector<Member> m_members;
    bool m_rootIsObject = false;
    bool m_escapedKeys = false;
};

// A JSON value handed on as text and built on first use, at most once. Text
// that the skimmer accepted can still be refused when it is built (a number
// beyond a double's range): the value is then null and a warning is logged.
// Not for use from two threads at once.
class DeferredJson
{
public:
    DeferredJson() = default;
    explicit DeferredJson(json value);
    // A part of `text`, which is shared, not copied.
    DeferredJson(const QString &text, int begin, int end);

    const json &value() const;
    bool built() const { return m_built; }

private:
    mutable QString m_text;
    int m_begin = 0;
    int m_end = 0;
    mutable json m_value;
    mutable bool m_built = true;
};
