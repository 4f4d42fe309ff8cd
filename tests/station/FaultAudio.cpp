// One private sound server for the whole program, as the window has one sound system: the audio library is set
// up once per process, so every station here plays and records through the same daemon.
#include <gtest/gtest.h>

#include "FaultFixture.h"
#include "app/Probes.h"
#include "support/Peers.h"

namespace orvenda::test {

namespace {

VirtualAudio* g_audio = nullptr;

class AudioEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_audio = new VirtualAudio();
        HAS_AUDIO = g_audio->ok();
    }
    void TearDown() override {
        delete g_audio;
        g_audio = nullptr;
    }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);

}  // namespace

bool fault_audio_ok() {
    return g_audio != nullptr && g_audio->ok();
}
std::string fault_audio_error() {
    return g_audio ? g_audio->error().toStdString() : "no sound server";
}

}  // namespace orvenda::test
