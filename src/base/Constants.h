#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

namespace orvenda {

inline constexpr int SAMPLE_RATE = 16000;
inline constexpr int FRAME_SIZE = 320;  // 20 ms
inline constexpr int FRAME_BYTES = FRAME_SIZE * 2;
inline constexpr int JITTER_MIN = 2;
inline constexpr int JITTER_MAX = 15;

// Sent in place of a frame that could not be encoded.
inline constexpr std::array<std::uint8_t, 21> OPUS_SILENCE = {0x78};

inline constexpr const char* PRODUCT_NAME = "Orvenda";
// The version lives in the top CMakeLists.txt only; the build hands it to every file as ORVENDA_VERSION.
#ifndef ORVENDA_VERSION
#error "ORVENDA_VERSION comes from the build (CMakeLists.txt project version)"
#endif
inline constexpr const char* BUILD_VERSION = "V" ORVENDA_VERSION;
extern const QString BUILD_INFO;

// Written by the user-interface thread from the settings, read by the audio threads.
extern std::atomic<bool> DEBUG_AUDIO;

// Style-sheet colours shared by every window.
extern const QHash<QString, QString> COLORS;
// One palette colour ("#rrggbb") by its key; empty for an unknown key.
inline QString color(const char* key) {
    return COLORS.value(QLatin1String(key));
}

}  // namespace orvenda
