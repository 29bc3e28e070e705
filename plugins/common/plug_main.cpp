// FreeFrame 1.0 dispatch shared by every effect: global answers from the
// effect's definition, instance calls through the table of live instances.
#include "plug_main.h"

#include <cstring>

#include "instance.h"

namespace orvane_ff {

namespace {

FFMixed Address(const void* pointer)
{
    return reinterpret_cast<FFMixed>(pointer);
}

// A float answer fills the low 32 bits, as hosts of every width read it.
FFMixed FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Indexes and capability codes travel in the low 32 bits of param; a 64-bit
// host that sets only those must not be refused for the rest.
FFUInt32 Low32(FFMixed param)
{
    return static_cast<FFUInt32>(param);
}

const ParameterInfo* Parameter(const EffectDefinition& effect, FFMixed param)
{
    const FFUInt32 index = Low32(param);
    return index < effect.parameterCount ? &effect.parameters[index] : nullptr;
}

FFMixed PluginCaps(FFMixed param)
{
    switch (Low32(param)) {
    case FF_CAP_24BITVIDEO:
        return FF_SUPPORTED;
    case FF_CAP_MINIMUMINPUTFRAMES:
    case FF_CAP_MAXIMUMINPUTFRAMES:
        return 1;  // an in-place effect works on exactly the frame it is given
    default:
        return FF_UNSUPPORTED;  // 16- and 32-bit video, FF_PROCESSFRAMECOPY, anything newer
    }
}

FFMixed Instantiate(const EffectDefinition& effect, FFMixed param)
{
    const auto* info = reinterpret_cast<const VideoInfoStruct*>(param);
    if (info == nullptr) return FF_FAIL;
    std::unique_ptr<Instance> instance = Instance::Create(effect, *info);
    if (!instance) return FF_FAIL;
    return AddInstance(std::move(instance));
}

FFMixed InstanceCall(FFUInt32 functionCode, FFMixed param, Instance& instance)
{
    switch (functionCode) {
    case FF_PROCESSFRAME: {
        auto* pixels = reinterpret_cast<uint8_t*>(param);
        if (pixels == nullptr) return FF_FAIL;
        instance.ProcessFrame(pixels);
        return FF_SUCCESS;
    }
    case FF_SETPARAMETER: {
        const auto* change = reinterpret_cast<const SetParameterStruct*>(param);
        if (change == nullptr) return FF_FAIL;
        return instance.SetValue(change->index, change->value) ? FF_SUCCESS : FF_FAIL;
    }
    case FF_GETPARAMETER: {
        float value;
        return instance.GetValue(Low32(param), value) ? FloatBits(value) : FF_FAIL;
    }
    case FF_GETPARAMETERDISPLAY: {
        const char* text = instance.Display(Low32(param));
        return text != nullptr ? Address(text) : FF_FAIL;
    }
    default:
        return FF_FAIL;
    }
}

FFMixed Dispatch(const EffectDefinition& effect, FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    switch (functionCode) {
    case FF_GETINFO:
        return Address(&effect.info);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;  // nothing global to set up: all state lives in instances
    case FF_GETNUMPARAMETERS:
        return effect.parameterCount;
    case FF_GETPARAMETERNAME: {
        const ParameterInfo* parameter = Parameter(effect, param);
        return parameter != nullptr ? Address(parameter->name.text) : FF_FAIL;
    }
    case FF_GETPARAMETERDEFAULT: {
        const ParameterInfo* parameter = Parameter(effect, param);
        return parameter != nullptr ? FloatBits(parameter->defaultValue) : FF_FAIL;
    }
    case FF_GETPARAMETERTYPE: {
        const ParameterInfo* parameter = Parameter(effect, param);
        return parameter != nullptr ? parameter->type : FF_FAIL;
    }
    case FF_GETPLUGINCAPS:
        return PluginCaps(param);
    case FF_GETEXTENDEDINFO:
        return Address(&effect.extendedInfo);
    case FF_INSTANTIATE:
        return Instantiate(effect, param);
    case FF_DEINSTANTIATE:
        return RemoveInstance(instanceId) ? FF_SUCCESS : FF_FAIL;
    case FF_PROCESSFRAME:
    case FF_SETPARAMETER:
    case FF_GETPARAMETER:
    case FF_GETPARAMETERDISPLAY: {
        Instance* instance = FindInstance(instanceId);
        return instance != nullptr ? InstanceCall(functionCode, param, *instance) : FF_FAIL;
    }
    default:
        return FF_FAIL;  // FF_PROCESSFRAMECOPY, FF_GETINPUTSTATUS and unknown codes
    }
}

}  // namespace

FFMixed PlugMain(const EffectDefinition& effect, FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    // No exception may cross into a C host. Only instantiation allocates, so
    // in practice this is a failed FF_INSTANTIATE for want of memory.
    try {
        return Dispatch(effect, functionCode, param, instanceId);
    } catch (...) {
        return FF_FAIL;
    }
}

}  // namespace orvane_ff
