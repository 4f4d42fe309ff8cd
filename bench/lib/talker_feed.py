#!/usr/bin/env python3
"""Live-feed talker events on standard output, one JSON line each, RATE a second for SECONDS (0: until
stopped), for `mosquitto_pub -t /server/statethr/1 -l`: station k starts, the station that started 20 events
earlier stops, so about 20 stations of 2,000 talk at a time on 40 talk groups."""
import json
import sys
import time


def main():
    rate = float(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
    t0 = time.monotonic()
    n = 0
    try:
        while seconds <= 0 or time.monotonic() - t0 < seconds:
            k = n // 2
            talk, st = ("start", k) if n % 2 == 0 else ("stop", k - 10)
            print(json.dumps({"talk": talk, "call": "N%dCALL-TRX" % (st % 2000), "tg": 262 + st % 40,
                              "time": time.strftime("%H:%M:%S")}), flush=True)
            n += 1
            time.sleep(max(0.0, t0 + n / rate - time.monotonic()))
    except (BrokenPipeError, KeyboardInterrupt):
        pass


if __name__ == "__main__":
    main()
