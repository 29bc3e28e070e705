# The demo's media steps, with ffmpeg on the Linux side: the sample clip,
# the picture of every effect, and what a clip holds. Needs nothing but
# ffmpeg and the DejaVu fonts.

_orvane_demo_font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# orvane_demo_clip FILE: a 4 s, 1280x720, 25 fps clip of a landscape drawn
# by ffmpeg (sky, sun, snowy ridge, hills, a lake mirroring them, a meadow
# with firs), the camera panning slowly across it, with a sound of wind, as
# H.264 (BT.709, tagged so) and AAC in MP4: what a phone or a camera hands
# people, in HD, where a wrong colour matrix shows. Smooth skies show
# posterize's bands, the colours show tint, the firs on the left show
# mirror. The picture is drawn once at half the size (per-pixel expressions
# are slow) and scaled up; the pan and the grain make it move.
orvane_demo_clip() {
  local ridge="(0.47*H-0.15*H*abs(sin(X/95+0.6))-0.05*H*sin(X/31+2)-0.015*H*sin(X/9))"
  local hills="(0.56*H-0.05*H*sin(X/60+4)-0.02*H*sin(X/17))"
  local shore="(0.60*H)"
  local meadow="(0.74*H-0.035*H*sin(X/150+1.5)-0.008*H*sin(X/21))"
  local sun="((X-530)*(X-530)+(Y-100)*(Y-100))"
  local snow="(lt(Y-$ridge,0.035*H+0.01*H*sin(X/5))*lt($ridge,0.36*H))"
  local haze="((Y-$ridge)/(0.3*H))"
  local grass="((Y-$meadow)/(0.26*H))"
  local ripple="(1.5*sin(Y*1.3+sin(X/23)))"
  local x base height firs=""
  while read -r x base height; do
    firs+="${firs:++}(between(Y,$base-$height,$base)*lt(abs(X-$x),(Y-($base-$height))*0.30+0.6*sin(Y*1.9)))"
  done <<<$'100 318 120\n148 300 88\n190 322 104\n236 296 58'  # x of the trunk, y of its foot, height
  # Layer 1: sky with the sun's glow, the ridge (snow near its peaks), hills.
  local sky_r="(55+160*Y/(0.6*H)+200*exp(-$sun/700)+70*exp(-$sun/12000))"
  local sky_g="(105+115*Y/(0.6*H)+190*exp(-$sun/700)+50*exp(-$sun/12000))"
  local sky_b="(185+55*Y/(0.6*H)+120*exp(-$sun/700)+10*exp(-$sun/12000))"
  local rock="sin(X/9+Y/5+2*sin(Y/13))"
  layer1() { echo "clip(if(lt(Y,$ridge),$1,if(lt(Y,$hills),if($snow,$2,$3+$4*$haze+8*$rock),$5+$6*(Y-$hills)/(0.1*H))),0,255)"; }
  # Layer 2: the lake mirrors layer 1 above the shore; the meadow below it.
  layer2() { echo "clip(if(lt(Y,$shore),$1(X,Y),if(lt(Y,$meadow),$2*$1(X,2*$shore-Y+$ripple)+$3,$4+$5*$grass+9*sin(X*1.7+4*sin(Y/2.3))*$grass)),0,255)"; }
  # Layer 3: the firs.
  layer3() { echo "clip(if($firs,$2*(0.6+0.25*sin(Y*2.1+X*0.7)),$1(X,Y)),0,255)"; }
  local still
  still=$(mktemp --suffix=.png)
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=black:size=720x360,format=gbrp,
geq=r='$(layer1 "$sky_r" 235 95 55 40 20)':g='$(layer1 "$sky_g" 240 100 50 75 25)':b='$(layer1 "$sky_b" 250 140 25 70 10)',
geq=r='$(layer2 r 0.62 10 70 70)':g='$(layer2 g 0.66 25 140 45)':b='$(layer2 b 0.72 45 45 10)',
geq=r='$(layer3 r 35)':g='$(layer3 g 80)':b='$(layer3 b 45)'" -frames:v 1 "$still" &&
  ffmpeg -nostdin -loglevel error -y \
    -loop 1 -framerate 25 -i "$still" \
    -f lavfi -i "anoisesrc=color=brown:amplitude=0.5:duration=4:sample_rate=44100,lowpass=f=500,volume=0.8" \
    -vf "scale=1440:720:flags=lanczos,crop=1280:720:x='40*t':y=0,noise=alls=6:allf=t+u,
format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p" -t 4 \
    -c:v libx264 -preset medium -crf 18 -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
    -color_range tv -c:a aac -b:a 128k -movflags +faststart "$1"
  local rc=$?
  rm -f "$still"
  return $rc
}

# orvane_demo_sheet PNG FRAME BEFORE [TITLE NOTE AFTER]...: frame FRAME
# (from 0) of BEFORE and of each AFTER, one row per AFTER: BEFORE labelled
# "before", AFTER labelled TITLE with NOTE (its settings) below, side by side.
orvane_demo_sheet() {
  local png=$1 frame=$2 before=$3
  shift 3
  local rows=$(($# / 3)) labels inputs=(-i "$before") graph="" stack="" i
  labels=$(mktemp -d)
  local tile="select=eq(n\\,$frame),scale=448:252,setsar=1"
  local box="fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6:x=10"
  local edge="pad=iw+6:ih+6:3:3:color=white"
  label() {  # label TITLE-FILE NOTE-FILE: the filters that write both
    echo "drawtext=fontfile=$_orvane_demo_font:fontsize=18:textfile=$1:$box:y=h-52,drawtext=fontfile=${_orvane_demo_font/-Bold/}:fontsize=14:textfile=$2:$box:y=h-24"
  }
  printf 'before' >"$labels/t0"
  printf 'frame %s of the clip' "$frame" >"$labels/n0"
  graph="[0:v]$tile,$(label "$labels/t0" "$labels/n0"),$edge,split=$rows"
  for ((i = 1; i <= rows; i++)); do graph+="[b$i]"; done
  graph+=";"
  for ((i = 1; i <= rows; i++)); do
    printf '%s' "$1" >"$labels/t$i"
    printf '%s' "$2" >"$labels/n$i"
    inputs+=(-i "$3")
    graph+="[$i:v]$tile,$(label "$labels/t$i" "$labels/n$i"),$edge[a$i];[b$i][a$i]hstack[r$i];"
    stack+="[r$i]"
    shift 3
  done
  if [ "$rows" -gt 1 ]; then graph+="${stack}vstack=inputs=$rows"; else graph+="${stack}null"; fi
  ffmpeg -nostdin -loglevel error -y "${inputs[@]}" -filter_complex "$graph" -frames:v 1 "$png"
  local rc=$?
  rm -rf "$labels"
  return $rc
}

# orvane_demo_frames FILE: the number of video frames ffmpeg reads from it.
orvane_demo_frames() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}

# orvane_demo_describe FILE: "N frames WxH CODEC, sound CODEC S s" (or "no sound").
orvane_demo_describe() {
  local video sound
  video=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,codec_name -of csv=p=0 "$1" |
    awk -F, '{print $2 "x" $3 " " $1}')
  sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of csv=p=0 "$1" |
    awk -F, '{printf "sound %s %.2f s", $1, $2}')
  echo "$(orvane_demo_frames "$1") frames $video, ${sound:-no sound}"
}
