// Writes the settings file over and over, alternating two records of different size, until killed.
#include <QCoreApplication>
#include <cstdio>

#include "StoreKeys.h"
#include "base/Console.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

int main(int argc, char* argv[]) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    console_use_stderr(true);
    SettingsStore store(QString::fromLocal8Bit(argv[1]), QString(), NetworkConfig{});
    for (long i = 0;; ++i) {
        const bool big = i % 2 == 0;
        // Both keys are set before the one write, so a finished file holds a matching pair: "A"
        // with 300000 characters or "B" with 1000.
        test::set_file_keys(store, {{"generation", big ? "A" : "B"}});
        test::set_file_keys(store, {{"filler", std::string(big ? 300000 : 1000, big ? 'a' : 'b')}});
        if (!store.write()) return 1;
        // A parent process can wait for this word to know a complete file exists. The flush is
        // needed because stdout into a pipe is buffered.
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
