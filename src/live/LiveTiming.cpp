/*
 * Holds the shared LiveTiming, built with its defaults on first use.
 */
#include "live/LiveTiming.h"

namespace orvenda {

LiveTiming& live_timing() {
    static LiveTiming timing;
    return timing;
}

}  // namespace orvenda
