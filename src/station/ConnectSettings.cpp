/*
 * Copies the stored settings into the parameters of a reflector login, with the monitor list
 * parsed from its text form.
 */
#include "station/ConnectSettings.h"

#include <algorithm>

#include "base/MonitorList.h"
#include "settings/SettingsStore.h"

namespace orvenda {

reflector::ConnectParams connect_params_from(const Settings& s) {
    reflector::ConnectParams p;
    // Host and callsign lose surrounding blanks; the key is passed on exactly as stored.
    p.host = s.login.host.trimmed().toStdString();
    p.port = s.login.port;
    p.call = s.login.call.trimmed();
    p.key = s.login.key;
    p.default_tg = s.talk_groups.default_tg;
    // Must follow the default_tg assignment, which set_monitor falls back to.
    set_monitor(p, s.talk_groups.monitor);
    p.idle_timeout = s.talk_groups.idle;
    p.location = s.location.location;
    p.locator = s.location.locator;
    p.lat = s.location.lat;
    p.lon = s.location.lon;
    p.sysop = s.login.sysop;
    p.dev_mode = s.login.dev_mode;
    return p;
}

reflector::ConnectParams connect_params_from(const SettingsStore& s) {
    return connect_params_from(s.settings());
}

void set_monitor(reflector::ConnectParams& p, const QString& monitor_text) {
    const MonitorList monitor = parse_monitor_tgs(monitor_text);
    // With default_tg 262 and nothing parsed, the list becomes {262}; old priorities are cleared
    // so none outlives its list.
    if (monitor.tgs.empty()) {
        p.monitor_tgs = {p.default_tg};
        p.monitor_tg_prio.clear();
    } else {
        p.monitor_tgs = monitor.tgs;
        p.monitor_tg_prio = monitor.prio;
    }
}

}  // namespace orvenda
