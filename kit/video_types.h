/*
 * Video types over CMediaType for the filters at the ends of a graph: the
 * check a renderer makes of every type proposed to it, and the
 * uncompressed RGB24 type a source offers.
 */
#ifndef ORVANE_KIT_VIDEO_TYPES_H
#define ORVANE_KIT_VIDEO_TYPES_H

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include "kit/media_type.h"

// The VIDEOINFOHEADER of a video type of `subtype` whose format block holds
// one (FORMAT_VideoInfo); null for any other type.
const VIDEOINFOHEADER* VideoInfoOf(const CMediaType& type, const GUID& subtype);

// Makes *type uncompressed RGB24 video of width x height (a negative height
// is top-down) in a VIDEOINFOHEADER, its frames lasting avgTimePerFrame
// (0: not known): fixed-size samples of GetBitmapSize, no temporal
// compression. The header's other fields are zero, for the caller to fill.
// The header, or null when its block cannot be allocated.
VIDEOINFOHEADER* SetRgb24VideoType(CMediaType* type, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame);

#endif
