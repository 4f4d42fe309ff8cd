#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/ThreadSet.h"

namespace orvenda {

// The process's one PortAudio instance: initialised on first use (once, under a lock), never terminated.
// False when the library cannot be initialised or HAS_AUDIO is off.
bool audio_host_ready();

// PortAudio is not safe for streams opened, started, stopped or closed on several threads at once (its ALSA host
// asserts or crashes): every such call of the process, and its initialisation and termination, holds this lock.
// Reads and writes of samples do not, nor does device enumeration, which only reads the list made at
// initialisation.
std::mutex& portaudio_lock();

using DeviceList = std::vector<std::pair<int, QString>>;
DeviceList get_input_devices();
DeviceList get_output_devices();

// Device names longer than 40 characters are cut to 37 plus "...".
QString short_device_name(const QString& name);

// A device's name, or empty when its information cannot be read.
QString device_name(int index);
int device_max_input_channels(int index);  // -1 when unknown
double device_default_rate(int index);     // 0 when unknown
int default_input_device();                // -1 when there is none

// PortAudio failure with its code, so callers can tell a host error apart.
struct AudioError {
    int code = 0;
    QString text;
};

// A blocking mono PortAudio stream opened through the shared instance. Closed by the destructor.
class AudioStream {
public:
    enum class Format { Int16, Float32 };
    enum class Direction { Input, Output };

    AudioStream() = default;
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // device -1 is the system default. Opens and starts.
    bool open(Direction dir, int device, Format format, int channels, int rate, int frames_per_buffer,
              AudioError& error);
    bool write(const void* frames, long count, AudioError* error = nullptr);
    bool read(void* frames, long count, AudioError* error = nullptr);
    // Input: frames a read would get without waiting (0 when that cannot be told).
    long read_available() const;
    // Output: writes enough silence to push the last real samples through the device buffers, then stops.
    // PortAudio cut the last ~30 ms here when stopped at once.
    void drain_and_close();
    void close();
    bool is_open() const { return stream_ != nullptr; }
    double latency_s() const;

private:
    void* stream_ = nullptr;
    Direction dir_ = Direction::Output;
    Format format_ = Format::Int16;
    int channels_ = 1;
    int rate_ = 16000;
};

// Writes samples in blocks, checking the stop token between blocks; false after a write error (reported in error)
// or a stop. bytes_per_frame is the sample size times the channel count.
bool write_in_blocks(AudioStream& stream, const void* frames, long count, int bytes_per_frame, const StopToken& token,
                     AudioError& error);

}  // namespace orvenda
