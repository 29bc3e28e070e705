#!/usr/bin/env python3
"""Writes the benchmark report from the results scripts/bench left in a
folder: report.md (tables of us per frame, frames per second and ratios) and
frame-cost.png (time per frame against frame size, drawn by gnuplot), with
frame-cost.dat and frame-cost.gp beside it. Parts without results are named
as missing; nothing is measured here.

  bench_report.py FOLDER
"""
import json
import os
import platform
import re
import subprocess
import sys

SIZE_ORDER = ['640x480', '1280x720', '1920x1080', '3840x2160']


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def first_line(command):
    try:
        return subprocess.run(command, capture_output=True, text=True).stdout.splitlines()[0].strip()
    except (OSError, IndexError):
        return 'unknown'


def cpu():
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or 'unknown'


def us(value):
    return f'{value:,.0f}' if value >= 100 else f'{value:.1f}' if value >= 10 else f'{value:.2f}'


def spread_text(s, scale=1.0):
    return f'{us(s["median"] * scale)} ({us(s["p10"] * scale)}–{us(s["p90"] * scale)})'


def table(header, rows):
    lines = ['| ' + ' | '.join(header) + ' |', '|' + '---|' * len(header)]
    lines += ['| ' + ' | '.join(str(c) for c in row) + ' |' for row in rows]
    return '\n'.join(lines) + '\n'


class Report:
    def __init__(self, folder):
        self.folder = folder
        self.effects = {tree: read(folder, f'effects-{tree}.json') for tree in ('native', 'win32', 'win64')}
        self.frame_path = read(folder, 'frame-path.json')
        self.tool = read(folder, 'tool.json')
        self.apply = read(folder, 'apply.json')
        self.samples = read(folder, 'sample-cost.json')
        self.memory = read(folder, 'memory.json')
        self.bridge = read(folder, 'bridge.json')
        self.lines = []

    def add(self, text=''):
        self.lines.append(text)

    # --- the parts -----------------------------------------------------------------

    def tool_row(self, storage, size):
        for entry in (self.tool or {}).get('storages', {}).get(storage, []):
            if f'{entry["width"]}x{entry["height"]}' == size:
                return entry
        return None

    def per_frame_us(self, entry, name):
        return entry['contenders'][name]['seconds']['median'] / entry['frames'] * 1e6

    def headline(self):
        self.add('## Headline')
        self.add()
        entry = self.tool_row('tmpfs', '1920x1080') or self.tool_row('disk', '1920x1080')
        if entry:
            for storage in ('tmpfs', 'disk'):
                e = self.tool_row(storage, '1920x1080')
                if not e:
                    continue
                c = e['contenders']
                ffmpeg = c['ffmpeg-negate']['seconds']['median']
                parts = []
                for tree in ('win32', 'win64'):
                    mine = c[f'orvane-{tree}']['seconds']['median']
                    text = f'{tree} {mine:.2f} s, **{ffmpeg / mine:.2f} x** as fast'
                    if f'baseline-{tree}' in c:
                        text += f' (before: {c[f"baseline-{tree}"]["seconds"]["median"]:.2f} s)'
                    parts.append(text)
                synced = ''
                if storage == 'disk' and 'ffmpeg-negate+sync' in c:
                    also = c['ffmpeg-negate+sync']['seconds']['median']
                    synced = (f' With its output synced to the disk too, as orvane does for a file it replaces, ffmpeg '
                              f'takes {also:.2f} s: orvane '
                              f'is {also / c["orvane-win32"]["seconds"]["median"]:.2f} x (win32) and '
                              f'{also / c["orvane-win64"]["seconds"]["median"]:.2f} x (win64) as fast.')
                self.add(f'- `orvane apply` with invert on {e["frames"]} uncompressed 1080p frames ({storage}): '
                         f'ffmpeg `-vf negate` {ffmpeg:.2f} s; orvane ' + '; '.join(parts) + '.' + synced)
        for clip in (self.apply or {}).get('clips', []):
            c = clip['contenders']
            mine = c['bin-orvane-invert']['seconds']['median']
            self.add(f'- `bin/orvane apply --plugin invert` on {clip["seconds"]} s of {clip["width"]}x{clip["height"]} '
                     f'H.264 with AAC: {mine:.2f} s, **{mine / c["ffmpeg-invert0r"]["seconds"]["median"]:.2f} x** the '
                     f'time of ffmpeg with frei0r\'s invert0r ({c["ffmpeg-invert0r"]["seconds"]["median"]:.2f} s), '
                     f'{mine / c["ffmpeg-negate"]["seconds"]["median"]:.2f} x that of ffmpeg\'s negate '
                     f'({c["ffmpeg-negate"]["seconds"]["median"]:.2f} s).')
        if self.samples:
            trees = self.samples['trees']
            before = self.samples.get('baseline', {})
            self.add('- Fixed cost of a 16x16 sample through `orvane apply` (do-nothing plug-in): ' +
                     ', '.join(f'{tree} **{trees[tree]["tool_us"]:.1f} us**' +
                               (f' (before: {before[tree]["tool_us"]:.0f} us)' if tree in before else '')
                               for tree in trees) +
                     '; the filter\'s own share in process: ' +
                     ', '.join(f'{tree} {trees[tree]["graph"]["share_us"]["median"]:.2f} us' for tree in trees) + '.')
        if self.memory:
            allocations = self.memory['allocations']
            self.add('- Heap allocations per frame (Wine\'s heap trace, 300 frames against 100): ' +
                     ', '.join(f'{name} {(a["300"] - a["100"]) / 200:.2f}' for name, a in allocations.items()
                               if name.startswith('orvane')) + '.')
            for name, run in self.memory['long_run'].items():
                if name.startswith('orvane'):
                    before = self.memory['long_run'].get(name.replace('orvane', 'baseline'))
                    self.add(f'- Resident memory over {run["frames"]:,} frames ({run["width"]}x{run["height"]}, '
                             f'{name}): {run["first_tenth_kib"] / 1024:.1f} MiB after a tenth, '
                             f'{run["last_tenth_kib"] / 1024:.1f} MiB after nine tenths, peak '
                             f'{run["peak_kib"] / 1024:.1f} MiB' +
                             (f' (before: peak {before["peak_kib"] / 1024:.1f} MiB)' if before else '') + '.')
        for tree in ('native', 'win32', 'win64'):
            data = self.effects[tree]
            size = next((s for s in (data or {}).get('sizes', []) if s['width'] == 1920), None)
            if size:
                self.add(f'- Effects at 1920x1080 against one memcpy ({tree}): ' +
                         ', '.join(f'{e["name"]} {e["ratio"]["median"]:.2f} x' for e in size['effects']) + '.')
            if size and size.get('conversions'):
                self.add(f'- The 32-bit conversions at 1920x1080 against one memcpy ({tree}): ' +
                         ', '.join(f'{c["name"]} {c["ratio"]["median"]:.2f} x' for c in size['conversions']) + '.')
        self.add()

    def apply_part(self):
        self.add('## bin/orvane apply against ffmpeg')
        self.add()
        if not self.apply:
            self.add('No results (scripts/bench apply).')
            self.add()
            return
        self.add(f'Whole commands, alternating, {self.apply["rounds"]} rounds, files on the '
                 f'{"memory file system" if self.apply["storage"] == "tmpfs" else "disk"}; load '
                 f'{self.apply["load_before"]} before, {self.apply["load_after"]} after. Every contender writes 4:2:0 '
                 'H.264 and copies the sound:')
        self.add()
        for name, command in self.apply['commands'].items():
            self.add(f'- {name}: `{command}`')
        self.add()
        rows = []
        for clip in self.apply['clips']:
            c = clip['contenders']
            invert0r = c['ffmpeg-invert0r']['seconds']['median']
            negate = c['ffmpeg-negate']['seconds']['median']
            for name, result in c.items():
                spread = result['seconds']
                median = spread['median']
                rows.append([f'{clip["width"]}x{clip["height"]}, {clip["seconds"]} s', name,
                             f'{median:.2f} s ({spread["p10"]:.2f}–{spread["p90"]:.2f})', result['frames_out'],
                             f'{median / invert0r:.2f} x', f'{median / negate:.2f} x'])
        self.add(table(['clip', 'command', 'time', 'frames out', 'against invert0r', 'against negate'], rows))

    def effects_part(self):
        self.add('## The effects against memcpy, in one process')
        self.add()
        if not any(self.effects.values()):
            self.add('Not measured (`scripts/bench effects`).')
            self.add()
            return
        for tree, data in self.effects.items():
            if not data:
                self.add(f'{tree}: not measured.')
                self.add()
                continue
            self.add(f'### {tree} ({data.get("rounds", "?")} rounds; widest vector path: '
                     f'{data.get("simd_path", "?")})')
            self.add()
            names = [e['name'] for e in data['sizes'][0]['effects']] if data['sizes'] else []
            rows = []
            for size in data['sizes']:
                by_name = {e['name']: e for e in size['effects']}
                row = [f'{size["width"]}x{size["height"]}', spread_text(size['memcpy_us'])]
                for name in names:
                    e = by_name.get(name)
                    row.append(f'{spread_text(e["us"])}, {e["ratio"]["median"]:.2f} x' if e else '')
                rows.append(row)
            self.add('us per frame, median (p10–p90), and the effect / memcpy ratio (median of rounds):')
            self.add()
            self.add(table(['size', 'memcpy'] + names, rows))
            self.conversions_table(data)

    def conversions_table(self, data):
        """The filter's conversions for plug-ins that take only 32-bit frames, as
        plugin_bench times them beside the effects."""
        sizes = [size for size in data['sizes'] if size.get('conversions')]
        if not sizes:
            return
        names = [c['name'] for c in sizes[0]['conversions']]
        rows = []
        for size in sizes:
            by_name = {c['name']: c for c in size['conversions']}
            rows.append([f'{size["width"]}x{size["height"]}'] +
                        [f'{spread_text(by_name[n]["us"])}, {by_name[n]["ratio"]["median"]:.2f} x' if n in by_name
                         else '' for n in names])
        self.add('The conversions for a plug-in that takes only 32-bit frames (the frame into 32-bit pixels, and '
                 'back into a 24-bit frame), each loop; us per frame and the ratio to the memcpy:')
        self.add()
        self.add(table(['size'] + names, rows))

    def frame_path_part(self):
        self.add('## The frame path (natively)')
        self.add()
        if not self.frame_path:
            self.add('Not measured (`scripts/bench frame-path`).')
            self.add()
            return
        rows = {}
        for b in self.frame_path['benchmarks']:
            if b.get('run_type') != 'aggregate':
                continue
            name = b['run_name']
            value = b['real_time'] * {'ns': 1e-3, 'us': 1, 'ms': 1e3}.get(b.get('time_unit', 'ns'), 1e-3)
            rows.setdefault(name, {})[b['aggregate_name']] = value
        result = []
        for name, values in rows.items():
            median, cv = values.get('median'), values.get('cv')
            fps = 1e6 / median if median else 0
            result.append([f'`{name}`', us(median) if median else '', f'{fps:,.0f}',
                           f'{cv * 100:.1f} %' if cv is not None else ''])
        self.add('TransformSample with the binding\'s frame call over in-memory samples (the filter\'s own code, no '
                 'graph): us per frame (median of repetitions), frames per second, and the coefficient of variation.')
        self.add()
        self.add(table(['benchmark/width/height', 'us/frame', 'fps', 'cv'], result))

    def tool_part(self):
        self.add('## `orvane apply` against ffmpeg on the same files')
        self.add()
        if not self.tool:
            self.add('Not measured (`scripts/bench tool`).')
            self.add()
            return
        self.add(f'{self.tool["rounds"]} rounds; every contender runs once a round, in turn, on the same input; '
                 'wall time of the whole run (start-up included, as a user waits for it) divided by the frames. '
                 'orvane: `orvane apply -q --plugin invert.dll IN OUT` (`-null`: the do-nothing plug-in); '
                 'ffmpeg: `ffmpeg -i IN -vf FILTER -c:v rawvideo -pix_fmt bgr24 OUT` with its default threads; '
                 '`ffmpeg-negate+sync` then has the system write OUT to the disk (`sync OUT`), as orvane does before it '
                 'calls OUTPUT done where OUTPUT replaces a file (these runs make new ones). '
                 f'Load before: {self.tool["load_before"]}, after: {self.tool["load_after"]}.')
        self.add()
        for storage, entries in self.tool['storages'].items():
            names = list(entries[0]['contenders']) if entries else []
            self.add(f'### {"memory file system (/dev/shm)" if storage == "tmpfs" else "disk"}')
            self.add()
            rows = []
            for e in entries:
                row = [f'{e["width"]}x{e["height"]} ({e["frames"]} frames)']
                for name in names:
                    c = e['contenders'][name]
                    per_frame = spread_text(c['seconds'], 1e6 / e['frames'])
                    bad = '' if c['frames_out'] == e['frames'] else f' **{c["frames_out"]} frames out**'
                    row.append(f'{per_frame}, {e["frames"] / c["seconds"]["median"]:,.0f} fps{bad}')
                rows.append(row)
            self.add('us per frame, median (p10–p90), and frames per second:')
            self.add()
            self.add(table(['size'] + names, rows))
            rows = []
            for e in entries:
                reference = e['contenders']['ffmpeg-negate']['seconds']['median']
                rows.append([f'{e["width"]}x{e["height"]}'] +
                            [f'{reference / e["contenders"][n]["seconds"]["median"]:.2f}' for n in names])
            self.add('How many times as fast as `ffmpeg -vf negate` (its median time / the contender\'s):')
            self.add()
            self.add(table(['size'] + names, rows))
            rows = [[f'{e["width"]}x{e["height"]}'] + [f'{e["contenders"][n]["peak_kib"] / 1024:.0f}' for n in names]
                    for e in entries]
            self.add('Peak resident memory, MiB:')
            self.add()
            self.add(table(['size'] + names, rows))

    def sample_part(self):
        self.add('## The fixed cost of a sample')
        self.add()
        if not self.samples:
            self.add('Not measured (`scripts/bench sample-cost`).')
            self.add()
            return
        few, many = self.samples['frames']
        self.add(f'Through `orvane apply` with the do-nothing plug-in on 16x16 frames: runs of {many:,} and of {few} '
                 f'frames alternate ({self.samples["rounds"] * 3} of each); the difference of their medians, per '
                 'extra frame. In process (bench/sample_cost_bench.cpp): the tool\'s source, the Orvane filter and '
                 'the tool\'s renderer in a graph, against the same graph without the filter; us per sample, '
                 f'median (p10–p90). Load before: {self.samples["load_before"]}, after: {self.samples["load_after"]}.')
        self.add()
        rows = []
        for tree, t in self.samples['trees'].items():
            g = t['graph']
            rows.append([tree, f'{t["tool_us"]:.1f}', spread_text(t['tool_rounds_us']), spread_text(g['direct_us']),
                         spread_text(g['filter_us']), spread_text(g['share_us'])])
        for tree, t in self.samples.get('baseline', {}).items():
            rows.append([f'baseline {tree}', f'{t["tool_us"]:.1f}', spread_text(t['tool_rounds_us']), '', '', ''])
        self.add(table(['build', 'orvane apply', 'round by round', 'graph without the filter', 'graph with it',
                        'the filter\'s share'], rows))

    def memory_part(self):
        self.add('## Memory')
        self.add()
        if not self.memory:
            self.add('Not measured (`scripts/bench memory`).')
            self.add()
            return
        self.add('Heap allocations of a whole `orvane apply` run (16x16 frames, do-nothing plug-in), counted in '
                 'Wine\'s heap trace (`WINEDEBUG=+heap`, RtlAllocateHeap calls of the process):')
        self.add()
        rows = [[name, a['100'], a['300'], f'{(a["300"] - a["100"]) / 200:.2f}']
                for name, a in self.memory['allocations'].items()]
        self.add(table(['build', '100 frames', '300 frames', 'per frame'], rows))
        rows = []
        for name, run in self.memory['long_run'].items():
            rows.append([name, f'{run["frames"]:,} of {run["width"]}x{run["height"]}',
                         f'{run["first_tenth_kib"] / 1024:.1f}', f'{run["last_tenth_kib"] / 1024:.1f}',
                         f'{run["steady_min_kib"] / 1024:.1f}–{run["steady_max_kib"] / 1024:.1f}',
                         f'{run["peak_kib"] / 1024:.1f}'])
        self.add('Resident memory of one long run with the invert effect, sampled every 50 ms, MiB:')
        self.add()
        self.add(table(['build', 'frames', 'after a tenth', 'after nine tenths', 'between', 'peak'], rows))

    # --- the plot ------------------------------------------------------------------

    def plot(self):
        series = {}  # name -> {bytes: us}
        effects = self.effects.get('win32') or self.effects.get('native')
        tree = 'win32' if self.effects.get('win32') else 'native'
        if effects:
            for size in effects['sizes']:
                series.setdefault(f'memcpy ({tree})', {})[size['bytes']] = size['memcpy_us']['median']
                for e in size['effects']:
                    series.setdefault(f'{e["name"]} ({tree})', {})[size['bytes']] = e['us']['median']
        if self.tool:
            storage = 'tmpfs' if 'tmpfs' in self.tool['storages'] else 'disk'
            for e in self.tool['storages'][storage]:
                for name in e['contenders']:
                    if name.startswith(('orvane-', 'ffmpeg-', 'baseline-')) and not name.endswith(('-null', '+sync')):
                        series.setdefault(f'{name} end to end', {})[e['frame_bytes']] = self.per_frame_us(e, name)
        if not series:
            return False
        names = list(series)
        sizes = sorted({b for s in series.values() for b in s})
        dat = os.path.join(self.folder, 'frame-cost.dat')
        with open(dat, 'w') as f:
            f.write('# frame bytes, then us per frame of: ' + ' | '.join(names) + '\n')
            for b in sizes:
                f.write(f'{b} ' + ' '.join(f'{series[n][b]:.3f}' if b in series[n] else 'NaN' for n in names) + '\n')
        gp = os.path.join(self.folder, 'frame-cost.gp')
        png = os.path.join(self.folder, 'frame-cost.png')
        # One look per kind: memcpy black, the effects thin, orvane thick red,
        # the build before it thick grey, ffmpeg dashed blues.
        effect_colours = iter(['#e69f00', '#56b4e9', '#009e73', '#cc79a7', '#d55e00', '#f0e442'] * 3)
        ffmpeg_colours = iter(['#0047ab', '#4b9cd3', '#5d3fd3'] * 3)

        def look(name):
            if name.startswith('memcpy'):
                return 'linespoints pt 7 ps 0.8 lw 2 lc rgb "black"'
            if name.startswith('orvane-win32'):
                return 'lines lw 4 lc rgb "#c00000"'
            if name.startswith('orvane-win64'):
                return 'lines lw 4 dt 4 lc rgb "#ff6060"'
            if name.startswith('baseline'):
                return f'lines lw 3 lc rgb "{"#606060" if "win32" in name else "#a0a0a0"}"'
            if name.startswith('ffmpeg'):
                return f'lines lw 3 dt 2 lc rgb "{next(ffmpeg_colours)}"'
            return f'linespoints pt 7 ps 0.6 lw 1 lc rgb "{next(effect_colours)}"'

        plots = [f'"{dat}" using ($1/1e6):{i + 2} with {look(name)} title "{name}" noenhanced'
                 for i, name in enumerate(names)]
        with open(gp, 'w') as f:
            f.write(f'''set terminal pngcairo size 1100,700 font "sans,11"
set output "{png}"
set title "Time per 24-bit frame against frame size (medians; end to end on a memory file system)"
set xlabel "frame size, MB (640x480, 1280x720, 1920x1080, 3840x2160)"
set ylabel "us per frame"
set logscale xy
set xrange [0.6:40]
set grid xtics ytics mxtics mytics
set key outside right top noenhanced
set datafile missing "NaN"
plot {", ".join(plots)}
''')
        result = subprocess.run(['gnuplot', gp], capture_output=True, text=True)
        if result.returncode != 0:
            print(f'bench_report: gnuplot failed: {result.stderr.strip()}', file=sys.stderr)
            return False
        return True

    def bridge_part(self):
        self.add('## orvane.so: its own cost a frame')
        self.add()
        b = self.bridge
        if not b:
            self.add('Not measured in this run (part `bridge`).')
            self.add()
            return
        base = b['memcpy_us']['median']
        rows = [('memcpy of the BGRA frame', b['memcpy_us']),
                (f'conversions ({b["conversions_path"]}): BGRA to RGB24 rows and back', b['conversions_us']),
                ('conversions, plain C++', b['conversions_plain_us'])]
        for key, name in (('bridge_us', 'f0r_update with the do-nothing plug-in (conversions, the worker, messages)'),
                          ('transport_pipe_us', 'transport: the RGB24 frame to a process under Wine and back, pipes'),
                          ('transport_shared_us', 'transport: shared memory, only the two messages through pipes')):
            if key in b:
                rows.append((name, b[key]))
        self.add(f'{b["width"]}x{b["height"]}, us per frame, and the time of one memcpy of the host\'s BGRA frame '
                 '(in cache) it stands for; the worker\'s start left out.')
        self.add()
        self.add(table(['step', 'us per frame', 'x memcpy'],
                       [(name, spread_text(s), f'{s["median"] / base:.2f}') for name, s in rows]))

    def write(self):
        self.add('# Orvane benchmark report')
        self.add()
        self.add(f'Made by `scripts/bench`. Machine: {cpu()}, {os.cpu_count()} logical processors; '
                 f'{first_line(["wine", "--version"])}; {first_line(["ffmpeg", "-version"]).split(" Copyright")[0]}. '
                 'The machine may be shared: each part notes its load (1, 5, 15 min averages). '
                 'Medians with the 10th–90th percentile in brackets.')
        self.add()
        log = os.path.join(self.folder, 'machine.log')
        if os.path.exists(log):
            with open(log) as f:
                entries = f.read().split('\n')
            self.add('Load as the parts ended: ' + '; '.join(e for e in entries[-8:] if e) + '.')
            self.add()
        self.headline()
        plotted = self.plot()
        if plotted:
            self.add('![time per frame against frame size](frame-cost.png)')
            self.add()
            self.add('The effects and memcpy are one call on a frame in memory; the end-to-end lines are whole runs '
                     '(reading the file, the effect, writing the file, start-up included) per frame, on the memory '
                     'file system.')
            self.add()
        self.tool_part()
        self.apply_part()
        self.sample_part()
        self.memory_part()
        self.effects_part()
        self.frame_path_part()
        self.bridge_part()
        with open(os.path.join(self.folder, 'report.md'), 'w') as f:
            f.write('\n'.join(self.lines) + '\n')


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: bench_report.py FOLDER')
    Report(sys.argv[1]).write()


if __name__ == '__main__':
    main()
