"""Seeds of the traffic fuzz target, written from tools/mapgen's writers into a folder: traffic
packages (2- and 4-bit states, a state-only refresh), a satellite package with lengths 0 and -1,
and traffic event answers.

  traffic_seeds.py MAPGEN_DIR OUT_DIR
"""

import json
import os
import sys

sys.path.insert(0, sys.argv[1])
import satellite  # noqa: E402
import traffic  # noqa: E402


def main():
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    pieces = [(16, [(1, 2), (300, 40)]), (32, [(5, 5), (6, 6), (900, 1000)]), (48, [(0, 0), (8191, 8191)])]
    bound = (1000, 2000, 9192, 10192)
    full2 = traffic.make_record(bound, pieces, [3, 0, 1], 2, 7, 9)
    full4 = traffic.make_record(bound, pieces, [5, 10, 15], 4, 8, 1)
    states = traffic.make_record(bound, pieces, [1, 2, 3], 2, 7, 10, with_shape=False)
    shapes = traffic.make_record(bound, pieces, [], 2, 7, 0, with_states=False)
    seeds = {
        "its_package": traffic.make_package([full2, full4, states, shapes], 3),
        "its_record": full4,
        "its_short": traffic.make_package([full2, full4], 3, announced=5)[:-7],
        "sat_package": satellite.make_package([b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(40) + b"\xff\xd9",
                                               satellite.NO_IMAGERY, satellite.EMPTY]),
        "evt_answer": traffic.event_answer(132, (0, 1000, 1000, 0), 5000, None),
        "evt_unchanged": traffic.event_answer(132, (0, 1000, 1000, 0), 5000, "5000"),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
