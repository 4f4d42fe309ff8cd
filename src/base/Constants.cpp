#include "base/Constants.h"

namespace orvenda {

const QString BUILD_INFO =
    QStringLiteral("Orvenda · %1 · Qt %2 · C++17").arg(QLatin1String(BUILD_VERSION), QLatin1String(QT_VERSION_STR));

std::atomic<bool> DEBUG_AUDIO{false};

const QHash<QString, QString> COLORS = {
    {"bg", "#0e0e16"},           {"bg_dark", "#08080d"},  {"bg_card", "#161620"}, {"green", "#00ff88"},
    {"green_dark", "#0a2a1a"},   {"orange", "#f39c12"},   {"red", "#e74c3c"},     {"blue", "#00d4ff"},
    {"text", "#ffffff"},         {"text_dim", "#666680"}, {"border", "#1a1a2a"},  {"accent_cyan", "#00d4ff"},
    {"accent_green", "#00ff88"},
};

}  // namespace orvenda
