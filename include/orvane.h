/*
 * orvane.h: the public header for applications that host the Orvane filter.
 *
 * Orvane is a DirectShow transform filter (CLSID_PluginHostFilter, module
 * Orvane.ax) that passes every RGB24 video frame through a FreeFrame 1.0
 * effect plug-in. Applications set the plug-in through IPluginPath, drive
 * the plug-in directly through IPluginParams, and read the display texts of
 * its parameters through IPluginParamDisplay. Usable from C and C++.
 *
 * The GUIDs below are declared with DEFINE_GUID: in exactly one source file
 * of the application, include <initguid.h> before this header to define them.
 *
 * Interfaces only ever grow: methods are never reordered or removed.
 */
#ifndef ORVANE_INCLUDE_ORVANE_H
#define ORVANE_INCLUDE_ORVANE_H

#include <windows.h>
#include <objbase.h>

#ifdef __cplusplus
extern "C" {
#endif

/* {A2D87A90-51BE-4ADA-8411-3CDC84B0D89C} The filter, "Orvane Filter". */
DEFINE_GUID(CLSID_PluginHostFilter, 0xa2d87a90, 0x51be, 0x4ada, 0x84, 0x11, 0x3c, 0xdc, 0x84, 0xb0, 0xd8, 0x9c);
/* {D02E3B91-4AFA-46AB-9C7C-0A46A78387C4} Its property page, "Orvane Filter Properties". */
DEFINE_GUID(CLSID_PluginPathPage, 0xd02e3b91, 0x4afa, 0x46ab, 0x9c, 0x7c, 0x0a, 0x46, 0xa7, 0x83, 0x87, 0xc4);
/* {B63F23B8-793E-4CE2-8273-6173883153C0} */
DEFINE_GUID(IID_IPluginPath, 0xb63f23b8, 0x793e, 0x4ce2, 0x82, 0x73, 0x61, 0x73, 0x88, 0x31, 0x53, 0xc0);
/* {117291EF-1078-4FEB-8F31-243F879A84DD} */
DEFINE_GUID(IID_IPluginParams, 0x117291ef, 0x1078, 0x4feb, 0x8f, 0x31, 0x24, 0x3f, 0x87, 0x9a, 0x84, 0xdd);
/* {7324F7CE-549B-456B-9C92-EFD03A5626E4} */
DEFINE_GUID(IID_IPluginParamDisplay, 0x7324f7ce, 0x549b, 0x456b, 0x9c, 0x92, 0xef, 0xd0, 0x3a, 0x56, 0x26, 0xe4);

/* A plug-in library's file path: NUL-terminated ANSI text in a fixed 256-byte
 * record, so at most 255 characters. Passed by value to SetPluginPath. Every
 * path the filter takes in keeps to it: a record without a NUL in its 256
 * bytes, a longer remembered value and a longer text in the property page's
 * box are cut to their first 255 characters. */
typedef struct PluginPath {
    CHAR szPath[256];
} PluginPath;

/* The plug-in's FreeFrame 1.0 entry. On 32-bit Windows three 32-bit values,
 * stdcall; on 64-bit Windows param, instanceId and the result are pointer-wide. */
typedef DWORD_PTR(__stdcall* PLUGMAINPROC)(DWORD functionCode, DWORD_PTR param, DWORD_PTR instanceId);

#undef INTERFACE
#define INTERFACE IPluginPath
DECLARE_INTERFACE_(IPluginPath, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Copies all 256 bytes of the current path to pszPath (E_POINTER for null). */
    STDMETHOD(GetPluginPath)(THIS_ LPSTR pszPath) PURE;
    /* Stores the path (cut as PluginPath says), reloads the plug-in with the
     * current frame size and asks the graph to reconnect the output pin when
     * it has a type. Always S_OK. */
    STDMETHOD(SetPluginPath)(THIS_ PluginPath path) PURE;
};
#undef INTERFACE

/*
 * IPluginParams: a thin pass-through to the plug-in's entry. Each method but
 * GetPlugMainEntry returns the plug-in's raw 32-bit answer as its HRESULT
 * (FF_SUCCESS reads as S_OK, FF_FAIL as 0xFFFFFFFF, a count of 3 as 3), and
 * returns 0 at once, writing nothing, while no plug-in entry is bound. Out
 * arguments are written only when the answer is not FF_FAIL. Instance calls
 * (GetParameter, SetParameter) answer FF_FAIL while the plug-in has no live
 * instance. Calls are serialised with frame processing and plug-in loads.
 */
#define INTERFACE IPluginParams
DECLARE_INTERFACE_(IPluginParams, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Replaces the plug-in: tears the old one down, loads pszPath, initialises
     * and instantiates it for the current frame size. Returns the new instance
     * id, E_UNEXPECTED when the library does not load or has no plugMain, or the
     * plug-in's failing answer. Neither stores the path nor reconnects. */
    STDMETHOD(LoadPlugin)(THIS_ LPCSTR pszPath) PURE;
    /* Writes the parameter count. */
    STDMETHOD(GetNumParameters)(THIS_ DWORD* pdwCount) PURE;
    /* Copies the 16 bytes of the parameter's name (not NUL-terminated) into the
     * buffer whose address *ppszName holds; the result is the plug-in's address. */
    STDMETHOD(GetParameterName)(THIS_ DWORD dwIndex, LPSTR* ppszName) PURE;
    /* Writes the parameter's default value (0..1). */
    STDMETHOD(GetParameterDefault)(THIS_ DWORD dwIndex, float* pfDefault) PURE;
    /* Writes the parameter's current value (0..1). */
    STDMETHOD(GetParameter)(THIS_ DWORD dwIndex, float* pfValue) PURE;
    /* Sets the parameter to fValue, bit for bit. */
    STDMETHOD(SetParameter)(THIS_ DWORD dwIndex, float fValue) PURE;
    /* Writes the bound entry (null when none); S_OK. Valid until the next load. */
    STDMETHOD(GetPlugMainEntry)(THIS_ PLUGMAINPROC* ppfnPlugMain) PURE;
    /* Sends any code with the caller's own param and instanceId; writes the
     * answer to *pdwResult whenever an entry is bound. */
    STDMETHOD(CallPlugMain)(THIS_ DWORD dwFunctionCode, DWORD_PTR dwParam, DWORD_PTR dwInstanceId,
                            DWORD_PTR* pdwResult) PURE;
};
#undef INTERFACE

/*
 * IPluginParamDisplay: the display texts of the hosted plug-in's parameters,
 * as the plug-in words their current values ("8" levels, "On").
 * FF_GETPARAMETERDISPLAY is an instance call: it goes to the instance the
 * filter made, which IPluginParams does not hand out. Calls are serialised
 * with frame processing and plug-in loads.
 */
#define INTERFACE IPluginParamDisplay
DECLARE_INTERFACE_(IPluginParamDisplay, IUnknown)
{
    STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)(THIS) PURE;
    STDMETHOD_(ULONG, Release)(THIS) PURE;
    /* Copies the 16 bytes of the parameter's display text (not NUL-terminated)
     * into pszDisplay, a buffer of at least 16 bytes: S_OK. FF_FAIL
     * (0xFFFFFFFF), writing nothing, while no plug-in instance is live or when
     * the plug-in gives no text; E_POINTER for a null buffer. */
    STDMETHOD(GetParameterDisplay)(THIS_ DWORD dwIndex, LPSTR pszDisplay) PURE;
};
#undef INTERFACE

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_INCLUDE_ORVANE_H */
