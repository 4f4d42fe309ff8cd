#pragma once

#include <QString>
#include <string>
#include <vector>

namespace orvenda {

struct CallCheck {
    bool ok = false;
    QString message;  // why not, ready to show; empty when ok
};

// The home network's reflectors accept only the "-TRX" suffix for this program; other networks allow any.
// A host equal to or below one of the home domains counts as home; whitelisted base callsigns are exempt.
CallCheck validate_call_suffix(const QString& call, const QString& host, const std::vector<std::string>& home_domains,
                               const std::vector<std::string>& whitelist);
// The same with the installation's domains and whitelist (network.json).
CallCheck validate_call_suffix(const QString& call, const QString& host);

// The part before the first "-", in upper case.
QString base_callsign(const QString& call);

}  // namespace orvenda
