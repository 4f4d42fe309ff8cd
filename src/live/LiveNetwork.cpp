/*
 * Answers lookups in the installation's network tables and computes distances between positions.
 * The tables are scanned from the front and the first match wins, so their order matters. A key or
 * host without a match is no error: the result is then built from the input itself.
 */
#include "live/LiveNetwork.h"

#include "i18n/Lang.h"

#include <QStringList>

#include <cmath>

namespace orvenda {

const std::vector<LiveServer>& MQTT_LIVE_SERVERS() { return network().live_servers; }

const std::vector<std::pair<std::string, std::string>>& CARRIER_NAMES() { return network().carrier_names; }

LiveServer live_server_record(const std::string& key, const std::vector<LiveServer>& table) {
    for (const LiveServer& s : table) {
        if (s.key != key) continue;
        LiveServer r = s;
        // Only a listed WebSocket server without a path gets the default; other transports keep
        // their record unchanged.
        if (r.transport == "websockets" && r.ws_path.empty()) r.ws_path = "/mqtt";
        return r;
    }
    LiveServer r;
    r.key = key;
    r.name = key;
    r.host = key;
    r.port = 443;
    r.transport = "websockets";
    r.tls = true;
    r.ws_path = "/mqtt";
    return r;
}

std::string live_server_name(const std::string& key) {
    for (const LiveServer& s : MQTT_LIVE_SERVERS())
        if (s.key == key) return s.name;
    return key;
}

double haversine(double lat1, double lon1, double lat2, double lon2) {
    constexpr double EARTH_RADIUS_KM = 6371.0;
    constexpr double RAD = M_PI / 180.0;
    const double dphi = (lat2 - lat1) * RAD;
    const double dlambda = (lon2 - lon1) * RAD;
    const double s1 = std::sin(dphi / 2), s2 = std::sin(dlambda / 2);
    // From (0, 0) to (0, 90), s2 squared is 0.5, so a is 0.5, the angle is pi/2 and the distance
    // about 10008 km.
    const double a = s1 * s1 + std::cos(lat1 * RAD) * std::cos(lat2 * RAD) * s2 * s2;
    // Rounding can push a a hair outside [0, 1] for antipodal points; sqrt of a negative would give NaN.
    const double clamped = std::min(1.0, std::max(0.0, a));
    return EARTH_RADIUS_KM * 2 * std::atan2(std::sqrt(clamped), std::sqrt(1 - clamped));
}

// Goes from the most exact match to the loosest: full host, parent domains, a shared domain, then
// the host's own last two labels. The host is lower-cased but table keys are compared as they
// stand, so a key with capitals cannot match exactly.
QString get_carrier_display(const QString& carrier, const std::vector<std::pair<std::string, std::string>>& table) {
    if (carrier.isEmpty()) return ::tr("chat.unknown_server");
    const QString host = carrier.trimmed().toLower();
    auto lookup = [&table](const QString& key, QString& name) {
        const std::string k = key.toStdString();
        for (const auto& [host_key, display] : table) {
            if (host_key == k) {
                name = QString::fromStdString(display);
                return true;
            }
        }
        return false;
    };
    QString name;
    if (lookup(host, name)) return name;
    const QStringList labels = host.split(QLatin1Char('.'));
    // "a.b.example.org" is tried as "b.example.org", "example.org" and "org", so the longest
    // listed parent wins.
    for (int drop = 1; drop < labels.size(); ++drop)
        if (lookup(labels.mid(drop).join(QLatin1Char('.')), name)) return name;
    for (const auto& [host_key, display] : table) {
        const QStringList key_labels = QString::fromStdString(host_key).split(QLatin1Char('.'));
        // The key "x.example.org" is cut to "example.org" and so also matches "y.example.org"; the
        // text may stand anywhere in the host.
        const QString tail = key_labels.mid(std::max(0, static_cast<int>(key_labels.size()) - 2)).join(QLatin1Char('.'));
        if (host.contains(tail)) return QString::fromStdString(display);
    }
    if (labels.size() >= 2) return labels.mid(labels.size() - 2).join(QLatin1Char('.'));
    return carrier;
}

}  // namespace orvenda
