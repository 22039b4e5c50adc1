#!/usr/bin/env python3
"""Turns run_bench.sh's raw results into markdown tables: medians per program,
the ratio ours / reference and whether each target is met; then the drawing
micro-benchmarks from draw_bench's JSON output."""
import argparse
import csv
import json
import statistics


def per_run(row):
    """The figures of one watched run, or None when the run gave no frames."""
    frames = int(row["frames"] or 0)
    if frames < 2:
        return None
    cpu = float(row["cpu_s"])
    startup = float(row["startup_cpu_s"])
    present = float(row["present_ms"])
    # Up to the stop signal, where it was read: ending (library destructors, the
    # server freeing the window) is paid once per run, like starting, and how much
    # of it lands on each frame would depend only on how long the run was.
    stop = float(row.get("stop_cpu_s") or -1)
    end = stop if stop >= 0 else cpu
    # CPU per frame after the first present, so start-up work is not spread over the frames.
    if startup >= 0:
        cpu_frame = (end - startup) / (frames - 1)
    else:
        cpu_frame = end / frames
    server = float(row["server_cpu_s"])
    server_stop = float(row.get("server_stop_cpu_s") or -1)
    server_end = server_stop if server_stop >= 0 and stop >= 0 else server
    # The server's share from the first present on too, where it was read then: its
    # start-up work (the window, the first whole frame) is no frame's cost.
    server_startup = float(row.get("server_startup_cpu_s") or -1)
    if server >= 0 and server_startup >= 0 and startup >= 0:
        server_frame = (server_end - server_startup) / (frames - 1)
    else:
        server_frame = server_end / frames if server >= 0 else float("nan")
    return {
        "cpu_frame_ms": cpu_frame * 1000,
        # Both programs time from their first present to their last: frames - 1 intervals.
        "passes_per_s": (frames - 1) / (float(row["loop_ms"]) / 1000),
        "first_present_ms": present if present >= 0 else float(row["map_ms"]),
        "first_present_seen": present >= 0,
        "rss_mb": int(row["maxrss_kb"]) / 1024,
        "server_frame_ms": server_frame * 1000,
        # The program and the X server after the first present: what a frame costs
        # the machine.
        "with_server_frame_ms": (cpu_frame + server_frame) * 1000,
        "startup_cpu_ms": startup * 1000 if startup >= 0 else float("nan"),
        "ending_cpu_ms": (cpu - stop) * 1000 if stop >= 0 else float("nan"),
        "exit": int(row["exit"]),
    }


def median(runs, key):
    values = [r[key] for r in runs if r is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=3):
    if value is None:
        return "n/a"
    return f"{value:.{digits}f}"


def whole_program(path, refresh, seconds):
    with open(path, newline="") as source:
        rows = list(csv.DictReader(source, delimiter="\t"))
    runs = {}
    for row in rows:
        runs.setdefault((row["setting"], row["program"]), []).append(per_run(row))

    def pair(setting, key):
        ours = median(runs.get((setting, "ours"), []), key)
        ref = median(runs.get((setting, "reference"), []), key)
        return ours, ref

    def ratio(ours, ref):
        return ours / ref if ours is not None and ref else None

    def verdict(ok):
        return "n/a" if ok is None else ("met" if ok else "**not met**")

    lines = [
        "| Measure (median) | brelvo | reference | brelvo / reference | Target | |",
        "|---|---|---|---|---|---|",
    ]

    def ratio_row(title, setting, key, limit, digits=3):
        ours, ref = pair(setting, key)
        r = ratio(ours, ref)
        ok = None if r is None else r <= limit
        lines.append(f"| {title} | {fmt(ours, digits)} | {fmt(ref, digits)} | {fmt(r, 2)} "
                     f"| ≤ {limit} × | {verdict(ok)} |")

    ratio_row("CPU ms per frame, default settings", "default", "cpu_frame_ms", 0.25)
    ratio_row("CPU ms per frame, picture covering the area, 32 bits", "cover32", "cpu_frame_ms",
              0.35)
    ratio_row("CPU ms per frame, picture covering the area, 16 bits", "cover16", "cpu_frame_ms",
              0.35)
    ratio_row("CPU ms per frame, still picture (turn step 0)", "still", "cpu_frame_ms", 0.25)
    ratio_row("CPU ms per frame with the X server, default settings", "default",
              "with_server_frame_ms", 0.15)
    ratio_row("CPU ms per frame with the X server, picture covering the area, 32 bits", "cover32",
              "with_server_frame_ms", 0.35)
    ratio_row("CPU ms per frame with the X server, picture covering the area, 16 bits", "cover16",
              "with_server_frame_ms", 0.35)
    ratio_row("CPU ms per frame with the X server, still picture", "still",
              "with_server_frame_ms", 0.05)

    floor = median(runs.get(("still", "floor"), []), "with_server_frame_ms")
    if floor is not None:
        _, ref = pair("still", "with_server_frame_ms")
        lines.append(f"| Floor: a process that only wakes {refresh:g} times a second, with the "
                     f"idle X server (for information) | {fmt(floor)} | {fmt(ref)} "
                     f"| {fmt(ratio(floor, ref), 2)} | | |")

    ours, ref = pair("default", "passes_per_s")
    ok = None if ours is None else abs(ours - refresh) <= 0.005 * refresh
    lines.append(f"| Passes per second over {seconds:g} s (display: {refresh:g} Hz) | {fmt(ours, 2)} "
                 f"| {fmt(ref, 2)} | {fmt(ratio(ours, ref), 3)} | {refresh:g} ± 0.5% | {verdict(ok)} |")

    ratio_row("Start to first present, ms", "default", "first_present_ms", 0.4, 1)

    ours, ref = pair("default", "rss_mb")
    every_ours = [r["rss_mb"] for key, rs in runs.items() if key[1] == "ours" for r in rs if r]
    worst = max(every_ours) if every_ours else None
    ok = None if worst is None else worst <= 16
    lines.append(f"| Peak resident memory, MB (brelvo's worst run: {fmt(worst, 1)}) | {fmt(ours, 1)} "
                 f"| {fmt(ref, 1)} | {fmt(ratio(ours, ref), 2)} | ≤ 16 MB | {verdict(ok)} |")

    ours, ref = pair("default", "startup_cpu_ms")
    lines.append(f"| CPU ms up to the first present (for information) | {fmt(ours, 1)} | {fmt(ref, 1)} "
                 f"| {fmt(ratio(ours, ref), 2)} | | |")
    ours, ref = pair("default", "ending_cpu_ms")
    lines.append(f"| CPU ms from the stop signal to the end (for information) | {fmt(ours, 1)} "
                 f"| {fmt(ref, 1)} | {fmt(ratio(ours, ref), 2)} | | |")
    for setting in ("default", "cover32", "cover16", "still"):
        ours, ref = pair(setting, "server_frame_ms")
        lines.append(f"| Xvfb CPU ms per frame, {setting} (alone) | {fmt(ours)} "
                     f"| {fmt(ref)} | {fmt(ratio(ours, ref), 2)} | | |")

    print("\n".join(lines))
    print()
    counts = {key: sum(1 for r in rs if r) for key, rs in runs.items()}
    print("Runs counted: " + ", ".join(f"{s}/{p} {n}" for (s, p), n in sorted(counts.items())) + ".")
    bad_exits = sorted({(s, p) for (s, p), rs in runs.items() for r in rs if r and r["exit"] != 0})
    if bad_exits:
        print("Nonzero exit codes in: " + ", ".join(f"{s}/{p}" for s, p in bad_exits) + ".")
    unseen = sorted({(s, p) for (s, p), rs in runs.items() for r in rs
                     if r and not r["first_present_seen"] and p != "floor"})
    if unseen:
        print("First present not seen (window mapping used instead) in: "
              + ", ".join(f"{s}/{p}" for s, p in unseen) + ".")
    print("CPU per frame counts user and system time of the program (all threads) from its "
          "first present to the stop signal, divided by the frames in between; \"with the X "
          "server\" adds the server's CPU over the same span, divided the same way (from the "
          "start for the floor, which has no window). "
          "First present is when the program's window first changes, seen through the X server's "
          "DAMAGE extension, from the moment the program was started.")


def micro(path):
    with open(path) as source:
        data = json.load(source)
    times = {}
    for bench in data["benchmarks"]:
        if bench.get("error_occurred"):
            times[bench["name"]] = None
            continue
        unit = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[bench.get("time_unit", "ns")]
        times[bench["name"]] = bench["cpu_time"] * unit  # microseconds

    columns = ["0.4", "1", "8", "1e+06", "1e-09"]
    print()
    print("Drawing one pass (clear, box, rotated picture) into 640 × 480, CPU µs:")
    print()
    print("| Format, picture | " + " | ".join(f"scale {c}" for c in columns)
          + " | NaN angle | infinite angle |")
    print("|---" * (len(columns) + 3) + "|")
    checks = []
    for bits in ("32bit", "16bit"):
        for side in (64, 512, 4096):
            prefix = f"pass/{bits}/pic{side}"
            cells = [times.get(f"{prefix}/scale{c}") for c in columns]
            cells += [times.get(f"{prefix}/scale1/angle_nan"), times.get(f"{prefix}/scale1/angle_inf")]
            print(f"| {bits}, {side}² | " + " | ".join(fmt(c, 1) for c in cells) + " |")
            big, eight = times.get(f"{prefix}/scale1e+06"), times.get(f"{prefix}/scale8")
            if big and eight:
                checks.append((f"{bits}, {side}²: scale 1e6 / scale 8", big / eight, 1.2))
        huge, small = times.get(f"pass/{bits}/pic4096/scale0.05"), times.get(f"pass/{bits}/pic64/scale3.2")
        if huge and small:
            checks.append((f"{bits}: 4096² at 0.05 / 64² at 3.2", huge / small, 1.5))
    print()
    print("Clear and box alone: " + ", ".join(
        f"{bits} {fmt(times.get(f'pass/{bits}/no_picture'), 1)} µs" for bits in ("32bit", "16bit"))
        + ".")
    print()
    print("| Bound | Ratio | Target | |")
    print("|---|---|---|---|")
    for title, value, limit in checks:
        print(f"| {title} | {value:.2f} | ≤ {limit} | {'met' if value <= limit else '**not met**'} |")
    load = times.get("load/bmp24/4096x4096")
    if load is not None:
        print()
        print(f"Decoding a 4096 × 4096 24-bit BMP from memory: {load / 1000:.1f} ms.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", required=True)
    parser.add_argument("--refresh", type=float, default=60.0)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--micro")
    args = parser.parse_args()
    whole_program(args.runs, args.refresh, args.seconds)
    if args.micro:
        micro(args.micro)


if __name__ == "__main__":
    main()
