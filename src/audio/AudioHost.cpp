/*
 * Wraps PortAudio for the program: one shared initialisation, device queries by index, and
 * blocking streams that report failures as AudioError. Queries and opens go through
 * audio_host_ready(), which initialises the library on first use. Opening, starting, stopping and
 * closing hold portaudio_lock(), while sample reads and writes run without it, so a blocking
 * transfer does not hold up other streams. A stream goes from open() through read() or write() to
 * drain_and_close() or close().
 */
#include "audio/AudioHost.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/Capabilities.h"
#include "base/LibraryMessages.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

// Output is written one 20 ms frame at a time; a device queue shorter than two frames runs dry whenever the
// sound server is a few milliseconds late, and the hole it leaves shifts the rest of the transmission.
constexpr double OUTPUT_LATENCY_FLOOR = 0.04;

// Set once under the lock; read without it afterwards, so that asking whether there is audio never waits behind
// a stream being opened or closed on another thread.
std::atomic<bool> initialised{false};
// A plain bool is enough: it is written before the release store to initialised and read after the
// acquire load or under the lock.
bool init_ok = false;

// Each entry keeps PortAudio's own index. Devices without channels in the wanted direction are
// skipped, so a position in the list is not a device index.
DeviceList devices_with(bool input) {
    DeviceList out;
    if (!audio_host_ready()) return out;
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        const int channels = input ? info->maxInputChannels : info->maxOutputChannels;
        if (channels > 0) out.emplace_back(i, short_device_name(QString::fromUtf8(info->name ? info->name : "")));
    }
    return out;
}

// Call it straight after the failed call and, for stream calls under the lock, before releasing
// it: the host error text is kept by the library and a later failure replaces it.
AudioError pa_error(PaError err) {
    AudioError e;
    e.code = err;
    // The failures an operator meets (a device unplugged or busy, a wrong rate) in the interface language;
    // the rest as the library words them.
    switch (err) {
        case paDeviceUnavailable:
            e.text = ::tr("audio.err_device_unavailable");
            break;
        case paInvalidDevice:
            e.text = ::tr("audio.err_invalid_device");
            break;
        case paInvalidSampleRate:
            e.text = ::tr("audio.err_sample_rate");
            break;
        default:
            e.text = QString::fromUtf8(Pa_GetErrorText(err));
    }
    // Only this code says that the last host error belongs to the present failure; with other
    // codes the stored text may come from an earlier one.
    if (err == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host != nullptr && host->errorText != nullptr && *host->errorText != '\0')
            e.text += QStringLiteral(" (%1)").arg(QString::fromUtf8(host->errorText));
    }
    return e;
}

}  // namespace

// The mutex is not recursive. Code that holds it must not call close() on an open stream, or
// audio_host_ready() before the first initialisation, since both take it.
std::mutex& portaudio_lock() {
    static std::mutex m;
    return m;
}

bool audio_host_ready() {
    if (initialised.load(std::memory_order_acquire)) return init_ok;
    std::lock_guard<std::mutex> guard(portaudio_lock());
    // Checked again because another thread may have finished the initialisation while this one
    // waited for the lock.
    if (!initialised.load(std::memory_order_relaxed)) {
        route_audio_library_messages();
        // HAS_AUDIO is consulted once, here. The outcome is kept even when it is false, so setting
        // the flag later or calling again does not retry.
        init_ok = HAS_AUDIO && Pa_Initialize() == paNoError;
        initialised.store(true, std::memory_order_release);
    }
    return init_ok;
}

DeviceList get_input_devices() {
    return devices_with(true);
}
DeviceList get_output_devices() {
    return devices_with(false);
}

QString short_device_name(const QString& name) {
    return name.size() > 40 ? name.left(37) + QStringLiteral("...") : name;
}

QString device_name(int index) {
    // A failing Pa_GetDeviceCount() returns a negative code, which the last comparison also turns
    // into an empty name.
    if (!audio_host_ready() || index < 0 || index >= Pa_GetDeviceCount()) return {};
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info && info->name ? QString::fromUtf8(info->name) : QString();
}

int device_max_input_channels(int index) {
    if (!audio_host_ready() || index < 0 || index >= Pa_GetDeviceCount()) return -1;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info ? info->maxInputChannels : -1;
}

double device_default_rate(int index) {
    if (!audio_host_ready() || index < 0 || index >= Pa_GetDeviceCount()) return 0.0;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info ? info->defaultSampleRate : 0.0;
}

int default_input_device() {
    if (!audio_host_ready()) return -1;
    const PaDeviceIndex d = Pa_GetDefaultInputDevice();
    return d == paNoDevice ? -1 : d;
}

AudioStream::~AudioStream() {
    close();
}

// On failure the object is left closed, since any earlier stream is closed first and stream_ is
// set only after a successful start. error is written only on failure.
bool AudioStream::open(Direction dir, int device, Format format, int channels, int rate, int frames_per_buffer,
                       AudioError& error) {
    close();
    if (!audio_host_ready()) {
        error = {paNotInitialized, QStringLiteral("Audio-Bibliothek nicht verfügbar")};
        return false;
    }
    const bool input = dir == Direction::Input;
    PaDeviceIndex dev = device >= 0 ? device : (input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice());
    if (dev == paNoDevice || dev >= Pa_GetDeviceCount()) {
        error = pa_error(dev == paNoDevice ? paDeviceUnavailable : paInvalidDevice);
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
    PaStreamParameters params{};
    params.device = dev;
    params.channelCount = channels;
    params.sampleFormat = format == Format::Int16 ? paInt16 : paFloat32;
    // Output asks for at least the floor: a device offering 0.01 s gets 0.04 s, one offering 0.1 s
    // keeps it. Input takes the device's low latency as it is.
    params.suggestedLatency =
        info ? (input ? info->defaultLowInputLatency : std::max(info->defaultLowOutputLatency, OUTPUT_LATENCY_FLOOR))
             : 0.05;
    params.hostApiSpecificStreamInfo = nullptr;
    PaStream* s = nullptr;
    {
        // The host error text belongs to the failed call, so it is read before another thread's call replaces it.
        std::lock_guard<std::mutex> guard(portaudio_lock());
        // The null callback makes this a blocking stream, which Pa_ReadStream and Pa_WriteStream
        // require. Passing parameters for one direction only makes it one-way.
        PaError err = Pa_OpenStream(&s, input ? &params : nullptr, input ? nullptr : &params, rate,
                                    static_cast<unsigned long>(frames_per_buffer), paClipOff, nullptr, nullptr);
        if (err == paNoError) {
            err = Pa_StartStream(s);
            // The handle is not yet in stream_, so close() would never release it.
            if (err != paNoError) Pa_CloseStream(s);
        }
        if (err != paNoError) {
            error = pa_error(err);
            return false;
        }
    }
    stream_ = s;
    dir_ = dir;
    format_ = format;
    channels_ = channels;
    rate_ = rate;
    return true;
}

bool AudioStream::write(const void* frames, long count, AudioError* error) {
    if (stream_ == nullptr) return false;
    const PaError err = Pa_WriteStream(static_cast<PaStream*>(stream_), frames, static_cast<unsigned long>(count));
    // An underflow reports a gap before this data, not a refusal of it, so playback goes on.
    if (err == paNoError || err == paOutputUnderflowed) return true;
    if (error) *error = pa_error(err);
    return false;
}

bool AudioStream::read(void* frames, long count, AudioError* error) {
    if (stream_ == nullptr) return false;
    const PaError err = Pa_ReadStream(static_cast<PaStream*>(stream_), frames, static_cast<unsigned long>(count));
    // An overflow means earlier input was lost; the frames just delivered are still usable.
    if (err == paNoError || err == paInputOverflowed) return true;
    if (error) *error = pa_error(err);
    return false;
}

long AudioStream::read_available() const {
    if (stream_ == nullptr) return 0;
    const long n = Pa_GetStreamReadAvailable(static_cast<PaStream*>(stream_));
    // Negative values are PortAudio error codes, not counts.
    return n < 0 ? 0 : n;
}

double AudioStream::latency_s() const {
    if (stream_ == nullptr) return 0.0;
    const PaStreamInfo* info = Pa_GetStreamInfo(static_cast<PaStream*>(stream_));
    if (info == nullptr) return 0.0;
    return dir_ == Direction::Input ? info->inputLatency : info->outputLatency;
}

void AudioStream::drain_and_close() {
    if (stream_ == nullptr) return;
    if (dir_ == Direction::Output) {
        // One device latency plus a frame of silence carries the tail out before the stop.
        const double seconds = std::min(0.5, latency_s() + 0.04);
        // Rounded up so the silence is never shorter than intended: a latency of 0.06 s at 16000
        // Hz gives 0.1 s, about 1600 frames or 3200 bytes of mono Int16. The 0.5 s cap bounds the
        // wait when a device reports a large latency.
        const long frames = static_cast<long>(std::ceil(seconds * rate_));
        const std::size_t bytes_per = format_ == Format::Int16 ? 2 : 4;
        std::vector<char> silence(static_cast<std::size_t>(frames) * bytes_per * static_cast<std::size_t>(channels_),
                                  0);
        // The result is ignored because the stream is closed next either way.
        Pa_WriteStream(static_cast<PaStream*>(stream_), silence.data(), static_cast<unsigned long>(frames));
    }
    close();
}

void AudioStream::close() {
    if (stream_ == nullptr) return;
    auto* s = static_cast<PaStream*>(stream_);
    // Cleared before the handle is released, so a repeated close(), such as the destructor's,
    // returns at once.
    stream_ = nullptr;
    std::lock_guard<std::mutex> guard(portaudio_lock());
    Pa_StopStream(s);
    Pa_CloseStream(s);
}

// A stop leaves error untouched, so callers must look at the token to tell it from a write
// failure.
bool write_in_blocks(AudioStream& stream, const void* frames, long count, int bytes_per_frame, const StopToken& token,
                     AudioError& error) {
    // Counted in frames, it bounds how much is written between two looks at the token: 2500 frames
    // go out as 1024, 1024 and 452.
    constexpr long BLOCK = 1024;
    const auto* p = static_cast<const char*>(frames);
    for (long off = 0; off < count; off += BLOCK) {
        if (token.stop_requested()) return false;
        if (!stream.write(p + off * bytes_per_frame, std::min(BLOCK, count - off), &error)) return false;
    }
    return true;
}

}  // namespace orvenda
