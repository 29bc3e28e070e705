#!/usr/bin/env python3
"""The benchmark parts that run whole programs, for scripts/bench. Each part
writes its results as JSON into the output folder, for bench_report.py.

  bench_runs.py --build DIR --out DIR [--rounds N] [--quick] [--baseline DIR] tool|apply|sample-cost|memory

--baseline: the build root of another checkout (its win32 and win64 trees),
whose orvane.exe is measured beside this one's, for figures before and after
a change.

tool         `orvane apply` against ffmpeg on the same files, contenders
             alternating within each round; wall time of each run (the
             program's start included, as a user waits for it), its peak
             memory, and a check of the frame count of every first output.
apply        `bin/orvane apply --plugin invert` (ffmpeg reading and encoding,
             the effect through the orvane frei0r filter and its worker under
             Wine) on H.264 files with AAC sound (5 s of 1080p, 10 s of 4K),
             against the same ffmpeg command with frei0r-plugins' invert0r
             (the same conversions, done natively) and with ffmpeg's negate:
             whole commands, alternating, on a memory file system. Every
             contender writes 4:2:0 H.264 and copies the sound, as bin/orvane
             does.
sample-cost  16x16 frames through `orvane apply` with the do-nothing plug-in:
             runs of many frames and of few alternate, and the difference of
             their medians per extra frame is the fixed cost of a sample; then
             bench/sample_cost_bench.cpp, the same graph in process, with and
             without the filter.
memory       Wine's heap trace counts the heap allocations of a run of 100 and
             of 300 frames (equal counts: nothing per frame allocates); then
             the resident memory of a 10,000-frame run, sampled as it goes.

Runs under Wine use the environment scripts/lib/wine-env.sh sets. Files are
made with ffmpeg: on a memory file system (/dev/shm) and on disk (beside the
results); outputs are removed before each run, and the disk is synced before
each run on it, neither of which is timed.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SIZES = [(640, 480, 600), (1280, 720, 300), (1920, 1080, 200), (3840, 2160, 50)]
QUICK_SIZES = [(640, 480, 10), (1920, 1080, 4)]
FFMPEG_FILTERS = {
    'ffmpeg-negate': 'negate',
    'ffmpeg-lutrgb': 'lutrgb=r=negval:g=negval:b=negval',
    'ffmpeg-invert0r': 'frei0r=invert0r',
}


def windows_path(path):
    return 'Z:' + os.path.realpath(path).replace('/', '\\')


def spread(values):
    ordered = sorted(values)
    at = lambda q: ordered[int(q * (len(ordered) - 1) + 0.5)]
    return {'median': statistics.median(ordered), 'p10': at(0.1), 'p90': at(0.9),
            'min': ordered[0], 'max': ordered[-1]}


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def make_clip(path, width, height, frames):
    if os.path.exists(path):
        return
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
                    f'testsrc2=size={width}x{height}:rate=25', '-frames:v', str(frames),
                    '-c:v', 'rawvideo', '-pix_fmt', 'bgr24', '-f', 'avi', path + '.part'], check=True)
    os.replace(path + '.part', path)


def frame_count(path):
    result = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-count_frames',
                             '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', path],
                            capture_output=True, text=True)
    try:
        return int(result.stdout.strip())
    except ValueError:
        return -1


def processes_of(marker):
    """Pids of the processes whose command line holds marker (bytes)."""
    found = []
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                with open(f'/proc/{name}/cmdline', 'rb') as f:
                    if marker in f.read():
                        found.append(int(name))
            except OSError:
                pass
    return found


def peak_kib(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class MemoryWatch:
    """The largest peak resident memory of the processes whose command line
    names `marker`, read every `interval` seconds while the run lasts. A
    process that Wine's launcher starts (a 64-bit program) is no child of
    ours, so its memory is found by its command line, not by wait4."""

    def __init__(self, marker, interval=0.1):
        self.marker = marker.encode()
        self.interval = interval
        self.peak = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch)

    def watch(self):
        while not self.done.wait(self.interval):
            for pid in processes_of(self.marker):
                self.peak = max(self.peak, peak_kib(pid))

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()


def timed(command, marker, env=None):
    """Runs command; its wall time in seconds and the peak resident memory
    (KiB) of the processes that name marker."""
    with tempfile.TemporaryFile() as errors, MemoryWatch(marker) as memory:
        start = time.perf_counter()
        process = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=errors, env=env)
        elapsed = time.perf_counter() - start
        if process.returncode != 0:
            errors.seek(0)
            sys.exit(f'bench: {" ".join(command)} failed ({process.returncode}): '
                     f'{errors.read().decode(errors="replace").strip()}')
    return elapsed, memory.peak


class Programs:
    """The programs measured: this build's orvane.exe in both trees and, with
    a baseline build root, that one's too (named baseline-win32, ...)."""

    def __init__(self, build, baseline=None):
        self.build = build
        self.baseline = baseline

    def bin(self, tree, name, root=None):
        return os.path.join(root or self.build, tree, 'bin', name)

    def orvane(self, tree, plugin, source, target, extra=(), root=None):
        # The do-nothing plug-in is always this build's: a baseline may not have it.
        plugin_path = self.bin(tree, plugin, root if plugin != 'null_plugin.dll' else None)
        return ['wine', self.bin(tree, 'orvane.exe', root), 'apply', '-q', '--plugin', windows_path(plugin_path),
                *extra, windows_path(source), windows_path(target)]

    def builds(self):
        """(label, tree, root) of every orvane.exe measured."""
        found = [('orvane', tree, None) for tree in ('win32', 'win64')]
        if self.baseline:
            found += [('baseline', tree, self.baseline) for tree in ('win32', 'win64')]
        return found

    def contenders(self):
        """name -> function(source, target) giving the command."""
        items = {}
        for label, tree, root in self.builds():
            items[f'{label}-{tree}'] = lambda s, t, tree=tree, root=root: self.orvane(tree, 'invert.dll', s, t,
                                                                                       root=root)
        for name, graph in FFMPEG_FILTERS.items():
            items[name] = lambda s, t, graph=graph: ['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i', s,
                                                     '-vf', graph, '-c:v', 'rawvideo', '-pix_fmt', 'bgr24', t]
        # orvane has the system write OUTPUT to the disk before it calls it
        # done where it replaces a file (these runs make new ones); ffmpeg
        # leaves it in the page cache. This is ffmpeg doing as much.
        items['ffmpeg-negate+sync'] = lambda s, t: ['bash', '-c', 'ffmpeg -nostdin -loglevel error -y -i "$1" -vf negate '
                                                    '-c:v rawvideo -pix_fmt bgr24 "$2" && sync "$2"', 'ffmpeg', s, t]
        for tree in ('win32', 'win64'):
            items[f'orvane-{tree}-null'] = lambda s, t, tree=tree: self.orvane(tree, 'null_plugin.dll', s, t)
        return items


def alternate(contenders, rounds, source, folder, extension, sync=False, env=None):
    """Runs each contender (name -> function(source, target) giving its
    command) once a round, in turn, on source, into a new target in folder;
    name -> the spread of its times, the times, its peak memory and the
    frames its first output holds. With sync, the disk is synced before each
    run (not timed)."""
    runs = {name: [] for name in contenders}
    memory = {name: 0 for name in contenders}
    frames = {}
    for round_number in range(rounds):
        for name, command in contenders.items():
            target = os.path.join(folder, f'out-{name}{extension}')
            if os.path.exists(target):
                os.remove(target)
            if sync:
                os.sync()
            # Both spellings of OUTPUT name it: Windows programs see Z:\\..., ffmpeg the path.
            took, peak = timed(command(source, target), os.path.basename(target), env)
            runs[name].append(took)
            memory[name] = max(memory[name], peak)
            if round_number == 0:
                frames[name] = frame_count(target)
            os.remove(target)
    return {name: {'seconds': spread(runs[name]), 'runs': runs[name], 'peak_kib': memory[name],
                   'frames_out': frames[name]} for name in contenders}


def medians(measured):
    return ', '.join(f'{name} {result["seconds"]["median"]:.2f} s' for name, result in measured.items())


def storages(out):
    """name -> folder: memory first, then disk."""
    places = {}
    shm = '/dev/shm'
    if os.path.isdir(shm) and shutil.disk_usage(shm).free > 4 << 30:
        places['tmpfs'] = tempfile.mkdtemp(prefix='orvane-bench-', dir=shm)
    places['disk'] = os.path.join(out, 'media')
    os.makedirs(places['disk'], exist_ok=True)
    return places


def part_tool(args, programs):
    sizes = QUICK_SIZES if args.quick else SIZES
    contenders = programs.contenders()
    results = {'program': 'bench_runs tool', 'rounds': args.rounds, 'load_before': load(), 'storages': {}}
    places = storages(args.out)
    try:
        for storage, folder in places.items():
            by_size = []
            for width, height, frames in sizes:
                source = os.path.join(folder, f'in-{width}x{height}.avi')
                make_clip(source, width, height, frames)
                entry = {'width': width, 'height': height, 'frames': frames, 'bytes': os.path.getsize(source),
                         'frame_bytes': (width * 3 + 3) // 4 * 4 * height,
                         'contenders': alternate(contenders, args.rounds, source, folder, '.avi',
                                                 sync=storage == 'disk')}
                print(f'{storage} {width}x{height}: ' + medians(entry['contenders']), flush=True)
                by_size.append(entry)
                os.remove(source)
            results['storages'][storage] = by_size
    finally:
        if 'tmpfs' in places:
            shutil.rmtree(places['tmpfs'], ignore_errors=True)
    results['load_after'] = load()
    write(args.out, 'tool.json', results)


APPLY_CLIPS = [(1920, 1080, 5), (3840, 2160, 10)]
QUICK_APPLY_CLIPS = [(1920, 1080, 1)]


def make_encoded_clip(path, width, height, seconds):
    if os.path.exists(path):
        return
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
                    f'testsrc2=size={width}x{height}:rate=25:duration={seconds}', '-f', 'lavfi', '-i',
                    f'sine=frequency=440:sample_rate=48000:duration={seconds}', '-c:v', 'libx264', '-preset', 'fast',
                    '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-f', 'mp4', path + '.part'], check=True)
    os.replace(path + '.part', path)


def part_apply(args, programs):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    front = os.path.join(root, 'bin', 'orvane')
    # bin/orvane's Wine prefix under build/bench, never the user's.
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(args.out, 'data'))
    ffmpeg = ['ffmpeg', '-nostdin', '-loglevel', 'error', '-y']
    same_output = ['-pix_fmt', 'yuv420p', '-c:a', 'copy', '-movflags', '+faststart']
    contenders = {
        'bin-orvane-invert': lambda s, t: [front, 'apply', '-q', '-y', '--plugin', 'invert', s, t],
        'ffmpeg-invert0r': lambda s, t: ffmpeg + ['-i', s, '-vf', 'frei0r=invert0r'] + same_output + [t],
        'ffmpeg-negate': lambda s, t: ffmpeg + ['-i', s, '-vf', 'negate'] + same_output + [t],
    }
    places = storages(args.out)
    folder = places.get('tmpfs', places['disk'])
    results = {'program': 'bench_runs apply', 'rounds': args.rounds, 'storage': 'tmpfs' if 'tmpfs' in places else 'disk',
               'load_before': load(), 'clips': [], 'commands': {}}
    try:
        # bin/orvane's first run makes its Wine prefix: not timed.
        warm = os.path.join(folder, 'warm.mp4')
        make_encoded_clip(warm, 320, 240, 1)
        subprocess.run(contenders['bin-orvane-invert'](warm, warm + '.out.mp4'), env=env, check=True)
        for width, height, seconds in (QUICK_APPLY_CLIPS if args.quick else APPLY_CLIPS):
            source = os.path.join(folder, f'in-{width}x{height}-{seconds}s.mp4')
            make_encoded_clip(source, width, height, seconds)
            measured = alternate(contenders, args.rounds, source, folder, '.mp4', env=env)
            results['commands'] = {name: ' '.join(command('IN.mp4', 'OUT.mp4')).replace(front, 'bin/orvane')
                                   for name, command in contenders.items()}
            results['clips'].append({'width': width, 'height': height, 'seconds': seconds, 'contenders': measured})
            print(f'{width}x{height}, {seconds} s: ' + medians(measured), flush=True)
            os.remove(source)
    finally:
        if 'tmpfs' in places:
            shutil.rmtree(places['tmpfs'], ignore_errors=True)
    results['load_after'] = load()
    write(args.out, 'apply.json', results)


def part_sample_cost(args, programs):
    folder = os.path.join(args.out, 'media')
    os.makedirs(folder, exist_ok=True)
    many = 2000 if args.quick else 20000
    few = 10
    clips = {}
    for frames in (many, few):
        clips[frames] = os.path.join(folder, f'in-16x16-{frames}.avi')
        make_clip(clips[frames], 16, 16, frames)
    target = os.path.join(folder, 'out-16x16.avi')
    results = {'program': 'bench_runs sample-cost', 'rounds': args.rounds, 'frames': [few, many],
               'load_before': load(), 'trees': {}, 'baseline': {}}
    for label, tree, root in programs.builds():
        times = {few: [], many: []}
        for _ in range(args.rounds * 3):
            for frames in (many, few):
                if os.path.exists(target):
                    os.remove(target)
                seconds, _ = timed(programs.orvane(tree, 'null_plugin.dll', clips[frames], target, root=root),
                                   os.path.basename(target))
                times[frames].append(seconds)
        per_sample = (statistics.median(times[many]) - statistics.median(times[few])) / (many - few) * 1e6
        # The spread of the difference, round by round.
        rounds = [(m - f) / (many - few) * 1e6 for m, f in zip(times[many], times[few])]
        if root:
            results['baseline'][tree] = {'tool_us': per_sample, 'tool_rounds_us': spread(rounds)}
            print(f'baseline {tree}: {per_sample:.1f} us a sample through orvane apply', flush=True)
            continue
        in_process = os.path.join(args.out, f'sample-cost-{tree}.json')
        subprocess.run(['wine', programs.bin(tree, 'sample_cost_bench.exe'), '--clip', windows_path(clips[many]),
                        '--rounds', str(args.rounds * 3), '--json', windows_path(in_process)], check=True)
        with open(in_process) as f:
            graph = json.load(f)
        results['trees'][tree] = {'tool_us': per_sample, 'tool_rounds_us': spread(rounds),
                                  'seconds': {str(k): spread(v) for k, v in times.items()}, 'graph': graph}
        print(f'{tree}: {per_sample:.1f} us a sample through orvane apply; in process: '
              f'{graph["filter_us"]["median"]:.1f} us, the filter\'s share {graph["share_us"]["median"]:.2f} us',
              flush=True)
    if os.path.exists(target):
        os.remove(target)
    results['load_after'] = load()
    write(args.out, 'sample-cost.json', results)


def heap_allocations(programs, tree, clip, target, root=None):
    """Heap allocations of one run, from Wine's heap trace."""
    env = dict(os.environ, WINEDEBUG='+heap')
    # Into a file, not a pipe: Wine's own processes started meanwhile would
    # inherit a pipe and hold it open long after the run.
    with tempfile.TemporaryFile() as trace:
        process = subprocess.run(programs.orvane(tree, 'null_plugin.dll', clip, target, ('-f',), root=root),
                                 env=env, stdout=subprocess.DEVNULL, stderr=trace)
        if process.returncode != 0:
            sys.exit(f'bench: the traced run failed ({process.returncode})')
        trace.seek(0)
        return sum(line.count(b':RtlAllocateHeap ') for line in trace)


def sampled_run(command, marker, interval=0.05):
    """Runs command, sampling the resident memory of the process whose command
    line names marker; [(seconds, KiB)] and its peak."""
    samples = []
    peak = 0
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while process.poll() is None:
        for pid in processes_of(marker.encode()):
            if pid == process.pid and len(processes_of(marker.encode())) > 1:
                continue  # Wine's launcher, which waits for the program
            try:
                with open(f'/proc/{pid}/status') as f:
                    fields = dict(line.split(':', 1) for line in f if ':' in line)
                samples.append((time.perf_counter() - start, int(fields['VmRSS'].split()[0])))
                peak = max(peak, int(fields['VmHWM'].split()[0]))
            except (OSError, KeyError, ValueError):
                pass
        time.sleep(interval)
    if process.returncode != 0:
        sys.exit(f'bench: {" ".join(command)} failed ({process.returncode})')
    return samples, peak


def part_memory(args, programs):
    folder = os.path.join(args.out, 'media')
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, 'out-memory.avi')
    results = {'program': 'bench_runs memory', 'load_before': load(), 'allocations': {}, 'long_run': {}}
    short = {}
    for frames in (100, 300):
        short[frames] = os.path.join(folder, f'in-16x16-{frames}.avi')
        make_clip(short[frames], 16, 16, frames)
    for label, tree, root in programs.builds():
        # The first traced run also pays for what the prefix sets up once.
        heap_allocations(programs, tree, short[100], target, root)
        results['allocations'][f'{label}-{tree}'] = {
            str(frames): heap_allocations(programs, tree, short[frames], target, root) for frames in (100, 300)}
    width, height, frames = (320, 240, 1000) if args.quick else (320, 240, 10000)
    clip = os.path.join(folder, f'in-{width}x{height}-{frames}.avi')
    make_clip(clip, width, height, frames)
    for label, tree, root in programs.builds():
        if os.path.exists(target):
            os.remove(target)
        samples, peak = sampled_run(programs.orvane(tree, 'invert.dll', clip, target, root=root),
                                    os.path.basename(target))
        elapsed = samples[-1][0] if samples else 0
        # The steady part of the run: from a tenth of it to nine tenths.
        steady = [kib for t, kib in samples if 0.1 * elapsed <= t <= 0.9 * elapsed] or [kib for _, kib in samples]
        results['long_run'][f'{label}-{tree}'] = {'width': width, 'height': height, 'frames': frames, 'peak_kib': peak,
                                     'first_tenth_kib': steady[0], 'last_tenth_kib': steady[-1],
                                     'steady_min_kib': min(steady), 'steady_max_kib': max(steady),
                                     'samples': samples}
        counts = results['allocations'][f'{label}-{tree}']
        print(f'{label}-{tree}: {frames} frames of {width}x{height}: resident {steady[0]} -> {steady[-1]} KiB, '
              f'peak {peak} KiB; heap allocations at 100 and 300 frames: {counts["100"]}, {counts["300"]}',
              flush=True)
    for path in (target, clip):
        if os.path.exists(path):
            os.remove(path)
    results['load_after'] = load()
    write(args.out, 'memory.json', results)


def write(out, name, results):
    path = os.path.join(out, name)
    with open(path + '.part', 'w') as f:
        json.dump(results, f, indent=1)
    os.replace(path + '.part', path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--quick', action='store_true')
    parser.add_argument('--baseline', help='another build root whose orvane.exe runs beside this one')
    parser.add_argument('part', choices=['tool', 'apply', 'sample-cost', 'memory'])
    args = parser.parse_args()
    programs = Programs(args.build, args.baseline)
    {'tool': part_tool, 'apply': part_apply, 'sample-cost': part_sample_cost,
     'memory': part_memory}[args.part](args, programs)


if __name__ == '__main__':
    main()
