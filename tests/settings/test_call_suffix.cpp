#include <gtest/gtest.h>

#include "settings/CallSuffix.h"

using namespace orvenda;

namespace {

const std::vector<std::string> DOMAINS = {"talvora.example", "FM-Net.Example"};
const std::vector<std::string> WHITELIST = {"DL0ABC"};

struct Case {
    const char* call;
    const char* host;
    bool ok;
    const char* message;
};

}  // namespace

TEST(CallSuffix, HomeHostsDemandTrxOthersAcceptAnySuffix) {
    const Case cases[] = {
        {"", "talvora.example", false, "Rufzeichen fehlt"},
        {"   ", "elsewhere.org", false, "Rufzeichen fehlt"},
        // another network: any suffix, or none
        {"N0CALL", "reflector.elsewhere.org", true, ""},
        {"N0CALL-7", "127.0.0.1", true, ""},
        // the home domain itself and hosts below it, in any case and with blanks around
        {"N0CALL-TRX", "talvora.example", true, ""},
        {"n0call-trx", " Reflector.TALVORA.example ", true, ""},
        {"N0CALL-Trx", "fm-net.example", true, ""},
        {"n0call", "talvora.example", false, "Rufzeichen muss das Suffix -TRX haben.\nBitte ändere zu N0CALL-TRX"},
        {"n0call-7", "reflector.talvora.example", false,
         "Nur das Suffix -TRX ist auf FM-Talvora Servern erlaubt.\nBitte ändere dein Rufzeichen zu N0CALL-TRX"},
        {"N0CALL-TRX-2", "talvora.example", false,
         "Nur das Suffix -TRX ist auf FM-Talvora Servern erlaubt.\nBitte ändere dein Rufzeichen zu N0CALL-TRX"},
        // only whole labels count: a look-alike domain is another network
        {"N0CALL", "nottalvora.example", true, ""},
        {"N0CALL", "talvora.example.evil.org", true, ""},
        // whitelisted base callsigns pass with any suffix on any host
        {"dl0abc", "talvora.example", true, ""},
        {"DL0ABC-RPT", "reflector.talvora.example", true, ""},
    };
    for (const Case& c : cases) {
        const CallCheck r =
            validate_call_suffix(QString::fromUtf8(c.call), QString::fromUtf8(c.host), DOMAINS, WHITELIST);
        EXPECT_EQ(r.ok, c.ok) << c.call << " @ " << c.host;
        EXPECT_EQ(r.message.toStdString(), c.message) << c.call << " @ " << c.host;
    }
}

TEST(CallSuffix, WithoutHomeDomainsEverySuffixPasses) {
    EXPECT_TRUE(validate_call_suffix("N0CALL-1", "talvora.example", {}, {}).ok);
    EXPECT_TRUE(validate_call_suffix("N0CALL", "", DOMAINS, {}).ok);
    EXPECT_EQ(base_callsign(" ab1cd-trx-x "), "AB1CD");
}
