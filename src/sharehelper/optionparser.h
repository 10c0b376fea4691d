#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The share helper's command-line reader: options are registered with a kind,
// each takes the argument after it as its value, and whatever is neither an
// option nor a value is kept as an unused value.
class OptionParser
{
public:
    static constexpr int kString = 32;  // the next argument, as text
    static constexpr int kInteger = 48; // the next argument, a base-10 64-bit integer

    explicit OptionParser(const QStringList &arguments);

    // Registers an option; a name registered already (case-sensitive) is ignored.
    void addOption(const QString &name, int kind, const QStringList &values = {});
    // False, with errorText() set, when an option has no value or an integer
    // option's value is not an integer. A later occurrence replaces an earlier one.
    bool parse();

    // Ordered by option name.
    QMap<QString, QVariant> results() const { return m_results; }
    QStringList unusedValues() const { return m_unusedValues; }
    QString errorText() const { return m_errorText; }

private:
    enum class Try { NotThere, Value, Failed };
    Try tryOption(int index, int *position, QVariant *value);

    QStringList m_unusedValues;
    QStringList m_arguments;
    QStringList m_optionNames;
    QList<int> m_optionKinds;
    QList<QStringList> m_optionValues;
    QMap<QString, QVariant> m_results;
    QString m_errorText;
};
