/*
 * Reads monitor lists through one entry parser, so the lenient and the strict path agree on what a
 * talk group is. parse_monitor_tgs skips bad entries, while normalize_monitor_text refuses the
 * whole input and names the first bad one. Text that passes normalization can go straight into
 * parse_monitor_tgs.
 */
#include "base/MonitorList.h"

#include <QRegularExpression>
#include <QStringList>

namespace orvenda {

namespace {

struct MonitorEntry {
    std::uint32_t tg = 0;
    int prio = 0;
};

// One entry "262++": whole numbers only (no sign, no fraction), within the 32-bit wire field.
std::optional<MonitorEntry> parse_monitor_entry(QString entry) {
    MonitorEntry out;
    while (entry.endsWith(QLatin1Char('+'))) {
        ++out.prio;
        entry.chop(1);
    }
    entry = entry.trimmed();
    bool ok = false;
    const qulonglong tg = entry.toULongLong(&ok);
    // The first-digit test rejects "+262", which the number conversion alone would accept.
    if (!ok || entry.isEmpty() || !entry.at(0).isDigit() || tg > 0xffffffffULL) return std::nullopt;
    out.tg = static_cast<std::uint32_t>(tg);
    return out;
}

}  // namespace

MonitorList parse_monitor_tgs(const QString& text) {
    MonitorList out;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty()) continue;
        const auto parsed = parse_monitor_entry(entry);
        if (!parsed) continue;
        out.tgs.push_back(parsed->tg);
        // Repeated talk groups stay in tgs, but the last priority wins: "87+,87" gives tgs 87, 87
        // and priority 0. An entry without a plus is stored with 0.
        out.prio[parsed->tg] = parsed->prio;
    }
    return out;
}

bool is_monitor_entry(const QString& entry) {
    return parse_monitor_entry(entry.trimmed()).has_value();
}

std::optional<QString> normalize_monitor_text(const QString& text, QString& error) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression blanks_before_plus(QStringLiteral("\\s+(?=\\+)"));
    QString joined = text;
    // Must run before the split, which would otherwise make "++" an entry of its own: "262 ++; 87"
    // ends as "262++,87".
    joined.replace(blanks_before_plus, QString());  // "262 ++" is one entry
    const QStringList entries = joined.split(separators, Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (!parse_monitor_entry(entry)) {
            error = QStringLiteral("%1 is not a talk group (whole numbers up to 4294967295, '+' marks priority)")
                        .arg(entry);
            return std::nullopt;
        }
    }
    if (entries.isEmpty()) {
        error = QStringLiteral("no talk group given");
        return std::nullopt;
    }
    // Counts entries as typed, duplicates included.
    if (static_cast<std::size_t>(entries.size()) > MONITOR_TGS_MAX) {
        error = QStringLiteral("%1 talk groups, at most %2").arg(entries.size()).arg(MONITOR_TGS_MAX);
        return std::nullopt;
    }
    return entries.join(QLatin1Char(','));
}

}  // namespace orvenda
