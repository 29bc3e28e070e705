/*
 * Everything of the kit a DirectShow filter is built from: the COM object
 * foundation, locks, media types, samples and their allocator, the filter
 * and pin classes, the push source and its streaming thread, the renderer,
 * the transform filter and its pins, seeking pass-through, a source pin's
 * media-time seeking, the video types at a graph's ends, and setup data, with
 * the platform headers they rest on.
 */
#ifndef ORVANE_KIT_STREAMS_H
#define ORVANE_KIT_STREAMS_H

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <control.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "kit/com_object.h"
#include "kit/critical_section.h"
#include "kit/ref_time.h"
#include "kit/media_type.h"
#include "kit/media_sample.h"
#include "kit/memory_allocator.h"
#include "kit/setup_data.h"
#include "kit/base_filter.h"
#include "kit/base_pin.h"
#include "kit/base_input_pin.h"
#include "kit/base_output_pin.h"
#include "kit/am_thread.h"
#include "kit/source.h"
#include "kit/base_renderer.h"
#include "kit/enum_pins.h"
#include "kit/enum_media_types.h"
#include "kit/media_time_seeking.h"
#include "kit/position_passthru.h"
#include "kit/transform_filter.h"
#include "kit/transform_pins.h"
#include "kit/video_types.h"

#endif
