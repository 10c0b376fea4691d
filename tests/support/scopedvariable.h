#pragma once

// One environment variable of this process, and so of the programs it starts
// and of what reads it from now on, set or unset until this object goes.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class ScopedVariable
{
public:
    // value: nullopt unsets the variable.
    ScopedVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name))
    {
        set(value);
    }
    ~ScopedVariable() { set(m_wasSet ? std::optional<QByteArray>(m_saved) : std::nullopt); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value) {
            qputenv(m_name, *value);
        } else {
            qunsetenv(m_name);
        }
    }

    const char *m_name;
    bool m_wasSet;
    QByteArray m_saved;
};
