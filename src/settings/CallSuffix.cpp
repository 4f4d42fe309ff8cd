/*
 * Decides whether a callsign may be used on a given reflector host, and supplies the message to
 * show when it may not. The checks run from general to specific: an empty call fails, a
 * whitelisted base call or a host outside the home domains passes, and only then is the suffix
 * examined.
 */
#include "settings/CallSuffix.h"

#include "base/NetworkConfig.h"
#include "i18n/Lang.h"

namespace orvenda {

QString base_callsign(const QString& call) {
    return call.trimmed().section(QLatin1Char('-'), 0, 0).toUpper();
}

namespace {

bool is_home_host(const QString& host, const std::vector<std::string>& domains) {
    const QString h = host.trimmed().toLower();
    if (h.isEmpty()) return false;
    for (const std::string& d : domains) {
        const QString domain = QString::fromStdString(d).trimmed().toLower();
        if (domain.isEmpty()) continue;
        // The added dot keeps the match on whole labels: for the domain "a.b", host "x.a.b"
        // matches but "xa.b" does not.
        if (h == domain || h.endsWith(QLatin1Char('.') + domain)) return true;
    }
    return false;
}

}  // namespace

CallCheck validate_call_suffix(const QString& call, const QString& host, const std::vector<std::string>& home_domains,
                               const std::vector<std::string>& whitelist) {
    const QString trimmed = call.trimmed();
    if (trimmed.isEmpty()) return {false, ::tr("main.call_missing")};
    const QString base = base_callsign(trimmed);
    for (const std::string& w : whitelist)
        if (QString::fromStdString(w).trimmed().toUpper() == base) return {true, {}};
    if (!is_home_host(host, home_domains)) return {true, {}};
    const int dash = trimmed.indexOf(QLatin1Char('-'));
    if (dash < 0) return {false, ::tr("main.call_suffix_missing", {{"base", base}})};
    // Everything after the first dash counts, in either case: "n0call-trx" passes, "N0CALL-TRX-2"
    // does not.
    if (trimmed.mid(dash + 1).toUpper() != QLatin1String("TRX"))
        return {false, ::tr("main.call_suffix_wrong", {{"base", base}})};
    return {true, {}};
}

CallCheck validate_call_suffix(const QString& call, const QString& host) {
    return validate_call_suffix(call, host, network().home_domains, network().call_whitelist);
}

}  // namespace orvenda
