#!/usr/bin/env bash
# Builds the test programs without windows under ThreadSanitizer and runs them (the window tests stay out: the
# toolkit is not instrumented). tests/tsan.supp names system libraries only; a report about our code is fixed.
#   tools/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}

# A report fails the program at its end (exit code 66) but lets it stop its peers first.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
source tools/ccache.sh
cmake -S . -B "$build" -G Ninja "${CCACHE_ARGS[@]}" -DORVENDA_WERROR=ON -DORVENDA_TSAN=ON -DORVENDA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target orvenda_tests
# Left out: checks of real-time behaviour that the checker's slowdown (5-15x) defeats: an audio device's
# latency, the roger beep's timing, the length and level of sounds as the speaker plays them (on two busy cores
# the player underruns: 900 ms heard of a 679 ms sound), and JACK clients that must answer each 16 ms process
# cycle. Their threads run under the checker in the neighbouring tests of the same programs.
realtime='^(EndToEnd\.(AddedLatencyFromMicrophoneToOtherSpeaker|RogerBeepFollowsAnotherStationsTransmissionOnly)|Devices\.PttTonesAndChatSoundsReachTheSpeaker|Midi\.(ChannelAndMappingCases|CliListsPortsAndPrintsPresses|NothingIsReportedAfterStop))$'
# The tests on the sound devices run one at a time: under the checker, two of them at once have hung until the
# 300 s limit in three runs on one machine (retries too; nothing came from the microphone and each one's own sound
# server stood still until its client was killed), while one at a time they all pass. What two share was not found.
sound='^(Devices|Transmit|DeviceLoss|EndToEnd|Impaired)\.'
# The checker's slowdown also stretches waits past some deadlines on a busy machine: a failed test gets a second
# run; a thread report is never retried away (a report also fails its run, so its output is always printed).
status=0
ORVENDA_TEST_JOBS=1 bash tools/ctest-retry.sh "$build" "WARNING: ThreadSanitizer" -R "$sound" -E "$realtime" || status=1
bash tools/ctest-retry.sh "$build" "WARNING: ThreadSanitizer" -E "$realtime|$sound" || status=1
exit $status
