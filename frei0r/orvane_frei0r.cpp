/*
 * orvane.so's frei0r 1.x entry points: a filter named "orvane" in
 * BGRA8888, whose parameters and behaviour effect_instance.h sets out. Only
 * these functions are exported.
 *
 * BGRA8888 is the colour model whose bytes are the RGB24 frames' own (B, G,
 * R, then alpha): packing drops one byte of four and unpacking adds it back,
 * with no byte moved within a pixel.
 */
extern "C" {
#include <frei0r.h>
}

#include <new>

#include "effect_instance.h"

// Translates frei0r's C calls into calls on EffectInstance, whose pointer serves as the opaque
// instance handle. The host reads the plug-in and parameter descriptions, constructs an instance,
// sets parameters by index and then updates frame by frame until it destructs the instance. No
// state is kept here, so everything that lasts between calls belongs to the instance.
#define ORVANE_F0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using orvane_bridge::EffectInstance;

// The info structures receive bare pointers to these texts, so they need static storage.
const char* const kSliderNames[orvane_bridge::kSliderCount] = {"param0", "param1", "param2", "param3",
                                                               "param4", "param5", "param6", "param7"};
const char* const kSliderExplanations[orvane_bridge::kSliderCount] = {
    "The plug-in's parameter 0 (0..1), once set to a value other than 0",
    "The plug-in's parameter 1 (0..1), once set to a value other than 0",
    "The plug-in's parameter 2 (0..1), once set to a value other than 0",
    "The plug-in's parameter 3 (0..1), once set to a value other than 0",
    "The plug-in's parameter 4 (0..1), once set to a value other than 0",
    "The plug-in's parameter 5 (0..1), once set to a value other than 0",
    "The plug-in's parameter 6 (0..1), once set to a value other than 0",
    "The plug-in's parameter 7 (0..1), once set to a value other than 0"};

EffectInstance* Instance(f0r_instance_t instance)
{
    return static_cast<EffectInstance*>(instance);
}

}  // namespace

// frei0r takes a nonzero result as success. There is nothing to set up, since workers belong to
// instances.
ORVANE_F0R_EXPORT int f0r_init()
{
    return 1;
}

ORVANE_F0R_EXPORT void f0r_deinit() {}

ORVANE_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "orvane";
    info->author = "Orvane";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = orvane_bridge::kParameterCount;
    info->explanation = "Runs a FreeFrame 1.0 effect plug-in for Windows (a DLL) on every frame, through Orvane";
}

// The indexes must agree with the constants that SetString and SetNumber test. Index 5, for
// example, is slider 5 - 2 = 3 and is named "param3". An index outside 0..10 leaves the structure
// untouched.
ORVANE_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    if (index == orvane_bridge::kPluginParameter) {
        info->name = "plugin";
        info->type = F0R_PARAM_STRING;
        info->explanation = "The FreeFrame plug-in: a name (as orvane plugins lists them) or a DLL's path";
    } else if (index == orvane_bridge::kParamsParameter) {
        info->name = "params";
        info->type = F0R_PARAM_STRING;
        info->explanation = "The plug-in's parameters, Name=Value or Index=Value items separated by ';'";
    } else if (index >= orvane_bridge::kFirstSlider && index < orvane_bridge::kWidthParameter) {
        info->name = kSliderNames[index - orvane_bridge::kFirstSlider];
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = kSliderExplanations[index - orvane_bridge::kFirstSlider];
    } else if (index == orvane_bridge::kWidthParameter) {
        info->name = "width";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = "The picture's width in pixels, where the frames are padded on the right (0: the whole "
                            "frame); the plug-in sees only that many columns";
    }
}

// Returns null when memory runs out, since an exception must not cross into a C host. No worker is
// started yet: the plug-in's name only arrives with the parameter calls that follow.
ORVANE_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    return new (std::nothrow) EffectInstance(width, height);
}

// May block for some seconds while the worker ends. A null instance is harmless to delete.
ORVANE_F0R_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    delete Instance(instance);
}

// param points to the value, not at it directly: a char* variable for the two strings, a double
// for everything else. Reading the wrong type would misinterpret the host's memory, so this test
// must match the types announced in f0r_get_param_info.
ORVANE_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    if (!instance || !param) return;
    if (index == orvane_bridge::kPluginParameter || index == orvane_bridge::kParamsParameter)
        Instance(instance)->SetString(index, *static_cast<f0r_param_string*>(param));
    else
        Instance(instance)->SetNumber(index, *static_cast<f0r_param_double*>(param));
}

ORVANE_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    if (!instance || !param) return;
    // Hands out the instance's own text without a copy. The cast only satisfies frei0r's char*
    // type; the host must neither change nor free it.
    if (index == orvane_bridge::kPluginParameter || index == orvane_bridge::kParamsParameter)
        *static_cast<f0r_param_string*>(param) = const_cast<char*>(Instance(instance)->GetString(index));
    else
        *static_cast<f0r_param_double*>(param) = Instance(instance)->GetNumber(index);
}

// Returns with outframe written, either processed or as a copy of the input, unless a pointer is
// null.
ORVANE_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe)
{
    if (!instance || !inframe || !outframe) return;
    Instance(instance)->Update(time, inframe, outframe);
}
