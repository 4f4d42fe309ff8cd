#include "station/ConnectSettings.h"

#include <algorithm>

#include "base/MonitorList.h"
#include "settings/SettingsStore.h"

namespace orvenda {

reflector::ConnectParams connect_params_from(const SettingsStore& s) {
    reflector::ConnectParams p;
    p.host = s.text("host").trimmed().toStdString();
    p.port = s.integer("port");
    p.call = s.text("call").trimmed();
    p.key = s.text("key");
    p.default_tg = s.talk_group("default_tg");
    set_monitor(p, s.text("monitor"));
    p.idle_timeout = s.integer("idle");
    p.location = s.text("location");
    p.locator = s.text("locator");
    p.lat = s.text("lat");
    p.lon = s.text("lon");
    p.sysop = s.text("sysop");
    p.dev_mode = s.flag("dev_mode");
    return p;
}

void set_monitor(reflector::ConnectParams& p, const QString& monitor_text) {
    const MonitorList monitor = parse_monitor_tgs(monitor_text);
    if (monitor.tgs.empty()) {
        p.monitor_tgs = {p.default_tg};
        p.monitor_tg_prio.clear();
    } else {
        p.monitor_tgs = monitor.tgs;
        p.monitor_tg_prio = monitor.prio;
    }
}

}  // namespace orvenda
